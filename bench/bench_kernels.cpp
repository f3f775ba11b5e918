// The frame metrics and the field and frame operations on a 720 x 486 frame,
// each next to memcpy of the number of bytes it reads, so that the ratio of
// the two times is read from one run:
//   frameanal           one frame (every line, the last one for the lines above it)
//   ttdocompare2        two frames
//   fieldmatch          two frames (the three weaves of a frame and the one before)
//   measureframe        two frames (the three above in one pass, as the analysis
//                       pass takes them: near the sum of the three at this size,
//                       whose frames the caches keep; the gain is at 1920 x 1080)
//   mergefields         one frame (the even lines of one, the odd lines of the other)
//   expandfieldtoframe  half a frame (the odd lines; it writes a whole frame)
//   blendframes         two frames
//   argbtorgb           one ARGB frame (the world's rows, 4 bytes a pixel, into
//                       the RGB24 frame every capture of both passes is unpacked to)
// The SSE2 forms, the plain loops of the fast forms and the reference loops
// (frameanal, ttdocompare2, fieldmatch and mergefields: the reference is level 0) are
// measured as well, for the gain of each step. The best level is AVX2 on
// processors that have it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "kernels/field_ops.h"
#include "kernels/kernels.h"
#include "measure/frame_metrics.h"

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

// Frames, set once for all cases.
struct setting {
    std::vector<unsigned char> a = randomframe(1);
    std::vector<unsigned char> b = randomframe(2);
    std::vector<unsigned char> out = std::vector<unsigned char>(framebytes);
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

// Each operation at an instruction set level: 0 the plain loops of the fast
// form, 1 SSE2, 2 AVX2; -1 the public function (the best level).

void BM_frameanal(benchmark::State &state, int level) {
    setting &s = frames();
    for (auto _ : state) {
        if (level < 0)
            benchmark::DoNotOptimize(frameanal(s.a.data(), width, height));
        else
            benchmark::DoNotOptimize(frameanalat(level, s.a.data(), width, height));
        benchmark::ClobberMemory();
    }
    report(state, framebytes);
}

void BM_ttdocompare2(benchmark::State &state, int level) {
    setting &s = frames();
    for (auto _ : state) {
        if (level < 0)
            benchmark::DoNotOptimize(ttdocompare2(s.a.data(), s.b.data(), width, height));
        else
            benchmark::DoNotOptimize(ttdocompare2at(level, s.a.data(), s.b.data(), width, height));
        benchmark::ClobberMemory();
    }
    report(state, 2 * framebytes);
}

void BM_fieldmatch(benchmark::State &state, int level) {
    setting &s = frames();
    for (auto _ : state) {
        if (level < 0)
            benchmark::DoNotOptimize(fieldmatchof(s.a.data(), s.b.data(), width, height));
        else
            benchmark::DoNotOptimize(fieldmatchat(level, s.a.data(), s.b.data(), width, height));
        benchmark::ClobberMemory();
    }
    report(state, 2 * framebytes);
}

void BM_measureframe(benchmark::State &state, int level) {
    setting &s = frames();
    for (auto _ : state) {
        if (level < 0)
            benchmark::DoNotOptimize(measureframe(s.a.data(), s.b.data(), width, height));
        else
            benchmark::DoNotOptimize(measureframeat(level, s.a.data(), s.b.data(), width, height));
        benchmark::ClobberMemory();
    }
    report(state, 2 * framebytes);
}

void BM_mergefields(benchmark::State &state, bool reference) {
    setting &s = frames();
    for (auto _ : state) {
        if (reference)
            mergefieldsref(s.a.data(), s.b.data(), s.out.data(), width, height, bottomfieldfirst);
        else
            mergefields(s.a.data(), s.b.data(), s.out.data(), width, height, bottomfieldfirst);
        benchmark::ClobberMemory();
    }
    report(state, framebytes);
}

void BM_expandfieldtoframe(benchmark::State &state, int level) {
    setting &s = frames();
    for (auto _ : state) {
        if (level < 0)
            expandfieldtoframe(s.a.data(), s.out.data(), width, height, bottomfieldfirst);
        else
            expandfieldtoframeat(level, s.a.data(), s.out.data(), width, height, bottomfieldfirst);
        benchmark::ClobberMemory();
    }
    report(state, framebytes / 2);
}

void BM_expandfieldtoframeref(benchmark::State &state) {
    setting &s = frames();
    for (auto _ : state) {
        expandfieldtoframeref(s.a.data(), s.out.data(), width, height, bottomfieldfirst);
        benchmark::ClobberMemory();
    }
    report(state, framebytes / 2);
}

// Weight in hundredths: 25, 50 and 75 are weights of the reconstruction
// pass; 33 takes the general double-precision loop.
void BM_blendframes(benchmark::State &state, int level) {
    setting &s = frames();
    const double weight = double(state.range(0)) / 100.0;
    for (auto _ : state) {
        if (level < 0)
            blendframes(weight, s.a.data(), s.b.data(), s.out.data(), width, height);
        else
            blendframesat(level, weight, s.a.data(), s.b.data(), s.out.data(), width, height);
        benchmark::ClobberMemory();
    }
    report(state, 2 * framebytes);
}

void BM_blendframesref(benchmark::State &state) {
    setting &s = frames();
    for (auto _ : state) {
        blendframesref(0.25, s.a.data(), s.b.data(), s.out.data(), width, height);
        benchmark::ClobberMemory();
    }
    report(state, 2 * framebytes);
}

// The ARGB world of one frame, rows of 4 x width bytes.
void BM_argbtorgb(benchmark::State &state, int level) {
    setting &s = frames();
    std::vector<unsigned char> argb = randomframe(4);
    argb.resize(size_t(width) * height * 4, 9);
    for (auto _ : state) {
        kernelsat(level).argbtorgb(argb.data(), 4L * width, width, height, s.out.data());
        benchmark::ClobberMemory();
    }
    report(state, argb.size());
}

} // namespace

