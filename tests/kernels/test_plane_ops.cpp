// The weave on planes of native pictures follows the same rule as the
// weave on RGB frames, on planes whose rows lie further apart than their
// pixels reach (the padding is never read or written).
#include <gtest/gtest.h>

#include <cstdint>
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

} // namespace
