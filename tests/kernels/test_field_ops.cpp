// Field and frame operations: weaving two frames, rebuilding a frame from its
// field first in time (the means, line 0, odd heights, the smallest frames,
// either field first) and
// blending two frames with the weights of the reconstruction pass. Every
// case runs at each instruction set level this processor has.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kernels/field_ops.h"
#include "kernels/kernels.h"
#include "support/frame_patterns.h"

namespace {

std::vector<int> levels() {
    std::vector<int> l;
    for (int k = 0; k <= cpulevel(); k++)
        l.push_back(k);
    return l;
}

class FieldOps : public ::testing::Test {
  protected:
    int w = 0, h = 0; // the frame size of the case

    // Sets the frame size; returns the bytes of a line.
    size_t setsize(int width, int height) {
        w = width;
        h = height;
        return size_t(width) * 3;
    }

    static frame line(const frame &f, size_t row, size_t y) {
        return frame(f.begin() + std::ptrdiff_t(y * row),
                     f.begin() + std::ptrdiff_t((y + 1) * row));
    }
};

TEST_F(FieldOps, MergefieldsWeavesEvenLinesOfFirstAndOddLinesOfSecond) {
    for (framesize s : std::vector<framesize>{{7, 5}, {720, 486}, {1, 1}}) {
        SCOPED_TRACE(sizename(s));
        const size_t row = setsize(s.width, s.height);
        const frame a = makeframe(pattern::random, s.width, s.height, 1);
        const frame b = makeframe(pattern::random, s.width, s.height, 2);
        frame out(a.size(), 0x5A);
        mergefields(a.data(), b.data(), out.data(), w, h, bottomfieldfirst);
        for (size_t y = 0; y < size_t(s.height); y++)
            EXPECT_EQ(line(out, row, y), line(y % 2 ? b : a, row, y)) << "line " << y;
        // A frame woven with itself is that frame.
        mergefields(a.data(), a.data(), out.data(), w, h, bottomfieldfirst);
        EXPECT_EQ(out, a);
    }
}

TEST_F(FieldOps, ExpandfieldtoframeTakesTheIntegerMeanOfTheOddLines) {
    // Lines 1 and 3 of a 30 x 5 frame hold a and b; line 2 gets their mean.
    struct meancase {
        unsigned char a, b, mean;
    };
    const std::vector<meancase> cases = {{10, 13, 11},  {13, 10, 11},    {255, 255, 255},
                                         {0, 255, 127}, {254, 255, 254}, {0, 1, 0}};
    const size_t row = setsize(30, 5);
    for (int level : levels()) {
        for (const meancase &c : cases) {
            SCOPED_TRACE(std::to_string(c.a) + " and " + std::to_string(c.b) + ", level " +
                         std::to_string(level));
            frame in = makeframe(pattern::random, 30, 5, 3), out(in.size());
            std::fill(in.begin() + std::ptrdiff_t(row), in.begin() + std::ptrdiff_t(2 * row), c.a);
            std::fill(in.begin() + std::ptrdiff_t(3 * row), in.begin() + std::ptrdiff_t(4 * row),
                      c.b);
            expandfieldtoframeat(level, in.data(), out.data(), w, h, bottomfieldfirst);
            EXPECT_EQ(line(out, row, 2), frame(row, c.mean));
        }
    }
}

// Line 0 has only line 1 beside it and takes a copy of it; odd lines pass
// unchanged; the last line keeps the input's line (an even one when the
// height is odd). So with an even height the even lines of the input leave
// no trace, and odd lines all of one value v give v everywhere.
TEST_F(FieldOps, ExpandfieldtoframeLineByLine) {
    for (int level : levels()) {
        for (framesize s : std::vector<framesize>{{720, 486}, {9, 6}, {9, 7}, {1, 3}, {11, 2}}) {
            SCOPED_TRACE(sizename(s) + ", level " + std::to_string(level));
            const size_t row = setsize(s.width, s.height), lines = size_t(s.height);
            frame in = makeframe(pattern::random, s.width, s.height, 4);
            for (size_t y = 1; y < lines; y += 2)
                std::fill(in.begin() + std::ptrdiff_t(y * row),
                          in.begin() + std::ptrdiff_t((y + 1) * row), 77);
            frame out(in.size(), 0);
            expandfieldtoframeat(level, in.data(), out.data(), w, h, bottomfieldfirst);
            for (size_t y = 0; y < lines; y++) {
                if (y == lines - 1 && lines % 2 == 1) {
                    EXPECT_EQ(line(out, row, y), line(in, row, y)) << "last even line kept";
                } else {
                    EXPECT_EQ(line(out, row, y), frame(row, 77)) << "line " << y;
                }
            }
            // Whatever the even lines hold, the odd lines pass unchanged.
            frame other = makeframe(pattern::random, s.width, s.height, 5);
            for (size_t y = 1; y < lines; y += 2)
                std::copy(in.begin() + std::ptrdiff_t(y * row),
                          in.begin() + std::ptrdiff_t((y + 1) * row),
                          other.begin() + std::ptrdiff_t(y * row));
            frame out2(in.size(), 0xA5);
            expandfieldtoframeat(level, other.data(), out2.data(), w, h, bottomfieldfirst);
            for (size_t y = 1; y < lines; y += 2)
                EXPECT_EQ(line(out2, row, y), line(in, row, y)) << "line " << y;
            if (lines % 2 == 0) {
                EXPECT_EQ(out2, out) << "even lines of the input left a trace";
            }
        }
    }
}

TEST_F(FieldOps, ExpandfieldtoframeOfOneOrTwoLines) {
    for (int level : levels()) {
        SCOPED_TRACE("level " + std::to_string(level));
        const size_t row = setsize(30, 1);
        const frame one = makeframe(pattern::random, 30, 1, 6);
        frame out(one.size(), 0);
        expandfieldtoframeat(level, one.data(), out.data(), w, h, bottomfieldfirst);
        EXPECT_EQ(out, one);
        setsize(30, 2);
        const frame two = makeframe(pattern::random, 30, 2, 7);
        out.assign(two.size(), 0);
        expandfieldtoframeat(level, two.data(), out.data(), w, h, bottomfieldfirst);
        EXPECT_EQ(line(out, row, 0), line(two, row, 1));
        EXPECT_EQ(line(out, row, 1), line(two, row, 1));
    }
}

// Top field first: the even lines hold the field first in time. Weaving
// takes the odd lines of the earlier frame and the even lines of the later
// one; rebuilding keeps the even lines, gives an odd line between two even
// ones their mean and a last odd line (even height) a copy of the line above.
TEST_F(FieldOps, TopFieldFirstSwapsTheRolesOfTheLines) {
    for (int level : levels()) {
        for (framesize s :
             std::vector<framesize>{{720, 486}, {9, 6}, {9, 7}, {1, 3}, {11, 2}, {30, 1}}) {
            SCOPED_TRACE(sizename(s) + ", level " + std::to_string(level));
            const size_t row = setsize(s.width, s.height), lines = size_t(s.height);
            const frame a = makeframe(pattern::random, s.width, s.height, 11);
            const frame b = makeframe(pattern::random, s.width, s.height, 12);
            frame out(a.size(), 0x5A);
            mergefields(a.data(), b.data(), out.data(), w, h, topfieldfirst);
            for (size_t y = 0; y < lines; y++)
                EXPECT_EQ(line(out, row, y), line(y % 2 ? a : b, row, y)) << "woven line " << y;

            out.assign(a.size(), 0x5A);
            expandfieldtoframeat(level, a.data(), out.data(), w, h, topfieldfirst);
            for (size_t y = 0; y < lines; y++) {
                frame want = line(a, row, y);
                if (y % 2 == 1 && y + 1 < lines) {
                    for (size_t i = 0; i < row; i++)
                        want[i] = static_cast<unsigned char>(
                            (a[(y - 1) * row + i] + a[(y + 1) * row + i]) >> 1);
                } else if (y % 2 == 1) {
                    want = line(a, row, y - 1);
                }
                EXPECT_EQ(line(out, row, y), want) << "rebuilt line " << y;
            }
        }
    }
}

TEST_F(FieldOps, BlendframesTruncatesTheWeightedSum) {
    struct blendcase {
        unsigned char first, second;
        double weight;
        unsigned char out;
    };
    const std::vector<blendcase> cases = {
        {0, 255, 0.5, 127},  {0, 255, 0.75, 191},   {100, 201, 0.25, 125}, {0, 255, 0.25, 63},
        {255, 0, 0.25, 191}, {255, 255, 0.75, 255}, {37, 200, 0.0, 37},    {37, 200, 1.0, 200},
        {200, 37, 0.5, 118}, {1, 0, 0.5, 0},        {0, 255, 0.1, 25},
    };
    // 7 x 3 frames: 63 bytes, whole blocks and a rest at every level.
    setsize(7, 3);
    for (int level : levels()) {
        for (const blendcase &c : cases) {
            SCOPED_TRACE(std::to_string(c.first) + ", " + std::to_string(c.second) + " by " +
                         std::to_string(c.weight) + ", level " + std::to_string(level));
            const frame a(63, c.first), b(63, c.second);
            frame out(63, 0x5A);
            blendframesat(level, c.weight, a.data(), b.data(), out.data(), w, h);
            EXPECT_EQ(out, frame(63, c.out));
        }
    }
}

TEST_F(FieldOps, PublicOperationsMatchTheReference) {
    setsize(720, 486);
    const frame a = makeframe(pattern::random, 720, 486, 8);
    const frame b = makeframe(pattern::random, 720, 486, 9);
    frame got(a.size(), 1), want(a.size(), 2);
    mergefields(a.data(), b.data(), got.data(), w, h, bottomfieldfirst);
    mergefieldsref(a.data(), b.data(), want.data(), w, h, bottomfieldfirst);
    EXPECT_EQ(got, want);
    expandfieldtoframe(a.data(), got.data(), w, h, bottomfieldfirst);
    expandfieldtoframeref(a.data(), want.data(), w, h, bottomfieldfirst);
    EXPECT_EQ(got, want);
    blendframes(0.25, a.data(), b.data(), got.data(), w, h);
    blendframesref(0.25, a.data(), b.data(), want.data(), w, h);
    EXPECT_EQ(got, want);
    expandfieldtoframe(a.data(), got.data(), w, h, topfieldfirst);
    expandfieldtoframeref(a.data(), want.data(), w, h, topfieldfirst);
    EXPECT_EQ(got, want);
#if defined(__SSE2__)
    // The fast forms are there to be tested at all.
    EXPECT_GE(cpulevel(), 1);
#endif
}

} // namespace
