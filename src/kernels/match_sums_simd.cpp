// The fast forms of the field match's sums (match_sums.h) in blocks of 16
// (SSE2) and 32 (AVX2) bytes.
//
// Every step works on unsigned bytes and is exact there: a saturating
// subtraction gives max(0, a - b), so the stick-out of v above both a and b
// is the smaller of the two saturated differences v - a and v - b, below
// both the smaller of a - v and b - v, and at most one of the two is not 0.
// The comb excess max(0, across - within - combnoise) is two saturating
// subtractions (max(0, max(0, x) - n) = max(0, x - n) for n >= 0). No value
// leaves 0..255, so no lane is widened before the sums of absolute
// differences against 0 add the excesses into 64-bit lanes.
//
// One pass over the lines gives the three weaves: line y of the weave of cur
// alone, and of the weave that takes line y from cur and its neighbours
// y - 1, y + 1 from prev, and of the one that takes line y from prev and the
// neighbours from cur. On an even line the second is the weave of cur's
// field 1 with prev's field 2 (x1) and the third that of cur's field 2 with
// prev's field 1 (x2); on an odd line it is the other way round. Each line of
// both frames is read once a block, and the stick-out within the field of
// each frame's line serves both weaves that take that line.
#include "kernels/kernel_forms.h"
#include "kernels/match_sums.h"

#include <cstddef>

#if defined(__SSE2__)
#include <immintrin.h>

namespace {

// keep + 32 - k, read as a block of 16 or 32 bytes, is a mask that clears the
// first k bytes of the block and keeps the rest. The last block of a line is
// moved back to end at the line's end; the mask clears the excesses of the
// bytes it shares with the block before, which were summed already.
alignas(32) const unsigned char keep[64] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The five lines y - 2 .. y + 2 of one frame around line y.
struct fivelines {
    const unsigned char *l[5];

