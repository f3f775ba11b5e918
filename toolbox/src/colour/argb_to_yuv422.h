// 32-bit ARGB pixels (bytes A, R, G, B) into Y'CbCr 4:2:2 at the same size,
// with the arithmetic of FFmpeg's swscale for that conversion (bicubic with
// accurate rounding, chroma from swscale's own RGB input stage that averages
// two horizontal pixels, no full chroma input): the same bytes for the same
// pixels. No FFmpeg here; the kernels only read and write the rows given.
#pragma once

#include <cstddef>
#include <cstdint>

namespace yuv422 {

enum class Layout {
    Uyvy8,    // one plane: U Y0 V Y1, 8 bits each ('2vuy')
    Planar8,  // Y, Cb, Cr planes of bytes
    Planar10, // Y, Cb, Cr planes of little-endian 16-bit words holding 10 bits
};

enum class Matrix { Bt601, Bt709 };

struct Target {
    Layout layout = Layout::Uyvy8;
    Matrix matrix = Matrix::Bt601;
    // Full range (0-255 luma, JPEG) rather than studio range (16-235).
    bool fullRange = false;
};

// The output: plane[0] only for Uyvy8, three planes otherwise; strides in
// bytes. A row of Uyvy8 holds 2 x ((width + 1) / 2) pixels, a chroma row
// (width + 1) / 2 samples.
struct Planes {
    uint8_t *plane[3] = {nullptr, nullptr, nullptr};
    ptrdiff_t stride[3] = {0, 0, 0};
};

// Rows [0, height) of src (srcStride bytes apart, width pixels each, nothing
// past a row's width read) into dst. An odd width's last chroma sample pairs
// the last pixel with itself, and a Uyvy8 row's unpaired luma slot repeats
// the last pixel's luma (in studio range even for full range, as swscale
// maps the range of the row's own width only): what swscale gives when the
// pixel after a row's end repeats the row's last one (swscale reads that
// pixel).
void convertRef(const uint8_t *src, ptrdiff_t srcStride, int width, int height, const Target &t,
                const Planes &dst);

// The same with SSE2 or AVX2 instructions: level 1 SSE2, 2 AVX2; a level
// above simdLevel() counts as that one, 0 is the plain loop. The same bytes
// as convertRef for every input.
int simdLevel();
void convertSimd(int level, const uint8_t *src, ptrdiff_t srcStride, int width, int height,
                 const Target &t, const Planes &dst);

// The best form this processor has.
inline void convert(const uint8_t *src, ptrdiff_t srcStride, int width, int height, const Target &t,
                    const Planes &dst) {
    convertSimd(simdLevel(), src, srcStride, width, height, t, dst);
}

// Internal to the kernels: swscale's 15-bit fixed-point RGB to Y'CbCr
// coefficients (studio range; full range is a later stage).
struct Coefficients {
    int ry, gy, by, ru, gu, bu, rv, gv, bv;
};
const Coefficients &coefficients(Matrix m);

} // namespace yuv422
