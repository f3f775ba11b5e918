// The content range in source movie time: frame numbers over the frame rate
// in the movie's units, the division first and truncated toward zero.
#include <gtest/gtest.h>

#include "runstate/runstate.h"
#include "movie/movie.h"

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
        gsmo_time_scale = c.scale;
        gsfps = c.fps;
        gsfirst = c.first;
        gslast = c.last;
        EXPECT_EQ(mgetistart(), c.start) << c.scale << " " << c.first;
        EXPECT_EQ(mgetiend(), c.end) << c.scale << " " << c.last;
    }
}

} // namespace
