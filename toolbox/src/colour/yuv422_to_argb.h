// Conversion of unscaled 4:2:2 Y'CbCr pictures into 32-bit ARGB, giving the
// same bytes as libswscale's bicubic, accurate-rounding, full-chroma path
// (the one ConvertFrameToARGB sets up) for pictures of even width of 14
// pixels or more:
//   - luma and chroma samples widened to 15 bits (8-bit codes << 7, 10-bit
//     codes << 5);
//   - chroma brought to full width by a 4-tap filter in 1/16384 units,
//     samples sited midway between their two luma samples: output pixel 2k
//     reads chroma k-2..k+1 with (-461, 3943, 14284, -1382), pixel 2k+1
//     chroma k-1..k+2 with (-1382, 14284, 3943, -461); an index past either
//     end reads the end sample, except pixels 0 and 2, whose taps are
//     (17729, -1345) on chroma 0..1 and (3835, 13894, -1345) on chroma 0..2;
//     the sum >> 7 (8-bit) or >> 9 (10-bit), at most 32767;
//   - each channel 4 x (Yq x cy + Cq x c) + 2^21 in wrapping 32-bit
//     arithmetic (Yq = luma15 - 2048 for limited range, luma15 for full;
//     Cq = chroma15 - 16384), clipped to 0 .. 2^30 - 1 and >> 22.
// Other widths are converted by the same rules (odd widths: the last
// chroma sample serves the last pixel alone); they are not what swscale
// gives.
//
// Pure functions of their arguments: no state, safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace yuv422 {

enum class Layout {
    Uyvy,     // packed 8-bit U Y0 V Y1
    Yuyv,     // packed 8-bit Y0 U Y1 V
    Planar8,  // three 8-bit planes
    Planar10, // three planes of 16-bit little-endian words, low 10 bits used
    // three 8-bit planes of 4:1:1 (DV): chroma a quarter of the width, by
    // the 4:1:1 filter of yuv422_to_argb_internal.h, otherwise the same
    // rules; swscale's bytes for widths of 28 or more
    Planar411,
};

// The rows of a picture: plane 0 the packed rows or the luma plane, planes
// 1 and 2 Cb and Cr (planar layouts only). A packed row holds
// 4 x ceil(width / 2) bytes; a chroma row ceil(width / 2) samples
// (ceil(width / 4) for Planar411).
struct Source {
    Layout layout = Layout::Uyvy;
    const uint8_t *plane[3] = {};
    ptrdiff_t stride[3] = {}; // bytes
};

// The integer matrix, swscale's yuv2rgb coefficients (1/8192 units after
// the 15-bit widening): luma cy; red crv x Cr; green cgu x Cb + cgv x Cr;
// blue cbu x Cb. yOffset is subtracted from 15-bit luma.
struct Matrix {
    int32_t cy = 0, crv = 0, cgu = 0, cgv = 0, cbu = 0;
    int32_t yOffset = 0;
};

// The matrix from one of swscale's inverse tables {crv, cbu, cgu, cgv}
// (16.16, cgu and cgv as positive magnitudes) and the source range (true:
// full). False when a coefficient leaves the range the kernels compute
// exactly in; the caller converts some other way then.
bool MakeMatrix(const int table[4], bool fullRange, Matrix *m);

// Converts width x height pixels into ARGB rows of exactly 4 x width bytes,
// dstStride bytes apart (>= 4 x width; bytes past each row untouched).
// width, height >= 1.
void ToArgbReference(const Source &src, const Matrix &m, int width, int height, uint8_t *dst,
                     ptrdiff_t dstStride);

// The same bytes by SIMD: level 1 SSE2, 2 AVX2 (a level above SimdLevel()
// counts as SimdLevel(); 0 the reference).
void ToArgbSimd(int level, const Source &src, const Matrix &m, int width, int height, uint8_t *dst,
                ptrdiff_t dstStride);

// 0 none, 1 SSE2, 2 AVX2: the best this processor and build have.
int SimdLevel();

// The fastest form this processor has.
inline void ToArgb(const Source &src, const Matrix &m, int width, int height, uint8_t *dst,
                   ptrdiff_t dstStride) {
    ToArgbSimd(SimdLevel(), src, m, width, height, dst, dstStride);
}

} // namespace yuv422
