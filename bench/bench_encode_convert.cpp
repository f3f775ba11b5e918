// The compressor's colour conversion of one 720 x 486 ARGB frame into the
// encoders' pixel formats, on one thread: swscale called as the compressor
// called it for every frame (the colour details set, then the frame scaled),
// against the toolbox's own conversion at each instruction set level (0 the
// plain loop, 1 SSE2, 2 AVX2; a level the processor lacks runs as the best
// it has). Pixels a second are counted, so the ratio is read from one run:
//   uyvy422      '2vuy'
//   yuv422p10le  the ProRes 422 family and 'v210'
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "colour/argb_to_yuv422.h"
#include "common/ffmpeg_ptr.h"

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 486;

std::vector<uint8_t> randomArgb() {
    std::mt19937 rng(7);
    std::vector<uint8_t> f(size_t(kWidth) * kHeight * 4);
    for (auto &b : f)
        b = uint8_t(rng());
    return f;
}

FramePtr outputFrame(AVPixelFormat fmt) {
    FramePtr f(av_frame_alloc());
    if (!f)
        return nullptr;
    f->format = fmt;
    f->width = kWidth;
    f->height = kHeight;
    if (av_frame_get_buffer(f.get(), 0) < 0)
        return nullptr;
    return f;
}

void bySwscale(benchmark::State &state, AVPixelFormat fmt) {
    const std::vector<uint8_t> argb = randomArgb();
    SwsPtr c(sws_alloc_context());
    if (!c || av_opt_set_int(c.get(), "srcw", kWidth, 0) < 0 ||
        av_opt_set_int(c.get(), "srch", kHeight, 0) < 0 ||
        av_opt_set_int(c.get(), "src_format", AV_PIX_FMT_ARGB, 0) < 0 ||
        av_opt_set_int(c.get(), "dstw", kWidth, 0) < 0 ||
        av_opt_set_int(c.get(), "dsth", kHeight, 0) < 0 ||
        av_opt_set_int(c.get(), "dst_format", fmt, 0) < 0 ||
        av_opt_set_int(c.get(), "sws_flags", SWS_BICUBIC | SWS_ACCURATE_RND, 0) < 0 ||
        av_opt_set_int(c.get(), "threads", 1, 0) < 0 ||
        sws_init_context(c.get(), nullptr, nullptr) < 0) {
        state.SkipWithError("swscale set-up");
        return;
    }
    FramePtr out = outputFrame(fmt);
    FramePtr in(av_frame_alloc());
    if (!out || !in) {
        state.SkipWithError("frames");
        return;
    }
    in->format = AV_PIX_FMT_ARGB;
    in->width = kWidth;
    in->height = kHeight;
    in->data[0] = const_cast<uint8_t *>(argb.data());
    in->linesize[0] = kWidth * 4;
    const int *table = sws_getCoefficients(SWS_CS_ITU601);
    for (auto _ : state) {
        if (sws_setColorspaceDetails(c.get(), table, 1, table, 0, 0, 1 << 16, 1 << 16) < 0 ||
            sws_scale_frame(c.get(), out.get(), in.get()) < 0) {
            state.SkipWithError("swscale");
            return;
        }
        benchmark::DoNotOptimize(out->data[0]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void byOwn(benchmark::State &state, AVPixelFormat fmt, yuv422::Layout layout) {
    const std::vector<uint8_t> argb = randomArgb();
    FramePtr out = outputFrame(fmt);
    if (!out) {
        state.SkipWithError("frame");
        return;
    }
    yuv422::Planes p;
    for (int i = 0; i < 3; i++) {
        p.plane[i] = out->data[i];
        p.stride[i] = out->linesize[i];
    }
    const yuv422::Target t{layout, yuv422::Matrix::Bt601, false};
    const int level = int(state.range(0));
    for (auto _ : state) {
        yuv422::convertSimd(level, argb.data(), kWidth * 4, kWidth, kHeight, t, p);
        benchmark::DoNotOptimize(out->data[0]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_Uyvy422_Swscale(benchmark::State &state) {
    bySwscale(state, AV_PIX_FMT_UYVY422);
}
void BM_Uyvy422_Own(benchmark::State &state) {
    byOwn(state, AV_PIX_FMT_UYVY422, yuv422::Layout::Uyvy8);
}
void BM_Yuv422p10le_Swscale(benchmark::State &state) {
    bySwscale(state, AV_PIX_FMT_YUV422P10LE);
}
void BM_Yuv422p10le_Own(benchmark::State &state) {
    byOwn(state, AV_PIX_FMT_YUV422P10LE, yuv422::Layout::Planar10);
}

BENCHMARK(BM_Uyvy422_Swscale)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Uyvy422_Own)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Yuv422p10le_Swscale)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Yuv422p10le_Own)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

} // namespace
