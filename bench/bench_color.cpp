// Decoded 720 x 486 4:2:2 frames to ARGB on one thread: swscale as the
// toolbox sets it up (bicubic, accurate rounding, full chroma
// interpolation, BT.601 limited range), single-threaded and with the
// toolbox's two slice threads, against our conversion at each instruction
// set level (0 the reference loop, 1 SSE2, 2 AVX2; a level the processor
// lacks runs as the best it has). Frames are uyvy422 ('2vuy') and
// yuv422p10le (what the ProRes decoder gives).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "colour/color_convert.h"
#include "colour/yuv422_to_argb.h"

namespace {

// Each pixel format gets one pseudo-random frame, built on first use and then kept, so the three
// conversions are timed on the same bytes. They also write to that format's one output buffer,
// each overwriting what the last one left. Contexts and matrices are set up ahead of the timed
// loops.
constexpr int width = 720;
constexpr int height = 486;

// The frame owns the pixels; src only points into its planes, so the two must live together. The
// output has no row padding: 2880 bytes a row, 1,399,680 in all.
struct Input {
    FramePtr frame;
    yuv422::Source src;
    std::vector<uint8_t> out = std::vector<uint8_t>(size_t(width) * height * 4);
};

Input &input(AVPixelFormat fmt) {
    static std::unique_ptr<Input> uyvy, p10;
    std::unique_ptr<Input> &in = fmt == AV_PIX_FMT_UYVY422 ? uyvy : p10;
    if (!in) {
        in = std::make_unique<Input>();
        in->frame.reset(av_frame_alloc());
        AVFrame *f = in->frame.get();
        f->format = fmt;
        f->width = width;
        f->height = height;
        f->colorspace = AVCOL_SPC_SMPTE170M;
        f->color_range = AVCOL_RANGE_MPEG;
        if (av_frame_get_buffer(f, 0) < 0)
            std::abort();
        // A fixed seed gives the same picture in every run, so timings stay comparable.
        std::mt19937 gen(1);
        const bool ten = fmt == AV_PIX_FMT_YUV422P10LE;
        const int planes = ten ? 3 : 1;
        in->src.layout = ten ? yuv422::Layout::Planar10 : yuv422::Layout::Uyvy;
        for (int p = 0; p < planes; p++) {
            // Bytes in a row, not samples: 1440 for packed 4:2:2 and for 10-bit luma (720 samples
            // of two bytes), 720 for each 10-bit chroma plane (360 samples).
            const int bytes = ten ? (p ? width : 2 * width) : 2 * width;
            for (int y = 0; y < height; y++) {
                uint8_t *row = f->data[p] + ptrdiff_t(y) * f->linesize[p];
                // In the 10-bit format the odd byte is the high half of a little-endian sample.
                // Keeping it to 0..3 holds samples within ten bits: at most 3 * 256 + 235 = 1003.
                for (int i = 0; i < bytes; i++)
                    row[i] = ten && (i % 2) ? uint8_t(gen() % 4) : uint8_t(16 + gen() % 220);
            }
            in->src.plane[p] = f->data[p];
            in->src.stride[p] = f->linesize[p];
        }
    }
    return *in;
}

AVPixelFormat format(const benchmark::State &state) {
    return state.range(0) ? AV_PIX_FMT_YUV422P10LE : AV_PIX_FMT_UYVY422;
}

void BM_swscale_toolbox_2threads(benchmark::State &state) {
    Input &in = input(format(state));
    FrameConversion v;
    for (auto _ : state) {
        if (ConvertFrameWithSwscale(&v, in.frame.get(), nullptr, width, height, in.out.data()) !=
            noErr)
            state.SkipWithError("swscale failed");
        benchmark::DoNotOptimize(in.out.data());
    }
    // One item is one frame, so the items rate reads as frames per second.
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_swscale_1thread(benchmark::State &state) {
    Input &in = input(format(state));
    const AVFrame *f = in.frame.get();
    SwsPtr c(sws_getContext(width, height, AVPixelFormat(f->format), width, height, AV_PIX_FMT_ARGB,
                            SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr,
                            nullptr));
    // The 0 marks the source as limited range and the 1 the output as full range; brightness 0 and
    // 1 << 16 (1.0 in 16.16) for contrast and saturation leave the picture unadjusted.
    if (!c ||
        sws_setColorspaceDetails(c.get(), sws_getCoefficients(SWS_CS_ITU601), 0,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16) < 0) {
        state.SkipWithError("no context");
        return;
    }
    uint8_t *dst[4] = {in.out.data()};
    int dstStride[4] = {width * 4};
    for (auto _ : state) {
        sws_scale(c.get(), f->data, f->linesize, 0, height, dst, dstStride);
        benchmark::DoNotOptimize(in.out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_ours(benchmark::State &state) {
    Input &in = input(format(state));
    yuv422::Matrix m;
    if (!yuv422::MakeMatrix(sws_getCoefficients(SWS_CS_ITU601), false, &m)) {
        state.SkipWithError("no matrix");
        return;
    }
    const int level = int(state.range(1));
    for (auto _ : state) {
        yuv422::ToArgbSimd(level, in.src, m, width, height, in.out.data(), width * 4);
        benchmark::DoNotOptimize(in.out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// Argument 0: 0 uyvy422, 1 yuv422p10le; argument 1: instruction set level.
BENCHMARK(BM_swscale_toolbox_2threads)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
// CPU time is enough for work done on the calling thread; the two-thread case above needs
// wall-clock time, as the default CPU time leaves out its helper threads.
BENCHMARK(BM_swscale_1thread)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ours)->ArgsProduct({{0, 1}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);

} // namespace
