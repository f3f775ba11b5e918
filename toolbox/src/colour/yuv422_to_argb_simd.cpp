// The 4:2:2 to ARGB conversion with SSE2, and with AVX2 where the processor
// has it. Each row is done in chunks of up to kChunk pixels in three steps
// through small buffers on the stack:
//   1. samples to 16 bits: luma as 15-bit Yq, chroma codes with two
//      samples before and after the chunk's (indices past the row's ends
//      read its end samples);
//   2. the chroma filter, to 15-bit Cq per pixel (pixels 0 and 2 of a row
//      redone with their own taps);
//   3. the matrix and the ARGB bytes.
// Every value stays in 16-bit lanes up to pmaddwd, whose 32-bit sums are
// exact; the final x 4 + 2^21 wraps as swscale's int arithmetic does.
#include <algorithm>

#include "common/cpu_level.h"
#include <cstring>

#include "colour/yuv422_to_argb.h"
#include "colour/yuv422_to_argb_internal.h"

#if defined(__SSE2__)
#include <immintrin.h>

namespace yuv422 {
namespace {

constexpr int kChunk = 512; // pixels; a multiple of 32

struct Buffers {
    alignas(32) int16_t yq[kChunk];
    alignas(32) int16_t cb[kChunk];
    alignas(32) int16_t cr[kChunk];
    // chroma codes k0 - 2 .. k0 - 2 + kChunk / 2 + 4 of the chunk from pixel 2 k0
    alignas(32) int16_t codes[2][kChunk / 2 + 8];
};

// ---- step 1: samples to 16 bits (SSE2 for both levels) ----

int lumaCode(const Source &s, const uint8_t *r0, int x) {
    switch (s.layout) {
    case Layout::Uyvy:
        return r0[2 * x + 1] << 7;
    case Layout::Yuyv:
        return r0[2 * x] << 7;
    case Layout::Planar8:
    case Layout::Planar411:
        return r0[x] << 7;
    case Layout::Planar10:
        return ((r0[2 * x] | (r0[2 * x + 1] << 8)) & 0x3FF) << 5;
    }
    return 0;
}

// The chroma code k of plane 1 or 2; `row` is plane 0's row for packed
// layouts, the plane's row for planar ones.
int chromaCode(const Source &s, const uint8_t *row, int plane, int k) {
    switch (s.layout) {
    case Layout::Uyvy:
        return row[4 * k + 2 * (plane - 1)];
    case Layout::Yuyv:
        return row[4 * k + 2 * (plane - 1) + 1];
    case Layout::Planar8:
    case Layout::Planar411:
        return row[k];
    case Layout::Planar10:
        return (row[2 * k] | (row[2 * k + 1] << 8)) & 0x3FF;
    }
    return 0;
}

__m128i load16(const void *p) {
    return _mm_loadu_si128(static_cast<const __m128i *>(p));
}

// Yq of pixels x0 .. x0 + n - 1 into out[0 .. n-1].
void lumaRow(const Source &s, const uint8_t *r0, int x0, int n, int yOffset, int16_t *out) {
    const __m128i off = _mm_set1_epi16(int16_t(yOffset));
    const __m128i low = _mm_set1_epi16(0x00FF);
    const __m128i ten = _mm_set1_epi16(0x03FF);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const int x = x0 + i;
        __m128i v;
        switch (s.layout) {
        case Layout::Uyvy:
            v = _mm_slli_epi16(_mm_srli_epi16(load16(r0 + 2 * x), 8), 7);
            break;
        case Layout::Yuyv:
            v = _mm_slli_epi16(_mm_and_si128(load16(r0 + 2 * x), low), 7);
            break;
        case Layout::Planar8:
        case Layout::Planar411:
            v = _mm_slli_epi16(
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(r0 + x)),
                                  _mm_setzero_si128()),
                7);
            break;
        case Layout::Planar10:
        default:
            v = _mm_slli_epi16(_mm_and_si128(load16(r0 + 2 * x), ten), 5);
            break;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_sub_epi16(v, off));
    }
    for (; i < n; i++)
        out[i] = int16_t(lumaCode(s, r0, x0 + i) - yOffset);
}

