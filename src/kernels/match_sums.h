// The sums behind the field match (the analysis pass's comb measures) over
// RGB24 frames of width x height pixels (three bytes a pixel, rows top to
// bottom with no gap; even lines field 1, odd lines field 2).
//
// A weave takes its even lines from one frame and its odd lines from
// another (or both from one frame, the frame as it is). Where the two fields
// show one instant, a byte rarely stands out from both of its vertical
// neighbours (the other field's lines above and below) by more than it
// stands out from its own field's lines two above and two below; where they
// show two instants, every moving edge does: the weave is combed. The comb
// excess of a byte is
//   max(0, stickout(y - 1, y + 1) - stickout(y - 2, y + 2) - combnoise)
// where stickout(a, b) is how far the byte lies above both lines a and b
// (or below both), the smaller of the two differences, 0 when it lies
// between them. The sums add it over the measured bytes of lines 2 to
// height - 3; N counts the bytes of one weave that were measured.
//
// The measured bytes: each line is cut into bands of combband bytes from
// its start (the last one may be shorter), and the lines into pairs from
// line combmargin on (an even line and the odd line below it, one line of
// each field). Band b of pair k is measured when b + k is a multiple of
// combbandstep: a checkerboard of bands that measures every column and both
// fields in turn. A comb (alternating lines) runs along whole edges, over
// many bands and pairs, so the mean over one byte in combbandstep stays
// within a few percent of the mean over every byte (on a telecined test
// movie: half of the frames within 0.4 %, the worst within 6 %), and the
// weave found cleanest stays the same. The faster forms skip the bands not
// measured: half the arithmetic of measuring every byte.
//
// The plain loops are the reference; the faster forms (kernels.h) give
// exactly their sums.
#pragma once

#include <cstdint>

// Differences of up to this many levels (0..255) a byte may stand out from
// the other field more than from its own without counting: film grain and
// the noise of a compressed source make such small stick-outs everywhere,
// in a matching weave as in a combed one.
constexpr int combnoise = 8;

// The first and the last line measured keep two lines on each side.
constexpr int combmargin = 2;

// The bands of the checkerboard of measured bytes, in bytes (a multiple of
// the 16- and 32-byte blocks of the faster forms), and one band in how many
// is measured.
constexpr int combband = 32;
constexpr int combbandstep = 2;

// Whether byte x (0 to 3 x width - 1) of line y (combmargin to
// height - 1 - combmargin) is measured.
constexpr bool combmeasured(long x, int y) {
    return (x / combband + (y - combmargin) / 2) % combbandstep == 0;
}

// The bytes measured in each weave of a frame of width x height pixels.
int64_t combmeasuredbytes(int width, int height);

struct matchsums {
    int64_t own = 0; // cur's field 1 with cur's field 2
    int64_t x1 = 0;  // cur's field 1 with prev's field 2
    int64_t x2 = 0;  // cur's field 2 with prev's field 1
    int64_t n = 0;   // bytes measured in each weave
};

// The plain loops. With prev null only `own` is measured (x1, x2 stay 0).
matchsums matchsumsref(const unsigned char *cur, const unsigned char *prev, int width, int height);
