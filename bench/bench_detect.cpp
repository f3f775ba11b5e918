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
void detection(benchmark::State &state, bool trials) {
    static const std::vector<framerec> feature = makefeature();
    allocrecords(featureframes + 1);
    for (auto _ : state) {
        // moin relies on zeroed derived fields: start every run afresh.
        state.PauseTiming();
        std::memcpy(rx, feature.data(), feature.size() * sizeof(framerec));
        std::memset(pux, 0, size_t(featureframes + 1) * sizeof(pullrec));
        numrx = featureframes;
        numpux = 0;
        state.ResumeTiming();
        if (trials)
            gsfieldorder = measurefieldorder(numrx, bottomfieldfirst);
        int code = moin(0);
        benchmark::DoNotOptimize(code);
        if (code != 0)
            state.SkipWithError("no pull list");
    }
    state.counters["entries"] = numpux;
    freerecords();
}

void BM_moin(benchmark::State &state) {
    detection(state, false);
}

void BM_fieldorder_and_moin(benchmark::State &state) {
    detection(state, true);
}

BENCHMARK(BM_moin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fieldorder_and_moin)->Unit(benchmark::kMillisecond);

} // namespace
