// The fast forms of the field and frame operations against the plain loops:
// the same output bytes at every instruction set level, on random and
// worst-case frames of many sizes, every output byte written, the inputs
// left as they were; the field operations with either field first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernels/field_ops.h"
#include "kernels/kernels.h"
#include "support/frame_patterns.h"

namespace {

class FieldOpsSimd : public ::testing::Test {};

const fieldorder orders[] = {bottomfieldfirst, topfieldfirst};

// The output buffers start filled differently for the reference and the fast
// form: a byte left unwritten by either shows as a difference.
constexpr unsigned char refstart = 0xA5, faststart = 0x5A;

std::string trace(framesize s, pattern p, int level, fieldorder order = bottomfieldfirst) {
    return sizename(s) + " " + patternname(p) + ", level " + std::to_string(level) +
           (order == topfieldfirst ? ", top field first" : "");
}

TEST_F(FieldOpsSimd, MergefieldsMatchesThePlainLoop) {
    for (framesize s : checksizes) {
        for (pattern p : allpatterns) {
            for (fieldorder order : orders) {
                SCOPED_TRACE(trace(s, p, 0, order));
                const frame a = makeframe(p, s.width, s.height, 21);
                const frame b = makeframe(p, s.width, s.height, 22);
                const frame abefore = a, bbefore = b;
                frame want(a.size(), refstart), got(a.size(), faststart);
                mergefieldsref(a.data(), b.data(), want.data(), s.width, s.height, order);
                mergefields(a.data(), b.data(), got.data(), s.width, s.height, order);
                EXPECT_EQ(got, want);
                EXPECT_EQ(a, abefore);
                EXPECT_EQ(b, bbefore);
            }
        }
    }
}

TEST_F(FieldOpsSimd, ExpandfieldtoframeMatchesThePlainLoop) {
    for (framesize s : checksizes) {
        for (pattern p : allpatterns) {
            for (fieldorder order : orders) {
                const frame in = makeframe(p, s.width, s.height, 23);
                const frame before = in;
                frame want(in.size(), refstart);
                expandfieldtoframeref(in.data(), want.data(), s.width, s.height, order);
                for (int level = 0; level <= cpulevel(); level++) {
                    SCOPED_TRACE(trace(s, p, level, order));
                    frame got(in.size(), faststart);
                    expandfieldtoframeat(level, in.data(), got.data(), s.width, s.height, order);
                    EXPECT_EQ(got, want);
                    EXPECT_EQ(in, before);
                }
            }
        }
    }
}

// The weights of the reconstruction pass, the ends, the smallest and largest
// 256ths, and weights that are no multiple of 1/256 (the double loop).
TEST_F(FieldOpsSimd, BlendframesMatchesThePlainLoop) {
    const std::vector<double> weights = {0.0,         0.25,        0.5, 0.75,      1.0, 1.0 / 256,
                                         255.0 / 256, 129.0 / 256, 0.1, 1.0 / 3.0, 0.7};
    for (framesize s : checksizes) {
        for (pattern p : allpatterns) {
            const frame a = makeframe(p, s.width, s.height, 25);
            const frame b = makeframe(p, s.width, s.height, 26);
            const frame abefore = a, bbefore = b;
            for (double weight : weights) {
                frame want(a.size(), refstart);
                blendframesref(weight, a.data(), b.data(), want.data(), s.width, s.height);
                for (int level = 0; level <= cpulevel(); level++) {
                    SCOPED_TRACE(trace(s, p, level) + ", weight " + std::to_string(weight));
                    frame got(a.size(), faststart);
                    blendframesat(level, weight, a.data(), b.data(), got.data(), s.width, s.height);
                    EXPECT_EQ(got, want);
                    EXPECT_EQ(a, abefore);
                    EXPECT_EQ(b, bbefore);
                }
            }
        }
    }
}

// Every pair of byte values, at every 256th from 0 to 1: the integer form of
// the blend gives exactly the truncated double sum.
TEST_F(FieldOpsSimd, BlendframesIntegerFormIsExactForEvery256th) {
    frame a(256 * 256 * 3), b(a.size());
    for (size_t i = 0; i < a.size(); i++) {
        a[i] = static_cast<unsigned char>(i / 3 / 256);
        b[i] = static_cast<unsigned char>(i / 3 % 256);
    }
    frame want(a.size()), got(a.size());
    for (int m = 0; m <= 256; m++) {
        SCOPED_TRACE("weight " + std::to_string(m) + "/256");
        blendframesref(m / 256.0, a.data(), b.data(), want.data(), 256, 256);
        for (int level = 0; level <= cpulevel(); level++) {
            std::fill(got.begin(), got.end(), faststart);
            blendframesat(level, m / 256.0, a.data(), b.data(), got.data(), 256, 256);
            ASSERT_EQ(got, want) << "level " << level;
        }
    }
}

} // namespace
