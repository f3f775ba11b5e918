// draw/: offscreen graphics worlds (ARGB pixel buffers and their pixel
// maps), graphics ports, colours and regions. Depends on the public headers
// only; no FFmpeg.
//
// Offscreen worlds and pixel maps behind their opaque handles.
#pragma once

#include <cstdint>
#include <memory>

#include "toolbox/gworld.h"

struct PixMapRecord {
    Ptr baseAddr = nullptr; // top row
    long rowBytes = 0;      // bytes from one row to the next, >= 4 x width
    Rect bounds{};
    int lockCount = 0;
};

struct AlignedFree {
    void operator()(uint8_t *p) const;
};

struct GWorldRecord {
    PixMapRecord pixMap;
    PixMapRecord *master = nullptr; // the handle points here
    std::unique_ptr<uint8_t[], AlignedFree> pixels;
};

// The world that drawing goes to; nullptr when none is current.
GWorldRecord *CurrentGWorldInternal();