// Chroma codes of plane 1 or 2 at k0 + j for j in [0, n), indices clamped
// to 0 .. cw - 1, into out[0 .. n-1].
void chromaRow(const Source &s, const uint8_t *row, int plane, int k0, int n, int cw,
               int16_t *out) {
    const bool packed = s.layout == Layout::Uyvy || s.layout == Layout::Yuyv;
    // the indices inside the row: j in [ja, jb)
    const int ja = std::clamp(-k0, 0, n);
    const int jb = std::clamp(cw - k0, ja, n);
    int j = ja;
    if (packed) {
        // four chroma pairs a block of 16 bytes; the pair's bytes are 0 and
        // 2 of each group (UYVY) or 1 and 3 (YUYV)
        const int shift = s.layout == Layout::Uyvy ? 0 : 8;
        const int part = (plane - 1) * 16;
        const __m128i low = _mm_set1_epi32(0x00FF);
        for (; j + 4 <= jb; j += 4) {
            __m128i g = _mm_srli_epi32(load16(row + 4 * (k0 + j)), shift + part);
            g = _mm_and_si128(g, low);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out + j), _mm_packs_epi32(g, g));
        }
    } else if (s.layout == Layout::Planar8) {
        for (; j + 8 <= jb; j += 8) {
            __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(row + k0 + j));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + j),
                             _mm_unpacklo_epi8(v, _mm_setzero_si128()));
        }
    } else {
        const __m128i ten = _mm_set1_epi16(0x03FF);
        for (; j + 8 <= jb; j += 8)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + j),
                             _mm_and_si128(load16(row + 2 * (k0 + j)), ten));
    }
    for (; j < jb; j++)
        out[j] = int16_t(chromaCode(s, row, plane, k0 + j));
    if (ja < n || jb < n) {
        for (int i = 0; i < ja; i++)
            out[i] = int16_t(chromaCode(s, row, plane, 0));
        for (int i = jb; i < n; i++)
            out[i] = int16_t(chromaCode(s, row, plane, cw - 1));
    }
}

// 4:1:1: Cq of pixels x0 .. x0 + count - 1 (x0 and count multiples of 16)
// from the row's n chroma codes, sixteen at a time: the codes widened with
// the row's end samples past either end (the clamping rule), then per phase
// j of pixel 4k+j two pmaddwd of code pairs against tap pairs, and the four
// phases interleaved into pixel order. Pixels 0, 1, 4 and 5 of the row are
// redone with their own taps.
void chroma411Row(const uint8_t *row, int n, int x0, int count, int16_t *out) {
    constexpr int kMargin = 2; // codes before the chunk's first chroma sample
    alignas(16) int16_t codes[kChunk / 4 + 16];
    const int k0 = x0 / 4, groups = count / 4;
    for (int i = 0; i < groups + 8; i++)
        codes[i] = int16_t(row[std::clamp(k0 - kMargin + i, 0, n - 1)]);
    auto pairs = [&](int i) { // (code i + t, code i + t + 1) for t = 0 .. 3
        return _mm_unpacklo_epi16(load16(codes + i), load16(codes + i + 1));
    };
    auto taps = [](int j, int t) {
        return _mm_set1_epi32(int32_t(uint16_t(k411Taps[j][t])) |
                              int32_t(uint32_t(uint16_t(k411Taps[j][t + 1])) << 16));
    };
    const __m128i t00 = taps(0, 0), t02 = taps(0, 2), t10 = taps(1, 0), t12 = taps(1, 2);
    const __m128i t20 = taps(2, 0), t22 = taps(2, 2), t30 = taps(3, 0), t32 = taps(3, 2);
    const __m128i bias = _mm_set1_epi16(16384);
    for (int g = 0; g < groups; g += 4) {
        // chroma k = k0 + g .. k0 + g + 3 sit at codes index g + kMargin
        const __m128i a = pairs(g), b = pairs(g + 1), c = pairs(g + 2), d = pairs(g + 3);
        auto sum = [](__m128i x, __m128i tx, __m128i y, __m128i ty) {
            return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(x, tx), _mm_madd_epi16(y, ty)), 7);
        };
        // saturating packs: at most 32767, as the filter's own clip
        const __m128i p01 =
            _mm_sub_epi16(_mm_packs_epi32(sum(a, t00, c, t02), sum(a, t10, c, t12)), bias);
        const __m128i p23 =
            _mm_sub_epi16(_mm_packs_epi32(sum(b, t20, d, t22), sum(b, t30, d, t32)), bias);
        const __m128i e = _mm_unpacklo_epi16(p01, p23), o = _mm_unpackhi_epi16(p01, p23);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * g), _mm_unpacklo_epi16(e, o));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * g + 8), _mm_unpackhi_epi16(e, o));
    }
    if (x0 == 0) {
        auto code = [row](int k) { return int(row[k]); };
        for (int x : {0, 1, 4, 5})
            out[x] = int16_t(std::min(Chroma411Sum(code, x, n) >> 7, 32767) - 16384);
    }
}

