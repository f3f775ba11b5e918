// The content range in source movie time: frame numbers over the frame rate
// in the movie's units, the division first and truncated toward zero.
#include <gtest/gtest.h>

#include "runstate/runstate.h"
#include "movie/movie.h"
#include "movie/output_timing.h"

namespace {

TEST(OutputTimes, ContentRangeFramesBecomeTruncatedMovieTimes) {
    struct Case {
        int scale;
        double fps;
        int first, last;
        int start, end;
    };
    const Case cases[] = {
        {600, 29.97, 12, 12, 240, 240},  // 240.24 truncated
        {600, 29.97, 5, 100, 100, 2002}, // copies 1902 units of every track
        {30000, 30000.0 / 1001.0, 0, 90, 0, 90090},
        {1000, 30000.0 / 1001.0, 7, 89, 233, 2969}, // 233.566..., 2969.63...
    };
    for (const Case &c : cases) {
        sourcemovie src;
        src.gsmo_time_scale = c.scale;
        src.gsfps = c.fps;
        detection det;
        det.gsfirst = c.first;
        det.gslast = c.last;
        const records recs;
        EXPECT_EQ(mgetistart(src, det), c.start) << c.scale << " " << c.first;
        EXPECT_EQ(mgetiend(src, recs, det), c.end) << c.scale << " " << c.last;
    }
}

// Output samples last 5/4 of a source frame, exactly, in the smallest
// units that hold that duration as a whole number.
TEST(OutputTimes, OutputSamplesLastFiveQuartersOfASourceFrame) {
    struct Case {
        int64_t samples, duration, scale;
        int32_t outScale, outDuration;
    };
    const Case cases[] = {
        {597, 597 * 1001, 30000, 24000, 1001},   // NTSC in its usual units
        {90, 90 * 100, 2997, 2997, 125},         // 29.97 exactly: 23.976 exactly
        {1000, 1000 * 2002, 60000, 24000, 1001}, // finer units, the same rate
        {50, 1001, 600, 24000, 1001},            // 20 or 21 units a frame: NTSC on average
        {90, 90 * 80, 2400, 600, 25},            // 30 frames a second: 24, in 1/600 s
        {30, 30 * 40, 1000, 600, 30},            // 25 frames a second: 20
        {3, 101, 1000, 2400, 101},               // uneven, far from NTSC: the exact average
        {0, 0, 30000, 0, 0},                     // no samples
        {10, 10 * 1001, 0, 0, 0},                // no time scale
    };
    for (const Case &c : cases) {
        const outputtiming t = outputframetiming(c.samples, c.duration, c.scale);
        EXPECT_EQ(t.scale, c.outScale) << c.samples << " in " << c.duration << "/" << c.scale;
        EXPECT_EQ(t.duration, c.outDuration) << c.samples << " in " << c.duration << "/" << c.scale;
    }
}

// The sound's range: from the first picture's exact start for exactly as
// long as the new video, in units that hold both.
TEST(OutputTimes, TheSoundRangeCoversTheNewVideoExactly) {
    struct Case {
        int64_t start;
        int32_t startScale;
        int64_t frames;
        outputtiming timing;
        exactrange want;
    };
    const Case cases[] = {
        // Frame 30 of NTSC video (1.001 s), 480 pictures of 1001/24000 s.
        {30030, 30000, 480, {24000, 1001}, {120120, 2402400, 120000}},
        // A first picture that began 75 units before the presentation: the
        // range starts there too, before the source's time 0.
        {-75, 2997, 10, {2997, 125}, {-75, 1250, 2997}},
        // Units of the movie and its media that have no small common multiple:
        // the start's units, the duration rounded to the nearest.
        {1000003, 1000003, 24, {24000, 1001}, {1000003, 1001003, 1000003}},
    };
    for (const Case &c : cases) {
        const exactrange r = soundrange(c.start, c.startScale, c.frames, c.timing);
        EXPECT_EQ(r.start, c.want.start) << c.start << "/" << c.startScale;
        EXPECT_EQ(r.duration, c.want.duration) << c.start << "/" << c.startScale;
        EXPECT_EQ(r.scale, c.want.scale) << c.start << "/" << c.startScale;
    }
}

// A film picture's instant moved from its frame's start by quarters of a
// frame: exact where the units allow, else rounded to the nearest unit.
TEST(OutputTimes, PictureStartsMoveByQuartersOfAFrame) {
    struct Case {
        sourcetime t;
        int halffields;
        int64_t samples, duration, scale;
        sourcetime want;
    };
    const Case cases[] = {
        // 100 units a frame at 2997: a quarter is 25 units, either way.
        {{-75, 2997}, 2, 10, 1000, 2997, {-25, 2997}},
        {{700, 2997}, -1, 10, 1000, 2997, {675, 2997}},
        // 1001 units a frame at 30000: half a field is 250.25 units, held in
        // 120000ths of a second.
        {{30030, 30000}, 1, 90, 90 * 1001, 30000, {121121, 120000}},
        // Units without a common multiple in 31 bits: rounded, either sign.
        {{0, 1000003}, 1, 1, 1001, 30000, {8342, 1000003}},
        {{0, 1000003}, -1, 1, 1001, 30000, {-8342, 1000003}},
        // No shift, or no frame duration: as it was.
        {{5, 600}, 0, 10, 1000, 2997, {5, 600}},
        {{5, 600}, 1, 0, 0, 2997, {5, 600}},
    };
    for (const Case &c : cases) {
        const sourcetime r = shiftbyhalffields(c.t, c.halffields, c.samples, c.duration, c.scale);
        EXPECT_EQ(r.start, c.want.start) << c.t.start << "/" << c.t.scale << " " << c.halffields;
        EXPECT_EQ(r.scale, c.want.scale) << c.t.start << "/" << c.t.scale << " " << c.halffields;
    }
}

} // namespace
