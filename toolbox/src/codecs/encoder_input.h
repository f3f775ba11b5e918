// A pixel map's ARGB rows into a frame of an encoder's pixel format, in the
// colour the encode uses: the toolbox's own 4:2:2 conversion where it gives
// swscale's bytes, else swscale (its context kept with the encoder).
#pragma once

#include "codecs/codec_map.h"
#include "codecs/colour_choice.h"
#include "codecs/encoder_cache.h"
#include "toolbox/gworld.h"

struct AVFrame;

// The rectangle `r` of `src` into `frame` (allocated here) for `e`'s
// encoder; 'yuv2' with its chroma signed. codecErr when swscale cannot be
// set up or fails, memFullErr when a frame cannot be allocated.
OSErr ConvertToEncoderFrame(EncoderCache &cache, PixMapHandle src, const Rect *r,
                            const CodecMapEntry &e, const Colour &colour, AVFrame *frame);
