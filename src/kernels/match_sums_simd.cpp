// The fast forms of the field match's sums (match_sums.h) in blocks of 16
// (SSE2) and 32 (AVX2) bytes.
//
// Every step works on unsigned bytes and is exact there. A byte v stands
// above both a and b by v - max(a, b) when that is positive, below both by
// min(a, b) - v; a saturating subtraction gives each as max(0, ...), and at
// most one of the two is not 0. The comb excess
// max(0, across - within - combnoise) is across less within + combnoise,
// both saturating: where within + combnoise passes 255, across (at most
// 255) leaves no excess, as the exact difference would not either. No value
// leaves 0..255, so no lane is widened before the sums of absolute
// differences against 0 add the excesses into 64-bit lanes.
//
// One pass over the lines gives the three weaves: line y of the weave of cur
// alone, of the weave that takes line y from cur and its neighbours
// y - 1, y + 1 from prev, and of the one that takes line y from prev and the
// neighbours from cur. On an even line the second is the weave of cur's
// field 1 with prev's field 2 (x1) and the third that of cur's field 2 with
// prev's field 1 (x2); on an odd line it is the other way round. Each line of
// both frames is read once a block, and what a frame's lines give (the
// larger and smaller neighbour, the stick-out within the field) serves every
// weave that takes them.
#include "kernels/kernel_forms.h"
#include "kernels/match_sums.h"

#include <cstddef>

#if defined(__SSE2__)
#include <immintrin.h>

namespace {

static_assert(combband % 32 == 0, "a band is whole blocks of both forms");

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

// One frame's part in a block of 16 bytes of line y: the bytes v, the larger
// and the smaller of lines y - 1 and y + 1 (what another line y is woven
// between), and the bytes' stick-out from lines y - 2 and y + 2 plus
// combnoise, saturated at 255 (a saturated sum leaves no excess either: no
// stick-out is larger than 255).
struct part16 {
    __m128i v, hi, lo, floor;

