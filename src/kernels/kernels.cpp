/*
 * Picks the form of each pixel kernel that callers get. kernels() passes the level probed by
 * cpulevel() to kernelsat(), which limits it and returns a reference into a table built on first
 * use.
 */
#include "kernels/kernels.h"

#include "kernels/kernel_forms.h"
#include "kernels/pixel_pack.h"

namespace {

int probelevel() {
#if defined(__SSE2__)
    // A build with SSE2 already requires it of the processor, so only AVX2 needs a run-time test.
    return __builtin_cpu_supports("avx2") ? simdavx2 : simdsse2;
#else
    return simdplain;
#endif
}

bool hasssse3() {
#if defined(__SSE2__)
    return __builtin_cpu_supports("ssse3");
#else
    return false;
#endif
}

kernelset plainset() {
    return {analsumsref,    fieldsumsref, matchsumsref, expandlineplain,
            blendlineplain, argbtorgbref, rgbtoargbref};
}

// The sets of every level, made once: a level this build has no forms for
// keeps the one below it.
struct kerneltable {
    // Indexed by simdlevel, whose values must therefore stay consecutive from 0.
    kernelset set[simdavx2 + 1];

    kerneltable() {
        set[simdplain] = plainset();
        set[simdsse2] = set[simdplain];
        set[simdavx2] = set[simdplain];
#if defined(__SSE2__)
        kernelset &sse2 = set[simdsse2];
        sse2.anal = analsumssse2;
        sse2.fields = fieldsumssse2;
        sse2.match = matchsumssse2;
        sse2.expandline = expandlinesse2;
        sse2.blendline = blendlinesse2;
        if (hasssse3()) {
            sse2.argbtorgb = argbtorgbssse3;
            sse2.rgbtoargb = rgbtoargbssse3;
        }
        kernelset &avx2 = set[simdavx2];
        // Copied only once the SSE2 set is complete: rgbtoargb is not replaced below and keeps the
        // SSSE3 or plain form.
        avx2 = sse2;
        avx2.anal = analsumsavx2;
        avx2.fields = fieldsumsavx2;
        avx2.match = matchsumsavx2;
        avx2.expandline = expandlineavx2;
        avx2.blendline = blendlineavx2;
        // Every processor with AVX2 has SSSE3.
        avx2.argbtorgb = argbtorgbavx2;
#endif
    }
};

const kerneltable &table() {
    static const kerneltable t;
    return t;
}

} // namespace

int cpulevel() {
    static const int level = probelevel();
    return level;
}

const kernelset &kernelsat(int level) {
    // Keeps callers from forms the processor cannot run: with cpulevel() at 1, level 2 gives set
    // 1.
    if (level > cpulevel())
        level = cpulevel();
    if (level < simdplain)
        level = simdplain;
    return table().set[level];
}

const kernelset &kernels() {
    static const kernelset &best = kernelsat(cpulevel());
    return best;
}
