// Field and frame operations that build one progressive output frame from
// captured source frames. All buffers are RGB24 frames of width x height
// pixels (three bytes a pixel, rows top to bottom with no gap). `order` says
// which lines hold the field first in time: the odd lines for
// bottomfieldfirst, the even lines for topfieldfirst. Every byte of the
// output is written; the output buffer is never one of the inputs, and the
// inputs are only read.
#pragma once

#include "kernels/field_order.h"

// Weaves two frames: the lines of the field later in time from `first`, the
// lines of the field first in time from `second`. A picture split over two
// frames has its first field at the end of one frame and its second at the
// start of the next: mergefields(that frame, the next) weaves it whole. (For
// bottomfieldfirst: the even lines of first, the odd lines of second.)
void mergefields(const unsigned char *first, const unsigned char *second, unsigned char *out,
                 int width, int height, fieldorder order);

// Rebuilds a whole frame from the field first in time of `in`:
// - the lines of that field are copied unchanged;
// - a line of the other field with lines on both sides gets, channel by
//   channel, the integer mean (a + b) >> 1 of the line above and the line
//   below;
// - line 0, when it is of the other field, has only line 1 beside it and
//   takes a copy of it, so that the output holds nothing of the other field;
// - the last line, when it is of the other field: for bottomfieldfirst (an
//   odd height) it keeps the input's own line, so a frame of height 1 is
//   copied; for topfieldfirst (an even height) it takes a copy of the line
//   above.
void expandfieldtoframe(const unsigned char *in, unsigned char *out, int width, int height,
                        fieldorder order);

// Mixes two frames: every channel is first x (1 - weight) + second x weight,
// computed in double precision in that order and truncated toward zero.
// weight (0 to 1) is the share of second; 0 reproduces first.
void blendframes(double weight, const unsigned char *first, const unsigned char *second,
                 unsigned char *out, int width, int height);

// The plain scalar loops of the three operations: the same output, byte for
// byte. The faster forms are tested against these.
void mergefieldsref(const unsigned char *first, const unsigned char *second, unsigned char *out,
                    int width, int height, fieldorder order);
void expandfieldtoframeref(const unsigned char *in, unsigned char *out, int width, int height,
                           fieldorder order);
void blendframesref(double weight, const unsigned char *first, const unsigned char *second,
                    unsigned char *out, int width, int height);

// The forms of one instruction set level (kernels.h); expandfieldtoframe and
// blendframes use the processor's. A blend weight that is not a multiple of
// 1/256 takes the reference loop at every level.
void expandfieldtoframeat(int level, const unsigned char *in, unsigned char *out, int width,
                          int height, fieldorder order);
void blendframesat(int level, double weight, const unsigned char *first,
                   const unsigned char *second, unsigned char *out, int width, int height);
