// colour/: colour conversion. Decoded frames into 32-bit ARGB (here: the
// file's colour matrix and range, interlaced 4:2:0 pictures a field at a
// time), and our own vectorised 4:2:2 kernels both ways
// (yuv422_to_argb.h, argb_to_yuv422.h) that give swscale's bytes. The
// kernels are pure and depend on nothing; the frame conversion takes a
// frame, its stream's parameters and the state it keeps between frames,
// and uses libswscale. Depends on common/ and the public headers only.
//
// The two ways a decoded frame becomes ARGB: ConvertFrameToARGB takes our
// own 4:2:2 conversion where it gives swscale's bytes and swscale
// everywhere else; ConvertFrameWithSwscale is the swscale path alone, for
// comparisons.
#pragma once

#include <cstdint>

#include "common/ffmpeg_ptr.h"
#include "common/row_halves.h"
#include "toolbox/types.h"

struct AVCodecParameters;
struct AVFrame;

// What the conversion of a stream's frames keeps from one frame to the
// next: swscale's contexts for whole frames and for single fields, kept
// while the sizes and formats stay, and the two halves of the rows of our
// own conversion with the thread of the second.
struct FrameConversion {
    SwsPtr sws;
    SwsPtr swsField;
    int swsKey[5] = {}, swsFieldKey[5] = {}; // source w, h, format; target w, h
    RowHalves halves;
};

// Converts a decoded frame into ARGB of outWidth x outHeight (rows of
// 4 x outWidth bytes), with the frame's colour matrix and range, or its
// stream's (`stream`, may be null) where the frame states none.
OSErr ConvertFrameToARGB(FrameConversion *c, const AVFrame *frame, const AVCodecParameters *stream,
                         int outWidth, int outHeight, uint8_t *argb);
OSErr ConvertFrameWithSwscale(FrameConversion *c, const AVFrame *frame,
                              const AVCodecParameters *stream, int outWidth, int outHeight,
                              uint8_t *argb);
