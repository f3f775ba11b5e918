// Which colour an encode uses: the matrix, primaries and transfer function
// a picture is converted and encoded with and that its description's
// 'colr' atom then names, from the caller's 'colr' atom, a decoded frame's
// own colour, or the picture's size.
#pragma once

#include <cstdint>

#include "toolbox/image_description.h"

struct AVFrame;

// The colour description a picture is encoded with and described by: the
// H.273 code points of the 'colr' atom.
struct Colour {
    uint8_t primaries;
    uint8_t transfer;
    uint8_t matrix;
    bool operator==(const Colour &) const = default;
};

// The colour a picture of h lines is encoded with: the 'colr' atom the
// caller put in `desc` (may be null), when it names a matrix both colour
// conversions carry, so that a picture decoded with the source's matrix is
// encoded with the same one; else SMPTE 170M up to 576 lines and BT.709
// above, with the BT.709 transfer function.
Colour ChooseColour(ImageDescriptionHandle desc, int h);

// The colour of a decoded frame compressed without conversion: the one the
// frame states, where it names a matrix both conversions carry (its code
// points are H.273's, as the 'colr' atom's are), with its primaries and
// transfer function where it names them; else `otherwise`.
Colour ChooseFrameColour(const AVFrame *frame, const Colour &otherwise);

// Whether the colour's matrix is BT.709 (else it is BT.601's).
bool IsBt709(const Colour &c);
