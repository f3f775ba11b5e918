// The whole detection on records made in the test: clean cadences and their
// phases, the outcomes without a cadence, tiny record counts, and a film
// sequence with cadence breaks at its cuts whose pictures the pull list must
// take exactly once.
#include "detect_support.h"

#include <cmath>
#include <map>
#include <set>

namespace {

// A clean cadence of phase p over frames 0..n-1, shifted later by `shift`
// frames: frame i carries what frame i - shift of the unshifted sequence
// carries.
void shiftedcadence(records &r, detection &d, int n, int p, int shift) {
    freshrecords(r, d, n + 5);
    telecine(r, 0, n + 5, p);
    for (int i = 0; i < n; i++)
        r.rx[i] = r.rx[i + 5 - shift];
    for (int i = n; i < n + 5; i++)
        r.rx[i] = framerec{};
    r.numrx = n;
}

TEST_F(FreshRecords, CleanCadenceGivesItsPhaseOnEveryInteriorFrame) {
    const int n = 300;
    for (int p = 0; p < 5; p++) {
        for (int shift = 0; shift < 5; shift++) {
            shiftedcadence(r, d, n, p, shift);
            std::string out;
            ASSERT_EQ(runmoin(r, d, 0, out), 0) << out << " p " << p << " shift " << shift;
            EXPECT_EQ(out, "");
            EXPECT_EQ(d.gsremove, 24);
            int want = ((p - shift) % 5 + 5) % 5;
            // The end frames are never scored and the windows of the frames
            // near them are cut short: up to five frames at each end can
            // have low confidence or another phase. The cleanup mends them.
            for (int i = 5; i < n - 5; i++)
                ASSERT_EQ(r.rx[i].bestphase, want) << "p " << p << " shift " << shift << " i " << i;
            for (int i = 0; i < n; i++)
                ASSERT_EQ(r.rx[i].cutphase, want) << "p " << p << " shift " << shift << " i " << i;
            // Every picture with both fields: 4 of 5 frames, less a picture
            // that an end of the movie cuts to one field (before: always
            // n x 4 / 5, such a picture woven with its neighbour's field).
            EXPECT_LE(r.numpux, n * 4 / 5) << "p " << p << " shift " << shift;
            EXPECT_GE(r.numpux, n * 4 / 5 - 1) << "p " << p << " shift " << shift;
        }
    }
}

// Records of n frames with field 1 and field 2 repeating every `period`
// frames (0: never), both fields at different frames of the period.
void repeatevery(records &r, detection &d, int n, int period) {
    freshrecords(r, d, n);
    for (int k = 0; k < n; k++) {
        // Steady differences: no field stands out unless it repeats.
        r.rx[k].r1 = 8;
        r.rx[k].r2 = 8;
        r.rx[k].avg = 100;
        if (period > 0 && k % period == 3)
            r.rx[k].r1 = repeatdiff(k);
        if (period > 0 && k % period == 1)
            r.rx[k].r2 = repeatdiff(k);
    }
}

struct OutcomeCase {
    const char *name;
    int period;
    int code;
    const char *message;
};

const OutcomeCase outcomecases[] = {
    {"repeats every 5 frames", 5, 0, ""},
    {"repeats every 6 frames", 6, 25,
     "found 25 in 30, not implemented yet, will keep movie as it is\n"},
    {"repeats every 7 frames", 7, -1, "will keep movie as it is, since no 3:2 could be found\n"},
    {"no repeats", 0, -1, "will keep movie as it is, since no 3:2 could be found\n"},
};

class Outcome : public FreshRecords, public testing::WithParamInterface<OutcomeCase> {};

TEST_P(Outcome, CodeMessageAndRunState) {
    const OutcomeCase &c = GetParam();
    for (int verbose : {0, 1}) {
        repeatevery(r, d, 240, c.period);
        std::string out;
        EXPECT_EQ(runmoin(r, d, verbose, out), c.code);
        if (c.code == 0) {
            EXPECT_EQ(d.gsremove, 24);
            EXPECT_EQ(r.numpux, 192);
            continue;
        }
        // The message alone, no report, and the first content range.
        EXPECT_EQ(out, c.message);
        EXPECT_EQ(d.gsremove, 0);
        EXPECT_EQ(r.numpux, 0);
        EXPECT_EQ(d.gsfirst, 0);
        EXPECT_EQ(d.gslast, 239);
        EXPECT_EQ(d.gsfirstpux + d.gslastpux, 0);
        EXPECT_EQ(r.rx[100].bestphase + r.rx[100].runlen + r.rx[100].pullidx, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Outcome, testing::ValuesIn(outcomecases), CaseName());

// A 3:2 cadence whose phase moves on by 2 every 8 frames: the decision finds
// the cadence, but no run of 10 frames agrees on a phase.
TEST_F(FreshRecords, ShortPhaseRunsEndWith100) {
    freshrecords(r, d, 120);
    int shift = 0;
    for (int k = 0; k < 120; k++) {
        if (k % 8 == 0)
            shift += 2;
        int q = (k + shift) % 5;
        r.rx[k].r1 = q == 3 ? 0.02 : 8;
        r.rx[k].r2 = q == 1 ? 0.02 : 8;
        r.rx[k].avg = 50;
    }
    std::string out;
    EXPECT_EQ(runmoin(r, d, 1, out), 100);
    EXPECT_EQ(out, "not a single patch of 10 frames matching 3/2 found!\n");
    EXPECT_EQ(d.gsremove, 0);
    EXPECT_EQ(r.numpux, 0);
    EXPECT_EQ(d.gsfirst, 0);
    EXPECT_EQ(d.gslast, 119);
    int smoothrunlen = 0;
    for (int i = 0; i < 120; i++) {
        EXPECT_EQ(r.rx[i].cutphase, 0);
        EXPECT_EQ(r.rx[i].pullidx, 0);
        smoothrunlen += r.rx[i].runlen > 0;
    }
    EXPECT_EQ(smoothrunlen, 120);
}

TEST_F(FreshRecords, TinyRecordCountsFindNoCadence) {
    for (int n = 0; n <= 3; n++) {
        freshrecords(r, d, n);
        for (int i = 0; i < n; i++) {
            r.rx[i].r1 = i == 1 ? 0.01 : 9;
            r.rx[i].r2 = 9;
            r.rx[i].avg = 100;
        }
        std::string out;
        EXPECT_EQ(runmoin(r, d, 1, out), -1) << "r.numrx " << n;
        std::string want = "will keep movie as it is, since no 3:2 could be found\n";
        if (n == 0)
            want = "WARNING: could not find first frame with content. Will start at first one.!!\n"
                   "WARNING: could not find last frame with content!! Will end at last one.\n" +
                   want;
        EXPECT_EQ(out, want) << "r.numrx " << n;
        EXPECT_EQ(d.gsfirst, 0);
        EXPECT_EQ(d.gslast, n == 0 ? 0 : n - 1);
        for (int i = 0; i < n; i++)
            EXPECT_EQ(r.rx[i].cut, 0);
    }
}

// A film cut into scenes after the pulldown: each scene carries its own
// cadence, so the cycle breaks at every cut. Field 1 (even lines) is the top
// field, field 2 the bottom one; bottom first, per cycle of pictures A B C D
// the frames carry (top, bottom): (A,A) (B,A) (C,B) (C,C) (D,D).
struct Scene {
    int frames;
    int phase;
};

struct Film {
    std::vector<int> top, bottom; // picture of each field, per frame
    std::vector<int> cuts;        // first frames of the scenes after the first
};

Film telecinefilm(const std::vector<Scene> &scenes) {
    Film film;
    int start = 0;
    for (size_t s = 0; s < scenes.size(); s++) {
        if (s > 0)
            film.cuts.push_back(start);
        for (int k = start; k < start + scenes[s].frames; k++) {
            int t = k + scenes[s].phase;
            int q = t % 5;
            int base = int(s + 1) * 100000 + (t / 5) * 4;
            const int topof[5] = {0, 1, 2, 2, 3};
            const int bottomof[5] = {0, 0, 1, 2, 3};
            film.top.push_back(base + topof[q]);
            film.bottom.push_back(base + bottomof[q]);
        }
        start += scenes[s].frames;
    }
    return film;
}

double fielddiff(int pic, int prevpic, int k) {
    if (pic == prevpic)
        return repeatdiff(k);
    if (pic / 100000 != prevpic / 100000)
        return 55 + double(k % 9); // another scene
    return changediff(k);
}

// Records as an analysis of the film leaves them: record 0 empty, record 1
// without a previous capture.
void recordfilm(records &r, detection &d, const Film &film) {
    int n = int(film.top.size());
    freshrecords(r, d, n);
    for (int k = 1; k < n; k++) {
        r.rx[k].avg = 100;
        if (k >= 2) {
            r.rx[k].r1 = fielddiff(film.top[k], film.top[k - 1], k);
            r.rx[k].r2 = fielddiff(film.bottom[k], film.bottom[k - 1], 3 * k);
        }
    }
}

// The picture an entry makes, or -1 when it mixes two.
int pictureof(const pullrec &e, const Film &film) {
    switch (e.kind) {
    case 2:
        return film.top[e.first] == film.bottom[e.second] ? film.top[e.first] : -1;
    case 3: // the earlier field is the bottom one, the later the top one
        return e.laterfield ? film.top[e.first] : film.bottom[e.first];
    default:
        return -1;
    }
}

TEST_F(FreshRecords, PullListTakesEveryPictureOnceAwayFromTheCuts) {
    const std::vector<Scene> scenes = {{137, 2}, {61, 4}, {203, 0}, {88, 3},
                                       {150, 1}, {96, 1}, {120, 2}};
    Film film = telecinefilm(scenes);
    recordfilm(r, d, film);
    std::string out;
    ASSERT_EQ(runmoin(r, d, 0, out), 0) << out;
    const int n = r.numrx;

    // Every cut is found, and only the cuts.
    std::vector<int> found;
    for (int i = 0; i < n; i++)
        if (r.rx[i].cut)
            found.push_back(i);
    EXPECT_EQ(found, film.cuts);

    // Frames more than 10 frames from a cut and from the two ends.
    auto farfrombreaks = [&](int k) {
        if (k <= 10 || k >= n - 11)
            return false;
        for (int c : film.cuts)
            if (std::abs(k - c) <= 10)
                return false;
        return true;
    };
    std::map<int, int> taken;
    for (int j = 0; j < r.numpux; j++) {
        int pic = pictureof(r.pux[j], film);
        bool far = farfrombreaks(r.pux[j].first) && farfrombreaks(r.pux[j].second);
        if (far) {
            EXPECT_NE(pic, -1) << "entry " << j << " mixes two pictures";
        }
        if (pic != -1)
            taken[pic]++;
    }
    std::set<int> checked;
    for (int k = 0; k < n; k++) {
        for (int pic : {film.top[k], film.bottom[k]}) {
            bool far = true;
            for (int f = 0; f < n; f++)
                if ((film.top[f] == pic || film.bottom[f] == pic) && !farfrombreaks(f))
                    far = false;
            if (far && checked.insert(pic).second) {
                EXPECT_EQ(taken[pic], 1) << "picture " << pic << " at frame " << k;
            }
        }
    }
    // All but the pictures near the 8 breaks (cuts and ends) are checked.
    EXPECT_GT(checked.size(), size_t(n * 4 / 5 - 8 * 18));

    // At the breaks of this clean film the phase changes land on the cuts:
    // from the first frame on no entry mixes two pictures or repeats one,
    // and every picture with both fields in the video is taken. A picture
    // that the edit left with one field is rebuilt from it: the earlier
    // field at the starts of scenes on position 1 (frame 137) and 2 (735),
    // the later field at the ends of scenes on position 1 (197, 488).
    // Before, those pictures were dropped except at the cut on position 2.
    std::map<int, int> fields;
    for (int k = 0; k < n; k++) {
        fields[film.top[k]] |= 1;
        fields[film.bottom[k]] |= 2;
    }
    for (int j = d.gsfirstpux; j < r.numpux; j++)
        EXPECT_NE(pictureof(r.pux[j], film), -1) << "entry " << j;
    // A lone field at an end of the movie was cut there by no splice of
    // ours: its picture (the first here) is left out.
    const std::set<int> atends = {film.bottom[0], film.top[0], film.bottom[size_t(n - 1)],
                                  film.top[size_t(n - 1)]};
    for (auto [pic, which] : fields)
        EXPECT_EQ(taken[pic], which == 3 || !atends.count(pic) ? 1 : 0)
            << "picture " << pic << " fields " << which;
    std::vector<std::pair<int, int>> expanded;
    for (int j = 0; j < r.numpux; j++)
        if (r.pux[j].kind == 3)
            expanded.emplace_back(r.pux[j].first, r.pux[j].laterfield);
    const std::vector<std::pair<int, int>> rebuilt = {{137, 0}, {197, 1}, {488, 1}, {735, 0}};
    EXPECT_EQ(expanded, rebuilt);
    EXPECT_EQ(d.gsfirstpux, 0);
    EXPECT_EQ(d.gslastpux, r.numpux - 1);
}

// A write whose index lies past the arrays is refused, and the run ends
// with the internal-error result instead of a pull list. The arrays here
// claim 30 records while the run covers 60 (the memory is there): every
// checked write past record 29 must be refused and leave the records as
// they were.
TEST_F(FreshRecords, RefusedWriteEndsWithInternalError) {
    const int n = 60;
    const int claimed = 30;
    freshrecords(r, d, n);
    telecine(r, 0, n, 0);
    // A cadence no stage writes, to see whether the one checked write that
    // comes before the run stops (the stretches' cadences) reached them.
    const int untouched = 7;
    for (int i = claimed; i < n; i++)
        r.rx[i].cadence = untouched;
    const int allocated = r.rxcapacity;
    r.rxcapacity = claimed;
    std::string out;
    const int code = runmoin(r, d, 1, out);
    r.rxcapacity = allocated;
    EXPECT_EQ(code, 101);
    EXPECT_EQ(out, "internal error in line: " + std::to_string(d.detectfaultat.line) + " of file " +
                       d.detectfaultat.file + "\n");
    EXPECT_EQ(r.numpux, 0);
    EXPECT_EQ(d.gsremove, 0);
    for (int i = claimed; i < n; i++)
        EXPECT_EQ(r.rx[i].cadence, untouched) << i;
}

} // namespace