// Pixels 0 and 2 of a row, from the codes of chroma -2 .. 2 (c[2] is chroma 0).
void edgePixels(const int16_t *c, int n, int shift, int16_t *out) {
    out[0] = int16_t(std::min((kEdge0[0] * c[2] + kEdge0[1] * c[3]) >> shift, 32767) - 16384);
    if (n > 2)
        out[2] = int16_t(
            std::min((kEdge2[0] * c[2] + kEdge2[1] * c[3] + kEdge2[2] * c[4]) >> shift, 32767) -
            16384);
}

// ---- SSE2 ----

// Step 2 for chroma pairs j .. j+7 of `codes` (code index j is chroma
// k0 - 2 + j): Cq of pixels 2j .. 2j+15 of the chunk.
inline void filter8(const int16_t *codes, int j, __m128i shift, int16_t *out) {
    const __m128i e01 =
        _mm_set1_epi32(int32_t(uint16_t(kEven[0]) | (uint32_t(uint16_t(kEven[1])) << 16)));
    const __m128i e23 =
        _mm_set1_epi32(int32_t(uint16_t(kEven[2]) | (uint32_t(uint16_t(kEven[3])) << 16)));
    const __m128i o01 =
        _mm_set1_epi32(int32_t(uint16_t(kOdd[0]) | (uint32_t(uint16_t(kOdd[1])) << 16)));
    const __m128i o23 =
        _mm_set1_epi32(int32_t(uint16_t(kOdd[2]) | (uint32_t(uint16_t(kOdd[3])) << 16)));
    const __m128i bias = _mm_set1_epi16(16384);
    const __m128i l0 = load16(codes + j), l1 = load16(codes + j + 1), l2 = load16(codes + j + 2),
                  l3 = load16(codes + j + 3), l4 = load16(codes + j + 4);
    // even and odd pixels of chroma j, j+2, j+4, j+6 (a) and j+1, j+3, ... (b)
    const __m128i ea =
        _mm_sra_epi32(_mm_add_epi32(_mm_madd_epi16(l0, e01), _mm_madd_epi16(l2, e23)), shift);
    const __m128i eb =
        _mm_sra_epi32(_mm_add_epi32(_mm_madd_epi16(l1, e01), _mm_madd_epi16(l3, e23)), shift);
    const __m128i oa =
        _mm_sra_epi32(_mm_add_epi32(_mm_madd_epi16(l1, o01), _mm_madd_epi16(l3, o23)), shift);
    const __m128i ob =
        _mm_sra_epi32(_mm_add_epi32(_mm_madd_epi16(l2, o01), _mm_madd_epi16(l4, o23)), shift);
    const __m128i t0 = _mm_unpacklo_epi32(ea, oa), t1 = _mm_unpacklo_epi32(eb, ob);
    const __m128i t2 = _mm_unpackhi_epi32(ea, oa), t3 = _mm_unpackhi_epi32(eb, ob);
    // packs saturates at 32767, the 15-bit ceiling
    const __m128i p0 = _mm_packs_epi32(_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1));
    const __m128i p1 = _mm_packs_epi32(_mm_unpacklo_epi64(t2, t3), _mm_unpackhi_epi64(t2, t3));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 * j), _mm_sub_epi16(p0, bias));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 * j + 8), _mm_sub_epi16(p1, bias));
}

// 4 s + 2^21 >> 22 of four sums, as 32-bit lanes in -512 .. 511.
inline __m128i finish(__m128i s) {
    return _mm_srai_epi32(_mm_add_epi32(_mm_slli_epi32(s, 2), _mm_set1_epi32(1 << 21)), 22);
}

struct Coeffs {
    __m128i yv_r, yu_b, yu_g, yv_g;
    explicit Coeffs(const Matrix &m)
        : yv_r(pair(m.cy, m.crv)), yu_b(pair(m.cy, m.cbu)), yu_g(pair(m.cy, m.cgu)),
          yv_g(pair(0, m.cgv)) {}
    static __m128i pair(int32_t a, int32_t b) {
        return _mm_set1_epi32(int32_t(uint16_t(a) | (uint32_t(uint16_t(b)) << 16)));
    }
};

