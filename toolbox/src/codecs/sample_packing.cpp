/*
 * Flips packed 4:2:2 chroma bytes in place and repackages H.264 byte streams. Both H.264 functions
 * start from one splitter, which cuts the stream at its start codes into pointer and length views
 * of the caller's buffer. One then copies the parameter sets into a configuration record, the
 * other copies each unit after its length, whose four bytes are the width the record announces.
 */
#include "codecs/sample_packing.h"

#include <cstdint>
#include <utility>

extern "C" {
#include <libavutil/frame.h>
}

#include "common/big_endian.h"

namespace {

// The chroma bytes of a 'yuv2' row (Y0 U Y1 V): every other byte, from the
// second; the sign bit flipped turns unsigned into signed.
constexpr uint8_t kSignBit = 0x80;

// NAL unit types (H.264 table 7-1) and the record's limits.
constexpr int kNalTypeMask = 0x1F;
constexpr int kNalSps = 7;
constexpr int kNalPps = 8;
constexpr size_t kMaxParameterSetBytes = 0xFFFF; // its 16-bit length
constexpr size_t kMaxSpsCount = 31;              // 5 bits
constexpr size_t kMaxPpsCount = 255;             // 8 bits
constexpr uint8_t kAvcCVersion = 1;
constexpr uint8_t kFourByteLengths = 0xFF;  // 6 reserved bits, lengthSizeMinusOne 3
constexpr uint8_t kSpsCountReserved = 0xE0; // 3 reserved bits above the count

using Nal = std::pair<const uint8_t *, size_t>;

// Annex B byte stream (start codes) into NAL units.
std::vector<Nal> splitAnnexB(const uint8_t *p, size_t n) {
    std::vector<Nal> nals;
    // SIZE_MAX means no start code has been seen yet, so bytes before the first one belong to no
    // unit.
    size_t i = 0, start = SIZE_MAX;
    while (i + 3 <= n) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
            if (start != SIZE_MAX) {
                size_t end = i;
                // Zeros before a start code are not the unit's: a four-byte code matches at its
                // second byte. In 00 00 01 67 AA 00 00 00 01 the second match is at 6 and end
                // steps back to 5, leaving 67 AA.
                while (end > start && p[end - 1] == 0)
                    end--;
                nals.emplace_back(p + start, end - start);
            }
            i += 3;
            start = i;
        } else {
            i++;
        }
    }
    if (start != SIZE_MAX && start < n)
        nals.emplace_back(p + start, n - start);
    return nals;
}

} // namespace

void FlipYuv2Chroma(AVFrame *frame, int w, int h) {
    for (int y = 0; y < h; y++) {
        uint8_t *row = frame->data[0] + ptrdiff_t(y) * frame->linesize[0];
        // A row is 2 * w bytes with chroma at the odd ones; the XOR undoes itself, so the same
        // call converts either way.
        for (int x = 1; x < 2 * w; x += 2)
            row[x] ^= kSignBit;
    }
}

bool BuildAvcC(const uint8_t *extra, size_t n, std::vector<uint8_t> *out) {
    std::vector<Nal> sps, pps;
    for (const auto &nal : splitAnnexB(extra, n)) {
        // An empty unit has no type byte to read, and a longer one would not fit its length field.
        if (nal.second == 0 || nal.second > kMaxParameterSetBytes)
            continue;
        const int type = nal.first[0] & kNalTypeMask;
        if (type == kNalSps)
            sps.push_back(nal);
        else if (type == kNalPps)
            pps.push_back(nal);
    }
    // Bytes 1 to 3 of the first SPS are copied below, hence at least four. A failure here leaves
    // *out untouched.
    if (sps.empty() || pps.empty() || sps[0].second < 4 || sps.size() > kMaxSpsCount ||
        pps.size() > kMaxPpsCount)
        return false;
    out->clear();
    out->push_back(kAvcCVersion);
    out->push_back(sps[0].first[1]); // profile
    out->push_back(sps[0].first[2]); // compatibility
    out->push_back(sps[0].first[3]); // level
    out->push_back(kFourByteLengths);
    out->push_back(uint8_t(kSpsCountReserved | sps.size()));
    for (const auto &s : sps) {
        AppendBigEndian16(*out, uint16_t(s.second));
        out->insert(out->end(), s.first, s.first + s.second);
    }
    out->push_back(uint8_t(pps.size()));
    for (const auto &s : pps) {
        AppendBigEndian16(*out, uint16_t(s.second));
        out->insert(out->end(), s.first, s.first + s.second);
    }
    return true;
}

std::vector<uint8_t> AnnexBToLengthPrefixed(const uint8_t *annexB, size_t n) {
    std::vector<uint8_t> prefixed;
    for (const auto &nal : splitAnnexB(annexB, n)) {
        AppendBigEndian32(prefixed, uint32_t(nal.second));
        prefixed.insert(prefixed.end(), nal.first, nal.first + nal.second);
    }
    return prefixed;
}
