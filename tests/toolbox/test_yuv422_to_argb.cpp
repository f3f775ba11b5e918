// The 4:2:2 (and DV's 4:1:1) to ARGB conversion of our own: the reference loop against the
// swscale path the toolbox used before it (a test picture made by the ffmpeg
// program and random frames), and the SSE2 and AVX2 forms against the
// reference on random and worst-case frames of odd sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "colour/color_convert.h"
#include "colour/yuv422_to_argb.h"
#include "toolbox/movies.h"
#include "support/ffmpeg_movies.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace {

using yuv422::Layout;

struct FormatCase {
    Layout layout;
    AVPixelFormat fmt;
    const char *ffmpegName; // -pix_fmt of the ffmpeg program
    const char *label;
};

const FormatCase kFormats[] = {
    {Layout::Uyvy, AV_PIX_FMT_UYVY422, "uyvy422", "uyvy422"},
    {Layout::Yuyv, AV_PIX_FMT_YUYV422, "yuyv422", "yuyv422"},
    {Layout::Planar8, AV_PIX_FMT_YUV422P, "yuv422p", "yuv422p"},
    {Layout::Planar10, AV_PIX_FMT_YUV422P10LE, "yuv422p10le", "yuv422p10le"},
    {Layout::Planar411, AV_PIX_FMT_YUV411P, "yuv411p", "yuv411p"},
};

void PrintTo(const FormatCase &c, std::ostream *os) {
    *os << c.label;
}

bool packed(Layout l) {
    return l == Layout::Uyvy || l == Layout::Yuyv;
}
int sampleBytes(Layout l) {
    return l == Layout::Planar10 ? 2 : 1;
}

// A picture in one of the layouts, each plane's rows exactly as long as
// they need to be (so that AddressSanitizer sees a read past a row's end at
// the last row).
struct Picture {
    Layout layout;
    int width, height;
    std::vector<uint8_t> plane[3];
    ptrdiff_t stride[3] = {};

    Picture(Layout l, int w, int h) : layout(l), width(w), height(h) {
        const int cw = l == Layout::Planar411 ? (w + 3) / 4 : (w + 1) / 2;
        if (packed(l)) {
            stride[0] = ptrdiff_t(cw) * 4;
        } else {
            stride[0] = ptrdiff_t(w) * sampleBytes(l);
            stride[1] = stride[2] = ptrdiff_t(cw) * sampleBytes(l);
        }
        for (int p = 0; p < 3; p++)
            plane[p].resize(size_t(stride[p]) * size_t(h));
    }
    yuv422::Source source() const {
        yuv422::Source s;
        s.layout = layout;
        for (int p = 0; p < 3; p++) {
            s.plane[p] = plane[p].empty() ? nullptr : plane[p].data();
            s.stride[p] = stride[p];
        }
        return s;
    }
    // Every sample byte (packed) or every sample (planar) from f(index).
    template <class F> void fill(F f) {
        size_t i = 0;
        for (auto &p : plane) {
            if (sampleBytes(layout) == 1) {
                for (auto &b : p)
                    b = uint8_t(f(i++));
            } else {
                for (size_t j = 0; j + 1 < p.size(); j += 2) {
                    const unsigned v = unsigned(f(i++));
                    p[j] = uint8_t(v);
                    p[j + 1] = uint8_t(v >> 8);
                }
            }
        }
    }
};

yuv422::Matrix matrix(int table, bool full) {
    yuv422::Matrix m;
    EXPECT_TRUE(yuv422::MakeMatrix(sws_getCoefficients(table), full, &m));
    return m;
}

// ---- frames ----

enum class Pattern { Random, Zero, Max, Alternating, OutOfRange };

void fillPattern(Picture &pic, Pattern pat, std::mt19937 &gen) {
    const bool ten = pic.layout == Layout::Planar10;
    const int top = ten ? 1023 : 255;
    switch (pat) {
    case Pattern::Random:
        pic.fill([&](size_t) { return int(gen() % unsigned(top + 1)); });
        break;
    case Pattern::Zero:
        pic.fill([](size_t) { return 0; });
        break;
    case Pattern::Max:
        pic.fill([&](size_t) { return top; });
        break;
    case Pattern::Alternating:
        pic.fill([&](size_t i) { return (i / 2) % 2 ? top : 0; });
        break;
    case Pattern::OutOfRange:
        // 8 bits: the codes outside 16..240; 10 bits: words with bits
        // above the tenth set, which count for nothing.
        pic.fill([&](size_t) {
            const unsigned r = gen();
            return ten ? int(r & 0xFFFF) : int(r % 2 ? r % 16 : 240 + r % 16);
        });
        break;
    }
}

