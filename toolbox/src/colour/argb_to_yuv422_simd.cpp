// The ARGB to 4:2:2 conversion with SSE2 and AVX2: blocks of 8 (SSE2) or 16
// (AVX2) pixels of a row, the same sums as the plain loop in 32-bit lanes;
// the pixels after a row's last whole block go through the plain loop.
#include "colour/argb_to_yuv422.h"

#include "common/cpu_level.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>

namespace yuv422 {

namespace {

// The part of every row from pixel x0 (even) on, by the plain loop.
void tailRef(const uint8_t *src, ptrdiff_t srcStride, int width, int height, int x0,
             const Target &t, const Planes &dst) {
    // Nothing is left when the blocks covered the whole row, as with a width of 48.
    if (x0 >= width)
        return;
    // Only the plane pointers move; the strides stay. As x0 is even, its half is a whole chroma
    // sample: x0 = 8 skips 16 bytes of Uyvy8, 8 luma and 4 chroma bytes of Planar8, 16 luma and 8
    // chroma bytes of Planar10.
    Planes d = dst;
    switch (t.layout) {
    case Layout::Uyvy8:
        d.plane[0] += 2 * x0;
        break;
    case Layout::Planar8:
        d.plane[0] += x0;
        d.plane[1] += x0 / 2;
        d.plane[2] += x0 / 2;
        break;
    case Layout::Planar10:
        d.plane[0] += 2 * x0;
        d.plane[1] += x0;
        d.plane[2] += x0;
        break;
    }
    // Taking an even x0 off keeps the width's parity, so the plain loop still treats an odd
    // width's last pixel as the end of the row.
    convertRef(src + 4 * ptrdiff_t(x0), srcStride, width - x0, height, t, d);
}

// Pairs of 16-bit coefficients, one pair a 32-bit lane, for _mm_madd_epi16
// on the words (R, B) and (A, G) of a pixel.
struct Pairs {
    // For each output channel, the weights of (R, B) and of (A, G); the two products added give
    // the channel's full sum.
    int32_t yRB, yAG, uRB, uAG, vRB, vAG;
};

// lo goes to the low word, which faces the lower-addressed byte of the pixel. The cast through
// uint16_t keeps a negative lo's sign bits out of the high word: pair(-4865, 14392) is 0x3838ECFF.
int32_t pair(int lo, int hi) {
    return int32_t(uint32_t(uint16_t(lo)) | (uint32_t(uint16_t(hi)) << 16));
}

// Alpha gets weight 0, so its value never reaches the output, though it travels beside green.
Pairs pairs(const Coefficients &c) {
    return {pair(c.ry, c.by), pair(0, c.gy),    pair(c.ru, c.bu),
            pair(0, c.gu),    pair(c.rv, c.bv), pair(0, c.gv)};
}

// Offsets and shifts that fold the stages of the plain loop into one: luma
// (S + 0x80100) >> 9 then (2t + 64) >> 7 is (S + 0x84100) >> 15, (2t + 16)
// >> 5 is (S + 0x81100) >> 13; chroma (P + 0x800200) >> 10 then the same.
constexpr int kLuma8Add = 0x84100, kLuma8Shift = 15;
constexpr int kLuma10Add = 0x81100, kLuma10Shift = 13;
constexpr int kLumaInAdd = 0x80100, kLumaInShift = 9;
// Doubling t and adding 64 before >> 7 is adding 32 before >> 6; moved ahead of the first shift,
// that is 32 << 10 = 0x8000 more on 0x800200. The sum with this offset stays positive for both
// matrices, so a signed shift gives what the plain loop's unsigned one does.
constexpr int kChroma8Add = 0x808200, kChroma8Shift = 16;
constexpr int kChroma10Add = 0x802200, kChroma10Shift = 14;
constexpr int kChromaInAdd = 0x800200, kChromaInShift = 10;

// ---- SSE2: 8 pixels a block ----

// Full range from the 15-bit values (8 words): swscale's range mapping, the
// product in 32 bits from the low and high halves of the 16-bit one, then
// the output rounding (shift 7 for 8 bits, 5 for 10).
__m128i toFull16(__m128i v15, int cap, int mul, int sub, int shift, int outShift) {
    // cap and mul must fit a signed word, as the compare and the multiply are signed 16-bit ones.
    // White luma arrives as 30080: times 19077, less 39057361, >> 14 is 32640, and (32640 + 64) >>
    // 7 is 255.
    v15 = _mm_min_epi16(v15, _mm_set1_epi16(int16_t(cap)));
    const __m128i m = _mm_set1_epi16(int16_t(mul));
    const __m128i lo = _mm_mullo_epi16(v15, m), hi = _mm_mulhi_epi16(v15, m);
    const __m128i s = _mm_set1_epi32(sub), r = _mm_set1_epi32(1 << (outShift - 1));
    __m128i a = _mm_srai_epi32(_mm_sub_epi32(_mm_unpacklo_epi16(lo, hi), s), shift);
    __m128i b = _mm_srai_epi32(_mm_sub_epi32(_mm_unpackhi_epi16(lo, hi), s), shift);
    a = _mm_srai_epi32(_mm_add_epi32(a, r), outShift);
    b = _mm_srai_epi32(_mm_add_epi32(b, r), outShift);
    // a holds the first four values and b the last four, so packing restores the input order.
    // Results may still lie outside the output range; the caller clamps them.
    return _mm_packs_epi32(a, b);
}

__m128i shr32(__m128i v, int add, int shift) {
    return _mm_srai_epi32(_mm_add_epi32(v, _mm_set1_epi32(add)), shift);
}

// One block: y the 8 output luma values as words, uv the 4 Cb then 4 Cr.
template <bool Ten, bool Full>
void block8(const uint8_t *p, const Pairs &k, __m128i &y, __m128i &uv) {
    // In each 16-bit word of A, R, G, B bytes the low byte is A or G and the high one R or B: the
    // mask keeps the former, the shift by 8 the latter.
    const __m128i mask = _mm_set1_epi32(0x00FF00FF);
    const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
    // Words (R, B) and (A, G) of every pixel.
    const __m128i rb0 = _mm_srli_epi16(p0, 8), rb1 = _mm_srli_epi16(p1, 8);
    const __m128i ag0 = _mm_and_si128(p0, mask), ag1 = _mm_and_si128(p1, mask);
    const __m128i kyRB = _mm_set1_epi32(k.yRB), kyAG = _mm_set1_epi32(k.yAG);
    const __m128i s0 = _mm_add_epi32(_mm_madd_epi16(rb0, kyRB), _mm_madd_epi16(ag0, kyAG));
    const __m128i s1 = _mm_add_epi32(_mm_madd_epi16(rb1, kyRB), _mm_madd_epi16(ag1, kyAG));
    // The sums of the pixel pairs, channel by channel (at most 510 a word).
    auto evens = [](__m128i a, __m128i b) {
        return _mm_castps_si128(
            _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
    };
    auto odds = [](__m128i a, __m128i b) {
        return _mm_castps_si128(
            _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
    };
    // The registers hold pixels 0-3 and 4-7, so evens gives 0, 2, 4, 6 and odds 1, 3, 5, 7; their
    // sum is the pairs 01, 23, 45, 67 in order.
    const __m128i rbs = _mm_add_epi16(evens(rb0, rb1), odds(rb0, rb1));
    const __m128i ags = _mm_add_epi16(evens(ag0, ag1), odds(ag0, ag1));
    const __m128i pu = _mm_add_epi32(_mm_madd_epi16(rbs, _mm_set1_epi32(k.uRB)),
                                     _mm_madd_epi16(ags, _mm_set1_epi32(k.uAG)));
    const __m128i pv = _mm_add_epi32(_mm_madd_epi16(rbs, _mm_set1_epi32(k.vRB)),
                                     _mm_madd_epi16(ags, _mm_set1_epi32(k.vAG)));
    if constexpr (Full) {
        // The range mapping sits between the input and output stages, so the folded constants
        // can't be used here. The values are stopped at the input stage and then doubled as
        // scale15 does; 30720 at most, they still fit a signed word.
        __m128i t = _mm_packs_epi32(shr32(s0, kLumaInAdd, kLumaInShift),
                                    shr32(s1, kLumaInAdd, kLumaInShift));
        __m128i c = _mm_packs_epi32(shr32(pu, kChromaInAdd, kChromaInShift),
                                    shr32(pv, kChromaInAdd, kChromaInShift));
        y = toFull16(_mm_add_epi16(t, t), 30189, 19077, 39057361, 14, Ten ? 5 : 7);
        uv = toFull16(_mm_add_epi16(c, c), 30775, 4663, 9289992, 12, Ten ? 5 : 7);
    } else if constexpr (Ten) {
        y = _mm_packs_epi32(shr32(s0, kLuma10Add, kLuma10Shift),
                            shr32(s1, kLuma10Add, kLuma10Shift));
        uv = _mm_packs_epi32(shr32(pu, kChroma10Add, kChroma10Shift),
                             shr32(pv, kChroma10Add, kChroma10Shift));
    } else {
        y = _mm_packs_epi32(shr32(s0, kLuma8Add, kLuma8Shift), shr32(s1, kLuma8Add, kLuma8Shift));
        uv = _mm_packs_epi32(shr32(pu, kChroma8Add, kChroma8Shift),
                             shr32(pv, kChroma8Add, kChroma8Shift));
    }
    // This is out10's clamp. The 8-bit layouts need none here, because the unsigned saturating
    // pack in the row functions clamps to 0-255. It matters: a pure blue pair in full range with
    // BT.601 has Cb 30720, which maps to 32704 and rounds to 256, stored as 255.
    if constexpr (Ten) {
        const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi16(1023);
        y = _mm_min_epi16(_mm_max_epi16(y, zero), top);
        uv = _mm_min_epi16(_mm_max_epi16(uv, zero), top);
    }
}

// Writes exactly four bytes, at any alignment, so a block's chroma doesn't run past its four
// samples.
void store32(uint8_t *p, __m128i v) {
    const int32_t x = _mm_cvtsi128_si32(v);
    std::memcpy(p, &x, 4);
}

// Whole blocks of 8 pixels of one row from pixel x on; the pixel after them.
template <Layout L, bool Full>
int row8(const uint8_t *row, int x, int width, const Pairs &k, uint8_t *o0, uint8_t *o1,
         uint8_t *o2) {
    constexpr bool Ten = L == Layout::Planar10;
    // The bound keeps both the 32 bytes read and the bytes written within the row. x may start
    // where the 16-pixel blocks stopped.
    for (; x + 8 <= width; x += 8) {
        __m128i y, uv;
        block8<Ten, Full>(row + 4 * x, k, y, uv);
        if constexpr (L == Layout::Uyvy8) {
            const __m128i y8 = _mm_packus_epi16(y, y);
            // uv holds four Cb and then four Cr; interleaving its halves gives Cb0 Cr0 Cb1 Cr1 and
            // so on. Interleaved again with luma as the second byte, that becomes U Y0 V Y1.
            const __m128i w = _mm_unpacklo_epi16(uv, _mm_srli_si128(uv, 8));
            const __m128i uv8 = _mm_packus_epi16(w, w);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o0 + 2 * x), _mm_unpacklo_epi8(uv8, y8));
        } else if constexpr (L == Layout::Planar8) {
            // One pack gives the 8 luma bytes, then 4 Cb at byte 8 and 4 Cr at byte 12.
            const __m128i b = _mm_packus_epi16(y, uv);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(o0 + x), b);
            store32(o1 + x / 2, _mm_srli_si128(b, 8));
            store32(o2 + x / 2, _mm_srli_si128(b, 12));
        } else {
            // Samples are two bytes: luma starts at byte 2 * x, and chroma, with half as many
            // samples, at byte x.
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o0 + 2 * x), y);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(o1 + x), uv);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(o2 + x), _mm_srli_si128(uv, 8));
        }
    }
    return x;
}

