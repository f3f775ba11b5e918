// Pictures: the frame of a movie at a movie time, drawn into the current
// offscreen world. A picture is a handle (free it with DisposeHandle) whose
// block starts with a Picture header; the pixels that follow are private.
#pragma once

#include "toolbox/types.h"

struct Picture {
    int16_t picSize; // unused, 0
    Rect picFrame;   // the picture's own size: top 0, left 0, the movie box's size
};
using PicPtr = Picture *;
using PicHandle = Picture **;

// The frame shown at `time` (movie time) of the movie's video, converted to
// 8-bit red, green and blue at the movie box's size: the file's colour
// matrix and range (ITU-R BT.601 limited range for standard definition when
// the file says nothing, BT.709 above 576 lines), the two fields of an
// interlaced 4:2:0 picture converted each on its own. A time before the first
// sample gives the first, one at or past the end the last. nullptr on failure
// (GetMoviesError tells why: invalidMovie, badFileFormat for a movie without
// video, codecErr when the sample cannot be decoded, memFullErr).
PicHandle GetMoviePict(Movie theMovie, TimeValue time);

// Draws the picture into `dstRect` of the current world, scaled when the
// sizes differ, clipped to the world; the bytes past the last pixel of each
// row are left alone.
void DrawPicture(PicHandle myPicture, const Rect *dstRect);

// The picture's own pixels, read-only: picFrame's rows of ARGB, *rowBytes
// bytes apart, what DrawPicture draws at the picture's size, without the
// copy into a world. Valid until the handle is disposed; nullptr (and
// *rowBytes 0) for a handle that holds no picture.
const unsigned char *GetPicturePixels(PicHandle myPicture, long *rowBytes);
