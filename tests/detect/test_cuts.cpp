// Scene cuts: the ratio of a frame's total difference to the mean of the two
// frames before it, the fixed ratio after two still frames, and the strict
// thresholds.
#include "detect_support.h"

#include <cmath>
#include <limits>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct CutCase {
    const char *name;
    double d1, d2, d3; // total differences of frames 1, 2 and 3
    double cutrat;     // expected cutrat of frame 3
    int cut;
};

const CutCase cutcases[] = {
    {"after two still frames a change above 8", 0, 0, 9, 8000, 1},
    {"after two still frames a change of exactly 8", 0, 0, 8, 0, 0},
    {"ratio of exactly 3 is no cut", 1.5, 1.5, 4.5, 3, 0},
    {"ratio 4 with a difference of exactly 4", 1, 1, 4, 4, 0},
    {"ratio 4.5 with a difference above 4", 1, 1, 4.5, 4.5, 1},
    {"steady differences", 10, 10, 12, 1.2, 0},
    {"a not-a-number before counts as no earlier difference", nan, 1, 9, 8000, 1},
};

class CutDetect : public FreshRecords, public testing::WithParamInterface<CutCase> {};

TEST_P(CutDetect, RatioAndMark) {
    const CutCase &c = GetParam();
    freshrecords(r, d, 4);
    const double d[4] = {50, c.d1, c.d2, c.d3};
    for (int i = 0; i < 4; i++) {
        r.rx[i].r1 = d[i] / 2;
        r.rx[i].r2 = d[i] / 2;
    }
    cutdetect(r, r.numrx);
    EXPECT_DOUBLE_EQ(r.rx[3].cutrat, c.cutrat);
    EXPECT_EQ(r.rx[3].cut, c.cut);
}

INSTANTIATE_TEST_SUITE_P(Cases, CutDetect, testing::ValuesIn(cutcases), CaseName());

TEST_F(FreshRecords, NotANumberDifferenceIsNoCut) {
    freshrecords(r, d, 4);
    r.rx[1].r1 = r.rx[2].r1 = 1;
    r.rx[3].r1 = nan;
    cutdetect(r, r.numrx);
    EXPECT_TRUE(std::isnan(r.rx[3].cutrat));
    EXPECT_EQ(r.rx[3].cut, 0);
}

// Frames 0 to 2 have no two frames before them and are never examined.
TEST_F(FreshRecords, FirstThreeFramesAreNeverCuts) {
    for (int n = 0; n <= 4; n++) {
        freshrecords(r, d, n);
        const double d[4] = {0, 0, 90, 90};
        for (int i = 0; i < n; i++)
            r.rx[i].r1 = d[i];
        cutdetect(r, r.numrx);
        for (int i = 0; i < n && i < 3; i++) {
            EXPECT_EQ(r.rx[i].cut, 0) << "n " << n << " frame " << i;
            EXPECT_EQ(r.rx[i].cutrat, 0) << "n " << n << " frame " << i;
        }
    }
    // With four frames, frame 3 is examined: 90 over a mean of 45.
    EXPECT_DOUBLE_EQ(r.rx[3].cutrat, 2);
}

} // namespace