    fivelines(const unsigned char *frame, size_t row, int y) {
        for (int k = 0; k < 5; k++)
            l[k] = frame + size_t(y - combmargin + k) * row;
    }
};

// SSE2.

__m128i load16(const unsigned char *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

int64_t total16(__m128i acc) {
    return _mm_cvtsi128_si64(acc) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(acc, acc));
}

__m128i stickout16(__m128i v, __m128i a, __m128i b) {
    const __m128i above = _mm_min_epu8(_mm_subs_epu8(v, a), _mm_subs_epu8(v, b));
    const __m128i below = _mm_min_epu8(_mm_subs_epu8(a, v), _mm_subs_epu8(b, v));
    return _mm_or_si128(above, below);
}

// The comb excesses of the 16 bytes at i of line y of the weave that takes
// line y from `own` and lines y - 1, y + 1 from `across`, with `within` the
// stick-out of those bytes from own's lines y - 2 and y + 2 (within16).
__m128i excess16(const fivelines &own, const fivelines &across, size_t i, __m128i noise,
                 __m128i within) {
    const __m128i v = load16(own.l[2] + i);
    const __m128i out = stickout16(v, load16(across.l[1] + i), load16(across.l[3] + i));
    return _mm_subs_epu8(_mm_subs_epu8(out, within), noise);
}

__m128i within16(const fivelines &f, size_t i) {
    return stickout16(load16(f.l[2] + i), load16(f.l[0] + i), load16(f.l[4] + i));
}

__m128i sum16(__m128i e) {
    return _mm_sad_epu8(e, _mm_setzero_si128());
}

// Line y of the weave of cur alone, over its len >= 16 bytes.
void ownline16(const fivelines &c, size_t len, __m128i &own) {
    const __m128i noise = _mm_set1_epi8(char(combnoise));
    size_t i = 0;
    for (; i + 16 <= len; i += 16)
        own = _mm_add_epi64(own, sum16(excess16(c, c, i, noise, within16(c, i))));
    if (i < len) {
        const size_t j = len - 16;
        const __m128i m = load16(keep + 32 - (i - j));
        own = _mm_add_epi64(own, sum16(_mm_and_si128(m, excess16(c, c, j, noise, within16(c, j)))));
    }
}

// Line y of all three weaves: `curprev` gets the weave with line y from cur
// and its neighbours from prev, `prevcur` the one the other way round.
void allline16(const fivelines &c, const fivelines &p, size_t len, __m128i &own, __m128i &curprev,
               __m128i &prevcur) {
    const __m128i noise = _mm_set1_epi8(char(combnoise));
    const __m128i all = _mm_set1_epi8(char(0xFF));
    size_t i = 0;
    for (;;) {
        // The whole blocks, then the last one moved back and masked.
        __m128i m = all;
        if (i + 16 > len) {
            if (i >= len)
                break;
            const size_t j = len - 16;
            m = load16(keep + 32 - (i - j));
            i = j;
        }
        const __m128i cw = within16(c, i);
        const __m128i pw = within16(p, i);
        own = _mm_add_epi64(own, sum16(_mm_and_si128(m, excess16(c, c, i, noise, cw))));
        curprev = _mm_add_epi64(curprev, sum16(_mm_and_si128(m, excess16(c, p, i, noise, cw))));
        prevcur = _mm_add_epi64(prevcur, sum16(_mm_and_si128(m, excess16(p, c, i, noise, pw))));
        i += 16;
    }
}

matchsums matchsums16(const unsigned char *cur, const unsigned char *prev, int width, int height) {
    const size_t row = size_t(width) * 3;
    __m128i own = _mm_setzero_si128(), x1 = own, x2 = own;
    for (int y = combmargin; y < height - combmargin; y++) {
        const fivelines c(cur, row, y);
        if (!prev) {
            ownline16(c, row, own);
            continue;
        }
        const fivelines p(prev, row, y);
        if (y % 2 == 0)
            allline16(c, p, row, own, x1, x2);
        else
            allline16(c, p, row, own, x2, x1);
    }
    matchsums m;
    m.n = int64_t(height - 2 * combmargin) * int64_t(row);
    m.own = total16(own);
    m.x1 = total16(x1);
    m.x2 = total16(x2);
    return m;
}

// AVX2: the same in blocks of 32 bytes.

__attribute__((target("avx2"))) __m256i load32(const unsigned char *p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

__attribute__((target("avx2"))) int64_t total32(__m256i acc) {
    return total16(_mm_add_epi64(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1)));
}

__attribute__((target("avx2"))) __m256i stickout32(__m256i v, __m256i a, __m256i b) {
    const __m256i above = _mm256_min_epu8(_mm256_subs_epu8(v, a), _mm256_subs_epu8(v, b));
    const __m256i below = _mm256_min_epu8(_mm256_subs_epu8(a, v), _mm256_subs_epu8(b, v));
    return _mm256_or_si256(above, below);
}

__attribute__((target("avx2"))) __m256i excess32(const fivelines &own, const fivelines &across,
                                                 size_t i, __m256i noise, __m256i within) {
    const __m256i v = load32(own.l[2] + i);
    const __m256i out = stickout32(v, load32(across.l[1] + i), load32(across.l[3] + i));
    return _mm256_subs_epu8(_mm256_subs_epu8(out, within), noise);
}

__attribute__((target("avx2"))) __m256i within32(const fivelines &f, size_t i) {
    return stickout32(load32(f.l[2] + i), load32(f.l[0] + i), load32(f.l[4] + i));
}

__attribute__((target("avx2"))) __m256i sum32(__m256i e) {
    return _mm256_sad_epu8(e, _mm256_setzero_si256());
}

__attribute__((target("avx2"))) void ownline32(const fivelines &c, size_t len, __m256i &own) {
    const __m256i noise = _mm256_set1_epi8(char(combnoise));
    size_t i = 0;
    for (; i + 32 <= len; i += 32)
        own = _mm256_add_epi64(own, sum32(excess32(c, c, i, noise, within32(c, i))));
    if (i < len) {
        const size_t j = len - 32;
        const __m256i m = load32(keep + 32 - (i - j));
        own = _mm256_add_epi64(
            own, sum32(_mm256_and_si256(m, excess32(c, c, j, noise, within32(c, j)))));
    }
}

__attribute__((target("avx2"))) void allline32(const fivelines &c, const fivelines &p, size_t len,
                                               __m256i &own, __m256i &curprev, __m256i &prevcur) {
    const __m256i noise = _mm256_set1_epi8(char(combnoise));
    const __m256i all = _mm256_set1_epi8(char(0xFF));
    size_t i = 0;
    for (;;) {
        __m256i m = all;
        if (i + 32 > len) {
            if (i >= len)
                break;
            const size_t j = len - 32;
            m = load32(keep + 32 - (i - j));
            i = j;
        }
        const __m256i cw = within32(c, i);
        const __m256i pw = within32(p, i);
        own = _mm256_add_epi64(own, sum32(_mm256_and_si256(m, excess32(c, c, i, noise, cw))));
        curprev =
            _mm256_add_epi64(curprev, sum32(_mm256_and_si256(m, excess32(c, p, i, noise, cw))));
        prevcur =
            _mm256_add_epi64(prevcur, sum32(_mm256_and_si256(m, excess32(p, c, i, noise, pw))));
        i += 32;
    }
}

__attribute__((target("avx2"))) matchsums
matchsums32(const unsigned char *cur, const unsigned char *prev, int width, int height) {
    const size_t row = size_t(width) * 3;
    __m256i own = _mm256_setzero_si256(), x1 = own, x2 = own;
    for (int y = combmargin; y < height - combmargin; y++) {
        const fivelines c(cur, row, y);
        if (!prev) {
            ownline32(c, row, own);
            continue;
        }
        const fivelines p(prev, row, y);
        if (y % 2 == 0)
            allline32(c, p, row, own, x1, x2);
        else
            allline32(c, p, row, own, x2, x1);
    }
    matchsums m;
    m.n = int64_t(height - 2 * combmargin) * int64_t(row);
    m.own = total32(own);
    m.x1 = total32(x1);
    m.x2 = total32(x2);
    return m;
}

} // namespace

// A line needs one whole block; narrower frames, and frames of fewer than
// five lines (nothing measured), take the plain loops.

matchsums matchsumssse2(const unsigned char *cur, const unsigned char *prev, int width,
                        int height) {
    const int64_t len = width > 0 ? 3 * int64_t(width) : 0;
    if (len >= 16 && height > 2 * combmargin)
        return matchsums16(cur, prev, width, height);
    return matchsumsref(cur, prev, width, height);
}

matchsums matchsumsavx2(const unsigned char *cur, const unsigned char *prev, int width,
                        int height) {
    const int64_t len = width > 0 ? 3 * int64_t(width) : 0;
    if (len >= 32 && height > 2 * combmargin)
        return matchsums32(cur, prev, width, height);
    return matchsumssse2(cur, prev, width, height);
}

#endif
