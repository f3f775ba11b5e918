// Phase probabilities, best phase, confidence, its average and the
// low-confidence mark; and the best phase along whole cadences.
#include "detect_support.h"

#include <vector>

namespace {

struct ProbCase {
    const char *name;
    std::vector<std::pair<int, int>> scores; // score1, score2 of frames 0..n-1
    int frame;                               // the frame rated
    double prob[5];
    int bestphase;
    double conf;
};

const std::vector<ProbCase> probcases = {
    // Alone in its window the frame weighs 2 per field: at positions 1 and 3
    // one field expects a repeat and scores 0 there.
    {"single frame, no repeat",
     {{0, 0}},
     0,
     {50000, 25000, 50000, 25000, 50000},
     0,
     50000 / 37500.},
    {"single frame, field 1 repeats", {{5, 0}}, 0, {25000, 0, 25000, 75000, 25000}, 3, 4},
    {"single frame, field 2 repeats", {{0, 5}}, 0, {25000, 75000, 25000, 0, 25000}, 1, 4},
    // Frame 0 with frame 1 forward at weight 0.8: wsum 5.6. A frame adds
    // 1.0 per unit of weight at positions 0, 2, 4 and 0.5 at 1 and 3 (the
    // field that expects a repeat scores 0). Phase 4: frame 0 at position 4
    // adds 2 x 1.0, frame 1 at position 0 adds 0.8 x 1.0.
    {"two frames, rating the first",
     {{0, 0}, {0, 0}},
     0,
     {100000 * 2.4 / 5.6, 100000 * 1.8 / 5.6, 100000 * 2.4 / 5.6, 100000 * 1.8 / 5.6,
      100000 * 2.8 / 5.6},
     4,
     2.8 / (8.4 / 4)},
    // Frame 4 in a full window of nine frames: wsum 12. Without scores the
    // totals are 5.0, 5.0, 4.5, 5.0, 4.5. Only frame 8, at weight 0.2, has a
    // field-1 repeat: phase 0 puts it at position 3, where it fits (+0.2 over
    // a score of 0); every other phase where it does not (-0.1).
    {"full window, repeat at the far edge",
     {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {5, 0}},
     4,
     {100000 * 5.2 / 12, 100000 * 4.9 / 12, 100000 * 4.4 / 12, 100000 * 4.9 / 12,
      100000 * 4.4 / 12},
     0,
     5.2 / (18.6 / 4)},
};

class Probabilities : public FreshRecords, public testing::WithParamInterface<ProbCase> {};

TEST_P(Probabilities, WindowWeightsAndBestPhase) {
    const ProbCase &c = GetParam();
    int n = int(c.scores.size());
    freshrecords(r, d, n);
    for (int i = 0; i < n; i++) {
        r.rx[i].score1 = c.scores[i].first;
        r.rx[i].score2 = c.scores[i].second;
    }
    for (int a = 0; a < n; a++)
        getprobab24(r, d, a, n);
    bestphases(r, n);
    const framerec &f = r.rx[c.frame];
    for (int p = 0; p < 5; p++)
        EXPECT_NEAR(f.prob[p], c.prob[p], 1e-6) << "phase " << p;
    EXPECT_EQ(f.bestphase, c.bestphase);
    EXPECT_NEAR(f.conf, c.conf, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, Probabilities, testing::ValuesIn(probcases), CaseName());

TEST_F(FreshRecords, ConfidenceAverageOverTheFramesInTheWindow) {
    freshrecords(r, d, 6);
    for (int i = 0; i < 6; i++)
        r.rx[i].conf = i + 1;
    averageconfidence(r, r.numrx);
    const double want[6] = {2, 2.5, 3, 4, 4.5, 5};
    for (int i = 0; i < 6; i++)
        EXPECT_DOUBLE_EQ(r.rx[i].confavg, want[i]) << "frame " << i;
}

struct MarkCase {
    const char *name;
    std::vector<double> conf;
    std::vector<int> bestphase; // after the mark; every frame starts at 2
};

const std::vector<MarkCase> markcases = {
    {"exactly 1.7 keeps its phase", {1.7}, {2}},
    {"just below 1.7 becomes 6", {1.69}, {6}},
    {"a confident frame among weak ones", {1, 1, 4, 1, 1}, {2, 2, 6, 2, 2}},
    {"a weak frame among confident ones", {3, 3, 1, 3, 3}, {2, 2, 2, 2, 2}},
};

class LowConfidence : public FreshRecords, public testing::WithParamInterface<MarkCase> {};

TEST_P(LowConfidence, MarksByAverage) {
    const MarkCase &c = GetParam();
    int n = int(c.conf.size());
    freshrecords(r, d, n);
    for (int i = 0; i < n; i++) {
        r.rx[i].conf = c.conf[i];
        r.rx[i].bestphase = 2;
    }
    averageconfidence(r, n);
    marklowconfidence(r, n);
    for (int i = 0; i < n; i++)
        EXPECT_EQ(r.rx[i].bestphase, c.bestphase[i]) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, LowConfidence, testing::ValuesIn(markcases), CaseName());

// Scores that follow phase p exactly, ends included: every frame's best
// phase is p.
TEST_F(FreshRecords, ExactScorePatternGivesItsPhaseEverywhere) {
    const int n = 300;
    for (int p = 0; p < 5; p++) {
        freshrecords(r, d, n);
        for (int k = 0; k < n; k++) {
            r.rx[k].score1 = (k + p) % 5 == 3 ? 5 : 0;
            r.rx[k].score2 = (k + p) % 5 == 1 ? 5 : 0;
        }
        ratephases(r, d, n);
        for (int k = 0; k < n; k++)
            ASSERT_EQ(r.rx[k].bestphase, p) << "phase " << p << " frame " << k;
    }
}

} // namespace
