// The packing loops with SSSE3 byte shuffles: four pixels a step. Every
// load and store stays inside its own row: a step that would read or write
// past a row's last byte is left to the plain loop.
#include "kernels/kernel_forms.h"
#include "kernels/pixel_pack.h"

#if defined(__SSE2__)
#include <immintrin.h>

namespace {

// Four ARGB pixels (16 bytes) into twelve RGB bytes at the low end of the
// result; the four high bytes are 0.
__attribute__((target("ssse3"))) void argbrow(const unsigned char *px, int width,
                                              unsigned char *out) {
    const __m128i pick = _mm_setr_epi8(1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, -1, -1, -1, -1);
    int x = 0;
    // A 16-byte store at 3 x: it must end inside the row, 3 x + 16 <= 3 x width.
    for (; 3 * x + 16 <= 3 * width; x += 4) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(px + 4 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 3 * x), _mm_shuffle_epi8(a, pick));
    }
    for (; x < width; x++) {
        out[3 * x] = px[4 * x + 1];
        out[3 * x + 1] = px[4 * x + 2];
        out[3 * x + 2] = px[4 * x + 3];
    }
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
