#include "kernels/kernel_forms.h"

#include <algorithm>
#include <cstddef>

// x86 processors with SSE2 (every x86-64 one); AVX2 is looked for at run time.
#if defined(__SSE2__)
#include <immintrin.h>

namespace {

// keep + 32 - k, read as a block of 16 or 32 bytes, is a mask that clears the
// first k bytes of the block and keeps the rest. The last block of a line is
// moved back to end at the line's end; the mask clears the bytes it shares
// with the block before, which were summed already. A byte cleared in both
// operands of a sum of absolute differences adds 0.
alignas(32) const unsigned char keep[64] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

size_t linebytes(int width) {
    return size_t(width) * 3;
}

// SSE2: blocks of 16 bytes; psadbw adds absolute byte differences into two
// 64-bit lanes, which cannot overflow for any frame that fits in memory.

__m128i load16(const unsigned char *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

int64_t total16(__m128i acc) {
    return _mm_cvtsi128_si64(acc) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(acc, acc));
}

// frameanal over the len >= 16 counted bytes of line p (3 x (width - 1)): the
// right neighbour of byte i is byte i + 3, the byte below it byte i + below.
void analline16(const unsigned char *p, size_t len, size_t below, __m128i &s, __m128i &h,
                __m128i &v) {
    const __m128i zero = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 16 <= len; i += 16) {
        __m128i a = load16(p + i);
        s = _mm_add_epi64(s, _mm_sad_epu8(a, zero));
        h = _mm_add_epi64(h, _mm_sad_epu8(a, load16(p + i + 3)));
        v = _mm_add_epi64(v, _mm_sad_epu8(a, load16(p + i + below)));
    }
    if (i < len) {
        size_t j = len - 16;
        __m128i m = load16(keep + 32 - (i - j));
        __m128i a = _mm_and_si128(load16(p + j), m);
        s = _mm_add_epi64(s, _mm_sad_epu8(a, zero));
        h = _mm_add_epi64(h, _mm_sad_epu8(a, _mm_and_si128(load16(p + j + 3), m)));
        v = _mm_add_epi64(v, _mm_sad_epu8(a, _mm_and_si128(load16(p + j + below), m)));
    }
}

// Sum of absolute differences of len >= 16 bytes of a and b.
void sadline16(const unsigned char *a, const unsigned char *b, size_t len, __m128i &d) {
    size_t i = 0;
    for (; i + 16 <= len; i += 16)
        d = _mm_add_epi64(d, _mm_sad_epu8(load16(a + i), load16(b + i)));
    if (i < len) {
        size_t j = len - 16;
        __m128i m = load16(keep + 32 - (i - j));
        d = _mm_add_epi64(
            d, _mm_sad_epu8(_mm_and_si128(load16(a + j), m), _mm_and_si128(load16(b + j), m)));
    }
}

// AVX2: the same in blocks of 32 bytes, four 64-bit lanes a sum.

