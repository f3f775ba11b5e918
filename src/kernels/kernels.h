// Pixel kernels: the loops over whole frames that the stages run for every
// frame (the measurement's sums, the field and frame operations of the
// reconstruction, the packing between the toolbox's ARGB worlds and the
// tool's RGB24 buffers). They are pure functions of their buffers, sizes and
// field order; they read no run state and include nothing of the tool, and
// every stage may use them.
//
// Each kernel has a plain scalar loop, the reference, and faster forms by
// instruction set level that give its bytes exactly. This file chooses the
// forms for the processor, once per process.
#pragma once

#include <cstddef>

#include "kernels/frame_sums.h"
#include "kernels/match_sums.h"

// Instruction set levels. Level 1 packs pixels with SSSE3's byte shuffles
// where the processor has them and with the plain loops where it does not;
// level 2 unpacks ARGB rows with AVX2 and packs them as level 1 does.
enum simdlevel : int {
    simdplain = 0, // the plain loops
    simdsse2 = 1,  // 16-byte blocks
    simdavx2 = 2,  // 32-byte blocks
};

// The highest level this processor and this build have, probed once.
int cpulevel();

// One form of every kernel. The line kernels work on `len` bytes:
// - expandline copies the line `kept` of the field that is kept into
//   `outkept` and writes `between`, the line of the other field next to it,
//   with the integer means, rounded down, of `before` (the kept line two lines
//   away) and `kept`; with `before` null, `between` gets a copy of `kept`;
// - blendline mixes by m 256ths (0 to 256):
//   out = (first x (256 - m) + second x m) >> 8.
struct kernelset {
    analsums (*anal)(const unsigned char *buf, int width, int height);
    fieldsums (*fields)(const unsigned char *cur, const unsigned char *prev, int width, int height);
    matchsums (*match)(const unsigned char *cur, const unsigned char *prev, int width, int height);
    void (*expandline)(const unsigned char *before, const unsigned char *kept,
                       unsigned char *outkept, unsigned char *between, size_t len);
    void (*blendline)(int m, const unsigned char *first, const unsigned char *second,
                      unsigned char *out, size_t len);
    void (*argbtorgb)(const unsigned char *argb, long rowbytes, int width, int height,
                      unsigned char *rgb);
    void (*rgbtoargb)(const unsigned char *rgb, int width, int height, unsigned char *argb,
                      long rowbytes);
};

// The forms of one level, for tests and benchmarks; a level above cpulevel()
// counts as cpulevel(), one below 0 as 0.
const kernelset &kernelsat(int level);

// The forms for this processor: kernelsat(cpulevel()), chosen on first use.
const kernelset &kernels();
