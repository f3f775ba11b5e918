// Field-repeat scores, the gap histogram, the winning bin, the cadence
// decision and the first content range.
#include "detect_support.h"

#include <limits>
#include <vector>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST_F(FreshRecords, ReciprocalsFallBackTo100) {
    const double diffs[] = {7, 0, 0.005, -3, nan, 4};
    const double inv[] = {0, 100, 200, 100, 100, 0}; // frames 0 and 5 are not written
    freshrecords(r, d, 6);
    for (int i = 0; i < 6; i++) {
        r.rx[i].r1 = diffs[i];
        r.rx[i].r2 = diffs[5 - i];
    }
    fieldreciprocals(r, r.numrx);
    for (int i = 0; i < 6; i++) {
        EXPECT_DOUBLE_EQ(r.rx[i].inv1, inv[i]) << "frame " << i;
        EXPECT_DOUBLE_EQ(r.rx[i].inv2, (i == 0 || i == 5) ? 0 : inv[5 - i]) << "frame " << i;
    }
}

struct ScoreCase {
    const char *name;
    double previnv2, inv1, inv2, nextinv1;
    int score1, score2;
};

const ScoreCase scorecases[] = {
    {"field 1 repeats", 1, 10, 1, 1, 5, 0},
    {"field 2 repeats", 1, 1, 10, 1, 0, 5},
    {"all equal: no comparison holds", 100, 100, 100, 100, 0, 0},
    {"both fields above both neighbours", 1, 5, 5, 1, 4, 4},
    {"field 1 below field 2 of the previous frame", 20, 10, 1, 1, 3, 0},
    {"field 2 below field 1 of the next frame", 1, 1, 3, 4, 0, 3},
};

class RepeatScore : public FreshRecords, public testing::WithParamInterface<ScoreCase> {};

TEST_P(RepeatScore, WeightsOfTheThreeComparisons) {
    const ScoreCase &c = GetParam();
    freshrecords(r, d, 3);
    r.rx[0].inv2 = c.previnv2;
    r.rx[1].inv1 = c.inv1;
    r.rx[1].inv2 = c.inv2;
    r.rx[2].inv1 = c.nextinv1;
    int hist[gapbins] = {};
    int total = 0;
    repeatscores(r, d, r.numrx, hist, total);
    EXPECT_EQ(r.rx[1].score1, c.score1);
    EXPECT_EQ(r.rx[1].score2, c.score2);
}

INSTANTIATE_TEST_SUITE_P(Cases, RepeatScore, testing::ValuesIn(scorecases), CaseName());

// The first and last frames are not scored and have zero reciprocals, which
// the frames next to them beat.
TEST_F(FreshRecords, EndFramesAreNotScoredAndLoseToTheirNeighbours) {
    freshrecords(r, d, 3);
    for (int i = 0; i < 3; i++)
        r.rx[i].r1 = r.rx[i].r2 = 1;
    fieldreciprocals(r, r.numrx);
    int hist[gapbins] = {};
    int total = 0;
    repeatscores(r, d, r.numrx, hist, total);
    EXPECT_EQ(r.rx[1].score1, 4);
    EXPECT_EQ(r.rx[1].score2, 4);
    EXPECT_EQ(r.rx[0].score1 + r.rx[0].score2 + r.rx[2].score1 + r.rx[2].score2, 0);
    EXPECT_EQ(total, 0);
}