// Step 3: 16 pixels from Yq, Cb and Cr.
inline void argb16(const Coeffs &k, const int16_t *yq, const int16_t *cb, const int16_t *cr,
                   uint8_t *out) {
    __m128i r[2], g[2], b[2];
    for (int h = 0; h < 2; h++) {
        const __m128i y = load16(yq + 8 * h), u = load16(cb + 8 * h), v = load16(cr + 8 * h);
        const __m128i yvl = _mm_unpacklo_epi16(y, v), yvh = _mm_unpackhi_epi16(y, v);
        const __m128i yul = _mm_unpacklo_epi16(y, u), yuh = _mm_unpackhi_epi16(y, u);
        r[h] = _mm_packs_epi32(finish(_mm_madd_epi16(yvl, k.yv_r)),
                               finish(_mm_madd_epi16(yvh, k.yv_r)));
        b[h] = _mm_packs_epi32(finish(_mm_madd_epi16(yul, k.yu_b)),
                               finish(_mm_madd_epi16(yuh, k.yu_b)));
        g[h] = _mm_packs_epi32(
            finish(_mm_add_epi32(_mm_madd_epi16(yul, k.yu_g), _mm_madd_epi16(yvl, k.yv_g))),
            finish(_mm_add_epi32(_mm_madd_epi16(yuh, k.yu_g), _mm_madd_epi16(yvh, k.yv_g))));
    }
    // packus clips to 0 .. 255
    const __m128i a8 = _mm_set1_epi8(-1);
    const __m128i r8 = _mm_packus_epi16(r[0], r[1]), g8 = _mm_packus_epi16(g[0], g[1]),
                  b8 = _mm_packus_epi16(b[0], b[1]);
    const __m128i arl = _mm_unpacklo_epi8(a8, r8), arh = _mm_unpackhi_epi8(a8, r8);
    const __m128i gbl = _mm_unpacklo_epi8(g8, b8), gbh = _mm_unpackhi_epi8(g8, b8);
    __m128i *o = reinterpret_cast<__m128i *>(out);
    _mm_storeu_si128(o, _mm_unpacklo_epi16(arl, gbl));
    _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(arl, gbl));
    _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(arh, gbh));
    _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(arh, gbh));
}

// ---- AVX2 ----

__attribute__((target("avx2"))) inline __m256i load32(const void *p) {
    return _mm256_loadu_si256(static_cast<const __m256i *>(p));
}

// Step 2 for chroma j .. j+15: pixels 2j .. 2j+31 (each 128-bit half does
// what filter8 does for its 8 chroma).
__attribute__((target("avx2"))) inline void filter16(const int16_t *codes, int j, __m128i shift,
                                                     int16_t *out) {
    const __m256i e01 =
        _mm256_set1_epi32(int32_t(uint16_t(kEven[0]) | (uint32_t(uint16_t(kEven[1])) << 16)));
    const __m256i e23 =
        _mm256_set1_epi32(int32_t(uint16_t(kEven[2]) | (uint32_t(uint16_t(kEven[3])) << 16)));
    const __m256i o01 =
        _mm256_set1_epi32(int32_t(uint16_t(kOdd[0]) | (uint32_t(uint16_t(kOdd[1])) << 16)));
    const __m256i o23 =
        _mm256_set1_epi32(int32_t(uint16_t(kOdd[2]) | (uint32_t(uint16_t(kOdd[3])) << 16)));
    const __m256i bias = _mm256_set1_epi16(16384);
    const __m256i l0 = load32(codes + j), l1 = load32(codes + j + 1), l2 = load32(codes + j + 2),
                  l3 = load32(codes + j + 3), l4 = load32(codes + j + 4);
    const __m256i ea = _mm256_sra_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(l0, e01), _mm256_madd_epi16(l2, e23)), shift);
    const __m256i eb = _mm256_sra_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(l1, e01), _mm256_madd_epi16(l3, e23)), shift);
    const __m256i oa = _mm256_sra_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(l1, o01), _mm256_madd_epi16(l3, o23)), shift);
    const __m256i ob = _mm256_sra_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(l2, o01), _mm256_madd_epi16(l4, o23)), shift);
    const __m256i t0 = _mm256_unpacklo_epi32(ea, oa), t1 = _mm256_unpacklo_epi32(eb, ob);
    const __m256i t2 = _mm256_unpackhi_epi32(ea, oa), t3 = _mm256_unpackhi_epi32(eb, ob);
    const __m256i p0 = _mm256_sub_epi16(
        _mm256_packs_epi32(_mm256_unpacklo_epi64(t0, t1), _mm256_unpackhi_epi64(t0, t1)), bias);
    const __m256i p1 = _mm256_sub_epi16(
        _mm256_packs_epi32(_mm256_unpacklo_epi64(t2, t3), _mm256_unpackhi_epi64(t2, t3)), bias);
    // p0 holds pixels 0-7 | 16-23, p1 pixels 8-15 | 24-31
    __m256i *o = reinterpret_cast<__m256i *>(out + 2 * j);
    _mm256_storeu_si256(o, _mm256_permute2x128_si256(p0, p1, 0x20));
    _mm256_storeu_si256(o + 1, _mm256_permute2x128_si256(p0, p1, 0x31));
}

