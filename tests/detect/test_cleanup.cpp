// Phase sequence cleanup: neighbour agreement, run lengths, head and tail
// fill, the two bridging passes, the -1 mark and cut alignment.
#include "detect_support.h"

namespace {

// The whole cleanup as the pipeline runs it, from best phases to cutphase.
int cleanup(records &r, detection &d) {
    return cleanphases(r, d, r.numrx);
}

// The member pointer picks which field to fill. Nothing checks the length of `v`, so freshrecords
// must first have allocated at least that many records; records past the end of `v` keep their
// values.
void setfield(records &r, int framerec::*f, const std::vector<int> &v) {
    for (int i = 0; i < int(v.size()); i++)
        r.rx[i].*f = v[i];
}

TEST_F(FreshRecords, SteadyPhaseFillsTheUnvisitedEnds) {
    freshrecords(r, d, 100);
    setfield(r, &framerec::bestphase, std::vector<int>(100, 3));
    ASSERT_EQ(cleanup(r, d), 0);
    // Neighbour agreement needs two frames on either side, so the outer two at each end keep the
    // zero of a fresh record. The head and tail fill then extend the 3 over them in runphase,
    // which gives one run of 100.
    EXPECT_EQ(field(r, &framerec::smoothphase), runs({{0, 2}, {3, 96}, {0, 2}}));
    EXPECT_EQ(field(r, &framerec::runphase), std::vector<int>(100, 3));
    EXPECT_EQ(field(r, &framerec::cutphase), std::vector<int>(100, 3));
    EXPECT_EQ(field(r, &framerec::runlen), std::vector<int>(100, 100));
}

struct AgreeCase {
    const char *name;
    std::vector<int> best;
    // The record checked; it must lie at least two frames from either end, or the pass never
    // visits it.
    int frame;
    int smooth;
};

// A frame changes only when all four neighbours agree. With 4 4 1 4 2 the last one breaks the
// agreement and the 1 stays; two odd frames side by side each spoil the other's neighbourhood, so
// both stay.
const std::vector<AgreeCase> agreecases = {
    {"low confidence between four agreeing", {4, 4, 6, 4, 4}, 2, 4},
    {"odd phase between four agreeing", {4, 4, 1, 4, 4}, 2, 4},
    {"one neighbour differs", {4, 4, 1, 4, 2}, 2, 1},
    {"two odd frames side by side, first", {2, 2, 0, 1, 2, 2}, 2, 0},
    {"two odd frames side by side, second", {2, 2, 0, 1, 2, 2}, 3, 1},
};

class Agreement : public FreshRecords, public testing::WithParamInterface<AgreeCase> {};

TEST_P(Agreement, FourNearestNeighbours) {
    const AgreeCase &c = GetParam();
    freshrecords(r, d, int(c.best.size()));
    setfield(r, &framerec::bestphase, c.best);
    neighbouragreement(r, r.numrx);
    EXPECT_EQ(r.rx[c.frame].smoothphase, c.smooth);
    EXPECT_EQ(r.rx[c.frame].runphase, c.smooth);
    // The two frames at each end are not visited.
    EXPECT_EQ(r.rx[0].smoothphase + r.rx[1].smoothphase, 0);
    EXPECT_EQ(r.rx[r.numrx - 1].smoothphase + r.rx[r.numrx - 2].smoothphase, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Agreement, testing::ValuesIn(agreecases), CaseName());

TEST_F(FreshRecords, UpdatelensKeepsAFinalRunOfMinusOne) {
    freshrecords(r, d, 5);
    setfield(r, &framerec::runphase, {3, 3, 3, -1, -1});
    // The 7 is a filler that no run here can have, so a record updatelens leaves alone still shows
    // it.
    setfield(r, &framerec::runlen, {7, 7, 7, 7, 7});
    updatelens(r, d, r.numrx, runphasefield);
    EXPECT_EQ(field(r, &framerec::runlen), (std::vector<int>{3, 3, 3, 7, 7}));

    // A run of -1 with another run after it is measured like any other; only one that reaches the
    // last frame is skipped. Both calls write the same runlen, whichever phase field they count.
    setfield(r, &framerec::cutphase, {3, 3, -1, -1, 3});
    updatelens(r, d, r.numrx, cutphasefield);
    EXPECT_EQ(field(r, &framerec::runlen), (std::vector<int>{2, 2, 2, 2, 1}));
}

TEST_F(FreshRecords, NoLongRunEndsWith100) {
    // Runs of 9 at most: 9 frames of 2, then alternating runs of 9.
    std::vector<int> best;
    // This `r` is the loop counter and hides the fixture's records until the loop ends.
    for (int r = 0; r < 8; r++)
        best.insert(best.end(), 9, r % 2 ? 1 : 2);
    freshrecords(r, d, int(best.size()));
    setfield(r, &framerec::bestphase, best);
    testing::internal::CaptureStdout();
    EXPECT_EQ(cleanup(r, d), 100);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "not a single patch of 10 frames matching 3/2 found!\n");
    // The early return comes before cutphase is filled, so it still holds the zeros of the fresh
    // records.
    EXPECT_EQ(field(r, &framerec::cutphase), std::vector<int>(best.size(), 0));
}

TEST_F(FreshRecords, TailScanWithoutLongRunEndsWith101) {
    freshrecords(r, d, 12);
    // Lengths set by hand, every one below 10, so the backward search for a long run finds none.
    setfield(r, &framerec::runlen, std::vector<int>(12, 9));
    testing::internal::CaptureStdout();
    EXPECT_EQ(tailfill(r, d, r.numrx), 101);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "internal error in line: 1574 of file Cadenzo\n");
}