// Field-1 repeats at chosen frames, field 2 never repeating.
TEST_F(FreshRecords, GapsAndHistogram) {
    freshrecords(r, d, 60);
    for (int i = 0; i < 60; i++) {
        r.rx[i].r1 = changediff(i);
        r.rx[i].r2 = changediff(i + 1);
    }
    // Repeats at 3 and 4 (consecutive: bin 0 for the second), 9 (bin 4),
    // 31 (21 frames later: counter 21, not recorded) and 36 (bin 4).
    r.rx[3].r1 = 0.02;
    r.rx[4].r1 = 0.04;
    r.rx[9].r1 = 0.03;
    r.rx[31].r1 = 0.03;
    r.rx[36].r1 = 0.03;
    fieldreciprocals(r, r.numrx);
    int hist[gapbins] = {};
    int total = 0;
    repeatscores(r, d, r.numrx, hist, total);

    const int gap1[][2] = {{3, 2}, {4, 0}, {9, 4}, {31, 0}, {36, 4}};
    for (auto [frame, gap] : gap1) {
        EXPECT_EQ(r.rx[frame].score1, 5) << "frame " << frame;
        EXPECT_EQ(r.rx[frame].gap1, gap) << "frame " << frame;
    }
    for (int i = 0; i < 60; i++)
        EXPECT_EQ(r.rx[i].score2 == 5, false) << "frame " << i;
    EXPECT_EQ(total, 4);
    std::vector<int> h(hist, hist + gapbins);
    std::vector<int> want(gapbins, 0);
    want[0] = 1;
    want[2] = 1;
    want[4] = 2;
    EXPECT_EQ(h, want);
    int count = 0;
    EXPECT_EQ(winningbin(hist, count), 4);
    EXPECT_EQ(count, 2);
}

struct DecisionCase {
    const char *name;
    std::vector<std::pair<int, int>> bins; // bin, count
    int code;
    const char *message;
};

const char *const no32 = "will keep movie as it is, since no 3:2 could be found\n";
const char *const found25 = "found 25 in 30, not implemented yet, will keep movie as it is\n";

const std::vector<DecisionCase> decisioncases = {
    {"empty histogram", {}, -1, no32},
    {"exactly 23 percent in bin 4", {{4, 23}, {0, 22}, {1, 22}, {2, 22}, {7, 11}}, -1, no32},
    {"24 percent in bin 4", {{4, 24}, {0, 22}, {1, 22}, {2, 22}, {7, 10}}, 0, ""},
    {"bin 4 alone", {{4, 7}}, 0, ""},
    {"bins 3 and 4 tie: bin 3 wins", {{3, 50}, {4, 50}}, -1, no32},
    {"bins 4 and 5 tie: bin 4 wins", {{4, 50}, {5, 50}}, 0, ""},
    {"bin 5 above 19.666 percent",
     {{5, 59}, {0, 58}, {1, 58}, {2, 58}, {3, 58}, {6, 9}},
     25,
     found25},
    {"bin 5 at exactly 19.666 percent",
     {{5, 19666}, {0, 19665}, {1, 19665}, {2, 19665}, {3, 19665}, {6, 1674}},
     -1,
     no32},
    {"bin 5 alone", {{5, 9}}, 25, found25},
    {"bin 6 alone", {{6, 9}}, -1, no32},
};

class Decision : public FreshRecords, public testing::WithParamInterface<DecisionCase> {};

TEST_P(Decision, WinningBinAndShare) {
    const DecisionCase &c = GetParam();
    int hist[gapbins] = {};
    int total = 0;
    for (auto [bin, count] : c.bins) {
        hist[bin] += count;
        total += count;
    }
    int count = 0;
    int best = winningbin(hist, count);
    testing::internal::CaptureStdout();
    int code = cadencedecision(best, count, total);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    EXPECT_EQ(code, c.code);
}

INSTANTIATE_TEST_SUITE_P(Cases, Decision, testing::ValuesIn(decisioncases), CaseName());

TEST(WinningBin, EmptyHistogramGivesBinZeroWithCountZero) {
    int hist[gapbins] = {};
    int count = -5;
    EXPECT_EQ(winningbin(hist, count), 0);
    EXPECT_EQ(count, 0);
}

// 25-in-30: five pictures in twelve fields, so each field repeats every
// six frames. The earlier field repeats at cycle position `earlier` (0..5),
// the later one at `later`. `smear` lifts the repeated fields' differences
// and lowers the other field's at those frames, as in a movie whose chroma
// was resampled across its woven fields: a repeat then barely stands out
// from the other field of its frame.
struct TwentyFiveCase {
    const char *name;
    fieldorder order;
    int earlier, later;
    bool smear;
};

