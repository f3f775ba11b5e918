/*
 * Picks a stream's first usable frame rate and units in which one frame is a whole number of
 * ticks, then moves times by rounding them to a frame number and multiplying by those ticks.
 * Without a usable rate, times pass unchanged.
 */
#include "read/picture_grid.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace {

bool usableRate(AVRational r) {
    if (r.num <= 0 || r.den <= 0 || r.num > kMostRateTerm || r.den > kMostRateTerm)
        return false;
    // 1 to 1000 frames a second.
    return r.num >= r.den && int64_t(r.num) <= int64_t(r.den) * 1000;
}

} // namespace

PictureGrid PictureGridOf(AVRational avg, AVRational base, AVRational streamBase) {
    PictureGrid g;
    g.outBase = streamBase;
    const AVRational rates[] = {avg, base};
    for (AVRational r : rates) {
        if (!usableRate(r))
            continue;
        av_reduce(&g.rate.num, &g.rate.den, r.num, r.den, kMostRateTerm);
        g.known = true;
        g.outBase = AVRational{1, g.rate.num};
        g.frameTicks = g.rate.den;
        break;
    }
    return g;
}

// At 30000/1001, 33 ms rounds to frame 1 and gives 1001 ticks.
int64_t PictureGridTime(const PictureGrid &grid, int64_t ts, AVRational streamBase) {
    if (!grid.known)
        return ts;
    // The frame number: the time in frame durations (1/rate), rounded.
    const int64_t frame = av_rescale_q_rnd(ts, streamBase, AVRational{grid.rate.den, grid.rate.num},
                                           AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    int64_t t = 0;
    // INT64_MIN itself is AV_NOPTS_VALUE, so the lower clamp stays one above it.
    if (__builtin_mul_overflow(frame, grid.frameTicks, &t))
        return frame < 0 ? INT64_MIN + 1 : INT64_MAX;
    return t;
}
