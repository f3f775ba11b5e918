// ProRes pictures encoded as two halves and joined: for every place the
// halves can meet, the joined frame is byte for byte the frame the encoder
// gives for the whole picture; the compressor's samples are those frames;
// the joining refuses frames that are not laid out as it expects; and where
// the halves meet follows their times, by a clock the test controls.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "codecs/prores_halves.h"
#include "toolbox/prores_fixture.h"
#include "toolbox/compression.h"
#include "toolbox/gworld.h"
#include "toolbox/memory.h"
#include "toolbox/movies.h"
#include "support/ffmpeg_movies.h"
#include "toolbox/new_movie.h"

namespace {

// A 10-bit 4:2:2 picture with detail that varies over it (so that the
// quantisers differ from row to row) and flat stretches.
FramePtr picture(int w, int h) {
    FramePtr f(av_frame_alloc());
    f->format = AV_PIX_FMT_YUV422P10;
    f->width = w;
    f->height = h;
    if (av_frame_get_buffer(f.get(), 0) < 0)
        return nullptr;
    uint32_t seed = 99;
    for (int p = 0; p < 3; p++) {
        const int pw = p ? (w + 1) / 2 : w;
        for (int y = 0; y < h; y++) {
            auto *row = reinterpret_cast<uint16_t *>(f->data[p] + ptrdiff_t(y) * f->linesize[p]);
            for (int x = 0; x < pw; x++) {
                seed = seed * 1664525u + 1013904223u;
                const int noise = (y * 7 / h) * int(seed >> 26); // more grain lower down
                row[x] = uint16_t(64 + (x * 3 + y * (p + 1)) % 700 + noise);
            }
        }
    }
    return f;
}

// Lines [y0, y0 + n) of f, sharing its buffer.
FramePtr rows(const AVFrame *f, int y0, int n) {
    FramePtr r(av_frame_alloc());
    if (av_frame_ref(r.get(), f) < 0)
        return nullptr;
    for (int p = 0; p < 3; p++)
        r->data[p] += ptrdiff_t(y0) * r->linesize[p];
    r->height = n;
    return r;
}

struct Size {
    int w, h, profile;
};

class ProresHalvesJoin : public ::testing::TestWithParam<Size> {};

TEST_P(ProresHalvesJoin, EverySplitGivesTheWholePicturesFrame) {
    const Size s = GetParam();
    FramePtr f = picture(s.w, s.h);
    ASSERT_NE(f, nullptr);
    CodecPtr whole = openProres(s.w, s.h, s.profile, 0);
    ASSERT_NE(whole, nullptr);
    int64_t bitsPerMb = 0;
    ASSERT_GE(av_opt_get_int(whole->priv_data, "bits_per_mb", 0, &bitsPerMb), 0);
    const Bytes want = encodeWith(whole.get(), f.get());
    ASSERT_FALSE(want.empty());
    // The first and last places, the middle ones, and every seventh row.
    const int mbRows = (s.h + 15) / 16;
    std::vector<int> splits;
    for (int top = 1; top < mbRows; top++)
        if (top <= 2 || top >= mbRows - 2 || std::abs(top - mbRows / 2) <= 1 || top % 7 == 0)
            splits.push_back(top);
    for (int top : splits) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " split after row " +
                     std::to_string(top));
        CodecPtr a = openProres(s.w, 16 * top, s.profile, bitsPerMb);
        CodecPtr b = openProres(s.w, s.h - 16 * top, s.profile, bitsPerMb);
        ASSERT_TRUE(a && b);
        FramePtr ft = rows(f.get(), 0, 16 * top), fb = rows(f.get(), 16 * top, s.h - 16 * top);
        const Bytes x = encodeWith(a.get(), ft.get()), y = encodeWith(b.get(), fb.get());
        Bytes joined(7, 0xEE);
        ASSERT_TRUE(JoinProresHalves(x.data(), x.size(), y.data(), y.size(), s.h, &joined));
        EXPECT_TRUE(joined == want)
            << "joined " << joined.size() << " bytes, whole " << want.size();
    }
}

