// The field match's sums: the plain loops on small frames whose answer is
// worked out by hand (which weave a field goes into, the noise threshold,
// the margin lines), and the fast forms against the plain loops on random
// and worst-case frames of many sizes, with the frames left as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernels/kernels.h"
#include "kernels/match_sums.h"
#include "measure/frame_metrics.h"
#include "support/frame_patterns.h"

namespace {

// A frame of the given size whose every byte of line y is lines[y].
frame linesframe(int width, const std::vector<int> &lines) {
    frame f;
    for (int v : lines)
        f.insert(f.end(), size_t(width) * 3, static_cast<unsigned char>(v));
    return f;
}

// A progressive picture of width x height: dark left of column `edge`,
// light from it on, with a gentle vertical ramp so that lines differ.
frame edgeframe(int width, int height, int edge) {
    frame f(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            for (int c = 0; c < 3; c++)
                f[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(c)] =
                    static_cast<unsigned char>((x < edge ? 40 : 200) + y);
    return f;
}

// The weave of a's even lines with b's odd lines.
frame weave(const frame &even, const frame &odd, int width, int height) {
    frame f(even.size());
    const size_t row = size_t(width) * 3;
    for (int y = 0; y < height; y++) {
        const frame &from = y % 2 == 0 ? even : odd;
        std::copy(from.begin() + long(size_t(y) * row), from.begin() + long(size_t(y + 1) * row),
                  f.begin() + long(size_t(y) * row));
    }
    return f;
}

TEST(MatchSums, ExcessOfOneLineAgainstItsNeighbours) {
    // Five lines, of which line 2 alone is measured: its stick-out from
    // lines 1 and 3 (the other field) less its stick-out from lines 0 and 4
    // (its own field) less combnoise, never below 0, for each of the three
    // bytes of the one pixel.
    struct tcase {
        const char *name;
        std::vector<int> lines;
        int64_t perbyte;
    };
    const int n = combnoise;
    const tcase cases[] = {
        {"flat", {100, 100, 100, 100, 100}, 0},
        {"above by combnoise", {100, 100 - n, 100, 100 - n, 100}, 0},
        {"above by combnoise + 1", {100, 99 - n, 100, 99 - n, 100}, 1},
        {"below by combnoise + 1", {100, 101 + n, 100, 101 + n, 100}, 1},
        {"0/255 lines", {0, 255, 0, 255, 0}, 255 - n},
        {"255/0 lines", {255, 0, 255, 0, 255}, 255 - n},
        {"smaller of the two across", {100, 60, 100, 80, 100}, 20 - n},
        {"between the lines across", {100, 60, 100, 140, 100}, 0},
        {"less the stick-out within", {90, 50, 100, 50, 95}, 50 - 5 - n},
        {"standing out more within", {0, 50, 100, 50, 0}, 0},
        {"within only on one side", {60, 50, 100, 50, 140}, 50 - n},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        const frame f = linesframe(1, c.lines);
        const matchsums m = matchsumsref(f.data(), nullptr, 1, 5);
        EXPECT_EQ(m.n, 3);
        EXPECT_EQ(m.own, 3 * c.perbyte);
        EXPECT_EQ(m.x1, 0);
        EXPECT_EQ(m.x2, 0);
    }
}

TEST(MatchSums, MarginLinesAreNotMeasured) {
    // Lines 1 and height - 2 stand out, but they are not measured, and to
    // the measured lines next to them they are a neighbour on one side only:
    // nothing counts. Every line standing out of the other field's, the
    // measured lines count whole: a line of 6 bytes is one band, measured
    // on line pairs 0 (lines 2, 3) and 2 (line 6), not on pair 1.
    const frame edges = linesframe(2, {0, 255, 0, 0, 0, 0, 0, 255, 0});
    const matchsums none = matchsumsref(edges.data(), nullptr, 2, 9);
    EXPECT_EQ(none.n, 3 * 6);
    EXPECT_EQ(none.own, 0);
    const frame inside = linesframe(2, {0, 255, 0, 255, 0, 255, 0, 255, 0});
    const matchsums m = matchsumsref(inside.data(), nullptr, 2, 9);
    EXPECT_EQ(m.n, 3 * 6);
    EXPECT_EQ(m.own, 3 * 6 * (255 - combnoise));
}

TEST(MatchSums, MeasuredBytesCountTheCheckerboard) {
    // The count of the bytes measured in a weave, worked out without walking
    // the bands, against the bytes combmeasured picks one by one: lines of 3
    // to 240 bytes (whole bands of both phases, short last bands of either
    // phase), heights with an odd and an even number of measured lines.
    std::vector<framesize> sizes;
    for (int w = 0; w <= 80; w++)
        for (int h : {0, 4, 5, 6, 7, 8, 9, 10, 13, 14})
            sizes.push_back({w, h});
    sizes.push_back({720, 486});
    sizes.push_back({1921, 1081});
    for (framesize s : sizes) {
        SCOPED_TRACE(sizename(s));
        int64_t want = 0;
        for (int y = combmargin; y < s.height - combmargin; y++)
            for (long x = 0; x < 3L * s.width; x++)
                want += combmeasured(x, y) ? 1 : 0;
        EXPECT_EQ(combmeasuredbytes(s.width, s.height), want);
    }
}

// A frame of `width` pixels and 9 lines combed (0/255 lines) in bytes
// [from, to) of every line, flat elsewhere.
frame combedbytes(int width, long from, long to) {
    frame f = linesframe(width, {100, 100, 100, 100, 100, 100, 100, 100, 100});
    const long row = long(width) * 3;
    for (int y = 0; y < 9; y++)
        for (long x = from; x < to; x++)
            f[size_t(y * row + x)] = y % 2 ? 255 : 0;
    return f;
}

TEST(MatchSums, BandsAreMeasuredInACheckerboard) {
    // 30 pixels: bands of bytes 0-31, 32-63 and 64-89; 9 lines: measured
    // lines 2 to 6, pairs 0 (lines 2, 3), 1 (4, 5) and 2 (6). Band b is
    // measured on the pairs k with b + k even.
    struct tcase {
        const char *name;
        long from, to;   // the combed bytes
        int64_t counted; // of them, on the measured lines, the bytes measured
    };
    const tcase cases[] = {
        {"band 0", 0, 32, 3 * 32},
        {"band 1", 32, 64, 2 * 32},
        {"short last band", 64, 90, 3 * 26},
        {"across bands 0 and 1", 30, 34, 3 * 2 + 2 * 2},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        const frame f = combedbytes(30, c.from, c.to);
        const matchsums m = matchsumsref(f.data(), nullptr, 30, 9);
        EXPECT_EQ(m.n, 3 * 32 + 2 * 32 + 3 * 26);
        EXPECT_EQ(m.own, c.counted * (255 - combnoise));
        for (int level = 0; level <= cpulevel(); level++)
            EXPECT_EQ(kernelsat(level).match(f.data(), nullptr, 30, 9).own, m.own) << level;
    }
}

TEST(MatchSums, FieldsGoIntoTheirWeaves) {
    constexpr int width = 40, height = 12;
    // Three pictures of a moving edge. The current capture holds field 1 of
    // a and field 2 of b; the one before it field 1 of c and field 2 of a:
    // cur's field 1 with prev's field 2 is a again, whole.
    const frame a = edgeframe(width, height, 10);
    const frame b = edgeframe(width, height, 20);
    const frame c = edgeframe(width, height, 30);
    const frame cur = weave(a, b, width, height);
    const frame prev = weave(c, a, width, height);

    const matchsums progressive = matchsumsref(a.data(), a.data(), width, height);
    EXPECT_EQ(progressive.own, 0);
    EXPECT_EQ(progressive.x1, 0);
    EXPECT_EQ(progressive.x2, 0);

    const matchsums m = matchsumsref(cur.data(), prev.data(), width, height);
    EXPECT_EQ(m.n, combmeasuredbytes(width, height));
    EXPECT_GT(m.own, 0); // a with b
    EXPECT_EQ(m.x1, 0);  // a with a
    EXPECT_GT(m.x2, 0);  // c with b

    // The means of the same sums.
    const fieldcombs f = fieldmatchat(simdplain, cur.data(), prev.data(), width, height);
    EXPECT_DOUBLE_EQ(f.combown, double(m.own) / double(m.n));
    EXPECT_EQ(f.comb1prev, 0.0);
    EXPECT_DOUBLE_EQ(f.comb2prev, double(m.x2) / double(m.n));

    // Without the capture before, only the frame itself is measured.
    const matchsums alone = matchsumsref(cur.data(), nullptr, width, height);
    EXPECT_EQ(alone.own, m.own);
    EXPECT_EQ(alone.x1, 0);
    EXPECT_EQ(alone.x2, 0);
}

TEST(MatchSums, FramesWithNoLineToMeasure) {
    for (framesize s : std::vector<framesize>{{0, 9}, {7, 0}, {7, 1}, {7, 4}, {40, 4}}) {
        SCOPED_TRACE(sizename(s));
        const frame f = makeframe(pattern::lines, s.width, s.height, 11);
        const frame g = makeframe(pattern::lines, s.width, s.height, 12);
        for (int level = 0; level <= cpulevel(); level++) {
            const matchsums m = kernelsat(level).match(f.data(), g.data(), s.width, s.height);
            EXPECT_EQ(m.n, 0);
            EXPECT_EQ(m.own, 0);
            EXPECT_EQ(m.x1, 0);
            EXPECT_EQ(m.x2, 0);
            const fieldcombs fm = fieldmatchat(level, f.data(), g.data(), s.width, s.height);
            EXPECT_EQ(fm.combown, 0.0);
            EXPECT_EQ(fm.comb1prev, 0.0);
            EXPECT_EQ(fm.comb2prev, 0.0);
        }
    }
}

// Widths 1 to 37 (lines of 3 to 111 bytes: under, at and over the blocks of
// 16 and 32 and their multiples) with heights 1 to 9, and larger odd sizes.
std::vector<framesize> matchsizes() {
    std::vector<framesize> sizes;
    for (int w = 1; w <= 37; w++)
        for (int h = 1; h <= 9; h++)
            sizes.push_back({w, h});
    for (framesize s : checksizes)
        sizes.push_back(s);
    sizes.push_back({101, 63});
    sizes.push_back({1917, 11});
    return sizes;
}

void expectsame(const matchsums &got, const matchsums &want) {
    EXPECT_EQ(got.own, want.own);
    EXPECT_EQ(got.x1, want.x1);
    EXPECT_EQ(got.x2, want.x2);
    EXPECT_EQ(got.n, want.n);
}

TEST(MatchSumsSimd, EveryLevelGivesThePlainSums) {
    for (framesize s : matchsizes()) {
        // Every pattern against every other, the two seeds of a pattern
        // each other's inverse: random frames, flat ones and the largest
        // stick-outs, in the frame and across the two.
        for (pattern pc : allpatterns) {
            for (pattern pp : allpatterns) {
                // Large frames: each pattern after its own inverse only.
                if (pp != pc && s.width * s.height > 40 * 40)
                    continue;
                const frame cur = makeframe(pc, s.width, s.height, 11);
                const frame prev = makeframe(pp, s.width, s.height, 12);
                const frame curbefore = cur, prevbefore = prev;
                const matchsums want = matchsumsref(cur.data(), prev.data(), s.width, s.height);
                const matchsums wantalone = matchsumsref(cur.data(), nullptr, s.width, s.height);
                const fieldcombs wantmeans =
                    fieldmatchat(simdplain, cur.data(), prev.data(), s.width, s.height);
                for (int level = 0; level <= cpulevel(); level++) {
                    SCOPED_TRACE(sizename(s) + " " + patternname(pc) + " after " + patternname(pp) +
                                 ", level " + std::to_string(level));
                    const kernelset &k = kernelsat(level);
                    expectsame(k.match(cur.data(), prev.data(), s.width, s.height), want);
                    expectsame(k.match(cur.data(), nullptr, s.width, s.height), wantalone);
                    const fieldcombs fm =
                        fieldmatchat(level, cur.data(), prev.data(), s.width, s.height);
                    EXPECT_EQ(fm.combown, wantmeans.combown);
                    EXPECT_EQ(fm.comb1prev, wantmeans.comb1prev);
                    EXPECT_EQ(fm.comb2prev, wantmeans.comb2prev);
                    EXPECT_EQ(cur, curbefore);
                    EXPECT_EQ(prev, prevbefore);
                }
            }
        }
    }
}

TEST(MatchSumsSimd, TheRunsFormIsTheBestLevel) {
    const frame cur = makeframe(pattern::random, 721, 487, 11);
    const frame prev = makeframe(pattern::random, 721, 487, 12);
    const fieldcombs best = fieldmatchat(cpulevel(), cur.data(), prev.data(), 721, 487);
    const fieldcombs run = fieldmatchof(cur.data(), prev.data(), 721, 487);
    EXPECT_EQ(run.combown, best.combown);
    EXPECT_EQ(run.comb1prev, best.comb1prev);
    EXPECT_EQ(run.comb2prev, best.comb2prev);
    EXPECT_GT(run.comb1prev, 0.0);
}

} // namespace
