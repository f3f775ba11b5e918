// Packing between ARGB rows and RGB24 frames: the plain loops give the
// expected bytes, and the fast forms give the plain loops' bytes on random
// and worst-case frames of many sizes, with rows wider than their pixels
// (spare bytes left as they were) and the inputs unchanged.
#include <gtest/gtest.h>

#include <string>

#include "kernels/kernels.h"
#include "kernels/pixel_pack.h"
#include "support/frame_patterns.h"

namespace {

// Spare bytes at the end of every ARGB row, as a world with padded rows has.
constexpr long kSpare[] = {0, 3, 32};

TEST(PixelPack, PlainLoopsMoveTheColourBytes) {
    const frame argb = {9, 1,  2,  3,  9, 4,  5,  6,  7, 7, // two pixels and two spare bytes
                        9, 10, 11, 12, 9, 13, 14, 15, 7, 7};
    frame rgb(12, 0xEE);
    argbtorgbref(argb.data(), 10, 2, 2, rgb.data());
    EXPECT_EQ(rgb, (frame{1, 2, 3, 4, 5, 6, 10, 11, 12, 13, 14, 15}));
    frame back(20, 0xEE);
    rgbtoargbref(rgb.data(), 2, 2, back.data(), 10);
    EXPECT_EQ(back, (frame{0, 1,  2,  3,  0, 4,  5,  6,  0xEE, 0xEE, // spare bytes untouched
                           0, 10, 11, 12, 0, 13, 14, 15, 0xEE, 0xEE}));
}

TEST(PixelPack, FastFormsMatchThePlainLoops) {
    for (framesize s : checksizes) {
        for (long spare : kSpare) {
            for (pattern p : allpatterns) {
                const long rowbytes = 4L * s.width + spare;
                // An ARGB frame from two RGB frames' bytes (any byte values),
                // exactly rowbytes x height.
                const frame a = makeframe(p, s.width, s.height, 21);
                const frame b = makeframe(p, s.width, s.height, 22);
                frame argb(size_t(rowbytes) * size_t(s.height));
                for (size_t i = 0; i < argb.size(); i++)
                    argb[i] = i % 2 ? a[i / 2 % a.size()] : b[i / 2 % b.size()];
                const frame rgb = makeframe(p, s.width, s.height, 23);
                const frame argbbefore = argb, rgbbefore = rgb;

                frame wantrgb(rgb.size(), 0xA5);
                argbtorgbref(argb.data(), rowbytes, s.width, s.height, wantrgb.data());
                frame wantargb(argb.size(), 0x5A);
                rgbtoargbref(rgb.data(), s.width, s.height, wantargb.data(), rowbytes);
                for (int level = 1; level <= cpulevel(); level++) {
                    SCOPED_TRACE(sizename(s) + " " + patternname(p) + " spare " +
                                 std::to_string(spare) + ", level " + std::to_string(level));
                    frame gotrgb(rgb.size(), 0x5A);
                    kernelsat(level).argbtorgb(argb.data(), rowbytes, s.width, s.height,
                                               gotrgb.data());
                    EXPECT_EQ(gotrgb, wantrgb);
                    frame gotargb(argb.size(), 0x5A);
                    kernelsat(level).rgbtoargb(rgb.data(), s.width, s.height, gotargb.data(),
                                               rowbytes);
                    EXPECT_EQ(gotargb, wantargb);
                    EXPECT_EQ(argb, argbbefore);
                    EXPECT_EQ(rgb, rgbbefore);
                }
            }
        }
    }
}

} // namespace