// ---- AVX2: 16 pixels a block ----

__attribute__((target("avx2"))) __m256i shr32x8(__m256i v, int add, int shift) {
    return _mm256_srai_epi32(_mm256_add_epi32(v, _mm256_set1_epi32(add)), shift);
}

// The same steps as toFull16 on 16 words. The target attribute lets this be compiled without AVX2
// enabled for the whole file, so the AVX2 functions must be reached only after a check of the
// level.
__attribute__((target("avx2"))) __m256i toFull16x16(__m256i v15, int cap, int mul, int sub,
                                                    int shift, int outShift) {
    v15 = _mm256_min_epi16(v15, _mm256_set1_epi16(int16_t(cap)));
    const __m256i m = _mm256_set1_epi16(int16_t(mul));
    const __m256i lo = _mm256_mullo_epi16(v15, m), hi = _mm256_mulhi_epi16(v15, m);
    const __m256i s = _mm256_set1_epi32(sub), r = _mm256_set1_epi32(1 << (outShift - 1));
    __m256i a = _mm256_srai_epi32(_mm256_sub_epi32(_mm256_unpacklo_epi16(lo, hi), s), shift);
    __m256i b = _mm256_srai_epi32(_mm256_sub_epi32(_mm256_unpackhi_epi16(lo, hi), s), shift);
    a = _mm256_srai_epi32(_mm256_add_epi32(a, r), outShift);
    b = _mm256_srai_epi32(_mm256_add_epi32(b, r), outShift);
    // Unpacking and packing within the same 128-bit lanes keeps the order.
    return _mm256_packs_epi32(a, b);
}

