/*
 * Converts between ARGB rows with a stride and gapless RGB24 frames. The plain loops walk the
 * packed side with one running pointer and find each ARGB row afresh from rowbytes, so row padding
 * is skipped; the two public entry points only forward to the forms that kernels() supplies.
 */
#include "kernels/pixel_pack.h"

#include "kernels/kernels.h"

void argbtorgbref(const unsigned char *argb, long rowbytes, int width, int height,
                  unsigned char *rgb) {
    unsigned char *out = rgb;
    for (int y = 0; y < height; y++) {
        const unsigned char *px = argb + long(y) * rowbytes;
        for (int x = 0; x < width; x++, px += 4) {
            *out++ = px[1];
            *out++ = px[2];
            *out++ = px[3];
        }
    }
}

void rgbtoargbref(const unsigned char *rgb, int width, int height, unsigned char *argb,
                  long rowbytes) {
    const unsigned char *in = rgb;
    for (int y = 0; y < height; y++) {
        unsigned char *px = argb + long(y) * rowbytes;
        for (int x = 0; x < width; x++, px += 4) {
            // Alpha is written as 0 rather than left alone, so the result does not depend on what
            // the row held before.
            px[0] = 0;
            px[1] = *in++;
            px[2] = *in++;
            px[3] = *in++;
        }
    }
}

void argbtorgb(const unsigned char *argb, long rowbytes, int width, int height,
               unsigned char *rgb) {
    kernels().argbtorgb(argb, rowbytes, width, height, rgb);
}

void rgbtoargb(const unsigned char *rgb, int width, int height, unsigned char *argb,
               long rowbytes) {
    kernels().rgbtoargb(rgb, width, height, argb, rowbytes);
}
