// The cadence page of a two-hour feature: 216,000 frames (two hours at 30
// frames per second) of a 3:2 cadence with noise, a cut and a phase change
// every 700 frames or so, through the detection once, then the page built
// from its results (bench/plot times the whole report run and the page in
// Chromium).
#include <benchmark/benchmark.h>

#include "detect/detect.h"
#include "plot/plot.h"
#include "runstate/runstate.h"

namespace {

constexpr int featureframes = 216000;

void makefeature() {
    allocrecords(featureframes + 1);
    numrx = featureframes;
    numpux = 0;
    unsigned seed = 12345;
    auto noise = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 8) % 1000) / 1000;
    };
    int phase = 0;
    for (int k = 0; k < featureframes; k++) {
        framerec &f = rx[k];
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
}

void BM_plotpage(benchmark::State &state) {
    makefeature();
    plotheading heading;
    heading.source = "feature.mov";
    heading.code = moin(0, &heading.bestgap);
    size_t size = 0;
    for (auto _ : state) {
        std::string page = plotpage(heading);
        size = page.size();
        benchmark::DoNotOptimize(page);
    }
    state.counters["bytes"] = double(size);
    freerecords();
}

} // namespace

BENCHMARK(BM_plotpage)->Unit(benchmark::kMillisecond);
