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
// prev's field 1 (x2); on an odd line it is the other way round. What a
// frame's lines give (the larger and smaller neighbour, the stick-out within
// the field) serves every weave that takes them.
//
// The lines go by pairs, an even line and the odd line below it, which
// measure the same bands: a block of the pair reads six lines of each frame
// (y - 2 .. y + 3) for the two lines' ten, and x1 and x2 take fixed roles.
// Everything a block does is inlined into the loop over the bands (no call
// a block, no sums passed by reference); only the last block of a line,
// moved back to end at the line's end, is masked.
#include "kernels/kernel_forms.h"
#include "kernels/match_sums.h"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <immintrin.h>

namespace {

static_assert(combband % 32 == 0, "a band is whole blocks of both forms");
static_assert(combmargin % 2 == 0, "the measured lines start with a pair's even line");

// keep + 32 - k, read as a block of 16 or 32 bytes, is a mask that clears the
// first k bytes of the block and keeps the rest. The last block of a line is
// moved back to end at the line's end; the mask clears the excesses of the
// bytes it shares with the block before, which were summed already, or that
// lie in the band before it, which is not measured on that line.
alignas(32) const unsigned char keep[64] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The first band measured on the line pair that starts at line y
// (match_sums.h).
size_t firstband(int y) {
    const int pair = (y - combmargin) / 2;
    return size_t((combbandstep - pair % combbandstep) % combbandstep);
}

// SSE2.

inline __attribute__((always_inline)) __m128i load16(const unsigned char *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

int64_t total16(__m128i acc) {
    return _mm_cvtsi128_si64(acc) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(acc, acc));
}

// The three sums in 64-bit lanes.
struct sums16 {
    __m128i own, x1, x2;
};

// One frame's part in a block of 16 bytes of line y, from the blocks of
// lines y - 2 .. y + 2: the bytes v, the larger and the smaller of lines
// y - 1 and y + 1 (what another line y is woven between), and the bytes'
// stick-out from lines y - 2 and y + 2 plus combnoise, saturated at 255 (a
// saturated sum leaves no excess either: no stick-out is larger than 255).
struct part16 {
    __m128i v, hi, lo, floor;
};

inline __attribute__((always_inline)) part16 partof16(__m128i l0, __m128i l1, __m128i l2,
                                                      __m128i l3, __m128i l4) {
    const __m128i within = _mm_or_si128(_mm_subs_epu8(l2, _mm_max_epu8(l0, l4)),
                                        _mm_subs_epu8(_mm_min_epu8(l0, l4), l2));
    return {l2, _mm_max_epu8(l1, l3), _mm_min_epu8(l1, l3),
            _mm_adds_epu8(within, _mm_set1_epi8(char(combnoise)))};
}

// The comb excesses of the bytes of `line` woven between the lines of
// `across`: v above both neighbours by v - max, below both by min - v, at
// most one of them not 0.
inline __attribute__((always_inline)) __m128i excess16(const part16 &line, const part16 &across) {
    const __m128i out =
        _mm_or_si128(_mm_subs_epu8(line.v, across.hi), _mm_subs_epu8(across.lo, line.v));
    return _mm_subs_epu8(out, line.floor);
}

// Adds the excesses e (those the mask m keeps, when masked) into acc.
template <bool masked>
inline __attribute__((always_inline)) void add16(__m128i &acc, __m128i e, __m128i m) {
    if (masked)
        e = _mm_and_si128(e, m);
    acc = _mm_add_epi64(acc, _mm_sad_epu8(e, _mm_setzero_si128()));
}

// The block of 16 bytes at c and p of the even line y of a pair (prev's, p,
// read withprev only) and, with `odd`, of line y + 1.
template <bool withprev, bool odd, bool masked>
inline __attribute__((always_inline)) void pair16(const unsigned char *c, const unsigned char *p,
                                                  ptrdiff_t row, __m128i m, sums16 &s) {
    const __m128i c1 = load16(c - row), c2 = load16(c), c3 = load16(c + row),
                  c4 = load16(c + 2 * row);
    const part16 ce = partof16(load16(c - 2 * row), c1, c2, c3, c4);
    add16<masked>(s.own, excess16(ce, ce), m);
    __m128i p1 = c1, p2 = c2, p3 = c3, p4 = c4;
    if (withprev) {
        p1 = load16(p - row);
        p2 = load16(p);
        p3 = load16(p + row);
        p4 = load16(p + 2 * row);
        const part16 pe = partof16(load16(p - 2 * row), p1, p2, p3, p4);
        add16<masked>(s.x1, excess16(ce, pe), m);
        add16<masked>(s.x2, excess16(pe, ce), m);
    }
    if (odd) {
        const part16 co = partof16(c1, c2, c3, c4, load16(c + 3 * row));
        add16<masked>(s.own, excess16(co, co), m);
        if (withprev) {
            const part16 po = partof16(p1, p2, p3, p4, load16(p + 3 * row));
            add16<masked>(s.x2, excess16(co, po), m);
            add16<masked>(s.x1, excess16(po, co), m);
        }
    }
}

// The measured bands of the line pair that starts at line y, whose first
// bytes are c and p; row >= 16 bytes. A band's whole blocks, then, where the
// line ends inside a block, the last block moved back to end at the line's
// end and masked.
template <bool withprev, bool odd>
void pairline16(const unsigned char *c, const unsigned char *p, size_t row, int y, sums16 &s) {
    const ptrdiff_t r = ptrdiff_t(row);
    const __m128i all = _mm_set1_epi8(char(0xFF));
    for (size_t band = firstband(y) * combband; band < row; band += combbandstep * combband) {
        const size_t end = std::min(band + combband, row);
        size_t i = band;
        for (; i + 16 <= end; i += 16)
            pair16<withprev, odd, false>(c + i, withprev ? p + i : nullptr, r, all, s);
        if (i < end) {
            const size_t j = row - 16;
            pair16<withprev, odd, true>(c + j, withprev ? p + j : nullptr, r,
                                        load16(keep + 32 - (i - j)), s);
        }
    }
}

template <bool withprev>
void pairs16(const unsigned char *cur, const unsigned char *prev, size_t row, int height,
             sums16 &s) {
    int y = combmargin;
    for (; y + 1 < height - combmargin; y += 2)
        pairline16<withprev, true>(cur + size_t(y) * row,
                                   withprev ? prev + size_t(y) * row : nullptr, row, y, s);
    // An odd number of measured lines: the last pair is its even line.
    if (y < height - combmargin)
        pairline16<withprev, false>(cur + size_t(y) * row,
                                    withprev ? prev + size_t(y) * row : nullptr, row, y, s);
}

matchsums matchsums16(const unsigned char *cur, const unsigned char *prev, int width, int height) {
    const size_t row = size_t(width) * 3;
    sums16 s{_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
    if (prev)
        pairs16<true>(cur, prev, row, height, s);
    else
        pairs16<false>(cur, nullptr, row, height, s);
    matchsums m;
    m.n = combmeasuredbytes(width, height);
    m.own = total16(s.own);
    m.x1 = total16(s.x1);
    m.x2 = total16(s.x2);
    return m;
}

// AVX2: the same in blocks of 32 bytes.

inline __attribute__((target("avx2"), always_inline)) __m256i load32(const unsigned char *p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

__attribute__((target("avx2"))) int64_t total32(__m256i acc) {
    return total16(_mm_add_epi64(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1)));
}

struct sums32 {
    __m256i own, x1, x2;
};

struct part32 {
    __m256i v, hi, lo, floor;
};

inline __attribute__((target("avx2"), always_inline)) part32
partof32(__m256i l0, __m256i l1, __m256i l2, __m256i l3, __m256i l4) {
    const __m256i within = _mm256_or_si256(_mm256_subs_epu8(l2, _mm256_max_epu8(l0, l4)),
                                           _mm256_subs_epu8(_mm256_min_epu8(l0, l4), l2));
    return {l2, _mm256_max_epu8(l1, l3), _mm256_min_epu8(l1, l3),
            _mm256_adds_epu8(within, _mm256_set1_epi8(char(combnoise)))};
}

inline __attribute__((target("avx2"), always_inline)) __m256i excess32(const part32 &line,
                                                                       const part32 &across) {
    const __m256i out =
        _mm256_or_si256(_mm256_subs_epu8(line.v, across.hi), _mm256_subs_epu8(across.lo, line.v));
    return _mm256_subs_epu8(out, line.floor);
}

template <bool masked>
inline __attribute__((target("avx2"), always_inline)) void add32(__m256i &acc, __m256i e,
                                                                 __m256i m) {
    if (masked)
        e = _mm256_and_si256(e, m);
    acc = _mm256_add_epi64(acc, _mm256_sad_epu8(e, _mm256_setzero_si256()));
}

template <bool withprev, bool odd, bool masked>
inline __attribute__((target("avx2"), always_inline)) void
pair32(const unsigned char *c, const unsigned char *p, ptrdiff_t row, __m256i m, sums32 &s) {
    const __m256i c1 = load32(c - row), c2 = load32(c), c3 = load32(c + row),
                  c4 = load32(c + 2 * row);
    const part32 ce = partof32(load32(c - 2 * row), c1, c2, c3, c4);
    add32<masked>(s.own, excess32(ce, ce), m);
    __m256i p1 = c1, p2 = c2, p3 = c3, p4 = c4;
    if (withprev) {
        p1 = load32(p - row);
        p2 = load32(p);
        p3 = load32(p + row);
        p4 = load32(p + 2 * row);
        const part32 pe = partof32(load32(p - 2 * row), p1, p2, p3, p4);
        add32<masked>(s.x1, excess32(ce, pe), m);
        add32<masked>(s.x2, excess32(pe, ce), m);
    }
    if (odd) {
        const part32 co = partof32(c1, c2, c3, c4, load32(c + 3 * row));
        add32<masked>(s.own, excess32(co, co), m);
        if (withprev) {
            const part32 po = partof32(p1, p2, p3, p4, load32(p + 3 * row));
            add32<masked>(s.x2, excess32(co, po), m);
            add32<masked>(s.x1, excess32(po, co), m);
        }
    }
}

template <bool withprev, bool odd>
__attribute__((target("avx2"))) void pairline32(const unsigned char *c, const unsigned char *p,
                                                size_t row, int y, sums32 &s) {
    const ptrdiff_t r = ptrdiff_t(row);
    const __m256i all = _mm256_set1_epi8(char(0xFF));
    for (size_t band = firstband(y) * combband; band < row; band += combbandstep * combband) {
        const size_t end = std::min(band + combband, row);
        size_t i = band;
        for (; i + 32 <= end; i += 32)
            pair32<withprev, odd, false>(c + i, withprev ? p + i : nullptr, r, all, s);
        if (i < end) {
            const size_t j = row - 32;
            pair32<withprev, odd, true>(c + j, withprev ? p + j : nullptr, r,
                                        load32(keep + 32 - (i - j)), s);
        }
    }
}

template <bool withprev>
__attribute__((target("avx2"))) void pairs32(const unsigned char *cur, const unsigned char *prev,
                                             size_t row, int height, sums32 &s) {
    int y = combmargin;
    for (; y + 1 < height - combmargin; y += 2)
        pairline32<withprev, true>(cur + size_t(y) * row,
                                   withprev ? prev + size_t(y) * row : nullptr, row, y, s);
    if (y < height - combmargin)
        pairline32<withprev, false>(cur + size_t(y) * row,
                                    withprev ? prev + size_t(y) * row : nullptr, row, y, s);
}

__attribute__((target("avx2"))) matchsums
matchsums32(const unsigned char *cur, const unsigned char *prev, int width, int height) {
    const size_t row = size_t(width) * 3;
    sums32 s{_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
    if (prev)
        pairs32<true>(cur, prev, row, height, s);
    else
        pairs32<false>(cur, nullptr, row, height, s);
    matchsums m;
    m.n = combmeasuredbytes(width, height);
    m.own = total32(s.own);
    m.x1 = total32(s.x1);
    m.x2 = total32(s.x2);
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
