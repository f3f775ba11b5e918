// The 'colr' extension atom of an image description: its 'nclc' (or the
// ISO 'nclx') payload of three H.273 code points, read and built here only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The payload's bytes: the four-character kind, then primaries, transfer
// function and matrix as 16-bit big-endian code points ('nclx' adds a
// range byte, not read here).
constexpr size_t kColrPayloadSize = 10;

struct ColrCodePoints {
    uint16_t primaries = 0;
    uint16_t transfer = 0;
    uint16_t matrix = 0;
};

// The code points of a 'colr' payload of kind 'nclc' or 'nclx'; false for
// another kind or a payload too short to hold them.
bool ReadColrPayload(const std::vector<uint8_t> &payload, ColrCodePoints *out);

// The 'nclc' payload naming the three code points.
std::array<uint8_t, kColrPayloadSize> MakeColrPayload(const ColrCodePoints &c);
