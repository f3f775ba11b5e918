// Field and frame operations that build one progressive output frame from
// captured source frames. All buffers are RGB24 frames of gsmoxsize x
// gsmoysize pixels (three bytes a pixel, rows top to bottom with no gap; even
// lines field 1, odd lines field 2), read from the run state at each call.
// Every byte of the output is written; the output buffer is never one of the
// inputs, and the inputs are only read.
#pragma once

// Weaves two frames: the even lines of first and the odd lines of second.
void mergefields(const unsigned char *first, const unsigned char *second, unsigned char *out);

// Rebuilds a whole frame from the odd lines (field 2) of in:
// - odd lines are copied unchanged;
// - an even line with lines on both sides gets, channel by channel, the
//   integer mean (a + b) >> 1 of the line above and the line below;
// - line 0 has only line 1 beside it and takes a copy of line 1, so that the
//   output holds nothing of the input's field 1 apart from the case below;
// - the last line keeps the input's own line (with an odd height it is an
//   even line with no line below); so a frame of height 1 is copied.
void expandfieldtoframe(const unsigned char *in, unsigned char *out);

// Mixes two frames: every channel is first x (1 - weight) + second x weight,
// computed in double precision in that order and truncated toward zero.
// weight (0 to 1) is the share of second; 0 reproduces first.
void blendframes(double weight, const unsigned char *first, const unsigned char *second,
                 unsigned char *out);

// The plain scalar loops of the three operations: the same output, byte for
// byte. The faster forms are tested against these.
void mergefieldsref(const unsigned char *first, const unsigned char *second, unsigned char *out);
void expandfieldtoframeref(const unsigned char *in, unsigned char *out);
void blendframesref(double weight, const unsigned char *first, const unsigned char *second,
                    unsigned char *out);

// The fast forms by instruction set level: 0 plain loops, 1 SSE2, 2 AVX2; a
// level above fieldopssimdlevel() (field_ops_simd.h) counts as that one.
// expandfieldtoframe and
// blendframes use the best level; tests and benchmarks pick each. A blend
// weight that is not a multiple of 1/256 takes the reference loop at every
// level.
void expandfieldtoframeat(int level, const unsigned char *in, unsigned char *out);
void blendframesat(int level, double weight, const unsigned char *first,
                   const unsigned char *second, unsigned char *out);
