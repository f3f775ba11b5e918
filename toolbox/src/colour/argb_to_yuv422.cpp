// The plain loops of the ARGB to 4:2:2 conversion, stage by stage as swscale
// computes it for 8-bit packed RGB input at the same size.
#include "colour/argb_to_yuv422.h"

#include <algorithm>

namespace yuv422 {

namespace {

// BT.601 is swscale's default table, for which it keeps its older rounded
// constants rather than deriving them (0.299 x 219 / 255 x 2^15 and so on);
// BT.709 is derived from the matrix, rounded to the nearest.
const Coefficients kBt601 = {8414, 16519, 3208, -4865, -9528, 14392, 14392, -12061, -2332};
const Coefficients kBt709 = {5983, 20127, 2032, -3298, -11094, 14392, 14392, -13073, -1320};

// Stage 1, the input: luma with 6 fractional bits (8-bit value x 64, 16.5
// x 64 added for the offset and the rounding).
int lumaIn(const Coefficients &c, const uint8_t *px) {
    return (c.ry * px[1] + c.gy * px[2] + c.by * px[3] + 0x80100) >> 9;
}

// Chroma of two horizontal pixels from their sums (0-510 a channel): 6
// fractional bits, 128 x 64 added for the offset, half a step for rounding.
int chromaIn(int cr, int cg, int cb, int rs, int gs, int bs) {
    return int((unsigned(cr * rs + cg * gs + cb * bs) + (1u << 23) + (1u << 9)) >> 10);
}

// Stage 2, the horizontal scaler at 1:1: one tap of 1.0 (2^14) on the 16-bit
// input path, shifted by 13: x 2, into 15 bits.
int scale15(int v) {
    return std::min(v * 2, 32767);
}

// Stage 3 for full range: swscale's studio-to-full range mapping on the
// 15-bit values.
int lumaToFull(int v) {
    return (std::min(v, 30189) * 19077 - 39057361) >> 14;
}
int chromaToFull(int v) {
    return (std::min(v, 30775) * 4663 - 9289992) >> 12;
}

// Stage 4, the output: 8 bits with a flat dither of 64 (accurate rounding),
// or 10 bits with half a step.
uint8_t out8(int v) {
    return uint8_t(std::clamp((v + 64) >> 7, 0, 255));
}
uint16_t out10(int v) {
    return uint16_t(std::clamp((v + 16) >> 5, 0, 1023));
}

} // namespace

const Coefficients &coefficients(Matrix m) {
    return m == Matrix::Bt709 ? kBt709 : kBt601;
}

void convertRef(const uint8_t *src, ptrdiff_t srcStride, int width, int height, const Target &t,
                const Planes &dst) {
    const Coefficients &c = coefficients(t.matrix);
    const int pairs = (width + 1) / 2;
    for (int y = 0; y < height; y++) {
        const uint8_t *row = src + ptrdiff_t(y) * srcStride;
        for (int i = 0; i < pairs; i++) {
            const uint8_t *p0 = row + 8 * i;
            // The second pixel of an odd width's last pair is the first again.
            const uint8_t *p1 = 2 * i + 1 < width ? p0 + 4 : p0;
            int y0 = scale15(lumaIn(c, p0)), y1 = scale15(lumaIn(c, p1));
            const int rs = p0[1] + p1[1], gs = p0[2] + p1[2], bs = p0[3] + p1[3];
            int u = scale15(chromaIn(c.ru, c.gu, c.bu, rs, gs, bs));
            int v = scale15(chromaIn(c.rv, c.gv, c.bv, rs, gs, bs));
            const bool second = 2 * i + 1 < width;
            if (t.fullRange) {
                y0 = lumaToFull(y0);
                // swscale maps the range of the row's own width only: the
                // unpaired slot of an odd one keeps the studio value.
                if (second)
                    y1 = lumaToFull(y1);
                u = chromaToFull(u);
                v = chromaToFull(v);
            }
            switch (t.layout) {
            case Layout::Uyvy8: {
                uint8_t *o = dst.plane[0] + ptrdiff_t(y) * dst.stride[0] + 4 * i;
                o[0] = out8(u);
                o[1] = out8(y0);
                o[2] = out8(v);
                o[3] = out8(y1);
                break;
            }
            case Layout::Planar8: {
                uint8_t *oy = dst.plane[0] + ptrdiff_t(y) * dst.stride[0];
                oy[2 * i] = out8(y0);
                if (second)
                    oy[2 * i + 1] = out8(y1);
                dst.plane[1][ptrdiff_t(y) * dst.stride[1] + i] = out8(u);
                dst.plane[2][ptrdiff_t(y) * dst.stride[2] + i] = out8(v);
                break;
            }
            case Layout::Planar10: {
                auto put = [](uint8_t *p, uint16_t x) {
                    p[0] = uint8_t(x);
                    p[1] = uint8_t(x >> 8);
                };
                uint8_t *oy = dst.plane[0] + ptrdiff_t(y) * dst.stride[0];
                put(oy + 4 * i, out10(y0));
                if (second)
                    put(oy + 4 * i + 2, out10(y1));
                put(dst.plane[1] + ptrdiff_t(y) * dst.stride[1] + 2 * i, out10(u));
                put(dst.plane[2] + ptrdiff_t(y) * dst.stride[2] + 2 * i, out10(v));
                break;
            }
            }
        }
    }
}

} // namespace yuv422