// ---- against swscale ----

// The picture as a decoded frame with the given matrix and range.
FramePtr toFrame(const Picture &pic, AVPixelFormat fmt, AVColorSpace cs, bool full) {
    FramePtr f(av_frame_alloc());
    f->format = fmt;
    f->width = pic.width;
    f->height = pic.height;
    f->colorspace = cs;
    f->color_range = full ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    if (av_frame_get_buffer(f.get(), 0) < 0)
        return nullptr;
    const int planes = packed(pic.layout) ? 1 : 3;
    for (int p = 0; p < planes; p++)
        for (int y = 0; y < pic.height; y++)
            std::memcpy(f->data[p] + ptrdiff_t(y) * f->linesize[p],
                        pic.plane[p].data() + ptrdiff_t(y) * pic.stride[p], size_t(pic.stride[p]));
    return f;
}

struct Agreement {
    int maxDiff = 0;
    double identical = 0; // fraction of pixels with all four bytes equal
};

Agreement compareWithSwscale(const Picture &pic, AVPixelFormat fmt, AVColorSpace cs, bool full) {
    Agreement a;
    auto frame = toFrame(pic, fmt, cs, full);
    if (!frame) {
        ADD_FAILURE() << "no frame";
        return a;
    }
    FrameConversion v;
    std::vector<uint8_t> sws(size_t(pic.width) * size_t(pic.height) * 4);
    EXPECT_EQ(ConvertFrameWithSwscale(&v, frame.get(), nullptr, pic.width, pic.height, sws.data()),
              noErr);
    std::vector<uint8_t> ours(sws.size());
    const int table = cs == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    yuv422::ToArgbReference(pic.source(), matrix(table, full), pic.width, pic.height, ours.data(),
                            ptrdiff_t(pic.width) * 4);
    size_t same = 0;
    for (size_t i = 0; i < sws.size(); i += 4) {
        bool eq = true;
        for (size_t c = 0; c < 4; c++) {
            const int d = std::abs(int(sws[i + c]) - int(ours[i + c]));
            a.maxDiff = std::max(a.maxDiff, d);
            eq = eq && d == 0;
        }
        same += eq;
    }
    a.identical = double(same) / double(sws.size() / 4);
    return a;
}

// A frame of the blurred, grainy test pattern, in the format, as ffmpeg
// converts it.
Picture naturalPicture(const FormatCase &fc, int w, int h) {
    Picture pic(fc.layout, w, h);
    const std::string path = makemovie(
        std::string("natural_") + fc.ffmpegName + "_" + std::to_string(w) + ".raw",
        naturalsource(w, h, "1") + " -frames:v 1 -pix_fmt " + fc.ffmpegName + " -f rawvideo");
    EXPECT_FALSE(path.empty());
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    size_t pos = 0;
    for (auto &p : pic.plane) {
        if (pos + p.size() > bytes.size()) {
            ADD_FAILURE() << "short raw frame " << path;
            break;
        }
        std::copy_n(bytes.begin() + ptrdiff_t(pos), p.size(), p.begin());
        pos += p.size();
    }
    return pic;
}

struct MatrixCase {
    AVColorSpace cs;
    bool full;
    const char *label;
};
const MatrixCase kMatrices[] = {
    {AVCOL_SPC_SMPTE170M, false, "BT.601 limited"},
    {AVCOL_SPC_BT709, false, "BT.709 limited"},
    {AVCOL_SPC_SMPTE170M, true, "BT.601 full"},
    {AVCOL_SPC_BT709, true, "BT.709 full"},
};

// DV's 4:1:1 must give swscale's bytes exactly: the analysis of DV movies
// measured swscale's pictures before the conversion of our own took over,
// and its results must not move.
bool exactly(const FormatCase &fc) {
    return fc.layout == Layout::Planar411;
}