// Bridging and the -1 mark, from a runphase sequence whose ends are long
// runs, as the head and tail fill leave it.
struct BridgeCase {
    const char *name;
    std::vector<int> runphase;
    std::vector<int> after;
};

// A gap between equal phases closes at any of the lengths tried, while one between different
// phases is split up to 18 frames, the odd frame going to the earlier run: 5 gives 12 + 3 and 2 +
// 15. In the case with a run of exactly 10, the gap is 3 + 10 = 13 frames, split 7 and 6, so the
// runs become 19 and 17.
const std::vector<BridgeCase> bridgecases = {
    {"same phase on both sides closes 40 short frames",
     join({runs({{2, 12}}), shortruns(40, 2, 2), runs({{2, 15}})}), runs({{2, 67}})},
    {"5 short frames split 3 and 2", join({runs({{0, 12}}), shortruns(5, 0, 2), runs({{2, 15}})}),
     runs({{0, 15}, {2, 17}})},
    {"18 short frames split 9 and 9", join({runs({{0, 12}}), shortruns(18, 0, 2), runs({{2, 15}})}),
     runs({{0, 21}, {2, 24}})},
    {"19 short frames stay and become -1",
     join({runs({{0, 12}}), shortruns(19, 0, 2), runs({{2, 15}})}),
     runs({{0, 12}, {-1, 19}, {2, 15}})},
    {"a run of exactly 10 is part of the gap",
     join({runs({{0, 12}}), shortruns(3, 0, 1), runs({{1, 10}, {2, 11}})}),
     runs({{0, 19}, {2, 17}})},
    {"a run of 10 right after a long run is kept", runs({{0, 12}, {1, 10}, {2, 11}}),
     runs({{0, 12}, {1, 10}, {2, 11}})},
};

class Bridging : public FreshRecords, public testing::WithParamInterface<BridgeCase> {};

