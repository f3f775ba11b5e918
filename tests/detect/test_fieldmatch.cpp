// The field match's evidence of telecine where the statistics find no
// cadence, and the detection's way through such a movie: records made in
// the test from the picture every field shows, combed wherever a weave
// joins two pictures.
#include "detect_support.h"

#include <functional>
#include <set>

namespace {

// Combs of a weave: of two fields of one picture (the noise of a clean
// source) and of two pictures.
constexpr double samecomb = 0.0001;
constexpr double twocomb = 4.0;

// The picture of every field of the stream (field k: frame k / 2, the
// earlier field when k is even), for n frames.
using Pictures = std::vector<int>;

// 3:2 telecine of film picture `film(p)` for the p-th film frame.
Pictures telecined(int n, const std::function<int(int)> &film) {
    static const int ofield[10] = {0, 0, 0, 1, 1, 2, 2, 2, 3, 3};
    Pictures v;
    for (int k = 0; k < 2 * n; k++)
        v.push_back(film(k / 10 * 4 + ofield[k % 10]));
    return v;
}

// Each field its own instant (interlaced video), each frame one
// (progressive video), one picture throughout (a still).
Pictures interlaced(int n) {
    Pictures v;
    for (int k = 0; k < 2 * n; k++)
        v.push_back(k);
    return v;
}
Pictures progressive(int n) {
    Pictures v;
    for (int k = 0; k < 2 * n; k++)
        v.push_back(k / 2);
    return v;
}
// Pictures held for the fields of `pattern` in turn ("32222": 25 pictures a
// second in 27.5 frames).
Pictures patterned(int n, const char *pattern) {
    Pictures v;
    const int length = int(std::string(pattern).size());
    for (int p = 0; int(v.size()) < 2 * n; p++)
        for (int f = 0; f < pattern[p % length] - '0' && int(v.size()) < 2 * n; f++)
            v.push_back(p);
    return v;
}
Pictures still(int n) {
    return Pictures(size_t(2 * n), 0);
}

// Fills the bottom-first records' match and field differences from the
// pictures; `alternating` lines comb every weave, one picture's too.
void fillrecords(records &r, const Pictures &pic, bool alternating) {
    const int n = int(pic.size()) / 2;
    auto comb = [&](int a, int b) {
        return alternating || pic[size_t(a)] != pic[size_t(b)] ? twocomb : samecomb;
    };
    auto diff = [&](int a, int b) { return pic[size_t(a)] != pic[size_t(b)] ? 5.0 : 0.0; };
    for (int i = 1; i < n; i++) {
        framerec &f = r.rx[i];
        const int earlier = 2 * i;
        const int later = 2 * i + 1;
        f.matched = 1;
        f.combown = comb(earlier, later);
        // Bottom first: field 2 is the earlier field, field 1 the later one.
        f.comb2prev = comb(earlier, later - 2); // with the previous later field
        f.comb1prev = comb(later, earlier - 2); // with the previous earlier field
        f.r2 = diff(earlier, earlier - 2);
        f.r1 = diff(later, later - 2);
        f.avg = 100;
        f.xtoy = 1;
    }
}

struct TelecineCase {
    const char *name;
    Pictures pictures;
    bool alternating;
    bool telecine;
};

constexpr int frames = 60;

const TelecineCase telecinecases[] = {
    {"film", telecined(frames, [](int p) { return p; }), false, true},
    {"drawings on twos", telecined(frames, [](int p) { return p / 2; }), false, true},
    {"drawings on threes", telecined(frames, [](int p) { return p / 3; }), false, true},
    {"interlaced video", interlaced(frames), false, false},
    {"progressive video", progressive(frames), false, false},
    {"still", still(frames), false, false},
    // Every weave combs: the comb cannot tell the pictures.
    {"film of alternating lines", telecined(frames, [](int p) { return p; }), true, false},
    // Telecined, but more pictures a second than film has.
    {"25 pictures in 27.5 frames", patterned(frames, "32222"), false, false},
    // A cycle of film: two combed frames, too few to tell.
    {"a cycle of film", telecined(6, [](int p) { return p; }), false, false},
};

class ShowsTelecine : public testing::TestWithParam<TelecineCase> {};

TEST_P(ShowsTelecine, FromCombedFramesWhoseFieldsMatchAcross) {
    const TelecineCase &c = GetParam();
    records r;
    const int n = int(c.pictures.size()) / 2;
    freshrecords(r, n);
    fillrecords(r, c.pictures, c.alternating);
    const std::vector<char> film(size_t(n), 1);
    const fieldlinks l = measurelinks(r, bottomfieldfirst, n, film);
    EXPECT_EQ(showstelecine(l, 0, 2 * n - 1), c.telecine);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShowsTelecine, testing::ValuesIn(telecinecases), CaseName());

// Interlaced video after film: the combed frames of the video, whose fields
// match nothing, outnumber the film's, and the movie shows no telecine;
// with the video a fifth as long it does.
TEST(ShowsTelecineShare, TelecinedFramesAtLeastHalfOfTheCombed) {
    for (const auto &[videoframes, telecine] : {std::pair{40, false}, std::pair{8, true}}) {
        Pictures pic = telecined(frames, [](int p) { return p; });
        for (int k = 0; k < 2 * videoframes; k++)
            pic.push_back(1000 + k);
        records r;
        const int n = int(pic.size()) / 2;
        freshrecords(r, n);
        fillrecords(r, pic, false);
        const fieldlinks l = measurelinks(r, bottomfieldfirst, n, std::vector<char>(size_t(n), 1));
        EXPECT_EQ(showstelecine(l, 0, 2 * n - 1), telecine) << videoframes << " frames of video";
    }
}

// Drawings held on twos repeat nearly every field, so the statistics find no
// cadence; with the match the movie is film, and every drawing comes out
// whole (a frame of its own fields, or two fields of one drawing woven),
// none from one field and none blended. Without the match (an analysis
// file of an older build) the outcome stays "no cadence".
TEST_F(FreshRecords, HeldDrawingsAreFilmByTheMatch) {
    const Pictures pic = telecined(frames, [](int p) { return p / 2; });
    for (const bool withmatch : {true, false}) {
        freshrecords(r, d, frames);
        fillrecords(r, pic, false);
        if (!withmatch)
            for (int i = 0; i < frames; i++)
                r.rx[i].matched = 0;
        std::string out;
        const int code = runmoin(r, d, 0, out);
        if (!withmatch) {
            EXPECT_EQ(code, resultnocadence) << out;
            continue;
        }
        ASSERT_EQ(code, 0) << out;
        EXPECT_EQ(out, "");
        ASSERT_GT(r.numpux, 0);
        std::set<int> shown;
        for (int j = 0; j < r.numpux; j++) {
            const pullrec &p = r.pux[j];
            ASSERT_EQ(p.kind, pullframe) << "entry " << j;
            // Bottom first: the later field of `first` (stream field
            // 2 first + 1) with the earlier field of `second`.
            const int a = pic[size_t(2 * p.first + (p.first == p.second ? 0 : 1))];
            const int b = pic[size_t(2 * p.second + 1 - (p.first == p.second ? 0 : 1))];
            EXPECT_EQ(a, b) << "entry " << j << " weaves drawings " << a << " and " << b;
            shown.insert(a);
        }
        // Every drawing but the ones cut by the movie's ends.
        const int drawings = pic.back() + 1;
        EXPECT_GE(int(shown.size()), drawings - 2);
        // Five frames into four, within a frame.
        EXPECT_NEAR(r.numpux, frames * 4 / 5, 1);
    }
}

} // namespace