BENCHMARK_CAPTURE(BM_frameanal, best, -1);
BENCHMARK(BM_memcpy)->Name("memcpy_1_frame")->Arg(int64_t(framebytes));
BENCHMARK_CAPTURE(BM_frameanal, sse2, 1);
BENCHMARK_CAPTURE(BM_frameanal, reference, 0);

BENCHMARK_CAPTURE(BM_ttdocompare2, best, -1);
BENCHMARK(BM_memcpy)->Name("memcpy_2_frames")->Arg(int64_t(2 * framebytes));
BENCHMARK_CAPTURE(BM_ttdocompare2, sse2, 1);
BENCHMARK_CAPTURE(BM_ttdocompare2, reference, 0);

BENCHMARK_CAPTURE(BM_fieldmatch, best, -1);
BENCHMARK(BM_memcpy)->Name("memcpy_2_frames")->Arg(int64_t(2 * framebytes));
BENCHMARK_CAPTURE(BM_fieldmatch, sse2, 1);
BENCHMARK_CAPTURE(BM_fieldmatch, reference, 0);

BENCHMARK_CAPTURE(BM_measureframe, best, -1);
BENCHMARK(BM_memcpy)->Name("memcpy_2_frames")->Arg(int64_t(2 * framebytes));
BENCHMARK_CAPTURE(BM_measureframe, sse2, 1);

BENCHMARK_CAPTURE(BM_mergefields, best, false);
BENCHMARK(BM_memcpy)->Name("memcpy_1_frame")->Arg(int64_t(framebytes));
BENCHMARK_CAPTURE(BM_mergefields, reference, true);

BENCHMARK_CAPTURE(BM_expandfieldtoframe, best, -1);
BENCHMARK(BM_memcpy)->Name("memcpy_half_frame")->Arg(int64_t(framebytes / 2));
// The bytes it writes: a whole frame, the floor of its time.
BENCHMARK(BM_memcpy)->Name("memcpy_1_frame_written")->Arg(int64_t(framebytes));
BENCHMARK_CAPTURE(BM_expandfieldtoframe, sse2, 1);
BENCHMARK_CAPTURE(BM_expandfieldtoframe, plain, 0);
BENCHMARK(BM_expandfieldtoframeref);

BENCHMARK_CAPTURE(BM_blendframes, best, -1)->Arg(25)->Arg(50)->Arg(75)->Arg(33);
BENCHMARK(BM_memcpy)->Name("memcpy_2_frames")->Arg(int64_t(2 * framebytes));
BENCHMARK_CAPTURE(BM_blendframes, sse2, 1)->Arg(25);
BENCHMARK_CAPTURE(BM_blendframes, plain, 0)->Arg(25);
BENCHMARK(BM_blendframesref);

BENCHMARK_CAPTURE(BM_argbtorgb, best, int(simdavx2));
BENCHMARK(BM_memcpy)->Name("memcpy_argb_frame")->Arg(int64_t(framebytes / 3 * 4));
BENCHMARK_CAPTURE(BM_argbtorgb, sse2, int(simdsse2));
BENCHMARK_CAPTURE(BM_argbtorgb, plain, int(simdplain));
