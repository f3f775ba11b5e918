// Frame metrics: which pixels frameanal counts and how xtoy and avg follow
// from them, the field differences of ttdocompare2, the counts of the
// nominal 720 x 486 frame, the sizes without a value (width or height 1,
// odd heights), and frames too large for 32-bit sums. Every case runs at
// each instruction set level this processor has, the plain loops included.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kernels/kernels.h"
#include "measure/frame_metrics.h"
#include "support/frame_patterns.h"

namespace {

void setpixel(frame &f, int width, int x, int y, unsigned char r, unsigned char g,
              unsigned char b) {
    size_t at = (size_t(y) * size_t(width) + size_t(x)) * 3;
    f[at] = r;
    f[at + 1] = g;
    f[at + 2] = b;
}

void fill(frame &f, int width, int height, const std::function<int(int, int)> &grey) {
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            auto v = static_cast<unsigned char>(grey(x, y));
            setpixel(f, width, x, y, v, v, v);
        }
}

// Levels 0 (plain loops) up to the best this processor has.
std::vector<int> levels() {
    std::vector<int> l;
    for (int k = 0; k <= cpulevel(); k++)
        l.push_back(k);
    return l;
}

class FrameMetrics : public ::testing::Test {};

struct analcase {
    std::string name;
    int width;
    int height;
    std::function<void(frame &)> paint; // on a black frame
    double xtoy;
    double avg;
};

TEST_F(FrameMetrics, FrameanalCountsAllButTheLastLineAndColumn) {
    const std::vector<analcase> cases = {
        {"uniform colour: no differences, avg the mean of its channels", 9, 7,
         [](frame &f) {
             for (int y = 0; y < 7; y++)
                 for (int x = 0; x < 9; x++)
                     setpixel(f, 9, x, y, 10, 20, 60);
         },
         0.0, 30.0},
        {"black", 9, 7, [](frame &) {}, 0.0, 0.0},
        {"black but the last column: not counted, H > 0 and V = 0", 9, 7,
         [](frame &f) {
             for (int y = 0; y < 7; y++)
                 setpixel(f, 9, 8, y, 255, 255, 255);
         },
         0.0, 0.0},
        {"black but the last line: not counted in the level", 9, 7,
         [](frame &f) {
             for (int x = 0; x < 9; x++)
                 setpixel(f, 9, x, 6, 255, 255, 255);
         },
         0.0, 0.0},
        {"horizontal stripes: H = 0", 9, 7,
         [](frame &f) { fill(f, 9, 7, [](int, int y) { return y % 2 ? 255 : 0; }); }, 0.0, 127.5},
        {"vertical stripes: V = 0 although H is large", 9, 7,
         [](frame &f) { fill(f, 9, 7, [](int x, int) { return x % 2 ? 255 : 0; }); }, 0.0, 127.5},
        // Counted: 0 10 / 40 50; H = 10 + 10 + 10 + 10, V = 40 + 40 + 40 + 50,
        // both reading the last column or line that is not counted itself.
        {"ratio is horizontal over vertical", 3, 3,
         [](frame &f) {
             const int g[3][3] = {{0, 10, 20}, {40, 50, 60}, {0, 0, 0}};
             fill(f, 3, 3, [&](int x, int y) { return g[y][x]; });
         },
         40.0 / 170.0, 25.0},
        // Red, green, black in line 0, black below: H = 510 + 255 and
        // V = 255 + 255 channel by channel; differences of pixel sums would
        // give H = 0 + 255 and a ratio of 0.5.
        {"channels are compared with their own channel", 3, 2,
         [](frame &f) {
             setpixel(f, 3, 0, 0, 255, 0, 0);
             setpixel(f, 3, 1, 0, 0, 255, 0);
         },
         1.5, 85.0},
        // One counted white pixel among 719 x 485 = 348715.
        {"720 x 486 counts 348715 pixels", 720, 486,
         [](frame &f) { setpixel(f, 720, 0, 0, 255, 255, 255); }, 1.0, 765.0 / (3.0 * 348715)},
    };
    for (int level : levels()) {
        for (const analcase &c : cases) {
            SCOPED_TRACE(c.name + ", level " + std::to_string(level));
            frame f(size_t(c.width) * size_t(c.height) * 3, 0);
            c.paint(f);
            const framestats got = frameanalat(level, f.data(), c.width, c.height);
            EXPECT_DOUBLE_EQ(got.xtoy, c.xtoy);
            EXPECT_DOUBLE_EQ(got.avg, c.avg);
        }
    }
}

// Width or height 1: no pixel is counted; the frame gets 0 for both, not
// the NaN of 0 / 0, however bright it is.
TEST_F(FrameMetrics, FrameanalOfOnePixelWideOrHighFrameGivesZero) {
    const std::vector<framesize> sizes = {{1, 1}, {1, 6}, {6, 1}, {200, 1}, {1, 200}};
    for (int level : levels()) {
        for (framesize s : sizes) {
            SCOPED_TRACE(sizename(s) + ", level " + std::to_string(level));
            frame f = makeframe(pattern::checker, s.width, s.height);
            const framestats got = frameanalat(level, f.data(), s.width, s.height);
            EXPECT_EQ(got.xtoy, 0.0);
            EXPECT_EQ(got.avg, 0.0);
        }
    }
}

struct comparecase {
    std::string name;
    int width;
    int height;
    std::function<void(frame &cur, frame &prev)> paint; // on two black frames
    double r1;
    double r2;
};

