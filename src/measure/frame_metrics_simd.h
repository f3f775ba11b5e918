// The sums of the frame metrics, with SSE2 and with AVX2 instructions: the
// fast forms that frameanal and ttdocompare2 use on the processors that
// have them. They give exactly the sums of the plain loops.
#pragma once

#include <cstdint>

// The four sums of frameanal: level S, counted pixels N, horizontal H and
// vertical V differences. S, H and V add channel values, N counts pixels.
struct analsums {
    int64_t s = 0;
    int64_t n = 0;
    int64_t h = 0;
    int64_t v = 0;
};

// The sums of ttdocompare2: D1 over the even lines, D2 over the odd lines,
// and N, the channel values of one field that were compared.
struct fieldsums {
    int64_t d1 = 0;
    int64_t d2 = 0;
    int64_t n = 0;
};

// The plain loops: the sums as the reference forms compute them.
analsums analsumsref(const unsigned char *buf, int width, int height);
fieldsums fieldsumsref(const unsigned char *cur, const unsigned char *prev, int width, int height);

// Instruction sets: 0 none (the plain loops), 1 SSE2, 2 AVX2. The best one
// this processor and this build have.
int metricssimdlevel();

// Sums by instruction set level, 1 or 2; a level above metricssimdlevel()
// counts as that one. Frames of any size; frames too narrow for one block a
// line are summed by the plain loops.
analsums analsumssimd(int level, const unsigned char *buf, int width, int height);
fieldsums fieldsumssimd(int level, const unsigned char *cur, const unsigned char *prev, int width,
                        int height);