TEST_P(Bridging, ToLongRuns) {
    const BridgeCase &c = GetParam();
    int n = int(c.runphase.size());
    freshrecords(r, d, n);
    setfield(r, &framerec::runphase, c.runphase);
    // The passes change runphase but not the lengths, so runlen is counted again before each
    // following pass; otherwise it would still describe the runs from before the change.
    updatelens(r, d, n, runphasefield);
    samephasebridge(r, d, n);
    updatelens(r, d, n, runphasefield);
    splitbridge(r, d, n);
    updatelens(r, d, n, runphasefield);
    markshortruns(r, n);
    updatelens(r, d, n, runphasefield);
    EXPECT_EQ(field(r, &framerec::runphase), c.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, Bridging, testing::ValuesIn(bridgecases), CaseName());

TEST_F(FreshRecords, UnbridgedGapIsOneRunOfMinusOne) {
    auto seq = join({runs({{0, 12}}), shortruns(19, 0, 2), runs({{2, 15}})});
    freshrecords(r, d, int(seq.size()));
    setfield(r, &framerec::runphase, seq);
    updatelens(r, d, r.numrx, runphasefield);
    splitbridge(r, d, r.numrx);
    updatelens(r, d, r.numrx, runphasefield);
    markshortruns(r, r.numrx);
    updatelens(r, d, r.numrx, runphasefield);
    // Here the pairs given to runs are a length and its repeat count, as each frame carries the
    // length of its own run. The 19 frames had several phases before marking; sharing -1 makes
    // them one run.
    EXPECT_EQ(field(r, &framerec::runlen), join({runs({{12, 12}, {19, 19}, {15, 15}})}));
}

// A phase change from 0 to 1 at frame 100 of 200, with cuts at the frames
// given.
struct AlignCase {
    const char *name;
    std::vector<int> cuts;
    std::vector<int> cutphase;
};

// The change at 100 moves to the nearest cut at most 9 frames away. Cuts at 97 and 103 are both 3
// away and the later wins; 98 beats 103 by 2 against 3; 90 and 110 are out of reach.
const std::vector<AlignCase> aligncases = {
    {"no cut", {}, runs({{0, 100}, {1, 100}})},
    {"cut on the change", {100}, runs({{0, 100}, {1, 100}})},
    {"equal distance: the later cut", {97, 103}, runs({{0, 103}, {1, 97}})},
    {"the nearer cut before", {98, 103}, runs({{0, 98}, {1, 102}})},
    {"cut 9 frames before", {91}, runs({{0, 91}, {1, 109}})},
    {"cut 9 frames after", {109}, runs({{0, 109}, {1, 91}})},
    {"cut 10 frames away", {90, 110}, runs({{0, 100}, {1, 100}})},
};

class CutAlignment : public FreshRecords, public testing::WithParamInterface<AlignCase> {};

TEST_P(CutAlignment, MovesTheChangeOntoTheCut) {
    const AlignCase &c = GetParam();
    freshrecords(r, d, 200);
    setfield(r, &framerec::runphase, runs({{0, 100}, {1, 100}}));
    for (int k : c.cuts)
        r.rx[k].cut = 1;
    alignphasecuts(r, d, r.numrx);
    updatelens(r, d, r.numrx, cutphasefield);
    EXPECT_EQ(field(r, &framerec::cutphase), c.cutphase);
    // runphase is left as it was.
    EXPECT_EQ(field(r, &framerec::runphase), runs({{0, 100}, {1, 100}}));
    // With two runs, the first and last frames carry the two lengths, which must cover the movie,
    // as in 98 + 102.
    EXPECT_EQ(r.rx[0].runlen + r.rx[199].runlen, 200);
}

INSTANTIATE_TEST_SUITE_P(Cases, CutAlignment, testing::ValuesIn(aligncases), CaseName());

TEST_F(FreshRecords, ChangesIntoAndOutOfMinusOneMoveToo) {
    freshrecords(r, d, 60);
    setfield(r, &framerec::runphase, runs({{0, 20}, {-1, 15}, {3, 25}}));
    r.rx[18].cut = 1;
    r.rx[37].cut = 1;
    alignphasecuts(r, d, r.numrx);
    // The change at 20 moves back to the cut at 18 and the one at 35 forward to 37, so the -1 run
    // grows from 15 to 19 frames.
    EXPECT_EQ(field(r, &framerec::cutphase), runs({{0, 18}, {-1, 19}, {3, 23}}));
}

} // namespace
