// The forms of the kernels by instruction set level, each defined in its
// kernel's file; kernels.cpp gathers them into one table per level. Only the
// kernels' own files include this.
#pragma once

#include <cstddef>

#include "kernels/frame_sums.h"
#include "kernels/match_sums.h"

void expandlineplain(const unsigned char *before, const unsigned char *kept, unsigned char *outkept,
                     unsigned char *between, size_t len);
void blendlineplain(int m, const unsigned char *first, const unsigned char *second,
                    unsigned char *out, size_t len);

// x86 processors with SSE2 (every x86-64 one); the AVX2 and SSSE3 forms are
// compiled for their instruction sets and used only where the processor has
// them.
#if defined(__SSE2__)
analsums analsumssse2(const unsigned char *buf, int width, int height);
analsums analsumsavx2(const unsigned char *buf, int width, int height);
fieldsums fieldsumssse2(const unsigned char *cur, const unsigned char *prev, int width, int height);
fieldsums fieldsumsavx2(const unsigned char *cur, const unsigned char *prev, int width, int height);
matchsums matchsumssse2(const unsigned char *cur, const unsigned char *prev, int width, int height);
matchsums matchsumsavx2(const unsigned char *cur, const unsigned char *prev, int width, int height);
void expandlinesse2(const unsigned char *before, const unsigned char *kept, unsigned char *outkept,
                    unsigned char *between, size_t len);
void expandlineavx2(const unsigned char *before, const unsigned char *kept, unsigned char *outkept,
                    unsigned char *between, size_t len);
void blendlinesse2(int m, const unsigned char *first, const unsigned char *second,
                   unsigned char *out, size_t len);
void blendlineavx2(int m, const unsigned char *first, const unsigned char *second,
                   unsigned char *out, size_t len);
void argbtorgbssse3(const unsigned char *argb, long rowbytes, int width, int height,
                    unsigned char *rgb);
void argbtorgbavx2(const unsigned char *argb, long rowbytes, int width, int height,
                   unsigned char *rgb);
void rgbtoargbssse3(const unsigned char *rgb, int width, int height, unsigned char *argb,
                    long rowbytes);
#endif
