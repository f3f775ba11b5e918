// The settings new samples take from a source movie of the same codec, as
// the toolbox works them out from the source's stream.
#include <gtest/gtest.h>

#include <vector>

#include "codecs/encoder_settings.h"

namespace {

// The B-frames of a source from its samples' order: each row a decode
// place per picture in display order, and the most pictures in a row that
// wait for one decoded ahead of them.
TEST(SourceBFrames, CountedFromTheSamplesOrder) {
    const struct {
        const char *name;
        std::vector<int32_t> decodeOfDisplay;
        int bFrames;
    } cases[] = {
        {"none", {}, 0},
        {"shown as stored", {0, 1, 2, 3}, 0},
        // I P B B P B B: decoded I P B B P B B, shown I B B P B B P.
        {"two between references", {0, 2, 3, 1, 5, 6, 4}, 2},
        // A pyramid: I P B b b, the middle B a reference of its own.
        {"pyramid of three", {0, 3, 2, 4, 1}, 3},
        // A run of one, then of two; the longest counts.
        {"runs of one and two", {0, 2, 1, 4, 5, 3}, 2},
        // An open GOP's leading B-frames after the next I-picture.
        {"leading pictures", {1, 2, 0, 4, 5, 3}, 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BFramesInOrder(c.decodeOfDisplay), c.bFrames) << c.name;
}

} // namespace
