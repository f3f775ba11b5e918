// Detection over a two-hour feature: 216,000 frames (two hours at 30 frames
// per second) of a 3:2 cadence with noise, a cut and a cadence break every
// 700 frames or so, and a black head and tail.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "detect/detect.h"
#include "runstate/runstate.h"
#include "feature_records.h"

namespace {

// The detection alone (a report run), or with the field-order trials before
// it, as a conversion of a movie that states no field order runs it.
void rundetection(benchmark::State &state, bool trials) {
    static const std::vector<framerec> feature = makefeature();
    records r;
    r.allocrecords(featureframes + 1, "");
    for (auto _ : state) {
        // moin relies on zeroed derived fields and a fresh detection: start
        // every run afresh.
        state.PauseTiming();
        std::memcpy(r.rx, feature.data(), feature.size() * sizeof(framerec));
        std::memset(r.pux, 0, size_t(featureframes + 1) * sizeof(pullrec));
        r.numrx = featureframes;
        r.numpux = 0;
        detection d;
        state.ResumeTiming();
        if (trials)
            d.gsfieldorder = measurefieldorder(r, r.numrx, bottomfieldfirst);
        int code = moin(r, d, 0);
        benchmark::DoNotOptimize(code);
        if (code != 0)
            state.SkipWithError("no pull list");
    }
    state.counters["entries"] = r.numpux;
}

void BM_moin(benchmark::State &state) {
    rundetection(state, false);
}

void BM_fieldorder_and_moin(benchmark::State &state) {
    rundetection(state, true);
}

BENCHMARK(BM_moin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fieldorder_and_moin)->Unit(benchmark::kMillisecond);

} // namespace
