// Packing pixels between the offscreen world's 32-bit ARGB rows (alpha,
// red, green, blue; rows `rowbytes` apart, rowbytes >= 4 x width) and the
// tool's RGB24 frame buffers (three bytes a pixel, rows 3 x width bytes
// apart with no gap).
#pragma once

// ARGB rows into an RGB24 frame: the alpha bytes are dropped.
void argbtorgb(const unsigned char *argb, long rowbytes, int width, int height, unsigned char *rgb);
// An RGB24 frame into ARGB rows, alpha 0; the row bytes past 4 x width are
// left as they are.
void rgbtoargb(const unsigned char *rgb, int width, int height, unsigned char *argb, long rowbytes);

// The plain loops of the two above: the same bytes. The faster forms
// (kernels.h) are tested against these.
void argbtorgbref(const unsigned char *argb, long rowbytes, int width, int height,
                  unsigned char *rgb);
void rgbtoargbref(const unsigned char *rgb, int width, int height, unsigned char *argb,
                  long rowbytes);