// The words of a packs_epi32 of pixels 0-7 and 8-15 back in pixel order.
__attribute__((target("avx2"))) __m256i lumaOrder(__m256i v) {
    // The pack works within 128-bit lanes and leaves pixels 0-3, 8-11, 4-7, 12-15; swapping the
    // middle two quarters puts them in order.
    return _mm256_permute4x64_epi64(v, _MM_SHUFFLE(3, 1, 2, 0));
}

// One block: y the 16 output luma values as words, uv the 8 Cb then the 8
// Cr.
template <bool Ten, bool Full>
__attribute__((target("avx2"))) void block16(const uint8_t *p, const Pairs &k, __m256i &y,
                                             __m256i &uv) {
    const __m256i mask = _mm256_set1_epi32(0x00FF00FF);
    const __m256i p0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    const __m256i p1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32));
    const __m256i rb0 = _mm256_srli_epi16(p0, 8), rb1 = _mm256_srli_epi16(p1, 8);
    const __m256i ag0 = _mm256_and_si256(p0, mask), ag1 = _mm256_and_si256(p1, mask);
    const __m256i kyRB = _mm256_set1_epi32(k.yRB), kyAG = _mm256_set1_epi32(k.yAG);
    const __m256i s0 = _mm256_add_epi32(_mm256_madd_epi16(rb0, kyRB), _mm256_madd_epi16(ag0, kyAG));
    const __m256i s1 = _mm256_add_epi32(_mm256_madd_epi16(rb1, kyRB), _mm256_madd_epi16(ag1, kyAG));
    // Pair sums; within 128-bit lanes the pairs come as 0, 1, 4, 5 | 2, 3,
    // 6, 7.
    const __m256 frb0 = _mm256_castsi256_ps(rb0), frb1 = _mm256_castsi256_ps(rb1);
    const __m256 fag0 = _mm256_castsi256_ps(ag0), fag1 = _mm256_castsi256_ps(ag1);
    const __m256i rbs = _mm256_add_epi16(
        _mm256_castps_si256(_mm256_shuffle_ps(frb0, frb1, _MM_SHUFFLE(2, 0, 2, 0))),
        _mm256_castps_si256(_mm256_shuffle_ps(frb0, frb1, _MM_SHUFFLE(3, 1, 3, 1))));
    const __m256i ags = _mm256_add_epi16(
        _mm256_castps_si256(_mm256_shuffle_ps(fag0, fag1, _MM_SHUFFLE(2, 0, 2, 0))),
        _mm256_castps_si256(_mm256_shuffle_ps(fag0, fag1, _MM_SHUFFLE(3, 1, 3, 1))));
    const __m256i pu = _mm256_add_epi32(_mm256_madd_epi16(rbs, _mm256_set1_epi32(k.uRB)),
                                        _mm256_madd_epi16(ags, _mm256_set1_epi32(k.uAG)));
    const __m256i pv = _mm256_add_epi32(_mm256_madd_epi16(rbs, _mm256_set1_epi32(k.vRB)),
                                        _mm256_madd_epi16(ags, _mm256_set1_epi32(k.vAG)));
    // packs_epi32(pu, pv) holds Cb 0 1 4 5, Cr 0 1 4 5 | Cb 2 3 6 7, Cr 2 3
    // 6 7; as 32-bit pairs: Cb01 Cb45 Cr01 Cr45 Cb23 Cb67 Cr23 Cr67.
    const __m256i chromaIdx = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    if constexpr (Full) {
        __m256i t = lumaOrder(_mm256_packs_epi32(shr32x8(s0, kLumaInAdd, kLumaInShift),
                                                 shr32x8(s1, kLumaInAdd, kLumaInShift)));
        // The index takes Cb01, Cb23, Cb45, Cb67 from positions 0, 4, 1, 5 and the Cr pairs from
        // 2, 6, 3, 7. toFull16x16 keeps the word order, so no reordering is needed after it.
        __m256i c = _mm256_permutevar8x32_epi32(
            _mm256_packs_epi32(shr32x8(pu, kChromaInAdd, kChromaInShift),
                               shr32x8(pv, kChromaInAdd, kChromaInShift)),
            chromaIdx);
        y = toFull16x16(_mm256_add_epi16(t, t), 30189, 19077, 39057361, 14, Ten ? 5 : 7);
        uv = toFull16x16(_mm256_add_epi16(c, c), 30775, 4663, 9289992, 12, Ten ? 5 : 7);
    } else if constexpr (Ten) {
        y = lumaOrder(_mm256_packs_epi32(shr32x8(s0, kLuma10Add, kLuma10Shift),
                                         shr32x8(s1, kLuma10Add, kLuma10Shift)));
        uv = _mm256_permutevar8x32_epi32(
            _mm256_packs_epi32(shr32x8(pu, kChroma10Add, kChroma10Shift),
                               shr32x8(pv, kChroma10Add, kChroma10Shift)),
            chromaIdx);
    } else {
        y = lumaOrder(_mm256_packs_epi32(shr32x8(s0, kLuma8Add, kLuma8Shift),
                                         shr32x8(s1, kLuma8Add, kLuma8Shift)));
        uv =
            _mm256_permutevar8x32_epi32(_mm256_packs_epi32(shr32x8(pu, kChroma8Add, kChroma8Shift),
                                                           shr32x8(pv, kChroma8Add, kChroma8Shift)),
                                        chromaIdx);
    }
    // The same clamp as in block8; the 8-bit layouts again leave theirs to the pack in row16.
    if constexpr (Ten) {
        const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi16(1023);
        y = _mm256_min_epi16(_mm256_max_epi16(y, zero), top);
        uv = _mm256_min_epi16(_mm256_max_epi16(uv, zero), top);
    }
}

