// Every film picture out, none mixed: movies made by ffmpeg from film
// pictures of our own (telecined bottom field first by ffmpeg's telecine
// filter, edited on frames and on fields), converted, and every output frame
// matched field by field with the film pictures it came from.
#include <gtest/gtest.h>

#include <numeric>
#include <set>

#include "e2e/film_score.h"
#include "e2e/film_shots.h"
#include "e2e/movie_check.h"
#include "support/file_io.h"

namespace {

using namespace filmshots;

// The score, with the pictures of a black head or tail left out of the lost.
filmscore score(const Conversion &c, const std::string &film) {
    const auto source = matchframes(c.source, film, kWidth, kHeight);
    const auto output = matchframes(c.output, film, kWidth, kHeight);
    filmscore s = scorefilm(source, 0, int(source.size()) - 1, output, kSameField);
    std::erase_if(s.lost, [&](int p) { return meanlevel(film, size_t(p)) < kBlack; });
    return s;
}

// Converts `movie`: every output frame one picture of `film`, whole, each
// once and in order, and none of the source's pictures lost.
void expectwholepictures(const std::string &movie, const std::string &film) {
    Conversion c = convert(movie);
    ASSERT_EQ(c.status, 0) << c.log;
    filmscore s = score(c, film);
    EXPECT_EQ(s.clean, s.frames) << describe(s);
    EXPECT_EQ(s.duplicates + s.outoforder, 0) << describe(s);
    EXPECT_TRUE(s.lost.empty()) << describe(s);
}

// A clean cadence that starts at each of its five positions: every picture
// of the movie comes out whole, once, in order, the first and the last among
// them. (Before, the first and the last picture were lost and the second
// was rebuilt from one field.)
class CleanStart : public testing::TestWithParam<int> {};

TEST_P(CleanStart, EveryPictureComesOutWhole) {
    const int position = GetParam();
    const std::string dir = scratchdir("start" + std::to_string(position));
    Shot shot = makeshot(dir, 0, 40);
    ASSERT_FALSE(shot.video.empty());
    const int frames = int(shot.video.size() / kFrameSize);
    const std::string movie = dir + "/start.mov";
    ASSERT_TRUE(writemovie(splice({shot}, {{0, 2 * position, 2 * (frames - position)}}), movie));

    expectwholepictures(movie, shot.film);
}

INSTANTIATE_TEST_SUITE_P(Positions, CleanStart, testing::Range(0, 5));

// An H.264 source with B-frames (stored out of display order, so that no
// sample can be taken over): every picture is rebuilt from the decoded
// frames and comes out whole, once, in order.
TEST(FilmPictures, LongGopSourceWithBFrames) {
    const std::string dir = scratchdir("h264");
    Shot shot = makeshot(dir, 0, 40);
    ASSERT_FALSE(shot.video.empty());
    const int frames = int(shot.video.size() / kFrameSize);
    const std::string raw = dir + "/h264.gray";
    ASSERT_TRUE(writefile(raw, splice({shot}, {{0, 0, 2 * frames}})));
    const std::string movie = dir + "/h264.mov";
    ASSERT_TRUE(ffmpeg("-f rawvideo -pix_fmt gray -s " + std::to_string(kWidth) + "x" +
                       std::to_string(kHeight) + " -r 30000/1001 -i " + shellquote(raw) +
                       " -vf setfield=bff,format=yuv420p -c:v libx264 -crf 4 -bf 3 -g 12 "
                       "-x264-params interlaced=1:bff=1 " +
                       shellquote(movie)));
    // B-frames: the stored order differs from the display order.
    std::string types = runcommand("ffprobe -v error -select_streams v:0 -show_entries "
                                   "frame=pict_type -of csv=p=0 " +
                                   shellquote(movie))
                            .out;
    ASSERT_NE(types.find('B'), std::string::npos);

    expectwholepictures(movie, shot.film);
}

// A black head and tail: the pictures between them all come out, whole.
TEST(FilmPictures, BlackHeadAndTail) {
    const std::string dir = scratchdir("black");
    Shot shot = makeshot(dir, 3, 36, 9);
    ASSERT_FALSE(shot.video.empty());
    const std::string movie = dir + "/black.mov";
    const int fields = int(shot.video.size() / kFrameSize) * 2;
    ASSERT_TRUE(writemovie(splice({shot}, {{0, 0, fields}}), movie));

    Conversion c = convert(movie);
    ASSERT_EQ(c.status, 0) << c.log;
    filmscore s = score(c, shot.film);
    EXPECT_EQ(s.mixed + s.unclear + s.duplicates + s.outoforder, 0) << describe(s);
    EXPECT_TRUE(s.lost.empty()) << describe(s);
    // The output starts and ends with the content.
    ASSERT_GT(s.frames, 2);
    const size_t last = size_t(s.frames) - 1;
    EXPECT_GT(meanlevel(c.output, 0), kBlack);
    EXPECT_GT(meanlevel(c.output, last), kBlack);
}

// Twelve shots, each telecined on its own and cut into the movie on every
// one of the ten fields of a cycle: on every cadence position, between two
// frames and inside one (a field edit). No output frame mixes two pictures,
// none repeats one, every picture with both fields in the movie comes out
// whole, and a picture that a cut left one field of comes out rebuilt from
// it. (Before: 3 frames mixed two shots, 6 pictures lost, 1 repeated.)
TEST(FilmPictures, EditedOnEveryFieldOfTheCycle) {
    const std::string dir = scratchdir("edited");
    const int starts[] = {0, 3, 4, 7, 8, 1, 2, 5, 6, 9, 0, 5};
    const int lengths[] = {47, 50, 51, 52, 53, 56, 57, 58, 59, 62, 45, 49};
    std::vector<Shot> shots;
    std::string film;
    std::vector<Cut> cuts;
    size_t field = 0;
    for (int k = 0; k < 12; k++) {
        int count = lengths[k];
        // Keep each field on its lines: the next cut starts on the parity
        // its first field has.
        const int next = k + 1 < 12 ? starts[k + 1] : 0;
        if ((field + size_t(count)) % 2 != size_t(next) % 2)
            count++;
        const int pictures = (starts[k] + count) * 2 / 5 + 4;
        shots.push_back(makeshot(dir, k, pictures));
        ASSERT_FALSE(shots.back().video.empty());
        cuts.push_back({k, starts[k], count});
        field += size_t(count);
    }
    // Film pictures numbered through all shots.
    for (const Shot &s : shots)
        film += s.film;
    const std::string movie = dir + "/edited.mov";
    ASSERT_TRUE(writemovie(splice(shots, cuts), movie));

    Conversion c = convert(movie);
    ASSERT_EQ(c.status, 0) << c.log;
    filmscore s = score(c, film);
    EXPECT_EQ(s.mixed, 0) << describe(s);
    EXPECT_EQ(s.unclear, 0) << describe(s);
    EXPECT_EQ(s.duplicates, 0) << describe(s);
    EXPECT_EQ(s.outoforder, 0) << describe(s);
    EXPECT_TRUE(s.lost.empty()) << describe(s);
    // Cuts on positions 1 and 2 leave lone fields on both sides. Such a
    // picture is rebuilt from its field where the output's timeline has room
    // for it and left out where it has none: the output lasts as long as the
    // source, so the sound copied over the same range stays in sync. (A
    // frame for every lone field put the pictures one frame later at each
    // such cut: 4 frames here.)
    const double length = double(c.source.size() / kFrameSize) * kFilmPerVideo;
    EXPECT_NEAR(s.frames, length, 1.0) << describe(s);
}

} // namespace