// 720 x 486: the last row is cut (486 = 30 x 16 + 6); 1280 x 720: the
// halves alone would pick a higher rate than the whole picture; 720 x 32:
// the lowest picture that splits; the profiles' own rates and matrices.
INSTANTIATE_TEST_SUITE_P(Sizes, ProresHalvesJoin,
                         ::testing::Values(Size{720, 486, 2}, Size{1280, 720, 2}, Size{720, 32, 2},
                                           Size{64, 48, 0}, Size{720, 486, 3}),
                         [](const ::testing::TestParamInfo<Size> &info) {
                             return std::to_string(info.param.w) + "x" +
                                    std::to_string(info.param.h) + "p" +
                                    std::to_string(info.param.profile);
                         });

TEST(ProresTopLines, WholeRowsLargerShare) {
    const struct {
        int height, top;
    } cases[] = {{1, 0}, {16, 0}, {17, 16}, {32, 16}, {48, 32}, {486, 256}, {720, 368}};
    for (const auto &c : cases)
        EXPECT_EQ(ProresTopLines(c.height), c.top) << c.height;
}

// Frames the joining must refuse, made from a good pair by one change.
TEST(ProresHalvesJoin, RefusesFramesItDoesNotKnow) {
    FramePtr f = picture(64, 48);
    CodecPtr a = openProres(64, 32, 2, 0), b = openProres(64, 16, 2, 0);
    ASSERT_TRUE(f && a && b);
    FramePtr ft = rows(f.get(), 0, 32), fb = rows(f.get(), 32, 16);
    const Bytes top = encodeWith(a.get(), ft.get()), bottom = encodeWith(b.get(), fb.get());
    ASSERT_GT(top.size(), 40u);
    ASSERT_GT(bottom.size(), 40u);
    Bytes out;
    ASSERT_TRUE(JoinProresHalves(top.data(), top.size(), bottom.data(), bottom.size(), 48, &out));
    const size_t pic = 8 + ((size_t(top[8]) << 8) | top[9]);
    const struct {
        const char *what;
        size_t at;      // byte of the top frame changed
        uint8_t value;  // its new value
        size_t cut = 0; // or: bytes cut off its end
    } cases[] = {
        {"frame size", 3, uint8_t(top[3] + 1)},
        {"frame box id", 4, 'x'},
        {"frame header size past the end", 8, 0x7F},
        {"frame header width differs", 14, uint8_t(top[14] ^ 1)},
        {"picture header size", pic, 0x48},
        {"picture size", pic + 4, uint8_t(top[pic + 4] + 1)},
        {"slice count", pic + 6, uint8_t(top[pic + 6] + 1)},
        {"slice shape", pic + 7, uint8_t(top[pic + 7] + 0x10)},
        {"slice table", pic + 9, uint8_t(top[pic + 9] + 1)},
        {"truncated", 0, 0, 5},
    };
    for (const auto &c : cases) {
        Bytes bad = top;
        if (c.cut)
            bad.resize(bad.size() - c.cut);
        else
            bad[c.at] = c.value;
        Bytes got(3, 0xAB);
        EXPECT_FALSE(
            JoinProresHalves(bad.data(), bad.size(), bottom.data(), bottom.size(), 48, &got))
            << c.what;
        EXPECT_EQ(got, Bytes(3, 0xAB)) << c.what << ": written though refused";
        EXPECT_FALSE(
            JoinProresHalves(bottom.data(), bottom.size(), bad.data(), bad.size(), 48, &got))
            << c.what << " (as the bottom half)";
    }
}

// A clock that times the halves by a cost model instead of the wall clock:
// macroblock row r takes rowCost[r] milliseconds to encode, whichever half
// it falls in. The caller's thread reads it twice a picture (when the bottom
// half is given, when the top half is done), the bottom half's thread once
// (when it is done); every picture starts a second after the one before.
class RowCostClock {
  public:
    explicit RowCostClock(std::vector<int> rowCost)
        : rowCost_(std::move(rowCost)), caller_(std::this_thread::get_id()) {}
    void watch(const ProresHalves *halves) { halves_ = halves; }
    HalvesClock clock() {
        return [this] { return now(); };
    }