template <Layout L, bool Full>
__attribute__((target("avx2"))) int row16(const uint8_t *row, int width, const Pairs &k,
                                          uint8_t *o0, uint8_t *o1, uint8_t *o2) {
    constexpr bool Ten = L == Layout::Planar10;
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        __m256i y, uv;
        block16<Ten, Full>(row + 4 * x, k, y, uv);
        // From here on the halves are handled as 128-bit registers, whose packs and unpacks don't
        // split into lanes, so the bytes come out in pixel order with no further permute.
        const __m128i ylo = _mm256_castsi256_si128(y), yhi = _mm256_extracti128_si256(y, 1);
        const __m128i u = _mm256_castsi256_si128(uv), v = _mm256_extracti128_si256(uv, 1);
        if constexpr (L == Layout::Uyvy8) {
            const __m128i y8 = _mm_packus_epi16(ylo, yhi);
            const __m128i uv8 =
                _mm_packus_epi16(_mm_unpacklo_epi16(u, v), _mm_unpackhi_epi16(u, v));
            // 16 pixels are 32 bytes of Uyvy8: the low halves interleaved make pixels 0-7, the
            // high halves pixels 8-15.
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o0 + 2 * x), _mm_unpacklo_epi8(uv8, y8));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o0 + 2 * x + 16),
                             _mm_unpackhi_epi8(uv8, y8));
        } else if constexpr (L == Layout::Planar8) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o0 + x), _mm_packus_epi16(ylo, yhi));
            const __m128i c8 = _mm_packus_epi16(u, v);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(o1 + x / 2), c8);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(o2 + x / 2), _mm_srli_si128(c8, 8));
        } else {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(o0 + 2 * x), y);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o1 + x), u);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o2 + x), v);
        }
    }
    return x;
}

