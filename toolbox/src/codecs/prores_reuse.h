// A ProRes picture built from source frames (fields woven from two, a
// blend, a field made whole) holds slices that are, pixel for pixel, the
// slices of a source frame where the picture does not change between them:
// the still background of a shot, the black bars of a letterboxed film.
// Those slices are taken from the source's sample as they are, which
// decodes to exactly those pixels, and only the macroblock rows that hold
// any other slice are encoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/prores_frame.h"
#include "codecs/prores_halves.h"
#include "common/ffmpeg_ptr.h"
#include "toolbox/types.h"

// A frame the picture was built from: its decoded picture, and its sample
// (null when there is none to take slices from).
struct ProresSource {
    const AVFrame *picture = nullptr;
    const uint8_t *sample = nullptr;
    size_t size = 0;
};

// The box and frame header the encoder writes, learnt from its first frame:
// a source's slice is taken only where it decodes alike under it.
struct ProresHead {
    std::vector<uint8_t> bytes; // the frame's bytes up to its picture header
    ProresFrameParts parts;
};

// For each slice of `layout`, the index of the first source whose decoded
// pixels equal the picture's over the whole slice, in every plane; -1 where
// none does. Sources of another size or pixel format never match.
std::vector<int> ProresMatchingSlices(const AVFrame *picture,
                                      const std::vector<ProresSlice> &layout,
                                      const AVFrame *const *sources, int count);

// Encodes `picture` (the whole picture the halves are for) into *out,
// taking every slice a source holds from that source's sample. With no
// head learnt yet, or no source whose frame's slices decode alike under
// it, the picture is encoded whole (and the head learnt from it).
OSErr EncodeProresReusing(ProresHalves &halves, const AVFrame *picture, const ProresSource *sources,
                          int count, ProresHead *head, std::vector<uint8_t> *out);
