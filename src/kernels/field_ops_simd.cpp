#include "kernels/kernel_forms.h"

#include <algorithm>
#include <cstring>

// x86 processors with SSE2 (every x86-64 one); AVX2 is looked for at run time.
#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

void expandplain(const unsigned char *before, const unsigned char *kept, unsigned char *outkept,
                 unsigned char *between, size_t len) {
    std::memcpy(outkept, kept, len);
    if (!before) {
        std::memcpy(between, kept, len);
        return;
    }
    for (size_t i = 0; i < len; i++)
        between[i] = static_cast<unsigned char>((before[i] + kept[i]) >> 1);
}

void blendplain(int m, const unsigned char *first, const unsigned char *second, unsigned char *out,
                size_t len) {
    for (size_t i = 0; i < len; i++)
        out[i] = static_cast<unsigned char>((first[i] * (256 - m) + second[i] * m) >> 8);
}

#if defined(__SSE2__)

// Blocks of 16 or 32 bytes. A run that is not a whole number of blocks ends
// with one block moved back to end at the run's end: it writes some bytes a
// second time with the same values, since the output never overlaps the
// inputs. Runs shorter than one block take the plain loops.

__m128i load16(const unsigned char *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}
void store16(unsigned char *p, __m128i x) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), x);
}

// Integer means rounded down: pavgb rounds up, so the pairs whose sum is odd
// lose the 1 it added.
__m128i mean16(__m128i a, __m128i b) {
    __m128i odd = _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1));
    return _mm_sub_epi8(_mm_avg_epu8(a, b), odd);
}

// 16-bit lanes hold first x (256 - m) + second x m, at most 255 x 256 =
// 65280: nothing wraps, and the shift leaves 0 to 255 for the pack.
__m128i blend16(__m128i f, __m128i s, __m128i wf, __m128i ws) {
    const __m128i zero = _mm_setzero_si128();
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(f, zero), wf),
                               _mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), ws));
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(f, zero), wf),
                               _mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), ws));
    return _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
}

void expand16(const unsigned char *before, const unsigned char *kept, unsigned char *outkept,
              unsigned char *between, size_t len) {
    for (size_t i = 0;; i += 16) {
        if (i + 16 > len)
            i = len - 16;
        __m128i b = load16(kept + i);
        store16(outkept + i, b);
        store16(between + i, before ? mean16(load16(before + i), b) : b);
        if (i + 16 == len)
            break;
    }
}

void blend16run(int m, const unsigned char *first, const unsigned char *second, unsigned char *out,
                size_t len) {
    const __m128i wf = _mm_set1_epi16(short(256 - m)), ws = _mm_set1_epi16(short(m));
    for (size_t i = 0;; i += 16) {
        if (i + 16 > len)
            i = len - 16;
        store16(out + i, blend16(load16(first + i), load16(second + i), wf, ws));
        if (i + 16 == len)
            break;
    }
}

__attribute__((target("avx2"))) __m256i load32(const unsigned char *p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}
__attribute__((target("avx2"))) void store32(unsigned char *p, __m256i x) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), x);
}

__attribute__((target("avx2"))) __m256i mean32(__m256i a, __m256i b) {
    __m256i odd = _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1));
    return _mm256_sub_epi8(_mm256_avg_epu8(a, b), odd);
}

// Unpacking and packing both work within each 16-byte half, so the bytes
// come back in their order.
__attribute__((target("avx2"))) __m256i blend32(__m256i f, __m256i s, __m256i wf, __m256i ws) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(f, zero), wf),
                                  _mm256_mullo_epi16(_mm256_unpacklo_epi8(s, zero), ws));
    __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(f, zero), wf),
                                  _mm256_mullo_epi16(_mm256_unpackhi_epi8(s, zero), ws));
    return _mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8));
}

__attribute__((target("avx2"))) void expand32(const unsigned char *before,
                                              const unsigned char *kept, unsigned char *outkept,
                                              unsigned char *between, size_t len) {
    for (size_t i = 0;; i += 32) {
        if (i + 32 > len)
            i = len - 32;
        __m256i b = load32(kept + i);
        store32(outkept + i, b);
        store32(between + i, before ? mean32(load32(before + i), b) : b);
        if (i + 32 == len)
            break;
    }
}

__attribute__((target("avx2"))) void blend32run(int m, const unsigned char *first,
                                                const unsigned char *second, unsigned char *out,
                                                size_t len) {
    const __m256i wf = _mm256_set1_epi16(short(256 - m)), ws = _mm256_set1_epi16(short(m));
    for (size_t i = 0;; i += 32) {
        if (i + 32 > len)
            i = len - 32;
        store32(out + i, blend32(load32(first + i), load32(second + i), wf, ws));
        if (i + 32 == len)
            break;
    }
}

#endif

} // namespace

void expandlineplain(const unsigned char *before, const unsigned char *kept, unsigned char *outkept,
                     unsigned char *between, size_t len) {
    expandplain(before, kept, outkept, between, len);
}

void blendlineplain(int m, const unsigned char *first, const unsigned char *second,
                    unsigned char *out, size_t len) {
    blendplain(m, first, second, out, len);
}

#if defined(__SSE2__)

// Runs shorter than one block take the plain loops.

void expandlinesse2(const unsigned char *before, const unsigned char *kept, unsigned char *outkept,
                    unsigned char *between, size_t len) {
    if (len >= 16)
        expand16(before, kept, outkept, between, len);
    else
        expandplain(before, kept, outkept, between, len);
}

void blendlinesse2(int m, const unsigned char *first, const unsigned char *second,
                   unsigned char *out, size_t len) {
    if (len >= 16)
        blend16run(m, first, second, out, len);
    else
        blendplain(m, first, second, out, len);
}

void expandlineavx2(const unsigned char *before, const unsigned char *kept, unsigned char *outkept,
                    unsigned char *between, size_t len) {
    if (len >= 32)
        expand32(before, kept, outkept, between, len);
    else
        expandlinesse2(before, kept, outkept, between, len);
}

void blendlineavx2(int m, const unsigned char *first, const unsigned char *second,
                   unsigned char *out, size_t len) {
    if (len >= 32)
        blend32run(m, first, second, out, len);
    else
        blendlinesse2(m, first, second, out, len);
}

#endif
