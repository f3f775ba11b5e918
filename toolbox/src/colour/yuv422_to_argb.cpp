// The matrix and the plain per-pixel loop that the SIMD forms are held to.
#include "colour/yuv422_to_argb.h"

#include <algorithm>
#include <cstdlib>

#include "colour/yuv422_to_argb_internal.h"

namespace yuv422 {

namespace {

// 16.16 coefficient to the 1/8192 units of the output stage, rounded half up
// (floor of x / 8 + 1/2).
bool toUnits(int64_t v, int32_t *out) {
    const int64_t r = (v * 8192 + 32768) >> 16;
    if (r < -32767 || r > 32767)
        return false;
    *out = int32_t(r);
    return true;
}

// A 15-bit luma or chroma sample of a row (Yq and Cq before offsets).
struct RowReader {
    const Source &src;
    int y;

    int luma(int x) const {
        switch (src.layout) {
        case Layout::Uyvy:
            return row(0)[2 * x + 1] << 7;
        case Layout::Yuyv:
            return row(0)[2 * x] << 7;
        case Layout::Planar8:
        case Layout::Planar411:
            return row(0)[x] << 7;
        case Layout::Planar10:
            return word(row(0), x) << 5;
        }
        return 0;
    }
    // Chroma sample k of plane 1 (Cb) or 2 (Cr), as its source code.
    int chroma(int plane, int k) const {
        switch (src.layout) {
        case Layout::Uyvy:
            return row(0)[4 * k + 2 * (plane - 1)];
        case Layout::Yuyv:
            return row(0)[4 * k + 2 * (plane - 1) + 1];
        case Layout::Planar8:
        case Layout::Planar411:
            return row(plane)[k];
        case Layout::Planar10:
            return word(row(plane), k);
        }
        return 0;
    }
    const uint8_t *row(int p) const { return src.plane[p] + ptrdiff_t(y) * src.stride[p]; }
    static int word(const uint8_t *p, int i) { return (p[2 * i] | (p[2 * i + 1] << 8)) & 0x3FF; }
};

// The 15-bit chroma of pixel x from chroma samples 0 .. n-1 of one plane.
int chroma15(const RowReader &r, int plane, int x, int n, int shift) {
    if (r.src.layout == Layout::Planar411)
        return std::min(Chroma411Sum([&](int i) { return r.chroma(plane, i); }, x, n) >> shift,
                        32767);
    const int k = x >> 1;
    auto at = [&](int i) { return r.chroma(plane, std::clamp(i, 0, n - 1)); };
    int sum;
    if (x == 0)
        sum = kEdge0[0] * at(0) + kEdge0[1] * at(1);
    else if (x == 2)
        sum = kEdge2[0] * at(0) + kEdge2[1] * at(1) + kEdge2[2] * at(2);
    else if ((x & 1) == 0)
        sum = kEven[0] * at(k - 2) + kEven[1] * at(k - 1) + kEven[2] * at(k) + kEven[3] * at(k + 1);
    else
        sum = kOdd[0] * at(k - 1) + kOdd[1] * at(k) + kOdd[2] * at(k + 1) + kOdd[3] * at(k + 2);
    return std::min(sum >> shift, 32767);
}

} // namespace

bool MakeMatrix(const int table[4], bool fullRange, Matrix *m) {
    int64_t crv = table[0], cbu = table[1], cgu = -int64_t(table[2]), cgv = -int64_t(table[3]);
    int64_t cy = 1 << 16, oy = 0;
    if (fullRange) {
        // Chroma spans 224 codes of 255 in limited range; truncated as swscale does.
        crv = crv * 224 / 255;
        cbu = cbu * 224 / 255;
        cgu = cgu * 224 / 255;
        cgv = cgv * 224 / 255;
    } else {
        cy = cy * 255 / 219;
        oy = int64_t(16) << 16;
    }
    Matrix r;
    int32_t off17;
    if (!toUnits(cy, &r.cy) || !toUnits(crv, &r.crv) || !toUnits(cgu, &r.cgu) ||
        !toUnits(cgv, &r.cgv) || !toUnits(cbu, &r.cbu))
        return false;
    off17 = int32_t(((oy << 9) + 32768) >> 16);
    // The offset applies to luma x 4 (17 bits); the kernels take it at 15.
    if (off17 % 4 != 0)
        return false;
    r.yOffset = off17 / 4;
    // |Yq| < 2^15 and |Cq| <= 20067: every channel's sum of products must
    // stay inside 32 bits before the final x 4 that may wrap.
    const int64_t yMax = 32768 * int64_t(std::abs(r.cy));
    const int64_t cMax = 20067 * std::max({int64_t(std::abs(r.crv)), int64_t(std::abs(r.cbu)),
                                           int64_t(std::abs(r.cgu)) + std::abs(r.cgv)});
    if (yMax + cMax >= (int64_t(1) << 31))
        return false;
    *m = r;
    return true;
}

void ToArgbReference(const Source &src, const Matrix &m, int width, int height, uint8_t *dst,
                     ptrdiff_t dstStride) {
    const int n = src.layout == Layout::Planar411 ? (width + 3) / 4 : (width + 1) / 2;
    const int shift = src.layout == Layout::Planar10 ? 9 : 7;
    for (int y = 0; y < height; y++) {
        const RowReader r{src, y};
        uint8_t *out = dst + ptrdiff_t(y) * dstStride;
        for (int x = 0; x < width; x++) {
            const int yq = r.luma(x) - m.yOffset;
            const int cb = chroma15(r, 1, x, n, shift) - 16384;
            const int cr = chroma15(r, 2, x, n, shift) - 16384;
            out[4 * x] = 255;
            out[4 * x + 1] = Channel(yq * m.cy + cr * m.crv);
            out[4 * x + 2] = Channel(yq * m.cy + cb * m.cgu + cr * m.cgv);
            out[4 * x + 3] = Channel(yq * m.cy + cb * m.cbu);
        }
    }
}

} // namespace yuv422
