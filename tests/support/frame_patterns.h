// RGB24 test frames: random ones and the worst cases of pixel kernels (all 0,
// all 255, alternating bytes, pixels or lines), each in a buffer of exactly
// its size, so that AddressSanitizer sees a read or write past its end.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <vector>

using frame = std::vector<unsigned char>;

enum class pattern { random, zeros, full, bytes, pixels, lines, checker };

inline const char *patternname(pattern p) {
    switch (p) {
    case pattern::random:
        return "random";
    case pattern::zeros:
        return "zeros";
    case pattern::full:
        return "full";
    case pattern::bytes:
        return "bytes";
    case pattern::pixels:
        return "pixels";
    case pattern::lines:
        return "lines";
    case pattern::checker:
        return "checker";
    }
    return "?";
}

inline const std::vector<pattern> allpatterns = {pattern::random, pattern::zeros,  pattern::full,
                                                 pattern::bytes,  pattern::pixels, pattern::lines,
                                                 pattern::checker};

// A frame of width x height pixels; seed varies the random frames, and
// inverts the alternating ones when odd, so two frames of one pattern differ
// in every byte.
inline frame makeframe(pattern p, int width, int height, unsigned seed = 1) {
    frame f(size_t(width) * size_t(height) * 3);
    std::mt19937 gen(seed);
    const unsigned char hi = seed % 2 ? 255 : 0, lo = 255 - hi;
    for (size_t i = 0; i < f.size(); i++) {
        const size_t x = i / 3 % size_t(width), y = i / 3 / size_t(width);
        switch (p) {
        case pattern::random:
            f[i] = static_cast<unsigned char>(gen());
            break;
        case pattern::zeros:
            f[i] = 0;
            break;
        case pattern::full:
            f[i] = 255;
            break;
        case pattern::bytes:
            f[i] = i % 2 ? hi : lo;
            break;
        case pattern::pixels:
            f[i] = x % 2 ? hi : lo;
            break;
        case pattern::lines:
            f[i] = y % 2 ? hi : lo;
            break;
        case pattern::checker:
            f[i] = (x + y) % 2 ? hi : lo;
            break;
        }
    }
    return f;
}

// Frame sizes for exactness checks: the smallest frames, lines just under,
// at and just over the blocks of 16 and 32 bytes (a pixel is 3 bytes, and
// frameanal counts 3 x (width - 1) bytes a line), odd widths and heights,
// and the nominal 720 x 486 with one pixel more each way.
struct framesize {
    int width;
    int height;
};

inline const std::vector<framesize> checksizes = {
    {1, 1},  {1, 2},    {2, 1},  {2, 2},  {3, 3},     {5, 7},    {6, 4},
    {7, 5},  {11, 3},   {12, 2}, {17, 9}, {22, 6},    {23, 5},   {33, 4},
    {64, 3}, {100, 33}, {1, 40}, {40, 1}, {720, 486}, {721, 487}};

inline std::string sizename(framesize s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height);
}
