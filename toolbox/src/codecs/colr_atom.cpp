/*
 * Converts between ten payload bytes and three 16-bit code points at offsets 4, 6 and 8, accepting
 * both kinds when reading but writing only 'nclc'.
 */
#include "codecs/colr_atom.h"

#include "common/big_endian.h"
#include "toolbox/types.h"

bool ReadColrPayload(const std::vector<uint8_t> &payload, ColrCodePoints *out) {
    // Must come before the reads, which reach byte 9; on either failure `out` keeps what it held.
    if (payload.size() < kColrPayloadSize)
        return false;
    const uint32_t kind = ReadBigEndian32(payload.data());
    if (kind != FOUR_CHAR_CODE("nclc") && kind != FOUR_CHAR_CODE("nclx"))
        return false;
    out->primaries = ReadBigEndian16(payload.data() + 4);
    out->transfer = ReadBigEndian16(payload.data() + 6);
    out->matrix = ReadBigEndian16(payload.data() + 8);
    return true;
}

std::array<uint8_t, kColrPayloadSize> MakeColrPayload(const ColrCodePoints &c) {
    std::array<uint8_t, kColrPayloadSize> payload{};
    WriteBigEndian32(payload.data(), FOUR_CHAR_CODE("nclc"));
    WriteBigEndian16(payload.data() + 4, c.primaries);
    WriteBigEndian16(payload.data() + 6, c.transfer);
    WriteBigEndian16(payload.data() + 8, c.matrix);
    return payload;
}
