// The toolbox's own ARGB to 4:2:2 conversion against swscale, which the
// compressor used for it alone before: the plain loop gives swscale's bytes,
// set up as the compressor sets it up, and the SSE2 and AVX2 forms give the
// plain loop's bytes, on random and worst-case frames of awkward sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "colour/argb_to_yuv422.h"
#include "common/ffmpeg_ptr.h"
#include "toolbox/toolbox.h"

namespace {

using yuv422::Layout;
using yuv422::Matrix;
using yuv422::Target;

const int kWidths[] = {1, 2, 3, 5, 15, 16, 17, 31, 33, 719, 720, 721};
const int kHeights[] = {1, 2, 3, 486};

enum class Pattern { Random, Black, White, Primaries, AlternatePixels, AlternateLines };
const Pattern kPatterns[] = {Pattern::Random,    Pattern::Black,           Pattern::White,
                             Pattern::Primaries, Pattern::AlternatePixels, Pattern::AlternateLines};

// ARGB rows, 4 x width bytes each, no gap; alpha random in every pattern, as
// nothing may read it.
std::vector<uint8_t> makeFrame(Pattern p, int w, int h, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> f(size_t(w) * h * 4);
    static const uint8_t prim[8][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255}, {0, 255, 255},
                                       {255, 0, 255}, {255, 255, 0}, {0, 0, 0},   {255, 255, 255}};
    for (int y = 0; y < h; y++) {
        const int phase = int(rng() % 8);
        for (int x = 0; x < w; x++) {
            uint8_t *px = &f[(size_t(y) * w + x) * 4];
            px[0] = uint8_t(rng());
            uint8_t rgb[3];
            switch (p) {
            case Pattern::Random:
                for (auto &c : rgb)
                    c = uint8_t(rng());
                break;
            case Pattern::Black:
            case Pattern::White:
                std::memset(rgb, p == Pattern::White ? 255 : 0, 3);
                break;
            case Pattern::Primaries:
                std::memcpy(rgb, prim[(x + phase) % 8], 3);
                break;
            case Pattern::AlternatePixels:
                // Neighbours as far apart as can be: the chroma pairs and
                // their sums at the extremes.
                std::memcpy(rgb, prim[(x & 1) ? 7 - (y % 4) : y % 4], 3);
                break;
            case Pattern::AlternateLines:
                std::memcpy(rgb, prim[(y & 1) ? 7 : (x / 3 + phase) % 7], 3);
                break;
            }
            std::memcpy(px + 1, rgb, 3);
        }
    }
    return f;
}

AVPixelFormat pixFmt(const Target &t) {
    switch (t.layout) {
    case Layout::Uyvy8:
        return AV_PIX_FMT_UYVY422;
    case Layout::Planar8:
        return t.fullRange ? AV_PIX_FMT_YUVJ422P : AV_PIX_FMT_YUV422P;
    case Layout::Planar10:
        return AV_PIX_FMT_YUV422P10LE;
    }
    return AV_PIX_FMT_NONE;
}

// One frame converted by swscale as the compressor sets it up (one thread
// here). swscale reads the pixel after each row's last one when the width is
// odd, so its source rows get one more pixel, a copy of the last.
FramePtr bySwscale(const std::vector<uint8_t> &argb, int w, int h, const Target &t) {
    const AVPixelFormat fmt = pixFmt(t);
    SwsPtr c(sws_alloc_context());
    if (!c || av_opt_set_int(c.get(), "srcw", w, 0) < 0 ||
        av_opt_set_int(c.get(), "srch", h, 0) < 0 ||
        av_opt_set_int(c.get(), "src_format", AV_PIX_FMT_ARGB, 0) < 0 ||
        av_opt_set_int(c.get(), "dstw", w, 0) < 0 || av_opt_set_int(c.get(), "dsth", h, 0) < 0 ||
        av_opt_set_int(c.get(), "dst_format", fmt, 0) < 0 ||
        av_opt_set_int(c.get(), "sws_flags", SWS_BICUBIC | SWS_ACCURATE_RND, 0) < 0 ||
        av_opt_set_int(c.get(), "threads", 1, 0) < 0 ||
        sws_init_context(c.get(), nullptr, nullptr) < 0)
        return nullptr;
    const int *table =
        sws_getCoefficients(t.matrix == Matrix::Bt601 ? SWS_CS_ITU601 : SWS_CS_ITU709);
    if (sws_setColorspaceDetails(c.get(), table, 1, table, t.fullRange ? 1 : 0, 0, 1 << 16,
                                 1 << 16) < 0)
        return nullptr;
    const int stride = (w + 1) * 4 + 64;
    std::vector<uint8_t> padded(size_t(stride) * (h + 1));
    for (int y = 0; y < h; y++) {
        uint8_t *row = &padded[size_t(y) * stride];
        std::memcpy(row, &argb[size_t(y) * w * 4], size_t(w) * 4);
        std::memcpy(row + size_t(w) * 4, row + size_t(w - 1) * 4, 4);
    }
    FramePtr out(av_frame_alloc());
    if (!out)
        return nullptr;
    out->format = fmt;
    out->width = w;
    out->height = h;
    if (av_frame_get_buffer(out.get(), 0) < 0)
        return nullptr;
    const uint8_t *sp[4] = {padded.data(), nullptr, nullptr, nullptr};
    const int ss[4] = {stride, 0, 0, 0};
    if (sws_scale(c.get(), sp, ss, 0, h, out->data, out->linesize) != h)
        return nullptr;
    return out;
}

