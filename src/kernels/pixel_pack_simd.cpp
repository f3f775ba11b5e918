// The packing loops with SSSE3 byte shuffles, four pixels a step, and the
// unpacking of ARGB rows with AVX2 as well, eight pixels a step. Every load
// and store stays inside its own row: a step that would read or write past a
// row's last byte is left to the narrower step, the last ones to the plain
// loop.
#include "kernels/kernel_forms.h"
#include "kernels/pixel_pack.h"

#if defined(__SSE2__)
#include <immintrin.h>

namespace {

// Four ARGB pixels (16 bytes) into twelve RGB bytes at the low end of the
// result; the four high bytes are 0. From pixel x of the row on; returns the
// pixel it stopped at.
__attribute__((target("ssse3"))) int argbrow16(const unsigned char *px, int width,
                                               unsigned char *out, int x) {
    const __m128i pick = _mm_setr_epi8(1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, -1, -1, -1, -1);
    // A 16-byte store at 3 x: it must end inside the row, 3 x + 16 <= 3 x width.
    for (; 3 * x + 16 <= 3 * width; x += 4) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(px + 4 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 3 * x), _mm_shuffle_epi8(a, pick));
    }
    return x;
}

void argbrowtail(const unsigned char *px, int width, unsigned char *out, int x) {
    for (; x < width; x++) {
        out[3 * x] = px[4 * x + 1];
        out[3 * x + 1] = px[4 * x + 2];
        out[3 * x + 2] = px[4 * x + 3];
    }
}

__attribute__((target("ssse3"))) void argbrow(const unsigned char *px, int width,
                                              unsigned char *out) {
    argbrowtail(px, width, out, argbrow16(px, width, out, 0));
}

// Eight ARGB pixels (32 bytes): each half's twelve RGB bytes picked to its
// low end, then the two twelves put together at the low end of the result,
// 24 bytes; the next step's store overwrites the other 8.
__attribute__((target("avx2"))) void argbrow32(const unsigned char *px, int width,
                                               unsigned char *out) {
    const __m256i pick = _mm256_setr_epi8(1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, -1, -1, -1, -1,
                                          1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, -1, -1, -1, -1);
    const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    int x = 0;
    // A 32-byte store at 3 x must end inside the row: 3 x + 32 <= 3 x width
    // (the 32-byte load at 4 x then ends inside it too).
    for (; 3 * x + 32 <= 3 * width; x += 8) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(px + 4 * x));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 3 * x),
                            _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(a, pick), join));
    }
    argbrowtail(px, width, out, argbrow16(px, width, out, x));
}

// Twelve RGB bytes (a 16-byte load, the last four unused) into four ARGB
// pixels with alpha 0.
__attribute__((target("ssse3"))) void rgbrow(const unsigned char *in, int width,
                                             unsigned char *px) {
    const __m128i spread = _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    int x = 0;
    // A 16-byte load at 3 x must end inside the row as well.
    for (; 3 * x + 16 <= 3 * width; x += 4) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 3 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(px + 4 * x), _mm_shuffle_epi8(a, spread));
    }
    for (; x < width; x++) {
        px[4 * x] = 0;
        px[4 * x + 1] = in[3 * x];
        px[4 * x + 2] = in[3 * x + 1];
        px[4 * x + 3] = in[3 * x + 2];
    }
}

} // namespace

void argbtorgbssse3(const unsigned char *argb, long rowbytes, int width, int height,
                    unsigned char *rgb) {
    if (width <= 0) {
        argbtorgbref(argb, rowbytes, width, height, rgb);
        return;
    }
    for (int y = 0; y < height; y++)
        argbrow(argb + long(y) * rowbytes, width, rgb + 3L * width * y);
}

void argbtorgbavx2(const unsigned char *argb, long rowbytes, int width, int height,
                   unsigned char *rgb) {
    if (width <= 0) {
        argbtorgbref(argb, rowbytes, width, height, rgb);
        return;
    }
    for (int y = 0; y < height; y++)
        argbrow32(argb + long(y) * rowbytes, width, rgb + 3L * width * y);
}

void rgbtoargbssse3(const unsigned char *rgb, int width, int height, unsigned char *argb,
                    long rowbytes) {
    if (width <= 0) {
        rgbtoargbref(rgb, width, height, argb, rowbytes);
        return;
    }
    for (int y = 0; y < height; y++)
        rgbrow(rgb + 3L * width * y, width, argb + long(y) * rowbytes);
}

#endif