  private:
    std::chrono::nanoseconds now() {
        std::lock_guard<std::mutex> l(lock_);
        if (std::this_thread::get_id() != caller_)
            return given_ + cost(topRows_, rowCost_.size()); // the bottom half is done
        if (!topBusy_) {
            // The bottom half is given: a new picture, at the halves' split.
            given_ += std::chrono::seconds(1);
            topRows_ = size_t(halves_->topLines() / 16);
            topBusy_ = true;
            return given_;
        }
        topBusy_ = false;
        return given_ + cost(0, topRows_); // the top half is done
    }
    std::chrono::nanoseconds cost(size_t from, size_t to) const {
        int ms = 0;
        for (size_t r = from; r < to && r < rowCost_.size(); r++)
            ms += rowCost_[r];
        return std::chrono::milliseconds(ms);
    }

    const std::vector<int> rowCost_;
    const std::thread::id caller_;
    const ProresHalves *halves_ = nullptr;
    std::mutex lock_;
    std::chrono::nanoseconds given_{0};
    size_t topRows_ = 0;
    bool topBusy_ = false;
};

// Where the halves meet follows their times: towards the rows that cost
// more, one row at a time, until both halves take as long, and there it
// stays. 64 x 480 is 30 macroblock rows, split after row 15 at first.
TEST(ProresHalvesSplit, MovesTowardsEqualTimesAndSettles) {
    const int W = 64, H = 480, kRows = 30, kFirstRows = 15, kPictures = 40;
    auto costs = [&](int from, int to) {
        std::vector<int> c(kRows, 1);
        for (int r = from; r < to; r++)
            c[size_t(r)] = 2;
        return c;
    };
    const struct {
        const char *what;
        std::vector<int> rowCost; // milliseconds a row
        int settledRows;          // top rows where both halves take as long
    } cases[] = {
        {"even detail", costs(0, 0), kFirstRows},
        {"detail in the top third", costs(0, 10), 10},
        {"detail in the bottom third", costs(20, 30), 20},
    };
    FramePtr f = picture(W, H);
    CodecPtr whole = openProres(W, H, 2, 0);
    ASSERT_TRUE(f && whole);
    int64_t bitsPerMb = 0;
    ASSERT_GE(av_opt_get_int(whole->priv_data, "bits_per_mb", 0, &bitsPerMb), 0);
    auto open = [&](int lines, int64_t bits, CodecPtr *out) {
        *out = openProres(W, lines, 2, bits);
        return *out ? noErr : codecErr;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RowCostClock clock(c.rowCost);
        ProresHalves halves(W, H, bitsPerMb, open, clock.clock());
        clock.watch(&halves);
        ASSERT_EQ(halves.open(), noErr);
        ASSERT_EQ(halves.topLines(), 16 * kFirstRows);
        const int direction = c.settledRows > kFirstRows ? 1 : c.settledRows < kFirstRows ? -1 : 0;
        int settledAt = halves.topLines() == 16 * c.settledRows ? 0 : -1;
        Bytes out;
        for (int n = 0; n < kPictures; n++) {
            const int before = halves.topLines() / 16;
            ASSERT_EQ(halves.encode(f.get(), &out), noErr) << "picture " << n;
            const int after = halves.topLines() / 16;
            // One row at a time, and only towards the balance.
            ASSERT_TRUE(after == before || after == before + direction)
                << "picture " << n << ": " << before << " rows on top, then " << after;
            if (settledAt < 0 && after == c.settledRows)
                settledAt = n + 1;
        }
        ASSERT_GE(settledAt, 0) << "never reached " << c.settledRows << " rows on top";
        // Settled: at the balance for a good part of the run, still there.
        EXPECT_LE(settledAt, kPictures - 10);
        EXPECT_EQ(halves.topLines(), 16 * c.settledRows);
    }
}

// The compressor's 'apcn' sample is the whole picture's frame, from its
// picture on (the frame header's colour bytes come from the pixel map's
// description), for pictures it splits, over many pictures whose detail
// moves, timed by the wall clock (where the halves meet may move or not;
// ProresHalvesSplit shows it moving), compressed for one media, whose
// encoder and halves are kept from picture to picture. At 1280 x 720 the
// halves must keep the whole picture's rate, not pick their own.
class ProresHalvesCompress : public ::testing::TestWithParam<Size> {};