namespace {

// The long movie's pictures: small, so that several thousand frames stay
// quick.
constexpr int kSmallWidth = 160;
constexpr int kSmallHeight = 120;
constexpr size_t kSmallSize = size_t(kSmallWidth) * size_t(kSmallHeight);

// Mean absolute difference of lines parity, parity + 2, ... (parity 2: all
// lines) of a small frame and (1 - w) x a + w x b, truncated as the tool's
// blend truncates.
double blenddiff(const unsigned char *out, const unsigned char *a, const unsigned char *b, double w,
                 int parity) {
    uint64_t sum = 0, n = 0;
    const int step = parity == 2 ? 1 : 2;
    for (int y = parity == 2 ? 0 : parity; y < kSmallHeight; y += step)
        for (int x = 0; x < kSmallWidth; x++) {
            const size_t i = size_t(y) * kSmallWidth + size_t(x);
            const int mix = int(double(a[i]) * (1 - w) + double(b[i]) * w);
            sum += uint64_t(std::abs(int(out[i]) - mix));
            n++;
        }
    return double(sum) / double(n);
}

// Where an output frame sits in the source: the source frame of its earlier
// field for a frame taken or woven from source fields, the frame of its
// field for a field rebuilt into a frame, i + w for a blend of frames i and
// i + 1; -1 when nothing near `from` explains it.
double sourceposition(const std::string &source, const unsigned char *out, int from, bool &blended,
                      bool &single) {
    const int frames = int(source.size() / kSmallSize);
    auto at = [&](int i) {
        return reinterpret_cast<const unsigned char *>(source.data()) + size_t(i) * kSmallSize;
    };
    const int lo = std::max(0, from - 20);
    const int hi = std::min(frames - 1, from + 20);
    int found[2] = {-1, -1};
    for (int parity = 0; parity < 2; parity++) {
        double best = kSameField;
        for (int i = lo; i <= hi; i++) {
            const double d = blenddiff(out, at(i), at(i), 0, parity);
            if (d <= best) {
                best = d;
                found[parity] = i;
            }
        }
    }
    blended = false;
    single = false;
    if (found[0] >= 0 && found[1] >= 0 && std::abs(found[0] - found[1]) <= 1)
        return std::min(found[0], found[1]);
    // One field rebuilt into a frame: the other field's lines are made up.
    if ((found[0] >= 0) != (found[1] >= 0)) {
        single = true;
        return std::max(found[0], found[1]);
    }
    double best = kSameField;
    double where = -1;
    for (int i = lo; i < hi; i++)
        for (double w : {0.25, 0.5, 0.75}) {
            const double d = blenddiff(out, at(i), at(i + 1), w, 2);
            if (d < best) {
                best = d;
                where = i + w;
            }
        }
    blended = where >= 0;
    return where;
}

// A long movie: 24 shots of 97 frames, each telecined from its first
// picture, so that the cadence moves by two positions at every cut; a
// stretch of noise with no cadence after the 16th (no field of it repeats:
// video, its output frames single fields rebuilt, no blend);
// more shots after it. Every output frame comes from the source frames at
// its own place in the movie: the frames' positions in the source only grow,
// by at most 2.5 frames from one output frame to the next. (Once the frames
// without cadence were blended, and placed by their index in the list, 1.25
// frames an entry; each of these shots gives 77 entries for its 97 frames,
// so after 15 cuts the blends were made from frames far before their own.)
TEST(FilmPictures, LongMovieFramesComeFromTheirOwnPlace) {
    const std::string dir = scratchdir("long");
    const std::string size = std::to_string(kSmallWidth) + "x" + std::to_string(kSmallHeight);
    const int shots = 24;
    const int noiseat = 15;
    const int noiseframes = 150;
    const int frames = 97;
    std::string inputs, chain, labels, noiseinput;
    for (int k = 0; k < shots; k++) {
        std::string source = shotsource(k);
        source.replace(source.find("s=320x240"), 9, "s=" + size);
        inputs += "-f lavfi -i " + shellquote(source) + " ";
        chain += "[" + std::to_string(k) +
                 ":v]trim=end_frame=" + std::to_string(frames * 4 / 5 + 4) + "," + shotfilter(k) +
                 ",telecine=first_field=bottom,trim=end_frame=" + std::to_string(frames) +
                 ",setpts=PTS-STARTPTS[s" + std::to_string(k) + "];";
        labels += "[s" + std::to_string(k) + "]";
        if (k == noiseat) {
            noiseinput = "-f lavfi -i " +
                         shellquote("color=c=gray:s=" + size + ":r=30000/1001:d=" +
                                    std::to_string(noiseframes * 1001 / 30000 + 1)) +
                         " ";
            chain += "[" + std::to_string(shots) +
                     ":v]trim=end_frame=" + std::to_string(noiseframes) +
                     ",format=gray,noise=alls=100:allf=t:all_seed=77,setpts=PTS-STARTPTS[n];";
            labels += "[n]";
        }
    }
    const std::string movie = dir + "/long.mov";
    ASSERT_TRUE(ffmpeg(inputs + noiseinput + "-filter_complex \"" + chain + labels +
                       "concat=n=" + std::to_string(shots + 1) +
                       ":v=1,setfield=bff,format=uyvy422[v]\" -map \"[v]\" -c:v rawvideo "
                       "-tag:v 2vuy " +
                       shellquote(movie)));

    Conversion c = convert(movie);
    ASSERT_EQ(c.status, 0) << c.log;
    const size_t outputs = c.output.size() / kSmallSize;
    ASSERT_GT(c.source.size() / kSmallSize, size_t(2400));
    double previous = 0;
    int blends = 0;
    int singles = 0;
    for (size_t o = 0; o < outputs; o++) {
        bool blended = false;
        bool single = false;
        const auto *out = reinterpret_cast<const unsigned char *>(c.output.data()) + o * kSmallSize;
        const double at = sourceposition(c.source, out, int(previous), blended, single);
        ASSERT_GE(at, 0) << "output frame " << o << " matches no source frame near " << previous;
        EXPECT_GE(at, previous) << "output frame " << o << (blended ? " (a blend)" : "");
        if (o > 0) {
            EXPECT_LE(at - previous, 2.5)
                << "output frame " << o << " at " << at << (blended ? " (a blend)" : "");
        }
        blends += blended ? 1 : 0;
        singles += single ? 1 : 0;
        previous = at;
    }
    EXPECT_EQ(blends, 0);
    EXPECT_GT(singles, noiseframes / 2);
}

} // namespace
