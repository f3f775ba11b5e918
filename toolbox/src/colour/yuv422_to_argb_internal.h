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
