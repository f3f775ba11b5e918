// Big-endian numbers in bytes, as the movie file format stores them: read
// from and written to a place in memory, or appended to a byte vector.
#pragma once

#include <cstdint>
#include <vector>

inline uint16_t ReadBigEndian16(const uint8_t *p) {
    return uint16_t(uint16_t(p[0]) << 8 | uint16_t(p[1]));
}

inline uint32_t ReadBigEndian32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline uint64_t ReadBigEndian64(const uint8_t *p) {
    return uint64_t(ReadBigEndian32(p)) << 32 | ReadBigEndian32(p + 4);
}

inline void WriteBigEndian16(uint8_t *p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

inline void WriteBigEndian32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

inline void WriteBigEndian64(uint8_t *p, uint64_t v) {
    WriteBigEndian32(p, uint32_t(v >> 32));
    WriteBigEndian32(p + 4, uint32_t(v));
}

inline void AppendBigEndian16(std::vector<uint8_t> &out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

inline void AppendBigEndian32(std::vector<uint8_t> &out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

inline void AppendBigEndian64(std::vector<uint8_t> &out, uint64_t v) {
    AppendBigEndian32(out, uint32_t(v >> 32));
    AppendBigEndian32(out, uint32_t(v));
}

// A four-character code ('2vuy': first character in the highest byte) as
// FFmpeg's codec tags pack it (first character in the lowest byte), and
// back: the same byte swap both ways.
inline uint32_t FourCharCodeToTag(uint32_t code) {
    return (code >> 24 & 0xFFu) | (code >> 8 & 0xFF00u) | (code << 8 & 0xFF0000u) |
           (code << 24 & 0xFF000000u);
}

inline uint32_t TagToFourCharCode(uint32_t tag) {
    return FourCharCodeToTag(tag);
}
