// The inner loops of expandfieldtoframe and blendframes with SSE2 and with
// AVX2 instructions: the fast forms used on the processors that have them.
// They give exactly the bytes of the plain loops.
#pragma once

#include <cstddef>

// Instruction sets: 0 none (plain loops), 1 SSE2, 2 AVX2. The best one this
// processor and this build have.
int fieldopssimdlevel();

// One odd line of len bytes for expandfieldtoframe: copies odd into outodd
// and writes above (the even line above it) with the integer means, rounded
// down, of before (the odd line two lines up) and odd; with before null,
// above gets a copy of odd. Level 0, 1 or 2; a level above
// fieldopssimdlevel() counts as that one.
void expandline(int level, const unsigned char *before, const unsigned char *odd,
                unsigned char *outodd, unsigned char *above, size_t len);

// len bytes of the blend by m 256ths (0 to 256):
// out = (first x (256 - m) + second x m) >> 8. Level as above.
void blendline(int level, int m, const unsigned char *first, const unsigned char *second,
               unsigned char *out, size_t len);
