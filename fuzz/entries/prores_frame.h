// The ProRes frame reader on arbitrary bytes, as a source movie's sample
// gives them to the rebuild: the parts, the slice offsets and places, and a
// frame put together again from the slices it holds.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codecs/prores_frame.h"

inline void fuzzproresframe(const uint8_t *data, size_t size) {
    ProresFrameParts parts;
    if (!ParseProresFrame(data, size, &parts))
        return;
    const int width = ProresFrameWidth(data), height = ProresFrameHeight(data);
    // A frame holds at least one slice for every 8 macroblocks of its
    // picture; the places of a larger picture are not worth the time here.
    const size_t macroblocks = size_t((width + 15) / 16) * size_t((height + 15) / 16);
    if (macroblocks <= size_t(parts.slices) * 8)
        ProresSliceLayout(width, height, parts.shape);
    ProresSlicesInterchangeable(data, parts, data, parts);
    // Every slice the reader finds lies inside the frame, in order.
    const std::vector<size_t> at = ProresSliceOffsets(data, parts);
    if (at.size() != size_t(parts.slices) + 1 || at.front() != parts.data || at.back() != size)
        std::abort();
    std::vector<ProresSliceBytes> slices;
    bool empty = false;
    for (size_t i = 0; i + 1 < at.size(); i++) {
        if (at[i + 1] < at[i] || at[i + 1] > size)
            std::abort();
        empty = empty || at[i + 1] == at[i];
        slices.push_back({data + at[i], at[i + 1] - at[i]});
    }
    // The frame's own slices under its own header give the frame back, byte
    // for byte; a frame with an empty slice or no lines is refused.
    std::vector<uint8_t> again;
    const bool built = AssembleProresFrame(data, parts, height, slices, &again);
    if (built != (!empty && height > 0) ||
        (built && (again.size() != size || std::memcmp(again.data(), data, size))))
        std::abort();
}
