/*
 * Reads, compares and builds ProRes frames at the byte level, treating each slice as an opaque run
 * of bytes. ParseProresFrame checks a frame once and records where its parts lie; the offset and
 * comparison functions rely on those checks for their bounds, so their bytes must have parsed
 * first. Assembly reverses the parse: it copies a parsed frame's headers, rewrites the sizes and
 * the height, and lays out a new slice table with the slices behind it. Multi-byte fields are
 * big-endian.
 */
#include "codecs/prores_frame.h"

#include <cstring>

extern "C" {
#include <libavutil/intreadwrite.h>
}

namespace {

constexpr size_t kBoxBytes = 8;
constexpr size_t kPictureHeaderBytes = 8;
// Within the frame header: the encoder's name (4 bytes), the picture's
// size, the frame flags (chroma format, frame type), the colour description
// (primaries, transfer, matrix: 3 bytes), the alpha and source format, and
// from kMatricesAt the matrix flags and the matrices.
constexpr size_t kVendorAt = 4, kVendorBytes = 4;
constexpr size_t kWidthAt = 8;
constexpr size_t kHeightAt = 10;
constexpr size_t kColourAt = 14, kColourBytes = 3;
constexpr size_t kMinHeaderBytes = 20;
// Slice widths in macroblocks up to 2^3: the decoder refuses wider ones,
// and slices one macroblock row high only.
constexpr int kMaxSliceWidthLog2 = 3;
constexpr size_t kMaxSliceBytes = 0xFFFF; // a slice table entry is 16 bits
constexpr size_t kMaxSlices = 0xFFFF;

} // namespace

bool ParseProresFrame(const uint8_t *p, size_t n, ProresFrameParts *f) {
    // Ten bytes cover the box and the header's own size field, the first things read.
    if (n < kBoxBytes + 2 || AV_RB32(p) != n || std::memcmp(p + 4, "icpf", 4) != 0)
        return false;
    f->header = AV_RB16(p + kBoxBytes);
    // At 20 bytes or more, the fields read at fixed places (height at 10, colour at 14 to 16) lie
    // inside the header.
    if (f->header < kMinHeaderBytes || f->header > n - kBoxBytes)
        return false;
    f->picture = kBoxBytes + f->header;
    // The picture header's first byte holds its size times 8, so 8 bytes read as 64.
    if (n - f->picture < kPictureHeaderBytes || p[f->picture] != kPictureHeaderBytes * 8)
        return false;
    const uint32_t pictureSize = AV_RB32(p + f->picture + 1);
    // One picture filling the rest of the frame: a progressive frame.
    if (pictureSize != n - f->picture)
        return false;
    f->slices = AV_RB16(p + f->picture + 5);
    f->shape = p[f->picture + 7];
    // The table is known to lie within the frame before any entry is read.
    if (f->slices == 0 || 2 * size_t(f->slices) > pictureSize - kPictureHeaderBytes)
        return false;
    f->data = f->picture + kPictureHeaderBytes + 2 * size_t(f->slices);
    f->end = n;
    // The slice table must add up to the picture's slice bytes.
    size_t sum = 0;
    for (uint32_t i = 0; i < f->slices; i++)
        sum += AV_RB16(p + f->picture + kPictureHeaderBytes + 2 * i);
    return sum == n - f->data;
}

int ProresFrameWidth(const uint8_t *p) {
    return AV_RB16(p + kBoxBytes + kWidthAt);
}

int ProresFrameHeight(const uint8_t *p) {
    return AV_RB16(p + kBoxBytes + kHeightAt);
}

std::vector<size_t> ProresSliceOffsets(const uint8_t *p, const ProresFrameParts &f) {
    // Each size is the difference of two neighbours: data at 200 with sizes 100 and 80 gives 200,
    // 300, 380.
    std::vector<size_t> at(size_t(f.slices) + 1);
    at[0] = f.data;
    for (uint32_t i = 0; i < f.slices; i++)
        at[i + 1] = at[i] + AV_RB16(p + f.picture + kPictureHeaderBytes + 2 * i);
    return at;
}

