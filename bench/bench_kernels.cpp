// The frame metrics and the field and frame operations on a 720 x 486 frame,
// each next to memcpy of the number of bytes it reads, so that the ratio of
// the two times is read from one run:
//   frameanal           one frame (every line, the last one for the lines above it)
//   ttdocompare2        two frames
//   mergefields         one frame (the even lines of one, the odd lines of the other)
//   expandfieldtoframe  half a frame (the odd lines; it writes a whole frame)
//   blendframes         two frames
// The plain reference loops are measured as well, for the gain of the fast forms.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "driver/runstate.h"
#include "measure/frame_metrics.h"
#include "reconstruct/field_ops.h"

namespace {

constexpr int width = 720;
constexpr int height = 486;
constexpr size_t framebytes = size_t(width) * height * 3;

std::vector<unsigned char> randomframe(unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<unsigned char> f(framebytes);
    for (auto &b : f)
        b = static_cast<unsigned char>(gen());
    return f;
}

// Frames, records and the run state's frame size, set once for all cases.
struct setting {
    std::vector<unsigned char> a = randomframe(1);
    std::vector<unsigned char> b = randomframe(2);
    std::vector<unsigned char> out = std::vector<unsigned char>(framebytes);
    setting() {
        allocrecords(4);
        gsmoxsize = width;
        gsmoysize = height;
    }
};

setting &frames() {
    static setting s;
    return s;
}

void report(benchmark::State &state, size_t bytesread) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytesread));
}

void BM_memcpy(benchmark::State &state) {
    const size_t n = size_t(state.range(0));
    std::vector<unsigned char> src = randomframe(3);
    src.resize(2 * framebytes, 7);
    std::vector<unsigned char> dst(n);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), n);
        benchmark::ClobberMemory();
    }
    report(state, n);
}

template <void (*op)(int, const unsigned char *, int, int)> void BM_anal(benchmark::State &state) {
    setting &s = frames();
    for (auto _ : state) {
        op(1, s.a.data(), width, height);
        benchmark::ClobberMemory();
    }
    report(state, framebytes);
}

template <void (*op)(int, const unsigned char *, const unsigned char *, int, int)>
void BM_compare(benchmark::State &state) {
    setting &s = frames();
    for (auto _ : state) {
        op(1, s.a.data(), s.b.data(), width, height);
        benchmark::ClobberMemory();
    }
    report(state, 2 * framebytes);
}

template <void (*op)(const unsigned char *, const unsigned char *, unsigned char *)>
void BM_merge(benchmark::State &state) {
    setting &s = frames();
    for (auto _ : state) {
        op(s.a.data(), s.b.data(), s.out.data());
        benchmark::ClobberMemory();
    }
    report(state, framebytes);
}

template <void (*op)(const unsigned char *, unsigned char *)>
void BM_expand(benchmark::State &state) {
    setting &s = frames();
    for (auto _ : state) {
        op(s.a.data(), s.out.data());
        benchmark::ClobberMemory();
    }
    report(state, framebytes / 2);
}

template <void (*op)(double, const unsigned char *, const unsigned char *, unsigned char *)>
void BM_blend(benchmark::State &state) {
    setting &s = frames();
    const double weight = double(state.range(0)) / 100.0;
    for (auto _ : state) {
        op(weight, s.a.data(), s.b.data(), s.out.data());
        benchmark::ClobberMemory();
    }
    report(state, 2 * framebytes);
}

} // namespace

BENCHMARK(BM_anal<frameanal>)->Name("frameanal");
BENCHMARK(BM_memcpy)->Name("memcpy_1_frame")->Arg(int64_t(framebytes));
BENCHMARK(BM_anal<frameanalref>)->Name("frameanalref");

BENCHMARK(BM_compare<ttdocompare2>)->Name("ttdocompare2");
BENCHMARK(BM_memcpy)->Name("memcpy_2_frames")->Arg(int64_t(2 * framebytes));
BENCHMARK(BM_compare<ttdocompare2ref>)->Name("ttdocompare2ref");

BENCHMARK(BM_merge<mergefields>)->Name("mergefields");
BENCHMARK(BM_memcpy)->Name("memcpy_1_frame")->Arg(int64_t(framebytes));
BENCHMARK(BM_merge<mergefieldsref>)->Name("mergefieldsref");

BENCHMARK(BM_expand<expandfieldtoframe>)->Name("expandfieldtoframe");
BENCHMARK(BM_memcpy)->Name("memcpy_half_frame")->Arg(int64_t(framebytes / 2));
BENCHMARK(BM_expand<expandfieldtoframeref>)->Name("expandfieldtoframeref");

// Weight in hundredths: 25, 50 and 75 are the weights of the reconstruction
// pass; 33 takes the general double-precision loop.
BENCHMARK(BM_blend<blendframes>)->Name("blendframes")->Arg(25)->Arg(50)->Arg(75)->Arg(33);
BENCHMARK(BM_memcpy)->Name("memcpy_2_frames")->Arg(int64_t(2 * framebytes));
BENCHMARK(BM_blend<blendframesref>)->Name("blendframesref")->Arg(50);
