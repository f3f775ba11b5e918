// The records of a two-hour feature for the benchmarks: 216,000 frames (two
// hours at 30 frames per second) of a 3:2 cadence with noise, a cut and a
// cadence break every 700 frames or so, and a black head and tail.
#pragma once

#include <vector>

#include "runstate/runstate.h"

inline constexpr int featureframes = 216000;

// The measured fields of every frame; the derived ones stay zero.
inline std::vector<framerec> makefeature() {
    std::vector<framerec> v(featureframes);
    unsigned seed = 12345;
    auto noise = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 8) % 1000) / 1000;
    };
    int phase = 0;
    for (int k = 0; k < featureframes; k++) {
        framerec &f = v[size_t(k)];
        bool cut = k % 701 == 350;
        if (cut)
            phase = (phase + 2) % 5;
        int q = (k + phase) % 5;
        f.mt = k * 1001;
        f.r1 = q == 3 ? 0.05 * noise() : 5 + 4 * noise();
        f.r2 = q == 1 ? 0.05 * noise() : 5 + 4 * noise();
        if (cut)
            f.r1 = f.r2 = 60;
        f.xtoy = 0.8 + 0.2 * noise();
        f.avg = (k < 300 || k >= featureframes - 300) ? 0 : 90 + 20 * noise();
    }
    return v;
}
