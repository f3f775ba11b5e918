// Jitter flags, the pull list and the content range it gives.
#include "detect_support.h"

#include <tuple>

namespace {

using Entry = std::tuple<int, int, int>; // kind, first, second

std::vector<Entry> entries() {
    std::vector<Entry> v;
    for (int j = 0; j < numpux; j++)
        v.emplace_back(pux[j].kind, pux[j].first, pux[j].second);
    return v;
}

void setphases(const std::vector<int> &cutphase) {
    freshrecords(int(cutphase.size()));
    for (int i = 0; i < numrx; i++)
        rx[i].cutphase = cutphase[i];
}

void build() {
    filljittertable();
    flagjitterframes(numrx);
    buildpulllist(numrx);
}

TEST_F(FreshRecords, SteadyPhaseZero) {
    setphases(std::vector<int>(10, 0));
    build();
    EXPECT_EQ(entries(), (std::vector<Entry>{{2, 0, 0},
                                             {2, 1, 2},
                                             {2, 2, 3},
                                             {2, 4, 4},
                                             {2, 5, 5},
                                             {2, 6, 7},
                                             {2, 7, 8},
                                             {2, 9, 9}}));
    EXPECT_EQ(field(&framerec::pullidx), (std::vector<int>{0, 1, 2, -1, 3, 4, 5, 6, -1, 7}));
    EXPECT_EQ(field(&framerec::jitter), (std::vector<int>{0, 1, 1, 0, 0, 0, 1, 1, 0, 0}));
}

TEST_F(FreshRecords, SteadyPhaseThreeStartsTwoFramesLater) {
    setphases(std::vector<int>(10, 3));
    build();
    EXPECT_EQ(entries(), (std::vector<Entry>{{2, 0, 0},
                                             {2, 1, 1},
                                             {2, 2, 2},
                                             {2, 3, 4},
                                             {2, 4, 5},
                                             {2, 6, 6},
                                             {2, 7, 7},
                                             {2, 8, 9}}));
    EXPECT_EQ(field(&framerec::jitter), (std::vector<int>{0, 0, 0, 1, 1, 0, 0, 0, 1, 1}));
}

TEST_F(FreshRecords, EveryPhaseMakesFourOfFive) {
    for (int p = 0; p < 5; p++) {
        setphases(std::vector<int>(100, p));
        build();
        EXPECT_EQ(numpux, 80) << "phase " << p;
    }
}

struct CutCase {
    const char *name;
    int cutframe;
    std::vector<Entry> pux;
    std::vector<int> pullidx;
};

// Phase 0 over 10 frames: positions 0 1 2 3 4 0 1 2 3 4.
const std::vector<CutCase> cutcases = {
    {"cut at position 3: whole frame",
     3,
     {{2, 0, 0}, {2, 1, 2}, {2, 3, 3}, {2, 4, 4}, {2, 5, 5}, {2, 6, 7}, {2, 7, 8}, {2, 9, 9}},
     {0, 1, -1, 2, 3, 4, 5, 6, -1, 7}},
    {"cut at position 2: field expansion",
     7,
     {{2, 0, 0}, {2, 1, 2}, {2, 2, 3}, {2, 4, 4}, {2, 5, 5}, {3, 7, 7}, {2, 7, 8}, {2, 9, 9}},
     {0, 1, 2, -1, 3, 4, -1, 6, 5, 7}},
};

class CutInCycle : public FreshRecords, public testing::WithParamInterface<CutCase> {};

TEST_P(CutInCycle, Entries) {
    const CutCase &c = GetParam();
    setphases(std::vector<int>(10, 0));
    rx[c.cutframe].cut = 1;
    build();
    EXPECT_EQ(entries(), c.pux);
    EXPECT_EQ(field(&framerec::pullidx), c.pullidx);
}

INSTANTIATE_TEST_SUITE_P(Cases, CutInCycle, testing::ValuesIn(cutcases), CaseName());

TEST_F(FreshRecords, FieldExpansionOnTheLastFrameUsesTheSpareRecord) {
    setphases(std::vector<int>(8, 0)); // frame 7 at position 2
    rx[7].cut = 1;
    build();
    EXPECT_EQ(entries().back(), Entry(3, 7, 7));
    EXPECT_EQ(rx[8].pullidx, numpux - 1);
    EXPECT_EQ(rx[7].pullidx, -1);
}

TEST_F(FreshRecords, BlendCounterCarriesOverBetweenStretches) {
    // Frame 0 at position 0 of phase 0, then 12 frames of phase 6, then 3
    // of phase 0, then 4 of phase 6.
    setphases(runs({{0, 1}, {6, 12}, {0, 3}, {6, 4}}));
    build();
    std::vector<Entry> want = {{2, 0, 0}};
    for (int s : {1, 2, 3, 4, 6, 7, 8, 9, 11, 12}) // frames of the first stretch
        want.emplace_back(1, s, s);
    // Frames 13, 14, 15 at positions 3, 4, 0.
    want.insert(want.end(), {{2, 12, 13}, {2, 14, 14}, {2, 15, 15}});
    // The counter stands at 2: two blends, one skip, one blend.
    want.insert(want.end(), {{1, 16, 16}, {1, 17, 17}, {1, 19, 19}});
    EXPECT_EQ(entries(), want);
    EXPECT_EQ(rx[5].pullidx, -1);
    EXPECT_EQ(rx[18].pullidx, -1);
    // Phase 6 frames are flagged by position (i + 6) mod 5.
    EXPECT_EQ(rx[5].jitter, 1);
    EXPECT_EQ(rx[6].jitter, 1);
    EXPECT_EQ(rx[7].jitter, 0);
}

TEST_F(FreshRecords, MinusOneTakesThePositionsOfPhaseFour) {
    // Frames 7 and 8 without a usable phase: positions 1 and 2 of phase 4.
    setphases(runs({{4, 7}, {-1, 2}, {4, 6}}));
    rx[8].cut = 1; // no field expansion: the frame carries no jitter flag
    build();
    EXPECT_EQ(rx[7].jitter, 0);
    EXPECT_EQ(rx[8].jitter, 0);
    auto v = entries();
    // Frames 0 to 6 make 6 entries, the last of them frame 6 whole at
    // position 0; frame 7 makes nothing; frame 8 at a cut makes its own
    // whole frame.
    EXPECT_EQ(v[5], Entry(2, 6, 6));
    EXPECT_EQ(v[6], Entry(2, 8, 8));

    setphases(runs({{4, 7}, {-1, 2}, {4, 6}}));
    build();
    v = entries();
    EXPECT_EQ(v[5], Entry(2, 6, 6));
    EXPECT_EQ(v[6], Entry(2, 7, 8));
}

struct RangeCase {
    const char *name;
    int phase;
    int firstcontent, lastcontent; // frames with content, inclusive; -1 none
    int gsfirst, gslast;
    bool warn;
};

// 60 frames of one phase.
const std::vector<RangeCase> rangecases = {
    {"content from frame 40 at position 0", 0, 40, 59, 40, 59, false},
    {"content from frame 40 at position 3, no pull index", 3, 40, 59, 41, 58, false},
    {"content to frame 48 at position 3", 0, 0, 48, 0, 47, false},
    {"only the last frame", 0, 59, 59, 59, 59, false},
    {"no content", 0, -1, -1, 0, 60, true},
};

class ContentRange : public FreshRecords, public testing::WithParamInterface<RangeCase> {};

TEST_P(ContentRange, FromPullIndicesAndLevels) {
    const RangeCase &c = GetParam();
    setphases(std::vector<int>(60, c.phase));
    if (c.firstcontent >= 0)
        for (int i = c.firstcontent; i <= c.lastcontent; i++)
            rx[i].avg = 50;
    build();
    testing::internal::CaptureStdout();
    contentrange(numrx);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(gsfirst, c.gsfirst);
    EXPECT_EQ(gslast, c.gslast);
    EXPECT_EQ(gsfirstpux, rx[c.gsfirst].pullidx);
    if (c.warn) {
        EXPECT_EQ(out, "WARNING: could not find first frame with content. Will start at first "
                       "one.!!\nWARNING: could not find last frame with content!! Will end at "
                       "last one.\n");
        // The reconstruction then runs to the end of the pull list, its last
        // entry included (before, gslastpux was numpux and the
        // reconstruction stopped short of it).
        EXPECT_EQ(gslastpux, numpux - 1);
    } else {
        EXPECT_EQ(out, "");
        EXPECT_EQ(gslastpux, rx[c.gslast].pullidx);
    }
    EXPECT_GE(gsfirstpux, 0);
    EXPECT_LE(gsfirstpux, gslastpux);
}

INSTANTIATE_TEST_SUITE_P(Cases, ContentRange, testing::ValuesIn(rangecases), CaseName());

} // namespace
