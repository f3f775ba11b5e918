#include "reconstruct/field_ops.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "driver/runstate.h"
#include "reconstruct/field_ops_simd.h"

namespace {

// Bytes in a line and lines in a frame of the run state's size; 0 for a size
// that is not positive.
size_t linebytes() {
    return gsmoxsize > 0 ? size_t(gsmoxsize) * 3 : 0;
}
size_t lines() {
    return gsmoysize > 0 ? size_t(gsmoysize) : 0;
}

// For a weight that is a multiple of 1/256 from 0 to 1, the number m of
// 256ths; -1 for any other weight. For such a weight, 1 - weight, both
// products and their sum are exact in double precision (at most 17
// significant bits), so the truncated blend is exactly
// (first x (256 - m) + second x m) >> 8 in integers. The weights of the
// reconstruction pass, 0, 0.25, 0.5 and 0.75, are of this kind.
int weight256(double weight) {
    if (!(weight >= 0.0 && weight <= 1.0))
        return -1;
    const double scaled = weight * 256.0; // exact: a power of two
    if (scaled != std::floor(scaled))
        return -1;
    return int(scaled);
}

} // namespace

void mergefieldsref(const unsigned char *first, const unsigned char *second, unsigned char *out) {
    const size_t row = linebytes(), height = lines();
    for (size_t y = 0; y < height; y++) {
        const unsigned char *in = y % 2 == 0 ? first : second;
        for (size_t i = y * row; i < (y + 1) * row; i++)
            out[i] = in[i];
    }
}

void expandfieldtoframeref(const unsigned char *in, unsigned char *out) {
    const size_t row = linebytes(), height = lines();
    for (size_t y = 0; y < height; y++) {
        for (size_t i = y * row; i < (y + 1) * row; i++) {
            if (y % 2 == 1 || y == height - 1)
                out[i] = in[i];
            else if (y == 0)
                out[i] = in[i + row];
            else
                out[i] = static_cast<unsigned char>((in[i - row] + in[i + row]) >> 1);
        }
    }
}

void blendframesref(double weight, const unsigned char *first, const unsigned char *second,
                    unsigned char *out) {
    const double complement = 1.0 - weight;
    const size_t len = linebytes() * lines();
    for (size_t i = 0; i < len; i++)
        out[i] = static_cast<unsigned char>(int(first[i] * complement + second[i] * weight));
}

void expandfieldtoframeat(int level, const unsigned char *in, unsigned char *out) {
    const size_t row = linebytes(), height = lines();
    // Each odd line is read once and gives itself and the even line above it;
    // line 1 gives line 0 a copy of itself.
    for (size_t y = 1; y < height; y += 2)
        expandline(level, y == 1 ? nullptr : in + (y - 2) * row, in + y * row, out + y * row,
                   out + (y - 1) * row, row);
    // The last line of an odd height is even and keeps the input's line; for
    // height 1 that is line 0.
    if (height % 2 == 1)
        std::memcpy(out + (height - 1) * row, in + (height - 1) * row, row);
}

void blendframesat(int level, double weight, const unsigned char *first,
                   const unsigned char *second, unsigned char *out) {
    const int m = weight256(weight);
    if (m < 0) {
        // Any other weight: products and sum are rounded, and only the double
        // loop rounds them the same way.
        blendframesref(weight, first, second, out);
        return;
    }
    blendline(level, m, first, second, out, linebytes() * lines());
}

void mergefields(const unsigned char *first, const unsigned char *second, unsigned char *out) {
    const size_t row = linebytes(), height = lines();
    for (size_t y = 0; y < height; y++)
        std::memcpy(out + y * row, (y % 2 == 0 ? first : second) + y * row, row);
}

void expandfieldtoframe(const unsigned char *in, unsigned char *out) {
    expandfieldtoframeat(fieldopssimdlevel(), in, out);
}

void blendframes(double weight, const unsigned char *first, const unsigned char *second,
                 unsigned char *out) {
    blendframesat(fieldopssimdlevel(), weight, first, second, out);
}
