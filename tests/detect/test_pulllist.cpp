// Jitter flags, the pull list and the content range it gives.
#include "detect_support.h"

#include <ostream>

namespace {

struct Entry {
    int kind, first, second;
    int later = 0; // pullfield: the later field rebuilt

    bool operator==(const Entry &) const = default;
};

void PrintTo(const Entry &e, std::ostream *os) {
    *os << "(" << e.kind << ", " << e.first << ", " << e.second << (e.later ? ", later" : "")
        << ")";
}

std::vector<Entry> entries(records &r) {
    std::vector<Entry> v;
    for (int j = 0; j < r.numpux; j++)
        v.push_back(Entry{r.pux[j].kind, r.pux[j].first, r.pux[j].second, r.pux[j].laterfield});
    return v;
}

void setphases(records &r, detection &d, const std::vector<int> &cutphase) {
    freshrecords(r, d, int(cutphase.size()));
    for (int i = 0; i < r.numrx; i++)
        r.rx[i].cutphase = cutphase[i];
}

void build(records &r, detection &d) {
    flagjitterframes(r, r.numrx);
    buildpulllist(r, d, r.numrx);
}

TEST_F(FreshRecords, SteadyPhaseZero) {
    setphases(r, d, std::vector<int>(10, 0));
    build(r, d);
    // C whole at position 3 (frames 3 and 8), not woven from the frame
    // before it (before: (2, 2, 3) and (2, 7, 8)); its picture starts in the
    // frame before, which keeps the entry's pull index.
    EXPECT_EQ(entries(r), (std::vector<Entry>{{2, 0, 0},
                                              {2, 1, 2},
                                              {2, 3, 3},
                                              {2, 4, 4},
                                              {2, 5, 5},
                                              {2, 6, 7},
                                              {2, 8, 8},
                                              {2, 9, 9}}));
    EXPECT_EQ(field(r, &framerec::pullidx), (std::vector<int>{0, 1, 2, -1, 3, 4, 5, 6, -1, 7}));
    EXPECT_EQ(field(r, &framerec::jitter), (std::vector<int>{0, 1, 1, 0, 0, 0, 1, 1, 0, 0}));
}

TEST_F(FreshRecords, SteadyPhaseThreeStartsTwoFramesLater) {
    setphases(r, d, std::vector<int>(10, 3));
    build(r, d);
    EXPECT_EQ(entries(r), (std::vector<Entry>{{2, 0, 0},
                                              {2, 1, 1},
                                              {2, 2, 2},
                                              {2, 3, 4},
                                              {2, 5, 5},
                                              {2, 6, 6},
                                              {2, 7, 7},
                                              {2, 8, 9}}));
    EXPECT_EQ(field(r, &framerec::jitter), (std::vector<int>{0, 0, 0, 1, 1, 0, 0, 0, 1, 1}));
}

// Every picture with both fields in the 100 frames: four of every five
// frames, less a picture that an end of the movie cuts to one field. Phase
// 2 starts and ends inside picture B (one field of it each time), phase 1
// starts with the last field of A, phase 3 ends with the first of C. Before,
// every phase made 80 entries, the frames at a cut-off picture taken whole
// with a field of the next picture in them.
TEST_F(FreshRecords, EveryPictureWithBothFieldsOnce) {
    const int want[5] = {80, 80, 79, 80, 80};
    for (int p = 0; p < 5; p++) {
        setphases(r, d, std::vector<int>(100, p));
        build(r, d);
        EXPECT_EQ(r.numpux, want[p]) << "phase " << p;
    }
}

struct CutCase {
    const char *name;
    int cutframe;
    std::vector<Entry> pux;
    std::vector<int> pullidx;
};

// Phase 0 over 15 frames: positions 0 1 2 3 4 0 1 2 3 4 0 1 2 3 4; without a
// cut the entries are (0,0) (1,2) (3,3) (4,4) (5,5) (6,7) (8,8) (9,9) (10,10)
// (11,12) (13,13) (14,14). A cut between two frames splits the picture
// whose fields lie on both sides.
const std::vector<CutCase> cutcases = {
    // Frame 8 at position 3: C is frame 7's later field and both of frame
    // 8's. Before: (2, 7, 8) woven across the cut.
    {"cut at position 3: the old scene's field rebuilt, the new one whole",
     8,
     {{2, 0, 0},
      {2, 1, 2},
      {2, 3, 3},
      {2, 4, 4},
      {2, 5, 5},
      {2, 6, 7},
      {3, 7, 7, 1},
      {2, 8, 8},
      {2, 9, 9},
      {2, 10, 10},
      {2, 11, 12},
      {2, 13, 13},
      {2, 14, 14}},
     {0, 1, 2, -1, 3, 4, 5, 6, 7, 8, 9, 10, 11, -1, 12}},
    // Frame 12 at position 2: B is frame 11's later field and frame 12's
    // earlier one, one field on each side. Before: only (3, 12, 12).
    {"cut at position 2: a field rebuilt on each side",
     12,
     {{2, 0, 0},
      {2, 1, 2},
      {2, 3, 3},
      {2, 4, 4},
      {2, 5, 5},
      {2, 6, 7},
      {2, 8, 8},
      {2, 9, 9},
      {2, 10, 10},
      {3, 11, 11, 1},
      {3, 12, 12},
      {2, 13, 13},
      {2, 14, 14}},
     {0, 1, 2, -1, 3, 4, 5, 6, -1, 7, 8, 9, 10, -1, 12}},
    // Frames 0 to 3 hold no measured cut ratio: a cut there splits nothing.
    {"cut at frame 3 unmeasured",
     3,
     {{2, 0, 0},
      {2, 1, 2},
      {2, 3, 3},
      {2, 4, 4},
      {2, 5, 5},
      {2, 6, 7},
      {2, 8, 8},
      {2, 9, 9},
      {2, 10, 10},
      {2, 11, 12},
      {2, 13, 13},
      {2, 14, 14}},
     {0, 1, 2, -1, 3, 4, 5, 6, -1, 7, 8, 9, 10, -1, 11}},
};

class CutInCycle : public FreshRecords, public testing::WithParamInterface<CutCase> {};

TEST_P(CutInCycle, Entries) {
    const CutCase &c = GetParam();
    setphases(r, d, std::vector<int>(15, 0));
    r.rx[c.cutframe].cut = 1;
    build(r, d);
    EXPECT_EQ(entries(r), c.pux);
    EXPECT_EQ(field(r, &framerec::pullidx), c.pullidx);
}

INSTANTIATE_TEST_SUITE_P(Cases, CutInCycle, testing::ValuesIn(cutcases), CaseName());

// A cut on the last frame, at position 2: B keeps a field on each side, both
// rebuilt; C's one field at the end of the movie is left out. Before, the
// entry of frame 7's field went into the spare record past the frames.
TEST_F(FreshRecords, CutOnTheLastFrame) {
    setphases(r, d, std::vector<int>(8, 0));
    r.rx[7].cut = 1;
    build(r, d);
    const std::vector<Entry> want = {{2, 0, 0}, {2, 1, 2},    {2, 3, 3}, {2, 4, 4},
                                     {2, 5, 5}, {3, 6, 6, 1}, {3, 7, 7}};
    EXPECT_EQ(entries(r), want);
    EXPECT_EQ(r.rx[7].pullidx, r.numpux - 1);
    EXPECT_EQ(r.rx[8].pullidx, 0); // the spare record is left as it was
}

// A cut on every frame makes every frame a stretch of its own: the frames
// that mix two pictures (positions 1 and 2) give each of their fields
// rebuilt alone, seven entries from five frames. The list holds more
// entries than there are frames, every one inside its arrays; before, the
// entries past one per record were written beyond the pull list.
TEST_F(FreshRecords, CutOnEveryFrameGivesMoreEntriesThanFrames) {
    const int n = 40;
    setphases(r, d, std::vector<int>(n, 0));
    for (int i = 0; i < n; i++)
        r.rx[i].cut = 1;
    build(r, d);
    EXPECT_EQ(d.detectfaultat.file, nullptr) << "write refused in line " << d.detectfaultat.line;
    EXPECT_GT(r.numpux, n);
    const std::vector<Entry> cycle = {{2, 10, 10},    {3, 11, 11}, {3, 11, 11, 1}, {3, 12, 12},
                                      {3, 12, 12, 1}, {2, 13, 13}, {2, 14, 14}};
    // Frames 10 to 14, one cycle: the frames at positions 0, 3 and 4 whole,
    // each field of those at 1 and 2 rebuilt alone.
    const std::vector<Entry> all = entries(r);
    std::vector<Entry> frames10to14;
    for (const Entry &e : all) {
        EXPECT_GE(e.first, 0);
        EXPECT_LT(e.second, n);
        if (e.first >= 10 && e.first <= 14)
            frames10to14.push_back(e);
    }
    EXPECT_EQ(frames10to14, cycle);
}

TEST_F(FreshRecords, BlendCounterCarriesOverBetweenStretches) {
    // Frame 0 at position 0 of phase 0, then 12 frames of phase 6, then 3
    // of phase 0, then 4 of phase 6.
    setphases(r, d, runs({{0, 1}, {6, 12}, {0, 3}, {6, 4}}));
    build(r, d);
    std::vector<Entry> want = {{2, 0, 0}};
    for (int s : {1, 2, 3, 4, 6, 7, 8, 9, 11, 12}) // frames of the first stretch
        want.emplace_back(1, s, s);
    // Frames 13, 14, 15 at positions 3, 4, 0: C whole from frame 13, not
    // woven with frame 12 of the blended stretch (before: (2, 12, 13)).
    want.insert(want.end(), {{2, 13, 13}, {2, 14, 14}, {2, 15, 15}});
    // The counter stands at 2: two blends, one skip, one blend.
    want.insert(want.end(), {{1, 16, 16}, {1, 17, 17}, {1, 19, 19}});
    EXPECT_EQ(entries(r), want);
    EXPECT_EQ(r.rx[5].pullidx, -1);
    EXPECT_EQ(r.rx[18].pullidx, -1);
    // Phase 6 frames are flagged by position (i + 6) mod 5.
    EXPECT_EQ(r.rx[5].jitter, 1);
    EXPECT_EQ(r.rx[6].jitter, 1);
    EXPECT_EQ(r.rx[7].jitter, 0);
}

TEST_F(FreshRecords, MinusOneTakesThePositionsOfPhaseFour) {
    // Frames 7 and 8 without a usable phase: positions 1 and 2 of phase 4,
    // read as phase 4 (so no stretch starts where the phase turns to -1).
    setphases(r, d, runs({{4, 7}, {-1, 2}, {4, 6}}));
    r.rx[8].cut = 1;
    build(r, d);
    EXPECT_EQ(r.rx[7].jitter, 0);
    EXPECT_EQ(r.rx[8].jitter, 0);
    auto v = entries(r);
    // Frame 6 whole at position 0 (A, with frame 7's earlier field); the cut
    // at frame 8 splits B, whose two fields are rebuilt on their sides; C
    // whole in frame 9. Before: frame 8 taken whole, B's field woven with
    // C's.
    EXPECT_EQ(v[5], (Entry{2, 6, 6}));
    EXPECT_EQ(v[6], (Entry{3, 7, 7, 1}));
    EXPECT_EQ(v[7], (Entry{3, 8, 8}));
    EXPECT_EQ(v[8], (Entry{2, 9, 9}));

    setphases(r, d, runs({{4, 7}, {-1, 2}, {4, 6}}));
    build(r, d);
    v = entries(r);
    EXPECT_EQ(v[5], (Entry{2, 6, 6}));
    EXPECT_EQ(v[6], (Entry{2, 7, 8}));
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
    setphases(r, d, std::vector<int>(60, c.phase));
    if (c.firstcontent >= 0)
        for (int i = c.firstcontent; i <= c.lastcontent; i++)
            r.rx[i].avg = 50;
    build(r, d);
    testing::internal::CaptureStdout();
    contentrange(r, d, r.numrx);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(d.gsfirst, c.gsfirst);
    EXPECT_EQ(d.gslast, c.gslast);
    EXPECT_EQ(d.gsfirstpux, r.rx[c.gsfirst].pullidx);
    if (c.warn) {
        EXPECT_EQ(out, "WARNING: could not find first frame with content. Will start at first "
                       "one.!!\nWARNING: could not find last frame with content!! Will end at "
                       "last one.\n");
        // The reconstruction then runs to the end of the pull list, its last
        // entry included (before, d.gslastpux was r.numpux and the
        // reconstruction stopped short of it).
        EXPECT_EQ(d.gslastpux, r.numpux - 1);
    } else {
        EXPECT_EQ(out, "");
        EXPECT_EQ(d.gslastpux, r.rx[c.gslast].pullidx);
    }
    EXPECT_GE(d.gsfirstpux, 0);
    EXPECT_LE(d.gsfirstpux, d.gslastpux);
}

INSTANTIATE_TEST_SUITE_P(Cases, ContentRange, testing::ValuesIn(rangecases), CaseName());

} // namespace