TEST_F(FrameMetrics, Ttdocompare2MeasuresEachFieldApart) {
    const std::vector<comparecase> cases = {
        {"identical frames", 33, 10,
         [](frame &cur, frame &prev) { cur = prev = makeframe(pattern::random, 33, 10); }, 0.0,
         0.0},
        {"only odd lines differ", 9, 6,
         [](frame &cur, frame &prev) {
             fill(prev, 9, 6, [](int, int) { return 100; });
             fill(cur, 9, 6, [](int, int y) { return y % 2 ? 110 : 100; });
         },
         0.0, 10.0},
        {"only even lines differ", 9, 6,
         [](frame &cur, frame &prev) {
             fill(prev, 9, 6, [](int, int) { return 100; });
             fill(cur, 9, 6, [](int, int y) { return y % 2 ? 100 : 110; });
         },
         10.0, 0.0},
        {"differences are absolute: darker and brighter do not cancel", 9, 6,
         [](frame &cur, frame &prev) {
             fill(prev, 9, 6, [](int, int) { return 100; });
             fill(cur, 9, 6, [](int x, int) { return x % 2 ? 90 : 110; });
         },
         10.0, 10.0},
        // 3 x 720 x 243 = 524880 values a field.
        {"720 x 486 counts 524880 values a field, first line", 720, 486,
         [](frame &cur, frame &) { cur[0] = 255; }, 255.0 / 524880, 0.0},
        {"720 x 486, last line", 720, 486, [](frame &cur, frame &) { cur[cur.size() - 1] = 255; },
         0.0, 255.0 / 524880},
        // Odd height: line 2 has no partner and is left out; line 0 of the
        // one pair counts with N = 3 x 4 = 12.
        {"odd height: last line left out", 4, 3,
         [](frame &cur, frame &) { fill(cur, 4, 3, [](int, int y) { return y == 2 ? 200 : 0; }); },
         0.0, 0.0},
        {"odd height: the pair above it counts", 4, 3,
         [](frame &cur, frame &) { fill(cur, 4, 3, [](int, int y) { return y == 0 ? 12 : 0; }); },
         12.0, 0.0},
        {"height 1: no pair, nothing differs", 7, 1,
         [](frame &cur, frame &) { fill(cur, 7, 1, [](int, int) { return 255; }); }, 0.0, 0.0},
        {"width 1", 1, 4,
         [](frame &cur, frame &) { fill(cur, 1, 4, [](int, int y) { return y == 3 ? 30 : 0; }); },
         0.0, 15.0},
    };
    for (int level : levels()) {
        for (const comparecase &c : cases) {
            SCOPED_TRACE(c.name + ", level " + std::to_string(level));
            frame cur(size_t(c.width) * size_t(c.height) * 3, 0), prev = cur;
            c.paint(cur, prev);
            const fielddiffs got =
                ttdocompare2at(level, cur.data(), prev.data(), c.width, c.height);
            EXPECT_DOUBLE_EQ(got.r1, c.r1);
            EXPECT_DOUBLE_EQ(got.r2, c.r2);
            // The same with the frames swapped: the differences are symmetric.
            const fielddiffs swapped =
                ttdocompare2at(level, prev.data(), cur.data(), c.width, c.height);
            EXPECT_EQ(swapped.r1, got.r1);
            EXPECT_EQ(swapped.r2, got.r2);
        }
    }
}

// Frames of more than 2807168 counted pixels: the sums pass 2^31, where
// 32-bit sums would wrap to wrong or negative means.
TEST_F(FrameMetrics, LargeFramesKeepExactMeans) {
    const int w = 2000, h = 1500;
    frame white(size_t(w) * h * 3, 255);
    // Columns alternate; line pairs (2k, 2k + 1) are equal and shifted by one
    // column against the next pair: every counted pixel differs from its right
    // neighbour, only those of the 749 odd counted lines from the one below.
    frame comb(white.size());
    fill(comb, w, h, [](int x, int y) { return (x + y / 2) % 2 ? 255 : 0; });
    // Fields of 2000 x 3200 / 2 = 3.2 million pixels each.
    const int cw = 2000, ch = 3200;
    frame black(size_t(cw) * ch * 3, 0), bright(black.size(), 255);
    for (int level : levels()) {
        SCOPED_TRACE("level " + std::to_string(level));
        const framestats whitestats = frameanalat(level, white.data(), w, h);
        EXPECT_EQ(whitestats.avg, 255.0);
        EXPECT_EQ(whitestats.xtoy, 0.0);
        EXPECT_DOUBLE_EQ(frameanalat(level, comb.data(), w, h).xtoy, 1499.0 / 749.0);
        const fielddiffs d = ttdocompare2at(level, bright.data(), black.data(), cw, ch);
        EXPECT_EQ(d.r1, 255.0);
        EXPECT_EQ(d.r2, 255.0);
    }
}

TEST_F(FrameMetrics, PublicFunctionsMatchTheReference) {
    frame a = makeframe(pattern::random, 720, 486, 5), b = makeframe(pattern::random, 720, 486, 6);
    const framestats stats = frameanal(a.data(), 720, 486);
    const framestats statsref = frameanalat(simdplain, a.data(), 720, 486);
    EXPECT_EQ(stats.xtoy, statsref.xtoy);
    EXPECT_EQ(stats.avg, statsref.avg);
    const fielddiffs d = ttdocompare2(a.data(), b.data(), 720, 486);
    const fielddiffs dref = ttdocompare2at(simdplain, a.data(), b.data(), 720, 486);
    EXPECT_EQ(d.r1, dref.r1);
    EXPECT_EQ(d.r2, dref.r2);
#if defined(__SSE2__)
    // The fast forms are there to be tested at all.
    EXPECT_GE(cpulevel(), 1);
#endif
}

} // namespace
