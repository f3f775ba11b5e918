// ProRes pictures built from two source frames: every slice that is, pixel
// for pixel, a source's decoded slice is that source's slice byte for byte
// and decodes to exactly the picture there; the other slices are the whole
// picture's encoding of them (their rows encoded as they are) or, gathered
// into fewer rows, no worse than that; the frame does not depend on the
// threads; and sources whose slices cannot be taken (no header learnt yet,
// other matrices, a damaged or missing sample, another size) leave the
// whole picture's frame. Also the frame layout: the slices' places, which
// header bytes matter, and the assembling's refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include "codecs/prores_frame.h"
#include "codecs/prores_halves.h"
#include "codecs/prores_reuse.h"
#include "toolbox/prores_fixture.h"

namespace {

// 720 x 166: 45 macroblocks a row (slices of 8, 8, 8, 8, 8, 4 and 1), 11
// rows, the last cut to 6 lines.
constexpr int W = 720, H = 166, kRows = 11, kPerRow = 7;
constexpr int kProfile = 2;

// A 10-bit 4:2:2 picture of smooth gradients, cheap enough for the encoder
// to code every slice at its finest quantiser: a slice codes the same
// whatever its neighbours cost. Where `changed(x, y)` holds, a fine pattern
// of `seed` instead.
template <class Changed> FramePtr picture(uint32_t seed, Changed changed) {
    FramePtr f(av_frame_alloc());
    f->format = AV_PIX_FMT_YUV422P10;
    f->width = W;
    f->height = H;
    if (av_frame_get_buffer(f.get(), 0) < 0)
        return nullptr;
    for (int p = 0; p < 3; p++) {
        const int pw = p ? W / 2 : W, sx = p ? 1 : 0;
        for (int y = 0; y < H; y++) {
            auto *row = reinterpret_cast<uint16_t *>(f->data[p] + ptrdiff_t(y) * f->linesize[p]);
            for (int x = 0; x < pw; x++) {
                uint16_t v = uint16_t(200 + (x * 2 + y * (p + 1)) / 3);
                if (changed(x << sx, y)) {
                    seed = seed * 1664525u + 1013904223u;
                    v = uint16_t(300 + (seed >> 24) + ((x + y) % 7) * 20);
                }
                row[x] = v;
            }
        }
    }
    return f;
}

// Lines of parity `odd` from b, the others from a: a weave.
FramePtr weave(const AVFrame *a, const AVFrame *b) {
    FramePtr f(av_frame_alloc());
    f->format = a->format;
    f->width = a->width;
    f->height = a->height;
    if (av_frame_get_buffer(f.get(), 0) < 0 || av_frame_copy_props(f.get(), a) < 0)
        return nullptr;
    for (int p = 0; p < 3; p++)
        for (int y = 0; y < H; y++) {
            const AVFrame *from = y % 2 ? b : a;
            std::memcpy(f->data[p] + ptrdiff_t(y) * f->linesize[p],
                        from->data[p] + ptrdiff_t(y) * from->linesize[p], size_t(p ? W : 2 * W));
        }
    return f;
}

// Sum of squared differences of a and b over a slice, every plane.
double sliceError(const AVFrame *a, const AVFrame *b, const ProresSlice &s) {
    double sum = 0;
    for (int p = 0; p < 3; p++) {
        const int sx = p ? 1 : 0;
        const int x0 = (s.mb * 16) >> sx, x1 = std::min((s.mb + s.mbs) * 16, W) >> sx;
        for (int y = s.row * 16; y < std::min(s.row * 16 + 16, H); y++) {
            const auto *ra = reinterpret_cast<const uint16_t *>(a->data[p] + y * a->linesize[p]);
            const auto *rb = reinterpret_cast<const uint16_t *>(b->data[p] + y * b->linesize[p]);
            for (int x = x0; x < x1; x++)
                sum += double(ra[x] - rb[x]) * double(ra[x] - rb[x]);
        }
    }
    return sum;
}

// The bytes of slice i of a frame.
Bytes slice(const Bytes &frame, size_t i) {
    ProresFrameParts parts;
    if (!ParseProresFrame(frame.data(), frame.size(), &parts) || i >= parts.slices)
        return {};
    const std::vector<size_t> at = ProresSliceOffsets(frame.data(), parts);
    return Bytes(frame.begin() + long(at[i]), frame.begin() + long(at[i + 1]));
}

// Two source frames that differ where `changed` says, encoded and decoded;
// the picture woven from them; the whole picture's frame; and halves with a
// learnt header to encode it with.
struct Fixture {
    Bytes sampleA, sampleB;
    FramePtr decodedA, decodedB, woven;
    Bytes wholeFrame;
    int64_t bitsPerMb = 0;

