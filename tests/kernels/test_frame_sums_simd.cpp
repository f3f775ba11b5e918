// The fast forms of the frame sums against the plain loops: the same sums,
// and so the same metrics, at every instruction set level, on random and
// worst-case frames of many sizes, with the frames left as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kernels/kernels.h"
#include "measure/frame_metrics.h"
#include "support/frame_patterns.h"

namespace {

TEST(FrameSumsSimd, FrameanalMatchesThePlainLoops) {
    for (framesize s : checksizes) {
        for (pattern p : allpatterns) {
            const frame f = makeframe(p, s.width, s.height, 11);
            const frame before = f;
            const analsums want = analsumsref(f.data(), s.width, s.height);
            const framestats wantstats = frameanalat(simdplain, f.data(), s.width, s.height);
            for (int level = 0; level <= cpulevel(); level++) {
                SCOPED_TRACE(sizename(s) + " " + patternname(p) + ", level " +
                             std::to_string(level));
                const analsums got = kernelsat(level).anal(f.data(), s.width, s.height);
                EXPECT_EQ(got.s, want.s);
                EXPECT_EQ(got.n, want.n);
                EXPECT_EQ(got.h, want.h);
                EXPECT_EQ(got.v, want.v);
                const framestats stats = frameanalat(level, f.data(), s.width, s.height);
                EXPECT_EQ(stats.xtoy, wantstats.xtoy);
                EXPECT_EQ(stats.avg, wantstats.avg);
                EXPECT_FALSE(std::isnan(stats.xtoy) || std::isnan(stats.avg));
                EXPECT_EQ(f, before);
            }
        }
    }
}

TEST(FrameSumsSimd, Ttdocompare2MatchesThePlainLoops) {
    for (framesize s : checksizes) {
        for (pattern p : allpatterns) {
            // Seeds 11 and 12: two different random frames, and alternating
            // frames that are each other's inverse, the largest differences.
            const frame cur = makeframe(p, s.width, s.height, 11);
            const frame prev = makeframe(p, s.width, s.height, 12);
            const frame curbefore = cur, prevbefore = prev;
            const fieldsums want = fieldsumsref(cur.data(), prev.data(), s.width, s.height);
            const fielddiffs wantdiffs =
                ttdocompare2at(simdplain, cur.data(), prev.data(), s.width, s.height);
            for (int level = 0; level <= cpulevel(); level++) {
                SCOPED_TRACE(sizename(s) + " " + patternname(p) + ", level " +
                             std::to_string(level));
                const fieldsums got =
                    kernelsat(level).fields(cur.data(), prev.data(), s.width, s.height);
                EXPECT_EQ(got.d1, want.d1);
                EXPECT_EQ(got.d2, want.d2);
                EXPECT_EQ(got.n, want.n);
                const fielddiffs d =
                    ttdocompare2at(level, cur.data(), prev.data(), s.width, s.height);
                EXPECT_EQ(d.r1, wantdiffs.r1);
                EXPECT_EQ(d.r2, wantdiffs.r2);
                EXPECT_FALSE(std::isnan(d.r1) || std::isnan(d.r2));
                EXPECT_EQ(cur, curbefore);
                EXPECT_EQ(prev, prevbefore);
            }
        }
    }
}

} // namespace
