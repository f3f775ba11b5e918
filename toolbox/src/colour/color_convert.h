// colour/: colour conversion. Decoded frames into 32-bit ARGB (here: the
// file's colour matrix and range, interlaced 4:2:0 pictures a field at a
// time), and our own vectorised 4:2:2 kernels both ways
// (yuv422_to_argb.h, argb_to_yuv422.h) that give swscale's bytes. The
// kernels are pure and depend on nothing; the frame conversion uses
// libswscale and keeps its contexts in the reading side's decoder (read/).
//
// The two ways a decoded frame becomes ARGB: ConvertFrameToARGB takes our
// own 4:2:2 conversion where it gives swscale's bytes and swscale
// everywhere else; ConvertFrameWithSwscale is the swscale path alone, for
// comparisons.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

struct AVFrame;
struct VideoDecoder; // read/movie_reader.h

// Converts a decoded frame into ARGB of outWidth x outHeight (rows of
// 4 x outWidth bytes), with the frame's colour matrix and range. The
// swscale contexts are the decoder's, kept while sizes and formats stay.
OSErr ConvertFrameToARGB(VideoDecoder *v, const AVFrame *frame, int outWidth, int outHeight,
                         uint8_t *argb);
OSErr ConvertFrameWithSwscale(VideoDecoder *v, const AVFrame *frame, int outWidth, int outHeight,
                              uint8_t *argb);