template <Layout L, bool Full>
void rows(int level, const uint8_t *src, ptrdiff_t srcStride, int width, int height,
          const Target &t, const Planes &dst) {
    const Pairs k = pairs(coefficients(t.matrix));
    // The count depends on the width and level alone, so it comes out the same for every row and
    // the last row's value serves for all.
    int done = width; // pixels of every row the blocks convert
    for (int yy = 0; yy < height; yy++) {
        const uint8_t *row = src + ptrdiff_t(yy) * srcStride;
        uint8_t *o0 = dst.plane[0] + ptrdiff_t(yy) * dst.stride[0];
        // Uyvy8 uses plane[0] alone; the other two may be null and are not touched.
        uint8_t *o1 = L == Layout::Uyvy8 ? nullptr : dst.plane[1] + ptrdiff_t(yy) * dst.stride[1];
        uint8_t *o2 = L == Layout::Uyvy8 ? nullptr : dst.plane[2] + ptrdiff_t(yy) * dst.stride[2];
        // This check keeps the AVX2 code off lower levels. row8 goes on from x, and after row16
        // has at most one block to do: a width of 45 gives 32 pixels here, 8 from row8 and 5 to
        // the tail.
        int x = level >= 2 ? row16<L, Full>(row, width, k, o0, o1, o2) : 0;
        x = row8<L, Full>(row, x, width, k, o0, o1, o2);
        done = x;
    }
    // Called once after the loop, since the plain loop walks all the rows itself.
    tailRef(src, srcStride, width, height, done, t, dst);
}