__attribute__((target("avx2"))) inline __m256i finish32(__m256i s) {
    return _mm256_srai_epi32(_mm256_add_epi32(_mm256_slli_epi32(s, 2), _mm256_set1_epi32(1 << 21)),
                             22);
}

__attribute__((target("avx2"))) inline __m256i pair32(int32_t a, int32_t b) {
    return _mm256_set1_epi32(int32_t(uint16_t(a) | (uint32_t(uint16_t(b)) << 16)));
}

// Step 3: 32 pixels.
__attribute__((target("avx2"))) inline void
argb32(const Matrix &m, const int16_t *yq, const int16_t *cb, const int16_t *cr, uint8_t *out) {
    const __m256i yv_r = pair32(m.cy, m.crv), yu_b = pair32(m.cy, m.cbu),
                  yu_g = pair32(m.cy, m.cgu), yv_g = pair32(0, m.cgv);
    __m256i r[2], g[2], b[2];
    for (int h = 0; h < 2; h++) {
        const __m256i y = load32(yq + 16 * h), u = load32(cb + 16 * h), v = load32(cr + 16 * h);
        const __m256i yvl = _mm256_unpacklo_epi16(y, v), yvh = _mm256_unpackhi_epi16(y, v);
        const __m256i yul = _mm256_unpacklo_epi16(y, u), yuh = _mm256_unpackhi_epi16(y, u);
        // unpack and pack undo each other within each half: natural order
        r[h] = _mm256_packs_epi32(finish32(_mm256_madd_epi16(yvl, yv_r)),
                                  finish32(_mm256_madd_epi16(yvh, yv_r)));
        b[h] = _mm256_packs_epi32(finish32(_mm256_madd_epi16(yul, yu_b)),
                                  finish32(_mm256_madd_epi16(yuh, yu_b)));
        g[h] = _mm256_packs_epi32(
            finish32(_mm256_add_epi32(_mm256_madd_epi16(yul, yu_g), _mm256_madd_epi16(yvl, yv_g))),
            finish32(_mm256_add_epi32(_mm256_madd_epi16(yuh, yu_g), _mm256_madd_epi16(yvh, yv_g))));
    }
    const __m256i a8 = _mm256_set1_epi8(-1);
    // bytes of pixels 0-7, 16-23 | 8-15, 24-31
    const __m256i r8 = _mm256_packus_epi16(r[0], r[1]), g8 = _mm256_packus_epi16(g[0], g[1]),
                  b8 = _mm256_packus_epi16(b[0], b[1]);
    const __m256i arl = _mm256_unpacklo_epi8(a8, r8), arh = _mm256_unpackhi_epi8(a8, r8);
    const __m256i gbl = _mm256_unpacklo_epi8(g8, b8), gbh = _mm256_unpackhi_epi8(g8, b8);
    // q0: pixels 0-3 | 8-11, q1: 4-7 | 12-15, q2: 16-19 | 24-27, q3: 20-23 | 28-31
    const __m256i q0 = _mm256_unpacklo_epi16(arl, gbl), q1 = _mm256_unpackhi_epi16(arl, gbl);
    const __m256i q2 = _mm256_unpacklo_epi16(arh, gbh), q3 = _mm256_unpackhi_epi16(arh, gbh);
    __m256i *o = reinterpret_cast<__m256i *>(out);
    _mm256_storeu_si256(o, _mm256_permute2x128_si256(q0, q1, 0x20));
    _mm256_storeu_si256(o + 1, _mm256_permute2x128_si256(q0, q1, 0x31));
    _mm256_storeu_si256(o + 2, _mm256_permute2x128_si256(q2, q3, 0x20));
    _mm256_storeu_si256(o + 3, _mm256_permute2x128_si256(q2, q3, 0x31));
}

// ---- rows ----

