// The cadence page of a two-hour feature: 216,000 frames (two hours at 30
// frames per second) of a 3:2 cadence with noise, a cut and a phase change
// every 700 frames or so, through the detection once, then the page built
// from its results (bench/plot times the whole report run and the page in
// Chromium).
#include <benchmark/benchmark.h>

#include <algorithm>

#include "detect/detect.h"
#include "plot/plot.h"
#include "runstate/runstate.h"
#include "feature_records.h"

namespace {

// The feature's records, the derived fields zero.
void loadfeature(records &r) {
    const std::vector<framerec> v = makefeature();
    r.allocrecords(featureframes + 1, "");
    r.numrx = featureframes;
    r.numpux = 0;
    std::copy(v.begin(), v.end(), r.rx);
}

void BM_plotpage(benchmark::State &state) {
    records r;
    detection d;
    loadfeature(r);
    plotheading heading;
    heading.source = "feature.mov";
    heading.code = moin(r, d, 0, &heading.bestgap);
    size_t size = 0;
    for (auto _ : state) {
        std::string page = plotpage(r, d, heading);
        size = page.size();
        benchmark::DoNotOptimize(page);
    }
    state.counters["bytes"] = double(size);
}

} // namespace

BENCHMARK(BM_plotpage)->Unit(benchmark::kMillisecond);
