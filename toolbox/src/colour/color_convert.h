// The two ways a decoded frame becomes ARGB: ConvertFrameToARGB (declared
// in movie_reader.h) takes our own 4:2:2 conversion where it gives
// swscale's bytes and swscale everywhere else; this is the swscale path
// alone, for comparisons.
#pragma once

#include "read/movie_reader.h"

OSErr ConvertFrameWithSwscale(VideoDecoder *v, const AVFrame *frame, int outWidth, int outHeight,
                              uint8_t *argb);