__attribute__((target("avx2"))) __m256i load32(const unsigned char *p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

__attribute__((target("avx2"))) int64_t total32(__m256i acc) {
    __m128i two = _mm_add_epi64(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    return total16(two);
}

__attribute__((target("avx2"))) void analline32(const unsigned char *p, size_t len, size_t below,
                                                __m256i &s, __m256i &h, __m256i &v) {
    const __m256i zero = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + 32 <= len; i += 32) {
        __m256i a = load32(p + i);
        s = _mm256_add_epi64(s, _mm256_sad_epu8(a, zero));
        h = _mm256_add_epi64(h, _mm256_sad_epu8(a, load32(p + i + 3)));
        v = _mm256_add_epi64(v, _mm256_sad_epu8(a, load32(p + i + below)));
    }
    if (i < len) {
        size_t j = len - 32;
        __m256i m = load32(keep + 32 - (i - j));
        __m256i a = _mm256_and_si256(load32(p + j), m);
        s = _mm256_add_epi64(s, _mm256_sad_epu8(a, zero));
        h = _mm256_add_epi64(h, _mm256_sad_epu8(a, _mm256_and_si256(load32(p + j + 3), m)));
        v = _mm256_add_epi64(v, _mm256_sad_epu8(a, _mm256_and_si256(load32(p + j + below), m)));
    }
}

__attribute__((target("avx2"))) void sadline32(const unsigned char *a, const unsigned char *b,
                                               size_t len, __m256i &d) {
    size_t i = 0;
    for (; i + 32 <= len; i += 32)
        d = _mm256_add_epi64(d, _mm256_sad_epu8(load32(a + i), load32(b + i)));
    if (i < len) {
        size_t j = len - 32;
        __m256i m = load32(keep + 32 - (i - j));
        d = _mm256_add_epi64(d, _mm256_sad_epu8(_mm256_and_si256(load32(a + j), m),
                                                _mm256_and_si256(load32(b + j), m)));
    }
}

analsums analsums16(const unsigned char *buf, int width, int height) {
    const size_t row = linebytes(width), len = linebytes(width - 1);
    __m128i s = _mm_setzero_si128(), h = s, v = s;
    for (int y = 0; y < height - 1; y++)
        analline16(buf + size_t(y) * row, len, row, s, h, v);
    return {total16(s), int64_t(width - 1) * (height - 1), total16(h), total16(v)};
}

__attribute__((target("avx2"))) analsums analsums32(const unsigned char *buf, int width,
                                                    int height) {
    const size_t row = linebytes(width), len = linebytes(width - 1);
    __m256i s = _mm256_setzero_si256(), h = s, v = s;
    for (int y = 0; y < height - 1; y++)
        analline32(buf + size_t(y) * row, len, row, s, h, v);
    return {total32(s), int64_t(width - 1) * (height - 1), total32(h), total32(v)};
}

fieldsums fieldsums16(const unsigned char *cur, const unsigned char *prev, int width, int height) {
    const size_t row = linebytes(width);
    __m128i d1 = _mm_setzero_si128(), d2 = d1;
    for (int y = 0; y + 1 < height; y += 2) {
        size_t even = size_t(y) * row, odd = even + row;
        sadline16(cur + even, prev + even, row, d1);
        sadline16(cur + odd, prev + odd, row, d2);
    }
    return {total16(d1), total16(d2), int64_t(3) * width * (height / 2)};
}

__attribute__((target("avx2"))) fieldsums
fieldsums32(const unsigned char *cur, const unsigned char *prev, int width, int height) {
    const size_t row = linebytes(width);
    __m256i d1 = _mm256_setzero_si256(), d2 = d1;
    for (int y = 0; y + 1 < height; y += 2) {
        size_t even = size_t(y) * row, odd = even + row;
        sadline32(cur + even, prev + even, row, d1);
        sadline32(cur + odd, prev + odd, row, d2);
    }
    return {total32(d1), total32(d2), int64_t(3) * width * (height / 2)};
}

} // namespace

// A line needs one whole block of counted bytes: 3 x (width - 1) for the
// level sums (the last column has no right neighbour), 3 x width for the
// field sums; narrower frames take the plain loops.

analsums analsumssse2(const unsigned char *buf, int width, int height) {
    const int64_t len = width > 1 ? 3 * int64_t(width - 1) : 0;
    if (len >= 16 && height >= 2)
        return analsums16(buf, width, height);
    return analsumsref(buf, width, height);
}

analsums analsumsavx2(const unsigned char *buf, int width, int height) {
    const int64_t len = width > 1 ? 3 * int64_t(width - 1) : 0;
    if (len >= 32 && height >= 2)
        return analsums32(buf, width, height);
    return analsumssse2(buf, width, height);
}

fieldsums fieldsumssse2(const unsigned char *cur, const unsigned char *prev, int width,
                        int height) {
    const int64_t len = width > 0 ? 3 * int64_t(width) : 0;
    if (len >= 16 && height >= 2)
        return fieldsums16(cur, prev, width, height);
    return fieldsumsref(cur, prev, width, height);
}

fieldsums fieldsumsavx2(const unsigned char *cur, const unsigned char *prev, int width,
                        int height) {
    const int64_t len = width > 0 ? 3 * int64_t(width) : 0;
    if (len >= 32 && height >= 2)
        return fieldsums32(cur, prev, width, height);
    return fieldsumssse2(cur, prev, width, height);
}

#endif
