#include "kernels/field_ops.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "kernels/kernels.h"

namespace {

// Bytes in a line and lines in a frame; 0 for a size that is not positive.
size_t linebytes(int width) {
    return width > 0 ? size_t(width) * 3 : 0;
}
size_t lines(int height) {
    return height > 0 ? size_t(height) : 0;
}

// Parity of the lines that hold the field first in time: 1 odd, 0 even.
size_t firstparity(fieldorder order) {
    return order == bottomfieldfirst ? 1 : 0;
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

void mergefieldsref(const unsigned char *first, const unsigned char *second, unsigned char *out,
                    int width, int height, fieldorder order) {
    const size_t row = linebytes(width), h = lines(height), early = firstparity(order);
    for (size_t y = 0; y < h; y++) {
        const unsigned char *in = y % 2 == early ? second : first;
        for (size_t i = y * row; i < (y + 1) * row; i++)
            out[i] = in[i];
    }
}

void expandfieldtoframeref(const unsigned char *in, unsigned char *out, int width, int height,
                           fieldorder order) {
    const size_t row = linebytes(width), h = lines(height), early = firstparity(order);
    for (size_t y = 0; y < h; y++) {
        for (size_t i = y * row; i < (y + 1) * row; i++) {
            if (y % 2 == early)
                out[i] = in[i];
            else if (y == h - 1)
                out[i] = order == bottomfieldfirst ? in[i] : in[i - row];
            else if (y == 0)
                out[i] = in[i + row];
            else
                out[i] = static_cast<unsigned char>((in[i - row] + in[i + row]) >> 1);
        }
    }
}

void blendframesref(double weight, const unsigned char *first, const unsigned char *second,
                    unsigned char *out, int width, int height) {
    const double complement = 1.0 - weight;
    const size_t len = linebytes(width) * lines(height);
    for (size_t i = 0; i < len; i++)
        out[i] = static_cast<unsigned char>(int(first[i] * complement + second[i] * weight));
}

void expandfieldtoframeat(int level, const unsigned char *in, unsigned char *out, int width,
                          int height, fieldorder order) {
    const size_t row = linebytes(width), h = lines(height);
    if (h == 0)
        return;
    const auto expandline = kernelsat(level).expandline;
    if (order == bottomfieldfirst) {
        // Each odd line is read once and gives itself and the even line
        // above it; line 1 gives line 0 a copy of itself.
        for (size_t y = 1; y < h; y += 2)
            expandline(y == 1 ? nullptr : in + (y - 2) * row, in + y * row, out + y * row,
                       out + (y - 1) * row, row);
        // The last line of an odd height is even and keeps the input's line;
        // for height 1 that is line 0.
        if (h % 2 == 1)
            std::memcpy(out + (h - 1) * row, in + (h - 1) * row, row);
        return;
    }
    // Top field first: line 0 is kept; each further even line gives itself
    // and the odd line above it.
    std::memcpy(out, in, row);
    for (size_t y = 2; y < h; y += 2)
        expandline(in + (y - 2) * row, in + y * row, out + y * row, out + (y - 1) * row, row);
    // The last line of an even height is odd and has only the line above.
    if (h % 2 == 0)
        std::memcpy(out + (h - 1) * row, in + (h - 2) * row, row);
}

void blendframesat(int level, double weight, const unsigned char *first,
                   const unsigned char *second, unsigned char *out, int width, int height) {
    const int m = weight256(weight);
    if (m < 0) {
        // Any other weight: products and sum are rounded, and only the double
        // loop rounds them the same way.
        blendframesref(weight, first, second, out, width, height);
        return;
    }
    kernelsat(level).blendline(m, first, second, out, linebytes(width) * lines(height));
}

void mergefields(const unsigned char *first, const unsigned char *second, unsigned char *out,
                 int width, int height, fieldorder order) {
    const size_t row = linebytes(width), h = lines(height), early = firstparity(order);
    for (size_t y = 0; y < h; y++)
        std::memcpy(out + y * row, (y % 2 == early ? second : first) + y * row, row);
}

void expandfieldtoframe(const unsigned char *in, unsigned char *out, int width, int height,
                        fieldorder order) {
    expandfieldtoframeat(cpulevel(), in, out, width, height, order);
}

void blendframes(double weight, const unsigned char *first, const unsigned char *second,
                 unsigned char *out, int width, int height) {
    blendframesat(cpulevel(), weight, first, second, out, width, height);
}
