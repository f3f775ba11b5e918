// The fast forms of the frame metrics against the plain loops: the same sums
// and the same records at every instruction set level, on random and
// worst-case frames of many sizes, with the frames left as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "driver/runstate.h"
#include "measure/frame_metrics.h"
#include "measure/frame_metrics_simd.h"
#include "support/frame_patterns.h"

namespace {

// Gives each test a fresh global record array rx, allocated before the body and freed after it,
// since the record functions write to rx by index instead of returning a value. Both tests use the
// slots alike: rx[1] takes the plain loop's result once per frame, and rx[2] takes the result of
// the level under test. The raw sums are compared first and the records second, so a failure shows
// whether the summing or the step from sums to record went wrong.
class FrameMetricsSimd : public ::testing::Test {
  protected:
    void SetUp() override { allocrecords(4); }
    void TearDown() override { freerecords(); }
};

TEST_F(FrameMetricsSimd, FrameanalMatchesThePlainLoops) {
    for (framesize s : checksizes) {
        for (pattern p : allpatterns) {
            const frame f = makeframe(p, s.width, s.height, 11);
            const frame before = f;
            const analsums want = analsumsref(f.data(), s.width, s.height);
            rx[1] = framerec{};
            frameanalref(1, f.data(), s.width, s.height);
            for (int level = 0; level <= metricssimdlevel(); level++) {
                SCOPED_TRACE(sizename(s) + " " + patternname(p) + ", level " +
                             std::to_string(level));
                // Level 0 is checked only through the record call below; the direct sums call
                // starts at level 1.
                if (level > 0) {
                    const analsums got = analsumssimd(level, f.data(), s.width, s.height);
                    EXPECT_EQ(got.s, want.s);
                    EXPECT_EQ(got.n, want.n);
                    EXPECT_EQ(got.h, want.h);
                    EXPECT_EQ(got.v, want.v);
                }
                // Cleared at every level, so that values left by the level before cannot pass for
                // this level's result.
                rx[2] = framerec{};
                frameanalat(level, 2, f.data(), s.width, s.height);
                // Exact equality without a tolerance: a fast form may not differ from the plain
                // loops even by rounding.
                EXPECT_EQ(rx[2].xtoy, rx[1].xtoy);
                EXPECT_EQ(rx[2].avg, rx[1].avg);
                // A NaN never equals itself, so the comparisons above would fail as well; this
                // line names the cause.
                EXPECT_FALSE(std::isnan(rx[2].xtoy) || std::isnan(rx[2].avg));
                EXPECT_EQ(f, before);
            }
        }
    }
}

TEST_F(FrameMetricsSimd, Ttdocompare2MatchesThePlainLoops) {
    for (framesize s : checksizes) {
        for (pattern p : allpatterns) {
            // Seeds 11 and 12: two different random frames, and alternating
            // frames that are each other's inverse, the largest differences.
            const frame cur = makeframe(p, s.width, s.height, 11);
            const frame prev = makeframe(p, s.width, s.height, 12);
            const frame curbefore = cur, prevbefore = prev;
            const fieldsums want = fieldsumsref(cur.data(), prev.data(), s.width, s.height);
            // Slot 1 is filled before the level loop and must stay untouched inside it, as every
            // level is compared with it.
            rx[1] = framerec{};
            ttdocompare2ref(1, cur.data(), prev.data(), s.width, s.height);
            for (int level = 0; level <= metricssimdlevel(); level++) {
                SCOPED_TRACE(sizename(s) + " " + patternname(p) + ", level " +
                             std::to_string(level));
                if (level > 0) {
                    const fieldsums got =
                        fieldsumssimd(level, cur.data(), prev.data(), s.width, s.height);
                    EXPECT_EQ(got.d1, want.d1);
                    EXPECT_EQ(got.d2, want.d2);
                    EXPECT_EQ(got.n, want.n);
                }
                rx[2] = framerec{};
                ttdocompare2at(level, 2, cur.data(), prev.data(), s.width, s.height);
                EXPECT_EQ(rx[2].r1, rx[1].r1);
                EXPECT_EQ(rx[2].r2, rx[1].r2);
                // Compared with the constant 1, not with rx[1], so the plain loop's own v is not
                // checked here.
                EXPECT_EQ(rx[2].v, 1);
                EXPECT_FALSE(std::isnan(rx[2].r1) || std::isnan(rx[2].r2));
                EXPECT_EQ(cur, curbefore);
                EXPECT_EQ(prev, prevbefore);
            }
        }
    }
}

} // namespace
