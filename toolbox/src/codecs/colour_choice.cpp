#include "codecs/colour_choice.h"

#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "codecs/codec_map.h"
#include "codecs/colr_atom.h"
#include "toolbox/memory.h"

namespace {

// The matrices both colour conversions carry (the toolbox's own 4:2:2
// loops and the swscale set-up): BT.709, and BT.601 as BT.470 BG and SMPTE
// 170M name it.
constexpr uint8_t kMatrixBt709 = 1;
constexpr uint8_t kMatrixBt470bg = 5;
constexpr uint8_t kMatrixSmpte170m = 6;
// Primaries and transfer functions of the defaults: SMPTE 170M's
// primaries, and BT.709's primaries and transfer function.
constexpr uint8_t kPrimariesBt709 = 1;
constexpr uint8_t kPrimariesSmpte170m = 6;
constexpr uint8_t kTransferBt709 = 1;
// The most lines of a standard-definition picture (625-line systems).
constexpr int kStandardDefinitionLines = 576;
// Code points above this are none that H.273 defines.
constexpr uint16_t kLargestCodePoint = 255;

bool carriedMatrix(int matrix) {
    return matrix == kMatrixBt709 || matrix == kMatrixBt470bg || matrix == kMatrixSmpte170m;
}

} // namespace

Colour ChooseColour(ImageDescriptionHandle desc, int h) {
    const bool sd = h <= kStandardDefinitionLines;
    const Colour byDefault = sd ? Colour{kPrimariesSmpte170m, kTransferBt709, kMatrixSmpte170m}
                                : Colour{kPrimariesBt709, kTransferBt709, kMatrixBt709};
    if (!desc || !*desc ||
        GetHandleSize(reinterpret_cast<Handle>(desc)) < kImageDescriptionFixedSize)
        return byDefault;
    std::vector<uint8_t> payload;
    ColrCodePoints colr;
    if (!FindImageDescriptionExtension(desc, FOUR_CHAR_CODE("colr"), &payload) ||
        !ReadColrPayload(payload, &colr))
        return byDefault;
    if (colr.primaries > kLargestCodePoint || colr.transfer > kLargestCodePoint ||
        colr.matrix > kLargestCodePoint)
        return byDefault;
    const Colour given{uint8_t(colr.primaries), uint8_t(colr.transfer), uint8_t(colr.matrix)};
    if (!carriedMatrix(given.matrix))
        return byDefault;
    return given;
}

Colour ChooseFrameColour(const AVFrame *f, const Colour &otherwise) {
    Colour colour = otherwise;
    if (carriedMatrix(int(f->colorspace))) {
        colour.matrix = uint8_t(f->colorspace);
        if (f->color_primaries != AVCOL_PRI_UNSPECIFIED &&
            int(f->color_primaries) <= kLargestCodePoint)
            colour.primaries = uint8_t(f->color_primaries);
        if (f->color_trc != AVCOL_TRC_UNSPECIFIED && int(f->color_trc) <= kLargestCodePoint)
            colour.transfer = uint8_t(f->color_trc);
    }
    return colour;
}

bool IsBt709(const Colour &c) {
    return c.matrix == kMatrixBt709;
}