    template <class Changed> bool make(Changed changed) {
        CodecPtr whole = openProres(W, H, kProfile, 0);
        FramePtr a = picture(1, changed), b = picture(2, changed);
        if (!whole || !a || !b ||
            av_opt_get_int(whole->priv_data, "bits_per_mb", 0, &bitsPerMb) < 0)
            return false;
        sampleA = encodeWith(whole.get(), a.get());
        sampleB = encodeWith(whole.get(), b.get());
        decodedA = decodeProres(sampleA);
        decodedB = decodeProres(sampleB);
        if (!decodedA || !decodedB)
            return false;
        woven = weave(decodedA.get(), decodedB.get());
        wholeFrame = encodeWith(whole.get(), woven.get());
        return woven && !wholeFrame.empty();
    }

    std::unique_ptr<ProresHalves> halves(bool threaded) const {
        auto open = [](int lines, int64_t bits, CodecPtr *out) {
            *out = openProres(W, lines, kProfile, bits);
            return *out ? noErr : codecErr;
        };
        auto h = std::make_unique<ProresHalves>(W, H, bitsPerMb, open, SteadyClockNow, threaded);
        return h->open() == noErr ? std::move(h) : nullptr;
    }

    // Encodes the woven picture with `sources` after a first picture has
    // taught the header.
    Bytes encode(ProresHalves &halves, const std::vector<ProresSource> &sources) const {
        ProresHead head;
        Bytes out;
        if (EncodeProresReusing(halves, woven.get(), nullptr, 0, &head, &out) != noErr ||
            head.bytes.empty())
            return {};
        out.clear();
        if (EncodeProresReusing(halves, woven.get(), sources.data(), int(sources.size()), &head,
                                &out) != noErr)
            return {};
        return out;
    }

    std::vector<ProresSource> sources() const {
        return {{decodedA.get(), sampleA.data(), sampleA.size()},
                {decodedB.get(), sampleB.data(), sampleB.size()}};
    }
};

struct Case {
    const char *name;
    bool (*changed)(int x, int y);
    int copied;    // slices taken from the sources, by the fixture's design
    bool gathered; // the rest gathered into fewer rows (else their rows encoded)
};

// Rows 2 and 3 change over their whole width and one slice of row 6: the
// slices cannot gather into fewer rows than their three. A bar through the
// second slice of every row (the cut last one too): eleven slices of eight
// macroblocks gather into three rows.
const Case kCases[] = {
    {"ChangedRows",
     [](int x, int y) { return (y >= 32 && y < 64) || (y / 16 == 6 && x / 128 == 2); },
     kRows *kPerRow - 2 * kPerRow - 1, false},
    {"ChangedColumn", [](int x, int) { return x >= 150 && x < 200; }, kRows *kPerRow - kRows, true},
};

class ProresReuse : public ::testing::TestWithParam<Case> {};

TEST_P(ProresReuse, SourceSlicesAreTakenAndTheRestEncoded) {
    const Case c = GetParam();
    Fixture f;
    ASSERT_TRUE(f.make(c.changed));
    const std::vector<ProresSlice> layout = ProresSliceLayout(W, H, 0x30);
    ASSERT_EQ(layout.size(), size_t(kRows * kPerRow));
    auto halves = f.halves(true);
    ASSERT_NE(halves, nullptr);
    const Bytes out = f.encode(*halves, f.sources());
    ProresFrameParts parts;
    ASSERT_TRUE(ParseProresFrame(out.data(), out.size(), &parts));
    EXPECT_EQ(ProresFrameHeight(out.data()), H);
    ASSERT_EQ(parts.slices, layout.size());
    FramePtr decoded = decodeProres(out), wholeDecoded = decodeProres(f.wholeFrame);
    ASSERT_TRUE(decoded && wholeDecoded);

    int copied = 0;
    for (size_t i = 0; i < layout.size(); i++) {
        SCOPED_TRACE("slice " + std::to_string(i));
        const bool inA = sliceError(f.woven.get(), f.decodedA.get(), layout[i]) == 0;
        const bool inB = sliceError(f.woven.get(), f.decodedB.get(), layout[i]) == 0;
        if (inA || inB) {
            copied++;
            EXPECT_EQ(slice(out, i), slice(inA ? f.sampleA : f.sampleB, i));
            EXPECT_EQ(sliceError(decoded.get(), f.woven.get(), layout[i]), 0);
        } else if (!c.gathered) {
            EXPECT_EQ(slice(out, i), slice(f.wholeFrame, i)) << "not the whole picture's slice";
        } else {
            EXPECT_LE(sliceError(decoded.get(), f.woven.get(), layout[i]),
                      sliceError(wholeDecoded.get(), f.woven.get(), layout[i]))
                << "coded worse than in the whole picture";
        }
    }
    // The fixture's design: the sources agree wherever the pictures do.
    EXPECT_EQ(copied, c.copied);

    // One thread gives the same frame.
    auto single = f.halves(false);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(f.encode(*single, f.sources()), out);
}

INSTANTIATE_TEST_SUITE_P(Changes, ProresReuse, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.name);
                         });

