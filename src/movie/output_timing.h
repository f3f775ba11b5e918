// Exact times of the converted movie: the constant duration of its video
// samples, and the range of the source's timeline that its other tracks
// (sound) copy, so that both stay in step to the sample.
#pragma once

#include <cstdint>

// Every output video sample lasts `duration` units of 1/scale second.
struct outputtiming {
    int32_t scale = 0;
    int32_t duration = 0;
};

// Output timing for a source video of `sampleCount` samples that last
// `duration` units of 1/timeScale second in all: four output frames for
// every five source frames, so each lasts 5/4 of a source frame. Constant
// source durations give that value exactly (1001 in 30000 gives 1001 in
// 24000; 100 in 2997 gives 125 in 2997); uneven ones (a 600 time scale at
// 29.97 frames per second) near NTSC's 30000/1001 give 1001 in 24000,
// others the average to the unit of a fine scale. {0, 0} for no samples.
outputtiming outputframetiming(int64_t sampleCount, int64_t duration, int64_t timeScale);

// Output timing of film pictures taken one for one from coded frames of
// film (soft telecine): 1001 in 24000.
outputtiming filmframetiming();

// A time on the source's timeline: `start` units of 1/scale second.
struct sourcetime {
    int64_t start = 0;
    int32_t scale = 0;
};

// Where the film picture that a pull-list entry rebuilds truly begins, in
// half-fields (quarters of a source frame) after the start of the frame
// that holds the picture's first field used by the entry: `position` that
// frame's cycle position (0..4), `field` 0 when the picture's field there
// is the frame's earlier one, 1 the later one; `advanced` for 2:3:3:2
// pulldown, else 3:2. Negative when the picture began in the frame before.
int filmpicturestart(int position, int field, bool advanced);

// `t` moved by `halffields` quarters of a source frame that lasts
// duration / sampleCount units of 1/timeScale second: exactly, in units that
// hold both when they fit 31 bits, else rounded to t's own units. `t`
// unchanged for no shift or no frame duration.
sourcetime shiftbyhalffields(sourcetime t, int halffields, int64_t sampleCount, int64_t duration,
                             int64_t timeScale);

// A range of the source's timeline in units of 1/scale second.
struct exactrange {
    int64_t start = 0;
    int64_t duration = 0;
    int32_t scale = 0;
};

// The range that `frames` output samples of `timing` cover when the first
// starts at `start` units of 1/startScale second of the source's timeline
// (negative when that picture began before the source's presentation: the
// copied tracks then start that much later than the video). In the least
// common multiple of both scales when it fits 31 bits, so that nothing is
// rounded; else in startScale, the duration rounded.
exactrange soundrange(int64_t start, int32_t startScale, int64_t frames, outputtiming timing);