// An output of exactly the bytes the conversion writes, every plane its own
// vector so that AddressSanitizer sees a write past any of them.
struct Output {
    std::vector<uint8_t> plane[3];
    yuv422::Planes planes;
    int rowBytes[3] = {0, 0, 0};

    Output(const Target &t, int w, int h, uint8_t fill) {
        const int pairs = (w + 1) / 2;
        const int planesUsed = t.layout == Layout::Uyvy8 ? 1 : 3;
        for (int i = 0; i < planesUsed; i++) {
            if (t.layout == Layout::Uyvy8)
                rowBytes[i] = 4 * pairs;
            else
                rowBytes[i] = (i == 0 ? w : pairs) * (t.layout == Layout::Planar10 ? 2 : 1);
            plane[i].assign(size_t(rowBytes[i]) * h, fill);
            planes.plane[i] = plane[i].data();
            planes.stride[i] = rowBytes[i];
        }
    }
};

std::string name(const Target &t) {
    const char *l = t.layout == Layout::Uyvy8     ? "uyvy"
                    : t.layout == Layout::Planar8 ? "planar8"
                                                  : "planar10";
    return std::string(l) + (t.matrix == Matrix::Bt601 ? " bt601" : " bt709") +
           (t.fullRange ? " full" : " studio");
}

// First differing row and byte of plane i against the reference, or "".
std::string firstDifference(const Output &o, int i, int h, const uint8_t *ref, int refStride) {
    for (int y = 0; y < h; y++) {
        const uint8_t *a = o.plane[i].data() + size_t(y) * o.rowBytes[i];
        const uint8_t *b = ref + ptrdiff_t(y) * refStride;
        for (int x = 0; x < o.rowBytes[i]; x++)
            if (a[x] != b[x])
                return "plane " + std::to_string(i) + " row " + std::to_string(y) + " byte " +
                       std::to_string(x) + ": " + std::to_string(a[x]) + " vs " +
                       std::to_string(b[x]);
    }
    return "";
}

class ArgbToYuv422 : public ::testing::TestWithParam<Target> {};

TEST_P(ArgbToYuv422, PlainLoopGivesSwscaleBytesAndSimdGivesThePlainLoops) {
    av_log_set_level(AV_LOG_ERROR); // not swscale's note on the JPEG pixel format
    const Target t = GetParam();
    const int maxLevel = yuv422::simdLevel();
    for (int h : kHeights)
        for (int w : kWidths)
            for (Pattern p : kPatterns) {
                // The full height only for the widths of a frame; the short
                // heights for every width.
                if (h > 3 && w < 719)
                    continue;
                SCOPED_TRACE(name(t) + " " + std::to_string(w) + "x" + std::to_string(h) +
                             " pattern " + std::to_string(int(p)));
                const std::vector<uint8_t> src = makeFrame(p, w, h, uint32_t(w * 7919 + h));
                const std::vector<uint8_t> before = src;
                auto sws = bySwscale(src, w, h, t);
                ASSERT_TRUE(sws);
                // Two fills, so that a byte left unwritten differs from
                // swscale's under one of them.
                for (uint8_t fill : {uint8_t(0x00), uint8_t(0xFF)}) {
                    Output ref(t, w, h, fill);
                    yuv422::convertRef(src.data(), ptrdiff_t(w) * 4, w, h, t, ref.planes);
                    for (int i = 0; i < 3; i++)
                        if (!ref.plane[i].empty()) {
                            ASSERT_EQ(firstDifference(ref, i, h, sws->data[i], sws->linesize[i]),
                                      "")
                                << "plain loop against swscale, fill " << int(fill);
                        }
                    for (int level = 1; level <= maxLevel; level++) {
                        Output simd(t, w, h, fill);
                        yuv422::convertSimd(level, src.data(), ptrdiff_t(w) * 4, w, h, t,
                                            simd.planes);
                        for (int i = 0; i < 3; i++) {
                            if (!ref.plane[i].empty()) {
                                ASSERT_EQ(firstDifference(simd, i, h, ref.plane[i].data(),
                                                          ref.rowBytes[i]),
                                          "")
                                    << "level " << level << " against the plain loop, fill "
                                    << int(fill);
                            }
                        }
                    }
                }
                ASSERT_EQ(src, before);
            }
}