// Where no slice can be taken, the frame is the whole picture's, byte for
// byte. Each source but the first pairs the decoded picture, whose slices
// equal the picture's outside the bar, with a sample they cannot be taken
// from.
TEST(ProresReuse, SourcesWhoseSlicesCannotBeTakenLeaveTheWholeFrame) {
    Fixture f;
    ASSERT_TRUE(f.make([](int x, int) { return x >= 150 && x < 200; }));
    // A sample encoded with other matrices decodes its slices otherwise.
    CodecPtr other = openProres(W, H, kProfile, 0, "quant_mat=proxy");
    ASSERT_NE(other, nullptr);
    FramePtr a = picture(1, [](int x, int) { return x >= 150 && x < 200; });
    const Bytes otherA = encodeWith(other.get(), a.get());
    ASSERT_FALSE(otherA.empty());
    Bytes damaged = f.sampleA;
    damaged.pop_back();
    FramePtr shorter(av_frame_alloc());
    ASSERT_GE(av_frame_ref(shorter.get(), f.decodedA.get()), 0);
    shorter->height = H - 16;

    const struct {
        const char *what;
        std::vector<ProresSource> sources;
    } cases[] = {
        {"no sources", {}},
        {"other matrices", {{f.decodedA.get(), otherA.data(), otherA.size()}}},
        {"a damaged sample", {{f.decodedA.get(), damaged.data(), damaged.size()}}},
        {"no sample", {{f.decodedA.get(), nullptr, 0}}},
        {"a picture of another size", {{shorter.get(), f.sampleA.data(), f.sampleA.size()}}},
    };
    auto halves = f.halves(true);
    ASSERT_NE(halves, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(f.encode(*halves, c.sources), f.wholeFrame);
    }
    // Before the encoder's header is known, the picture is encoded whole.
    ProresHead head;
    Bytes out;
    const std::vector<ProresSource> sources = f.sources();
    ASSERT_EQ(EncodeProresReusing(*halves, f.woven.get(), sources.data(), 2, &head, &out), noErr);
    EXPECT_EQ(out, f.wholeFrame);
    EXPECT_FALSE(head.bytes.empty());
}

// A frame of a picture without change, and its parts; empty when it cannot
// be made.
Bytes plainFrame(ProresFrameParts *parts) {
    FramePtr p = picture(3, [](int, int) { return false; });
    CodecPtr ctx = openProres(W, H, kProfile, 0);
    if (!p || !ctx)
        return {};
    const Bytes frame = encodeWith(ctx.get(), p.get());
    return ParseProresFrame(frame.data(), frame.size(), parts) ? frame : Bytes{};
}