template <Layout L>
void rowsRange(int level, const uint8_t *src, ptrdiff_t srcStride, int width, int height,
               const Target &t, const Planes &dst) {
    // Layout and range become template arguments here, so the block code has no run-time tests of
    // them.
    if (t.fullRange)
        rows<L, true>(level, src, srcStride, width, height, t, dst);
    else
        rows<L, false>(level, src, srcStride, width, height, t, dst);
}

} // namespace

int simdLevel() {
    return CpuSimdLevel();
}

void convertSimd(int level, const uint8_t *src, ptrdiff_t srcStride, int width, int height,
                 const Target &t, const Planes &dst) {
    // Capping the level keeps a caller's request from running instructions above the level
    // simdLevel() reports.
    level = std::min(level, simdLevel());
    // Level 0 or below takes the plain loop, which writes nothing for an empty width or height.
    if (level <= 0 || width <= 0 || height <= 0) {
        convertRef(src, srcStride, width, height, t, dst);
        return;
    }
    switch (t.layout) {
    case Layout::Uyvy8:
        rowsRange<Layout::Uyvy8>(level, src, srcStride, width, height, t, dst);
        break;
    case Layout::Planar8:
        rowsRange<Layout::Planar8>(level, src, srcStride, width, height, t, dst);
        break;
    case Layout::Planar10:
        rowsRange<Layout::Planar10>(level, src, srcStride, width, height, t, dst);
        break;
    }
}

} // namespace yuv422

#else // no SSE2: the plain loop

namespace yuv422 {

int simdLevel() {
    // convert() passes this on as the level, and 0 stands for the plain loop.
    return 0;
}

// The level is ignored, so callers asking for SSE2 or AVX2 still get the same bytes, from the
// plain loop.
void convertSimd(int, const uint8_t *src, ptrdiff_t srcStride, int width, int height,
                 const Target &t, const Planes &dst) {
    convertRef(src, srcStride, width, height, t, dst);
}

} // namespace yuv422

#endif
