// The record behind a NativeFrame: a reference to a decoded (or new) frame
// in the decoder's own pixel format.
#pragma once

#include "common/ffmpeg_ptr.h"

struct NativeFrameRecord {
    FramePtr frame;
};