// One row, chunk by chunk. Buffers past the chunk's pixels hold values
// computed from clamped samples and are never stored.
template <bool Avx2>
inline void rowBody(const Source &s, const Matrix &m, int y, int width, uint8_t *dst, Buffers &b) {
    const bool quarter = s.layout == Layout::Planar411;
    const int cw = quarter ? (width + 3) / 4 : (width + 1) / 2;
    const int shiftBits = s.layout == Layout::Planar10 ? 9 : 7;
    const __m128i shift = _mm_cvtsi32_si128(shiftBits);
    const uint8_t *r0 = s.plane[0] + ptrdiff_t(y) * s.stride[0];
    const bool packed = s.layout == Layout::Uyvy || s.layout == Layout::Yuyv;
    const uint8_t *rc[2] = {packed ? r0 : s.plane[1] + ptrdiff_t(y) * s.stride[1],
                            packed ? r0 : s.plane[2] + ptrdiff_t(y) * s.stride[2]};
    const Coeffs k(m);
    for (int x0 = 0; x0 < width; x0 += kChunk) {
        const int n = std::min(kChunk, width - x0);
        const int nr = (n + 31) & ~31; // whole blocks of 32 pixels
        const int kc = nr / 2;
        lumaRow(s, r0, x0, n, m.yOffset, b.yq);
        std::fill(b.yq + n, b.yq + nr, int16_t(0));
        int16_t *cq[2] = {b.cb, b.cr};
        for (int p = 0; p < 2 && quarter; p++)
            chroma411Row(rc[p], cw, x0, nr, cq[p]);
        for (int p = 0; p < 2 && !quarter; p++) {
            chromaRow(s, rc[p], p + 1, x0 / 2 - 2, kc + 4, cw, b.codes[p]);
            if constexpr (Avx2) {
                for (int j = 0; j < kc; j += 16)
                    filter16(b.codes[p], j, shift, cq[p]);
            } else {
                for (int j = 0; j < kc; j += 8)
                    filter8(b.codes[p], j, shift, cq[p]);
            }
            if (x0 == 0)
                edgePixels(b.codes[p], n, shiftBits, cq[p]);
        }
        uint8_t *out = dst + ptrdiff_t(x0) * 4;
        const int step = Avx2 ? 32 : 16;
        int i = 0;
        for (; i + step <= n; i += step) {
            if constexpr (Avx2)
                argb32(m, b.yq + i, b.cb + i, b.cr + i, out + 4 * i);
            else
                argb16(k, b.yq + i, b.cb + i, b.cr + i, out + 4 * i);
        }
        if (i < n) {
            alignas(32) uint8_t tmp[32 * 4];
            if constexpr (Avx2)
                argb32(m, b.yq + i, b.cb + i, b.cr + i, tmp);
            else
                argb16(k, b.yq + i, b.cb + i, b.cr + i, tmp);
            std::memcpy(out + 4 * i, tmp, size_t(n - i) * 4);
        }
    }
}

// flatten: the whole row, the AVX2 steps included, is compiled into each.
__attribute__((flatten)) void convertSse2(const Source &s, const Matrix &m, int width, int height,
                                          uint8_t *dst, ptrdiff_t stride) {
    Buffers b;
    for (int y = 0; y < height; y++)
        rowBody<false>(s, m, y, width, dst + ptrdiff_t(y) * stride, b);
}

__attribute__((target("avx2"), flatten)) void convertAvx2(const Source &s, const Matrix &m,
                                                          int width, int height, uint8_t *dst,
                                                          ptrdiff_t stride) {
    Buffers b;
    for (int y = 0; y < height; y++)
        rowBody<true>(s, m, y, width, dst + ptrdiff_t(y) * stride, b);
}

} // namespace

int SimdLevel() {
    return CpuSimdLevel();
}

void ToArgbSimd(int level, const Source &src, const Matrix &m, int width, int height, uint8_t *dst,
                ptrdiff_t dstStride) {
    level = std::min(level, SimdLevel());
    if (level >= 2)
        convertAvx2(src, m, width, height, dst, dstStride);
    else if (level == 1)
        convertSse2(src, m, width, height, dst, dstStride);
    else
        ToArgbReference(src, m, width, height, dst, dstStride);
}

} // namespace yuv422

#else // no SSE2: the reference loop

namespace yuv422 {

int SimdLevel() {
    return 0;
}

void ToArgbSimd(int, const Source &src, const Matrix &m, int width, int height, uint8_t *dst,
                ptrdiff_t dstStride) {
    ToArgbReference(src, m, width, height, dst, dstStride);
}

} // namespace yuv422

#endif