TEST(ProresFrame, SlicePlacesFollowTheShape) {
    const struct {
        int width, height;
        uint8_t shape;
        std::vector<int> rowWidths; // macroblocks of each slice in a row
        int rows;
    } cases[] = {
        {720, 486, 0x30, {8, 8, 8, 8, 8, 4, 1}, 31},
        {720, 486, 0x20, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 1}, 31},
        {1920, 1080, 0x30, {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8}, 68},
        {100, 17, 0x30, {4, 2, 1}, 2},
        {16, 16, 0x00, {1}, 1},
        {720, 486, 0x40, {}, 0}, // wider than the decoder takes
        {720, 486, 0x31, {}, 0}, // slices more than a row high
        {0, 486, 0x30, {}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " shape " +
                     std::to_string(c.shape));
        const std::vector<ProresSlice> layout = ProresSliceLayout(c.width, c.height, c.shape);
        ASSERT_EQ(layout.size(), c.rowWidths.size() * size_t(c.rows));
        for (size_t i = 0; i < layout.size(); i++) {
            const size_t k = i % c.rowWidths.size();
            int mb = 0;
            for (size_t j = 0; j < k; j++)
                mb += c.rowWidths[j];
            EXPECT_EQ(layout[i].row, int(i / c.rowWidths.size()));
            EXPECT_EQ(layout[i].mb, mb);
            EXPECT_EQ(layout[i].mbs, c.rowWidths[k]);
        }
    }
}

// Which header bytes decide how slices decode: the encoder's name and the
// colour description do not; the size, the frame flags, the alpha and the
// matrices do.
TEST(ProresFrame, SlicesInterchangeableUnderTheSameMatrices) {
    ProresFrameParts parts;
    const Bytes frame = plainFrame(&parts);
    ASSERT_FALSE(frame.empty());
    ASSERT_GE(parts.header, 20u);
    const struct {
        const char *what;
        size_t at; // byte of the frame header (after the 8-byte box)
        bool interchangeable;
    } cases[] = {
        {"encoder's name", 4, true}, {"primaries", 14, true}, {"transfer", 15, true},
        {"matrix", 16, true},        {"width", 9, false},     {"height", 11, false},
        {"frame flags", 12, false},  {"alpha", 17, false},    {"matrix flags", 19, false},
        {"version", 3, false},       {"reserved", 13, false},
    };
    EXPECT_TRUE(ProresSlicesInterchangeable(frame.data(), parts, frame.data(), parts));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes other = frame;
        other[8 + c.at] ^= 0x01;
        EXPECT_EQ(ProresSlicesInterchangeable(frame.data(), parts, other.data(), parts),
                  c.interchangeable);
    }
}

TEST(ProresFrame, AssemblingRefusesWhatTheFormatCannotHold) {
    ProresFrameParts parts;
    const Bytes frame = plainFrame(&parts);
    ASSERT_FALSE(frame.empty());
    const Bytes big(0x10000, 1), one(1, 1);
    const struct {
        const char *what;
        std::vector<ProresSliceBytes> slices;
        int height;
    } cases[] = {
        {"no slices", {}, H},
        {"an empty slice", {{one.data(), 0}}, H},
        {"a slice over 65535 bytes", {{big.data(), big.size()}}, H},
        {"no height", {{one.data(), 1}}, 0},
        {"too high", {{one.data(), 1}}, 0x10000},
    };
    for (const auto &c : cases) {
        Bytes out(3, 0xAB);
        EXPECT_FALSE(AssembleProresFrame(frame.data(), parts, c.height, c.slices, &out)) << c.what;
        EXPECT_EQ(out, Bytes(3, 0xAB)) << c.what << ": written though refused";
    }
    // Put back together from its own slices, the frame is itself.
    std::vector<ProresSliceBytes> own;
    const std::vector<size_t> at = ProresSliceOffsets(frame.data(), parts);
    for (uint32_t i = 0; i < parts.slices; i++)
        own.push_back({frame.data() + at[i], at[i + 1] - at[i]});
    Bytes out;
    ASSERT_TRUE(AssembleProresFrame(frame.data(), parts, H, own, &out));
    EXPECT_EQ(out, frame);
}

} // namespace