std::vector<ProresSlice> ProresSliceLayout(int width, int height, uint8_t shape) {
    // Shape 0x30 gives 3, slices 8 macroblocks wide.
    const int widthLog2 = shape >> 4;
    if (width <= 0 || height <= 0 || widthLog2 > kMaxSliceWidthLog2 || (shape & 0xF) != 0)
        return {};
    const int mbWidth = (width + 15) / 16, mbHeight = (height + 15) / 16;
    std::vector<ProresSlice> layout;
    for (int row = 0; row < mbHeight; row++) {
        // The width starts afresh in each row and halves only at the row's end. 720 pixels are 45
        // macroblocks: five slices of 8, then 4, then 1. The halving stops at 1 at the latest, as
        // at least one macroblock is left.
        int mbs = 1 << widthLog2;
        for (int mb = 0; mb < mbWidth; mb += mbs) {
            while (mbWidth - mb < mbs)
                mbs >>= 1;
            layout.push_back({row, mb, mbs});
        }
    }
    return layout;
}

bool ProresSlicesInterchangeable(const uint8_t *a, const ProresFrameParts &fa, const uint8_t *b,
                                 const ProresFrameParts &fb) {
    // Equal header sizes come first, since the last comparison below reads fa.header bytes of
    // both.
    if (fa.header != fb.header || fa.shape != fb.shape || fa.slices != fb.slices)
        return false;
    const uint8_t *ha = a + kBoxBytes, *hb = b + kBoxBytes;
    // Everything but the encoder's name and the colour description.
    return std::memcmp(ha, hb, kVendorAt) == 0 &&
           std::memcmp(ha + kVendorAt + kVendorBytes, hb + kVendorAt + kVendorBytes,
                       kColourAt - kVendorAt - kVendorBytes) == 0 &&
           std::memcmp(ha + kColourAt + kColourBytes, hb + kColourAt + kColourBytes,
                       fa.header - kColourAt - kColourBytes) == 0;
}

bool ProresHeadersEqualButHeight(const uint8_t *a, const ProresFrameParts &fa, const uint8_t *b,
                                 const ProresFrameParts &fb) {
    // The slice counts are not compared, as halves may differ in rows. The encoder's name must
    // match here, because the joined frame carries just one.
    const uint8_t *ha = a + kBoxBytes, *hb = b + kBoxBytes;
    return fa.header == fb.header && fa.shape == fb.shape && std::memcmp(ha, hb, kHeightAt) == 0 &&
           std::memcmp(ha + kHeightAt + 2, hb + kHeightAt + 2, fa.header - kHeightAt - 2) == 0;
}

bool AssembleProresFrame(const uint8_t *head, const ProresFrameParts &headParts, int height,
                         const std::vector<ProresSliceBytes> &slices, std::vector<uint8_t> *out) {
    if (slices.empty() || slices.size() > kMaxSlices || height <= 0 || height > 0xFFFF)
        return false;
    size_t sliceBytes = 0;
    for (const ProresSliceBytes &s : slices) {
        // An empty slice is refused here, though the parser lets a zero table entry pass.
        if (s.size == 0 || s.size > kMaxSliceBytes)
            return false;
        sliceBytes += s.size;
    }
    const size_t pictureSize = kPictureHeaderBytes + 2 * slices.size() + sliceBytes;
    const size_t frameSize = headParts.picture + pictureSize;
    if (frameSize > 0xFFFFFFFFu)
        return false;
    // The refusals are all above, so a false return leaves *out as it was. Neither head nor the
    // slices may point into *out, which can move here before they are copied.
    out->resize(frameSize);
    uint8_t *o = out->data();
    std::memcpy(o, head, headParts.picture); // box and frame header
    // The copied box and header still state the old frame's size and height; both are overwritten
    // in place.
    AV_WB32(o, uint32_t(frameSize));
    AV_WB16(o + kBoxBytes + kHeightAt, uint32_t(height));
    uint8_t *pic = o + headParts.picture;
    pic[0] = uint8_t(kPictureHeaderBytes * 8);
    AV_WB32(pic + 1, uint32_t(pictureSize));
    AV_WB16(pic + 5, uint32_t(slices.size()));
    pic[7] = headParts.shape;
    uint8_t *table = pic + kPictureHeaderBytes;
    // Slice bytes start after the whole table, so one pass can fill both.
    uint8_t *data = table + 2 * slices.size();
    for (const ProresSliceBytes &s : slices) {
        AV_WB16(table, uint32_t(s.size));
        table += 2;
        std::memcpy(data, s.data, s.size);
        data += s.size;
    }
    return true;
}
