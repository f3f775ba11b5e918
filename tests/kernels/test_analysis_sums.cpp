// The analysis pass's sums of one capture, taken strip by strip in one pass:
// the sums of the three plain loops over whole frames at every instruction
// set level, on random and worst-case frames whose heights end just before,
// at and just after a strip's end, with and without a capture before, with
// the frames left as they were; and the metrics the pass stores equal to
// those of the three metric functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernels/analysis_sums.h"
#include "kernels/kernels.h"
#include "measure/frame_metrics.h"
#include "support/frame_patterns.h"

namespace {

// checksizes and heights around the first strips' ends (lines 18 and 34)
// and around the field match's margin, at widths under and over a block.
std::vector<framesize> sizes() {
    std::vector<framesize> s = checksizes;
    for (int width : {7, 45})
        for (int height : {4, 5, 6, 17, 18, 19, 20, 21, 22, 33, 34, 35, 36, 37, 38, 39})
            s.push_back({width, height});
    s.push_back({1920, 41});
    return s;
}

void expectsame(const analysissums &got, const analysissums &want) {
    EXPECT_EQ(got.anal.s, want.anal.s);
    EXPECT_EQ(got.anal.n, want.anal.n);
    EXPECT_EQ(got.anal.h, want.anal.h);
    EXPECT_EQ(got.anal.v, want.anal.v);
    EXPECT_EQ(got.fields.d1, want.fields.d1);
    EXPECT_EQ(got.fields.d2, want.fields.d2);
    EXPECT_EQ(got.fields.n, want.fields.n);
    EXPECT_EQ(got.match.own, want.match.own);
    EXPECT_EQ(got.match.x1, want.match.x1);
    EXPECT_EQ(got.match.x2, want.match.x2);
    EXPECT_EQ(got.match.n, want.match.n);
}

TEST(AnalysisSums, StripsGiveTheWholeFramesSums) {
    for (framesize s : sizes()) {
        for (pattern p : allpatterns) {
            // Seeds 11 and 12: two different random frames, and alternating
            // frames that are each other's inverse.
            const frame cur = makeframe(p, s.width, s.height, 11);
            const frame prev = makeframe(p, s.width, s.height, 12);
            const frame curbefore = cur, prevbefore = prev;
            for (bool first : {true, false}) {
                const unsigned char *before = first ? nullptr : prev.data();
                const analysissums want = analysissumsref(cur.data(), before, s.width, s.height);
                for (int level = 0; level <= cpulevel(); level++) {
                    SCOPED_TRACE(sizename(s) + " " + patternname(p) +
                                 (first ? " first" : " with prev") + ", level " +
                                 std::to_string(level));
                    expectsame(
                        analysissumswith(kernelsat(level), cur.data(), before, s.width, s.height),
                        want);
                    EXPECT_EQ(cur, curbefore);
                    EXPECT_EQ(prev, prevbefore);
                }
            }
        }
    }
}

TEST(AnalysisSums, ReferenceIsTheThreeKernels) {
    // The reference is what the three plain loops give one by one; the first
    // capture has no field sums and no weave with a capture before.
    const int width = 23, height = 21;
    const frame cur = makeframe(pattern::random, width, height, 3);
    const frame prev = makeframe(pattern::random, width, height, 4);
    const analysissums a = analysissumsref(cur.data(), prev.data(), width, height);
    const analsums an = analsumsref(cur.data(), width, height);
    const fieldsums f = fieldsumsref(cur.data(), prev.data(), width, height);
    const matchsums m = matchsumsref(cur.data(), prev.data(), width, height);
    expectsame(a, {an, f, m});
    const analysissums alone = analysissumsref(cur.data(), nullptr, width, height);
    expectsame(alone, {an, fieldsums{}, matchsumsref(cur.data(), nullptr, width, height)});
    EXPECT_NE(a.match.x1, 0);
}

TEST(AnalysisSums, MeasuresAreTheThreeMetrics) {
    for (framesize s : {framesize{1, 1}, framesize{7, 5}, framesize{45, 37}, framesize{720, 486}}) {
        const frame cur = makeframe(pattern::random, s.width, s.height, 5);
        const frame prev = makeframe(pattern::random, s.width, s.height, 6);
        for (int level = 0; level <= cpulevel(); level++) {
            SCOPED_TRACE(sizename(s) + ", level " + std::to_string(level));
            const framemeasures m =
                measureframeat(level, cur.data(), prev.data(), s.width, s.height);
            const framestats st = frameanalat(level, cur.data(), s.width, s.height);
            const fielddiffs d = ttdocompare2at(level, cur.data(), prev.data(), s.width, s.height);
            const fieldcombs c = fieldmatchat(level, cur.data(), prev.data(), s.width, s.height);
            EXPECT_EQ(m.stats.xtoy, st.xtoy);
            EXPECT_EQ(m.stats.avg, st.avg);
            EXPECT_EQ(m.diffs.r1, d.r1);
            EXPECT_EQ(m.diffs.r2, d.r2);
            EXPECT_EQ(m.combs.combown, c.combown);
            EXPECT_EQ(m.combs.comb1prev, c.comb1prev);
            EXPECT_EQ(m.combs.comb2prev, c.comb2prev);
            const framemeasures alone =
                measureframeat(level, cur.data(), nullptr, s.width, s.height);
            EXPECT_EQ(alone.diffs.r1, 0.0);
            EXPECT_EQ(alone.diffs.r2, 0.0);
            EXPECT_EQ(alone.combs.comb1prev, 0.0);
            EXPECT_EQ(alone.combs.combown, c.combown);
            const framemeasures best = measureframe(cur.data(), prev.data(), s.width, s.height);
            EXPECT_EQ(best.combs.comb2prev, c.comb2prev);
            EXPECT_EQ(best.diffs.r2, d.r2);
        }
    }
}

} // namespace
