// The sums of the analysis pass over one capture, all three together: the
// level sums of the frame (frameanal), the field differences to the capture
// before it (ttdocompare2) and the field match (match_sums.h), over RGB24
// frames of width x height pixels (rows top to bottom with no gap).
//
// Each of the three reads every line of the frames. Taken one after the
// other over whole frames, each reads them from memory again: at 1920 x 1080
// a frame is 6 MB, more than the processor's caches keep. Here the frames
// are taken in strips of a few lines, and the three kernels run over one
// strip after the other while its lines are in the cache: each line comes
// from memory once. The sums are those of the three over whole frames, byte
// for byte (all three add line by line, and the strips start where the
// field match's checkerboard and the fields' line pairs start anew).
#pragma once

#include "kernels/frame_sums.h"
#include "kernels/kernels.h"
#include "kernels/match_sums.h"

struct analysissums {
    analsums anal;
    fieldsums fields; // all 0 without a capture before
    matchsums match;  // x1, x2 0 without a capture before
};

// The reference: the three plain loops over whole frames. prev may be null
// (the first capture): the field sums and the match's x1, x2 stay 0.
analysissums analysissumsref(const unsigned char *cur, const unsigned char *prev, int width,
                             int height);

// The same sums, strip by strip, with the forms of `set` (kernels.h).
analysissums analysissumswith(const kernelset &set, const unsigned char *cur,
                              const unsigned char *prev, int width, int height);
