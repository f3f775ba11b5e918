// What the reference loop and the SIMD forms of the 4:2:2 to ARGB
// conversion share: the chroma filter taps and the output stage.
#pragma once

#include <cstdint>

namespace yuv422 {

// Chroma taps in 1/16384 units (see yuv422_to_argb.h).
constexpr int kEven[4] = {-461, 3943, 14284, -1382}; // pixel 2k: chroma k-2 .. k+1
constexpr int kOdd[4] = {-1382, 14284, 3943, -461};  // pixel 2k+1: chroma k-1 .. k+2
constexpr int kEdge0[2] = {17729, -1345};            // pixel 0: chroma 0 .. 1
constexpr int kEdge2[3] = {3835, 13894, -1345};      // pixel 2: chroma 0 .. 2

// 4:1:1 (DV) chroma, brought to full width by a 4-tap filter in 1/16384
// units, samples sited midway between the second and third of their four
// luma samples: pixel 4k+j reads chroma k-2 .. k+1 (j 0 and 1) or
// k-1 .. k+2 (j 2 and 3), indices clamped to the row; pixels 0, 1, 4 and 5
// of a row read chroma 0 .. 1 (0, 1) and 0 .. 2 (4, 5) with taps of their
// own. These are swscale's for rows of 28 pixels or more.
constexpr int k411Taps[4][4] = {
    {-864, 6624, 12064, -1440},
    {-134, 1644, 15815, -941},
    {-941, 15815, 1644, -134},
    {-1440, 12064, 6624, -864},
};
constexpr int k411First[4] = {-2, -2, -1, -1}; // the first tap's chroma index, from k
constexpr int k411Edge0[2] = {17752, -1368};
constexpr int k411Edge1[2] = {17317, -933};
constexpr int k411Edge4[3] = {6292, 11460, -1368};
constexpr int k411Edge5[3] = {1631, 15686, -933};

// The chroma sum of pixel x of a 4:1:1 row (the 15-bit value << 7 before
// the shift), from `code(i)`, the row's chroma code i for i in 0 .. n-1.
template <class Code> inline int Chroma411Sum(Code code, int x, int n) {
    auto at = [&](int i) { return code(i < 0 ? 0 : i >= n ? n - 1 : i); };
    switch (x) {
    case 0:
        return k411Edge0[0] * at(0) + k411Edge0[1] * at(1);
    case 1:
        return k411Edge1[0] * at(0) + k411Edge1[1] * at(1);
    case 4:
        return k411Edge4[0] * at(0) + k411Edge4[1] * at(1) + k411Edge4[2] * at(2);
    case 5:
        return k411Edge5[0] * at(0) + k411Edge5[1] * at(1) + k411Edge5[2] * at(2);
    default:
        break;
    }
    const int j = x & 3, first = (x >> 2) + k411First[j];
    return k411Taps[j][0] * at(first) + k411Taps[j][1] * at(first + 1) +
           k411Taps[j][2] * at(first + 2) + k411Taps[j][3] * at(first + 3);
}

// One 8-bit channel from the sum s of luma and chroma products: 4 s + 2^21
// wraps in 32 bits, then is clipped to 0 .. 2^30 - 1 and >> 22.
inline uint8_t Channel(int32_t s) {
    const int32_t v = int32_t(uint32_t(s) * 4u + (1u << 21));
    if (v < 0)
        return 0;
    if (v >= (1 << 30))
        return 255;
    return uint8_t(v >> 22);
}

} // namespace yuv422