class AgainstSwscale : public ::testing::TestWithParam<FormatCase> {};

TEST_P(AgainstSwscale, NaturalPictureWithinOneLevelAndAlmostAllIdentical) {
    const FormatCase &fc = GetParam();
    const Picture pic = naturalPicture(fc, 720, 486);
    for (const MatrixCase &mc : kMatrices) {
        Agreement a = compareWithSwscale(pic, fc.fmt, mc.cs, mc.full);
        std::printf("%s, %s: max difference %d, identical pixels %.6f\n", fc.label, mc.label,
                    a.maxDiff, a.identical);
        EXPECT_LE(a.maxDiff, exactly(fc) ? 0 : 1) << mc.label;
        EXPECT_GE(a.identical, exactly(fc) ? 1.0 : 0.999) << mc.label;
    }
}

TEST_P(AgainstSwscale, RandomAndWorstCaseFramesOfEvenWidths) {
    const FormatCase &fc = GetParam();
    std::mt19937 gen(7);
    // 10-bit words above 1023 are no codes: swscale and ours read them
    // differently, so they are left out here.
    std::vector<Pattern> patterns = {Pattern::Random, Pattern::Zero, Pattern::Max,
                                     Pattern::Alternating};
    if (fc.layout != Layout::Planar10)
        patterns.push_back(Pattern::OutOfRange);
    // 4:1:1 is converted by our own only from 28 pixels on, in whole
    // chroma samples: those widths.
    const std::vector<int> widths = fc.layout == Layout::Planar411
                                        ? std::vector<int>{28, 32, 36, 64, 360, 720}
                                        : std::vector<int>{14, 16, 18, 30, 64, 720};
    for (int w : widths) {
        for (int h : {1, 3, 16}) {
            for (Pattern pat : patterns) {
                Picture pic(fc.layout, w, h);
                fillPattern(pic, pat, gen);
                for (const MatrixCase &mc : kMatrices) {
                    Agreement a = compareWithSwscale(pic, fc.fmt, mc.cs, mc.full);
                    EXPECT_LE(a.maxDiff, exactly(fc) ? 0 : 1)
                        << w << "x" << h << " " << mc.label << " pattern " << int(pat);
                    EXPECT_GE(a.identical, exactly(fc) ? 1.0 : 0.99)
                        << w << "x" << h << " " << mc.label << " pattern " << int(pat);
                    if (w == 720 && h == 16 && pat == Pattern::Random)
                        std::printf("%s, %s, random: max difference %d, identical pixels %.6f\n",
                                    fc.label, mc.label, a.maxDiff, a.identical);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, AgainstSwscale, ::testing::ValuesIn(kFormats),
                         [](const auto &info) { return std::string(info.param.label); });

// ---- SIMD against the reference ----

TEST(Yuv422Simd, EqualsReferenceOnOddSizesAndWorstCases) {
    if (yuv422::SimdLevel() == 0)
        GTEST_SKIP() << "no SIMD form in this build";
    std::mt19937 gen(11);
    const yuv422::Matrix mats[] = {matrix(SWS_CS_ITU601, false), matrix(SWS_CS_ITU709, true)};
    const Pattern patterns[] = {Pattern::Random, Pattern::Zero, Pattern::Max, Pattern::Alternating,
                                Pattern::OutOfRange};
    for (const FormatCase &fc : kFormats) {
        for (int w : {1, 2, 3, 5, 15, 16, 17, 31, 33, 719, 720, 721}) {
            for (int h : {1, 2, 3, 486}) {
                if (h == 486 && w < 719 && w != 33)
                    continue; // tall frames at a few widths are enough
                for (Pattern pat : patterns) {
                    Picture pic(fc.layout, w, h);
                    fillPattern(pic, pat, gen);
                    const Picture before = pic;
                    const auto &m = mats[size_t(pat) % 2];
                    const size_t bytes = size_t(w) * size_t(h) * 4;
                    std::vector<uint8_t> ref(bytes, 0xA5);
                    yuv422::ToArgbReference(pic.source(), m, w, h, ref.data(), ptrdiff_t(w) * 4);
                    for (int level = 1; level <= yuv422::SimdLevel(); level++) {
                        std::vector<uint8_t> out(bytes, 0x5A); // pre-filled, exactly sized
                        yuv422::ToArgbSimd(level, pic.source(), m, w, h, out.data(),
                                           ptrdiff_t(w) * 4);
                        ASSERT_EQ(out, ref) << fc.label << " " << w << "x" << h << " pattern "
                                            << int(pat) << " level " << level;
                    }
                    for (int p = 0; p < 3; p++)
                        ASSERT_EQ(pic.plane[p], before.plane[p]) << "input changed";
                }
            }
        }
    }
}

TEST(Yuv422Simd, WritesExactlyFourBytesAPixelOfEachRow) {
    std::mt19937 gen(5);
    const yuv422::Matrix m = matrix(SWS_CS_ITU601, false);
    for (const FormatCase &fc : kFormats) {
        const int w = 37, h = 5;
        const ptrdiff_t stride = w * 4 + 12;
        Picture pic(fc.layout, w, h);
        fillPattern(pic, Pattern::Random, gen);
        for (int level = 0; level <= yuv422::SimdLevel(); level++) {
            std::vector<uint8_t> out(size_t(stride) * h, 0x77);
            yuv422::ToArgbSimd(level, pic.source(), m, w, h, out.data(), stride);
            for (int y = 0; y < h; y++) {
                const uint8_t *row = out.data() + y * stride;
                for (int x = 0; x < w; x++)
                    ASSERT_EQ(row[4 * x], 255) << "alpha at " << x << "," << y;
                for (ptrdiff_t i = w * 4; i < stride; i++)
                    ASSERT_EQ(row[i], 0x77) << "spare byte written, level " << level;
            }
        }
    }
}

// A decoded frame converted for a movie: the rows in two halves on two
// threads (from 2 x RowHalves::kMinRows rows on), or all on the caller's
// thread under a limit of one thread, give the reference's bytes.
TEST(Yuv422Convert, FrameInHalvesEqualsReference) {
    std::mt19937 gen(13);
    for (const FormatCase &fc : kFormats) {
        for (int h : {2 * RowHalves::kMinRows - 1, 2 * RowHalves::kMinRows + 1, 486}) {
            Picture pic(fc.layout, 720, h);
            fillPattern(pic, Pattern::Random, gen);
            FramePtr frame = toFrame(pic, fc.fmt, AVCOL_SPC_SMPTE170M, false);
            ASSERT_NE(frame, nullptr);
            std::vector<uint8_t> want(size_t(pic.width) * size_t(h) * 4);
            yuv422::ToArgbReference(pic.source(), matrix(SWS_CS_ITU601, false), pic.width, h,
                                    want.data(), ptrdiff_t(pic.width) * 4);
            for (int limit : {0, 1}) {
                SCOPED_TRACE(std::string(fc.label) + " height " + std::to_string(h) +
                             " thread limit " + std::to_string(limit));
                SetMoviesThreadLimit(limit);
                FrameConversion v;
                for (int round = 0; round < 3; round++) { // the halves' thread kept
                    std::vector<uint8_t> got(want.size(), 0x55);
                    ASSERT_EQ(
                        ConvertFrameToARGB(&v, frame.get(), nullptr, pic.width, h, got.data()),
                        noErr);
                    EXPECT_EQ(got, want);
                }
            }
        }
    }
    SetMoviesThreadLimit(0);
}

TEST(Yuv422Matrix, SwscaleTablesGiveMatricesInRange) {
    for (int table : {SWS_CS_ITU709, SWS_CS_FCC, SWS_CS_ITU601, SWS_CS_SMPTE240M, SWS_CS_BT2020})
        for (bool full : {false, true}) {
            yuv422::Matrix m;
            EXPECT_TRUE(yuv422::MakeMatrix(sws_getCoefficients(table), full, &m)) << table;
            EXPECT_EQ(m.yOffset, full ? 0 : 2048);
        }
    // BT.601 limited: 255/219 and the table's entries, in 1/8192 units.
    const yuv422::Matrix m = matrix(SWS_CS_ITU601, false);
    EXPECT_EQ(m.cy, 9539);
    EXPECT_EQ(m.crv, 13075);
    EXPECT_EQ(m.cbu, 16525);
    EXPECT_EQ(m.cgu, -3209);
    EXPECT_EQ(m.cgv, -6660);
}

} // namespace
