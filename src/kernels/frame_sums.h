// The sums behind the frame metrics (measure/frame_metrics.h) over RGB24
// frames of width x height pixels (three bytes a pixel, rows top to bottom
// with no gap). All sums are 64-bit, so frames of any size up to the memory's
// limit give exact sums. The plain loops are the reference; the faster forms
// (kernels.h) give exactly their sums.
#pragma once

#include <cstdint>

// The four sums of frameanal, over every pixel but those of the last column
// and of the last line: level S, counted pixels N, horizontal H (to the
// right neighbour) and vertical V (to the neighbour below) differences. S, H
// and V add channel values, N counts pixels.
struct analsums {
    int64_t s = 0;
    int64_t n = 0;
    int64_t h = 0;
    int64_t v = 0;
};

// The sums of ttdocompare2 over the complete line pairs (y, y + 1): D1 over
// the even lines, D2 over the odd lines, and N, the channel values of one
// field that were compared.
struct fieldsums {
    int64_t d1 = 0;
    int64_t d2 = 0;
    int64_t n = 0;
};

// The plain loops.
analsums analsumsref(const unsigned char *buf, int width, int height);
fieldsums fieldsumsref(const unsigned char *cur, const unsigned char *prev, int width, int height);
