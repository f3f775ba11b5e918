// The record behind a NativeFrame: a reference to a decoded (or new) frame
// in the decoder's own pixel format, and for a decoded ProRes frame its
// sample, whose slices a picture built from it may take over.
#pragma once

#include <cstdint>
#include <vector>

#include "common/ffmpeg_ptr.h"

struct NativeFrameRecord {
    FramePtr frame;
    std::vector<uint8_t> sample; // empty when not kept
};
