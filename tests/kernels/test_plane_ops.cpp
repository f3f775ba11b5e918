// The weave, the field rebuilt into a frame and the blend on planes of
// native pictures follow the same rules as on RGB frames, on planes whose
// rows lie further apart than their pixels reach (the padding is never read
// or written), with samples of one byte and of two.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "kernels/field_ops.h"
#include "kernels/plane_ops.h"

namespace {

TEST(PlaneOps, MergeFieldPlaneWeavesAsMergeFieldsInEitherOrder) {
    constexpr int width = 6, height = 5;
    constexpr long row = width * 3;  // RGB24 bytes of one row
    constexpr long stride = row + 7; // padded rows of the plane views
    for (fieldorder order : {bottomfieldfirst, topfieldfirst}) {
        std::vector<unsigned char> a(size_t(row) * height), b(a.size()), want(a.size());
        for (size_t i = 0; i < a.size(); i++) {
            a[i] = static_cast<unsigned char>(i * 7 + 1);
            b[i] = static_cast<unsigned char>(i * 13 + 200);
        }
        mergefields(a.data(), b.data(), want.data(), width, height, order);

        // The same pictures in padded planes; the padding holds a marker.
        constexpr uint8_t pad = 0xEE;
        std::vector<uint8_t> pa(size_t(stride) * height, pad), pb(pa), po(pa);
        for (int y = 0; y < height; y++)
            for (long x = 0; x < row; x++) {
                pa[size_t(y * stride + x)] = a[size_t(y * row + x)];
                pb[size_t(y * stride + x)] = b[size_t(y * row + x)];
            }
        mergefieldplane({pa.data(), stride}, {pb.data(), stride}, {po.data(), stride}, row, height,
                        order);
        for (int y = 0; y < height; y++) {
            for (long x = 0; x < row; x++)
                ASSERT_EQ(po[size_t(y * stride + x)], want[size_t(y * row + x)])
                    << "order " << order << " row " << y << " byte " << x;
            for (long x = row; x < stride; x++)
                ASSERT_EQ(po[size_t(y * stride + x)], pad) << "padding of row " << y;
        }
    }
}

// A padded plane of `rows` rows of `row` bytes holding `bytes`; the
// padding holds a marker.
constexpr uint8_t kPad = 0xEE;
std::vector<uint8_t> padded(const std::vector<uint8_t> &bytes, long row, long stride, int rows) {
    std::vector<uint8_t> p(size_t(stride) * size_t(rows), kPad);
    for (int y = 0; y < rows; y++)
        std::copy_n(bytes.begin() + y * row, row, p.begin() + y * stride);
    return p;
}

// The rows of a padded plane without the padding, and whether the padding
// kept its marker.
std::vector<uint8_t> unpadded(const std::vector<uint8_t> &p, long row, long stride, int rows,
                              bool &padkept) {
    std::vector<uint8_t> out;
    padkept = true;
    for (int y = 0; y < rows; y++) {
        out.insert(out.end(), p.begin() + y * stride, p.begin() + y * stride + row);
        for (long x = row; x < stride; x++)
            padkept = padkept && p[size_t(y * stride + x)] == kPad;
    }
    return out;
}

// One-byte samples: the RGB frame's bytes as one plane give the RGB
// operations' bytes, on random frames of even heights (where the two rules
// for the last line agree) and odd widths, in both orders, inputs unchanged.
TEST(PlaneOps, FieldAndBlendOfOneByteSamplesAsOnRgbFrames) {
    std::mt19937 rng(7);
    for (int width : {1, 5, 33})
        for (int height : {2, 6, 40}) {
            const long row = width * 3, stride = row + 5;
            std::vector<uint8_t> a(size_t(row * height)), b(a.size());
            for (auto *v : {&a, &b})
                for (auto &x : *v)
                    x = uint8_t(rng());
            const auto pa = padded(a, row, stride, height), pb = padded(b, row, stride, height);
            const auto pa0 = pa, pb0 = pb;
            bool padkept = false;
            for (fieldorder order : {bottomfieldfirst, topfieldfirst}) {
                std::vector<uint8_t> want(a.size()), po(pa.size(), kPad);
                expandfieldtoframeref(a.data(), want.data(), width, height, order);
                expandfieldplane({const_cast<uint8_t *>(pa.data()), stride}, {po.data(), stride},
                                 row, height, onebyte, order);
                EXPECT_EQ(unpadded(po, row, stride, height, padkept), want)
                    << width << "x" << height << " order " << order;
                EXPECT_TRUE(padkept);
            }
            for (double weight : {0.0, 0.25, 0.5, 0.75}) {
                std::vector<uint8_t> want(a.size()), po(pa.size(), kPad);
                blendframesref(weight, a.data(), b.data(), want.data(), width, height);
                blendplanes(weight, {const_cast<uint8_t *>(pa.data()), stride},
                            {const_cast<uint8_t *>(pb.data()), stride}, {po.data(), stride}, row,
                            height, onebyte);
                EXPECT_EQ(unpadded(po, row, stride, height, padkept), want)
                    << width << "x" << height << " weight " << weight;
                EXPECT_TRUE(padkept);
            }
            EXPECT_EQ(pa, pa0);
            EXPECT_EQ(pb, pb0);
        }
}

// Two-byte samples (10-bit, little-endian): means and mixes of whole
// samples, never of their bytes; an odd plane's last row of the other
// field copies the row above; a plane of one row is copied.
TEST(PlaneOps, FieldAndBlendOfTwoByteSamples) {
    auto plane = [](std::initializer_list<unsigned> samples) {
        std::vector<uint8_t> p;
        for (unsigned v : samples) {
            p.push_back(uint8_t(v & 0xff));
            p.push_back(uint8_t(v >> 8));
        }
        return p;
    };
    // Three rows of two samples: 255 and 1023, 0 and 0, 257 and 1021.
    const std::vector<uint8_t> in = plane({255, 1023, 0, 0, 257, 1021});
    std::vector<uint8_t> out(in.size(), kPad);
    auto view = [](const std::vector<uint8_t> &v) {
        return planeview{const_cast<uint8_t *>(v.data()), 4};
    };
    // Bottom field first keeps the odd rows: row 0 copies row 1, row 2
    // (the last) copies row 1.
    expandfieldplane(view(in), view(out), 4, 3, twobytes, bottomfieldfirst);
    EXPECT_EQ(out, plane({0, 0, 0, 0, 0, 0}));
    // Top field first keeps rows 0 and 2; row 1 is their mean: (255 + 257)
    // / 2 = 256 (a mean of bytes would give 0x00ff and 0x0101 -> 0x0080).
    expandfieldplane(view(in), view(out), 4, 3, twobytes, topfieldfirst);
    EXPECT_EQ(out, plane({255, 1023, 256, 1022, 257, 1021}));
    std::vector<uint8_t> one(4, kPad);
    expandfieldplane(view(in), view(one), 4, 1, twobytes, bottomfieldfirst);
    EXPECT_EQ(one, plane({255, 1023}));

    const std::vector<uint8_t> other = plane({1023, 1, 400, 4, 0, 3});
    blendplanes(0.25, view(in), view(other), view(out), 4, 3, twobytes);
    // 255 x 0.75 + 1023 x 0.25 = 447; 1023 x 0.75 + 0.25 = 767.5 -> 767.
    EXPECT_EQ(out, plane({447, 767, 100, 1, 192, 766}));
}

} // namespace