const TwentyFiveCase twentyfivecases[] = {
    // Where the threes of the pattern come together (22233 and its
    // rotations) the earlier field repeats and the later one in the next
    // frame, held against each other by the scores.
    {"adjacent, bottom first", bottomfieldfirst, 4, 5, false},
    {"adjacent, smeared, bottom first", bottomfieldfirst, 4, 5, true},
    {"adjacent, top first", topfieldfirst, 1, 2, false},
    {"adjacent, smeared, top first", topfieldfirst, 1, 2, true},
    {"adjacent across the cycle's end", bottomfieldfirst, 5, 0, false},
    // The threes apart (22323): the repeats two frames apart.
    {"two apart, bottom first", bottomfieldfirst, 3, 5, false},
    {"two apart, smeared, bottom first", bottomfieldfirst, 3, 5, true},
    {"later field first, bottom first", bottomfieldfirst, 4, 1, false},
};

class TwentyFive : public FreshRecords, public testing::WithParamInterface<TwentyFiveCase> {};

TEST_P(TwentyFive, RepeatsSixFramesApartGiveTheCadence) {
    const TwentyFiveCase &c = GetParam();
    const int n = 240;
    freshrecords(r, d, n);
    d.gsfieldorder = c.order;
    const bool field2earlier = c.order == bottomfieldfirst;
    for (int k = 0; k < n; k++) {
        const int q = k % 6;
        // Steady changes of about 4.8 with a little motion noise.
        double early = 4.5 + double((k * 37) % 13) * 0.05;
        double late = 4.5 + double((k * 29) % 11) * 0.05;
        if (q == c.earlier) {
            early = c.smear ? 2.18 + repeatdiff(k) : repeatdiff(k);
            if (c.smear)
                late = 3.28;
        }
        if (q == c.later) {
            late = c.smear ? 2.19 + repeatdiff(k) : repeatdiff(k);
            if (c.smear)
                early = 3.29;
        }
        r.rx[k].r1 = field2earlier ? late : early;
        r.rx[k].r2 = field2earlier ? early : late;
        r.rx[k].avg = 100;
    }
    int bestcount = 0;
    int total = 0;
    const int bestgap = repeatgaps(r, d, n, bestcount, total);
    EXPECT_EQ(bestgap, 5);
    EXPECT_EQ(cadenceoutcome(bestgap, bestcount, total), 25)
        << bestcount << " of " << total << " repeats six frames apart";
}

INSTANTIATE_TEST_SUITE_P(Cases, TwentyFive, testing::ValuesIn(twentyfivecases), CaseName());

struct ContentCase {
    const char *name;
    std::vector<double> avg;
    int first, last;
    bool warnfirst, warnlast;
};

const std::vector<ContentCase> contentcases = {
    {"no frames", {}, 0, 0, true, true},
    {"all at or below 0.03", {0, 0.03, 0.01, 0.03}, 0, 4, true, true},
    {"only the last frame", {0, 0, 0, 0.5}, 3, 3, false, false},
    {"black head and tail", {0, 0, 0.031, 5, 80, 0.02, 0}, 2, 4, false, false},
    {"not-a-number is no content", {nan, nan, 1, nan}, 2, 2, false, false},
    // Record 0 is never captured: it has content when record 1 has (the
    // first frame was left out before, {0, 5, 5} gave 1 to 2).
    {"the first frame takes the second's level", {0, 5, 5}, 0, 2, false, false},
    {"the first frame takes no content from a black second", {9, 0, 5}, 2, 2, false, false},
};

class FirstContent : public FreshRecords, public testing::WithParamInterface<ContentCase> {};

TEST_P(FirstContent, RangeAndWarnings) {
    const ContentCase &c = GetParam();
    int n = int(c.avg.size());
    freshrecords(r, d, n);
    for (int i = 0; i < n; i++)
        r.rx[i].avg = c.avg[i];
    d.gsfirst = d.gslast = -7;
    testing::internal::CaptureStdout();
    firstcontentrange(r, d, r.numrx);
    std::string out = testing::internal::GetCapturedStdout();
    std::string want;
    if (c.warnfirst)
        want += "WARNING: could not find first frame with content. Will start at first one.!!\n";
    if (c.warnlast)
        want += "WARNING: could not find last frame with content!! Will end at last one.\n";
    EXPECT_EQ(out, want);
    EXPECT_EQ(d.gsfirst, c.first);
    EXPECT_EQ(d.gslast, c.last);
}

INSTANTIATE_TEST_SUITE_P(Cases, FirstContent, testing::ValuesIn(contentcases), CaseName());

} // namespace
