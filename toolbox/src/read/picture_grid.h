// The times of a source's pictures when they are copied out of another
// container: on the grid of the stream's frame rate where the rate is
// known, so that every picture lasts exactly one frame (Matroska keeps
// milliseconds, so that 29.97 frames a second come as 33 and 34 ms);
// otherwise the stream's own times and units.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/rational.h>
}

struct PictureGrid {
    bool known = false;       // a usable frame rate was found
    AVRational rate{0, 1};    // frames a second, reduced
    AVRational outBase{0, 1}; // the copy's units: 1/rate.num s, or the stream's own
    int64_t frameTicks = 0;   // one frame in outBase units (rate.den); 0 when not known
};

// Frame rates taken as known: 1 to 1000 frames a second with numerator and
// denominator at most this (30000/1001, 24000/1001, 25/1, ...).
constexpr int kMostRateTerm = 1000000;

// The grid of a stream with average rate `avg` and base rate `base` (the
// first usable one counts; 0/0 or 0/1 is none), times in `streamBase`.
PictureGrid PictureGridOf(AVRational avg, AVRational base, AVRational streamBase);

// A time of the stream (`ts` in `streamBase`, from the source's time 0) in
// the copy's units: the nearest frame of the grid, or unchanged without one.
int64_t PictureGridTime(const PictureGrid &grid, int64_t ts, AVRational streamBase);