TEST_P(ProresHalvesCompress, SamplesAreTheWholePicturesFrames) {
    const int W = GetParam().w, H = GetParam().h;
    const Rect rect{0, 0, short(H), short(W)};
    GWorldPtr gw = nullptr;
    ASSERT_EQ(QTNewGWorld(&gw, k32ARGBPixelFormat, &rect, nullptr, nullptr, 0), noErr);
    PixMapHandle pm = GetGWorldPixMap(gw);
    LockPixels(pm);
    auto *base = reinterpret_cast<uint8_t *>(GetPixBaseAddr(pm));
    const long rowBytes = GetPixRowBytes(pm);

    SwsPtr sws(sws_getContext(W, H, AV_PIX_FMT_ARGB, W, H, AV_PIX_FMT_YUV422P10,
                              SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    ASSERT_NE(sws, nullptr);
    const int *table = sws_getCoefficients(H <= 576 ? SWS_CS_ITU601 : SWS_CS_ITU709);
    ASSERT_GE(sws_setColorspaceDetails(sws.get(), table, 1, table, 0, 0, 1 << 16, 1 << 16), 0);
    CodecPtr whole = openProres(W, H, 2, 0);
    ASSERT_NE(whole, nullptr);

    long max = 0;
    ASSERT_EQ(GetMaxCompressionSize(pm, &rect, 0, codecNormalQuality, FOUR_CHAR_CODE("apcn"),
                                    anyCodec, &max),
              noErr);
    Handle data = NewHandle(max);
    auto desc = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
    ASSERT_EQ(EnterMovies(), noErr);
    NewMovie output(moviedir(), "halves", W, H);
    ASSERT_NE(output.media, nullptr);
    uint32_t seed = 7;
    const int pictures = 8;
    for (int n = 0; n < pictures; n++) {
        // Detail that wanders from the top to the bottom from one picture to
        // the next, so the halves' times change.
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                uint8_t *p = base + y * rowBytes + 4 * x;
                const bool busy = std::abs(y - n * H / pictures) < H / 8;
                p[0] = 0;
                for (int k = 1; k < 4; k++) {
                    seed = seed * 1664525u + 1013904223u;
                    p[k] = uint8_t(busy ? seed >> 24 : (x + k * y) / 5);
                }
            }
        ASSERT_EQ(CompressMediaImage(output.media, pm, &rect, codecNormalQuality,
                                     FOUR_CHAR_CODE("apcn"), desc, *data),
                  noErr);
        const Bytes sample(*data, *data + (*desc)->dataSize);

        FramePtr f(av_frame_alloc());
        f->format = AV_PIX_FMT_YUV422P10;
        f->width = W;
        f->height = H;
        ASSERT_GE(av_frame_get_buffer(f.get(), 0), 0);
        const uint8_t *src[1] = {base};
        const int srcStride[1] = {int(rowBytes)};
        ASSERT_EQ(sws_scale(sws.get(), src, srcStride, 0, H, f->data, f->linesize), H);
        const Bytes want = encodeWith(whole.get(), f.get());
        ASSERT_GT(want.size(), 28u);
        ASSERT_EQ(sample.size(), want.size()) << "picture " << n;
        const size_t pic = 8 + ((size_t(want[8]) << 8) | want[9]);
        EXPECT_EQ(std::memcmp(sample.data() + 12, want.data() + 12, 8), 0) // vendor, size
            << "picture " << n;
        EXPECT_TRUE(std::equal(sample.begin() + long(pic), sample.end(), want.begin() + long(pic)))
            << "picture " << n << ": slices differ";
    }
    DisposeHandle(data);
    DisposeHandle(reinterpret_cast<Handle>(desc));
    DisposeGWorld(gw);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ProresHalvesCompress,
                         ::testing::Values(Size{720, 486, 2}, Size{1280, 720, 2}),
                         [](const ::testing::TestParamInfo<Size> &info) {
                             return std::to_string(info.param.w) + "x" +
                                    std::to_string(info.param.h);
                         });

} // namespace