std::vector<Target> allTargets() {
    std::vector<Target> v;
    for (Layout l : {Layout::Uyvy8, Layout::Planar8, Layout::Planar10})
        for (Matrix m : {Matrix::Bt601, Matrix::Bt709})
            for (bool full : {false, true})
                v.push_back(Target{l, m, full});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Targets, ArgbToYuv422, ::testing::ValuesIn(allTargets()),
                         [](const ::testing::TestParamInfo<Target> &i) {
                             std::string s = name(i.param);
                             for (char &c : s)
                                 if (c == ' ')
                                     c = '_';
                             return s;
                         });

// Rows further apart than their width (a rectangle inside a larger picture):
// the stride, not the width, steps the rows, and the bytes between are not
// read. The source gap holds values that would change the result if read.
TEST(ArgbToYuv422Stride, RowsOfAWiderPictureGiveTheSameAsPackedRows) {
    const int w = 37, h = 5, stride = 64 * 4;
    for (int level = 0; level <= yuv422::simdLevel(); level++)
        for (Layout l : {Layout::Uyvy8, Layout::Planar8, Layout::Planar10}) {
            const Target t{l, Matrix::Bt601, false};
            const std::vector<uint8_t> packed = makeFrame(Pattern::Random, w, h, 5);
            std::vector<uint8_t> wide(size_t(stride) * h, 0xFF);
            for (int y = 0; y < h; y++)
                std::memcpy(&wide[size_t(y) * stride], &packed[size_t(y) * w * 4], size_t(w) * 4);
            Output a(t, w, h, 0), b(t, w, h, 0);
            yuv422::convertSimd(level, packed.data(), ptrdiff_t(w) * 4, w, h, t, a.planes);
            yuv422::convertSimd(level, wide.data(), stride, w, h, t, b.planes);
            for (int i = 0; i < 3; i++)
                EXPECT_EQ(a.plane[i], b.plane[i]) << "level " << level << " plane " << i;
        }
}

// The compressor's '2vuy' sample is swscale's UYVY of the rectangle, byte for
// byte: at standard definition (BT.601), above it (BT.709, chosen by the
// height), and for a rectangle inside a larger world (its rows further apart
// than its width, starting at a column and a row of the world).
struct SampleCase {
    int worldW, worldH;
    Rect rect;
    Matrix matrix;
};

class CompressTwoVuy : public ::testing::TestWithParam<SampleCase> {};

TEST_P(CompressTwoVuy, SampleIsSwscalesUyvyOfTheRectangle) {
    const SampleCase c = GetParam();
    Rect bounds{0, 0, short(c.worldH), short(c.worldW)};
    GWorldPtr gw = nullptr;
    ASSERT_EQ(QTNewGWorld(&gw, k32ARGBPixelFormat, &bounds, nullptr, nullptr, 0), noErr);
    PixMapHandle pm = GetGWorldPixMap(gw);
    LockPixels(pm);
    auto *base = reinterpret_cast<uint8_t *>(GetPixBaseAddr(pm));
    const long rowBytes = GetPixRowBytes(pm);
    const std::vector<uint8_t> all = makeFrame(Pattern::Random, c.worldW, c.worldH, 99);
    for (int y = 0; y < c.worldH; y++)
        std::memcpy(base + y * rowBytes, &all[size_t(y) * c.worldW * 4], size_t(c.worldW) * 4);
    const int w = c.rect.right - c.rect.left, h = c.rect.bottom - c.rect.top;
    std::vector<uint8_t> rect(size_t(w) * h * 4);
    for (int y = 0; y < h; y++)
        std::memcpy(&rect[size_t(y) * w * 4], base + (c.rect.top + y) * rowBytes + 4 * c.rect.left,
                    size_t(w) * 4);

    long max = 0;
    ASSERT_EQ(GetMaxCompressionSize(pm, &c.rect, 0, codecNormalQuality, FOUR_CHAR_CODE("2vuy"),
                                    anyCodec, &max),
              noErr);
    Handle data = NewHandle(max);
    auto desc = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
    ASSERT_EQ(CompressImage(pm, &c.rect, codecNormalQuality, FOUR_CHAR_CODE("2vuy"), desc, *data),
              noErr);
    const std::string sample(*data, size_t((*desc)->dataSize));
    DisposeHandle(data);
    DisposeHandle(reinterpret_cast<Handle>(desc));
    DisposeGWorld(gw);

    auto sws = bySwscale(rect, w, h, Target{Layout::Uyvy8, c.matrix, false});
    ASSERT_TRUE(sws);
    ASSERT_EQ(sample.size(), size_t(w) * h * 2);
    for (int y = 0; y < h; y++)
        ASSERT_EQ(std::memcmp(sample.data() + size_t(y) * w * 2,
                              sws->data[0] + ptrdiff_t(y) * sws->linesize[0], size_t(w) * 2),
                  0)
            << "row " << y;
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, CompressTwoVuy,
    ::testing::Values(SampleCase{720, 486, Rect{0, 0, 486, 720}, Matrix::Bt601},
                      SampleCase{1280, 720, Rect{0, 0, 720, 1280}, Matrix::Bt709},
                      SampleCase{800, 500, Rect{7, 13, 493, 733}, Matrix::Bt601}));

} // namespace