    part16(const fivelines &f, size_t i, __m128i noise) {
        v = load16(f.l[2] + i);
        const __m128i a = load16(f.l[1] + i), b = load16(f.l[3] + i);
        hi = _mm_max_epu8(a, b);
        lo = _mm_min_epu8(a, b);
        const __m128i c = load16(f.l[0] + i), d = load16(f.l[4] + i);
        const __m128i within = _mm_or_si128(_mm_subs_epu8(v, _mm_max_epu8(c, d)),
                                            _mm_subs_epu8(_mm_min_epu8(c, d), v));
        floor = _mm_adds_epu8(within, noise);
    }
};

// The comb excesses of the bytes of `line` woven between the lines of
// `across`, summed into 64-bit lanes: v above both neighbours by
// v - max, below both by min - v, at most one of them not 0.
__m128i excess16(const part16 &line, const part16 &across, __m128i keep) {
    const __m128i out =
        _mm_or_si128(_mm_subs_epu8(line.v, across.hi), _mm_subs_epu8(across.lo, line.v));
    return _mm_sad_epu8(_mm_and_si128(_mm_subs_epu8(out, line.floor), keep), _mm_setzero_si128());
}

// The excesses of the block of 16 bytes at i, the bytes `m` keeps.
void block16(const fivelines &c, const fivelines *p, size_t i, __m128i m, __m128i &own,
             __m128i &curprev, __m128i &prevcur) {
    const __m128i noise = _mm_set1_epi8(char(combnoise));
    const part16 cp(c, i, noise);
    own = _mm_add_epi64(own, excess16(cp, cp, m));
    if (p) {
        const part16 pp(*p, i, noise);
        curprev = _mm_add_epi64(curprev, excess16(cp, pp, m));
        prevcur = _mm_add_epi64(prevcur, excess16(pp, cp, m));
    }
}

// The first band measured on line y (match_sums.h).
size_t firstband(int y) {
    const int pair = (y - combmargin) / 2;
    return size_t((combbandstep - pair % combbandstep) % combbandstep);
}

// The measured bands of line y of the weave of cur alone (prev null) or of
// all three weaves: `curprev` gets the weave with line y from cur and its
// neighbours from prev, `prevcur` the one the other way round. len >= 16.
// A band's whole blocks, then, where the line ends inside a block, the last
// block moved back to end at the line's end and masked: the bytes it
// clears lie in the same band (summed already) or in the band before it
// (not measured).
void line16(const fivelines &c, const fivelines *p, size_t len, int y, __m128i &own,
            __m128i &curprev, __m128i &prevcur) {
    const __m128i all = _mm_set1_epi8(char(0xFF));
    for (size_t band = firstband(y) * combband; band < len; band += combbandstep * combband) {
        for (size_t i = band; i < band + combband && i < len; i += 16) {
            if (i + 16 <= len) {
                block16(c, p, i, all, own, curprev, prevcur);
            } else {
                const size_t j = len - 16;
                block16(c, p, j, load16(keep + 32 - (i - j)), own, curprev, prevcur);
            }
        }
    }
}

matchsums matchsums16(const unsigned char *cur, const unsigned char *prev, int width, int height) {
    const size_t row = size_t(width) * 3;
    __m128i own = _mm_setzero_si128(), x1 = own, x2 = own;
    for (int y = combmargin; y < height - combmargin; y++) {
        const fivelines c(cur, row, y);
        if (!prev) {
            line16(c, nullptr, row, y, own, x1, x2);
            continue;
        }
        const fivelines p(prev, row, y);
        if (y % 2 == 0)
            line16(c, &p, row, y, own, x1, x2);
        else
            line16(c, &p, row, y, own, x2, x1);
    }
    matchsums m;
    m.n = combmeasuredbytes(width, height);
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

struct part32 {
    __m256i v, hi, lo, floor;

    __attribute__((target("avx2"))) part32(const fivelines &f, size_t i, __m256i noise) {
        v = load32(f.l[2] + i);
        const __m256i a = load32(f.l[1] + i), b = load32(f.l[3] + i);
        hi = _mm256_max_epu8(a, b);
        lo = _mm256_min_epu8(a, b);
        const __m256i c = load32(f.l[0] + i), d = load32(f.l[4] + i);
        const __m256i within = _mm256_or_si256(_mm256_subs_epu8(v, _mm256_max_epu8(c, d)),
                                               _mm256_subs_epu8(_mm256_min_epu8(c, d), v));
        floor = _mm256_adds_epu8(within, noise);
    }
};

__attribute__((target("avx2"))) __m256i excess32(const part32 &line, const part32 &across,
                                                 __m256i keep) {
    const __m256i out =
        _mm256_or_si256(_mm256_subs_epu8(line.v, across.hi), _mm256_subs_epu8(across.lo, line.v));
    return _mm256_sad_epu8(_mm256_and_si256(_mm256_subs_epu8(out, line.floor), keep),
                           _mm256_setzero_si256());
}

__attribute__((target("avx2"))) void block32(const fivelines &c, const fivelines *p, size_t i,
                                             __m256i m, __m256i &own, __m256i &curprev,
                                             __m256i &prevcur) {
    const __m256i noise = _mm256_set1_epi8(char(combnoise));
    const part32 cp(c, i, noise);
    own = _mm256_add_epi64(own, excess32(cp, cp, m));
    if (p) {
        const part32 pp(*p, i, noise);
        curprev = _mm256_add_epi64(curprev, excess32(cp, pp, m));
        prevcur = _mm256_add_epi64(prevcur, excess32(pp, cp, m));
    }
}

__attribute__((target("avx2"))) void line32(const fivelines &c, const fivelines *p, size_t len,
                                            int y, __m256i &own, __m256i &curprev,
                                            __m256i &prevcur) {
    const __m256i all = _mm256_set1_epi8(char(0xFF));
    for (size_t band = firstband(y) * combband; band < len; band += combbandstep * combband) {
        for (size_t i = band; i < band + combband && i < len; i += 32) {
            if (i + 32 <= len) {
                block32(c, p, i, all, own, curprev, prevcur);
            } else {
                const size_t j = len - 32;
                block32(c, p, j, load32(keep + 32 - (i - j)), own, curprev, prevcur);
            }
        }
    }
}

__attribute__((target("avx2"))) matchsums
matchsums32(const unsigned char *cur, const unsigned char *prev, int width, int height) {
    const size_t row = size_t(width) * 3;
    __m256i own = _mm256_setzero_si256(), x1 = own, x2 = own;
    for (int y = combmargin; y < height - combmargin; y++) {
        const fivelines c(cur, row, y);
        if (!prev) {
            line32(c, nullptr, row, y, own, x1, x2);
            continue;
        }
        const fivelines p(prev, row, y);
        if (y % 2 == 0)
            line32(c, &p, row, y, own, x1, x2);
        else
            line32(c, &p, row, y, own, x2, x1);
    }
    matchsums m;
    m.n = combmeasuredbytes(width, height);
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
