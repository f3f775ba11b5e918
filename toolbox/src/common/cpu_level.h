// The instruction set level of this processor for the toolbox's own vector
// loops (the colour conversions): 1 SSE2, which every x86-64 processor has,
// or 2 AVX2. Probed once per process, for all of them.
#pragma once

inline int CpuSimdLevel() {
    static const int level = __builtin_cpu_supports("avx2") ? 2 : 1;
    return level;
}
