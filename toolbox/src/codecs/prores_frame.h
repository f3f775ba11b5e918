// The layout of a ProRes frame of one progressive picture: the frame box
// (size, 'icpf'), the frame header, the picture header, the slice size
// table and the slices; where each slice lies in the picture; whether two
// frames' slices decode alike; and a frame put together from a header and
// slices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Where the parts of a frame lie, in bytes from its start.
struct ProresFrameParts {
    size_t header = 0;   // frame header bytes (its first two give its size)
    size_t picture = 0;  // offset of the picture header
    uint32_t slices = 0; // slice count
    uint8_t shape = 0;   // the picture header's slice shape byte
    size_t data = 0;     // offset of the first slice
    size_t end = 0;      // frame size
};

// The parts of a frame of n bytes; false when it is not one progressive
// picture whose slice table adds up to its slice bytes.
bool ParseProresFrame(const uint8_t *p, size_t n, ProresFrameParts *f);

// The width and height the frame header states.
int ProresFrameWidth(const uint8_t *p);
int ProresFrameHeight(const uint8_t *p);

// Offset of every slice of a parsed frame, and the frame's end after the
// last: slices + 1 values.
std::vector<size_t> ProresSliceOffsets(const uint8_t *p, const ProresFrameParts &f);

// One slice of a picture: its macroblock row, its first macroblock in the
// row and how many macroblocks (16 x 16 luma pixels) wide it is.
struct ProresSlice {
    int row = 0, mb = 0, mbs = 0;
};

// The slices of a width x height progressive picture in the order a frame
// holds them, for the slice shape byte (the log2 of the slice width in
// macroblocks above, 0 below): each row from the left in slices of that
// width, the row's rest in ever narrower ones. Empty for a shape the
// decoder refuses.
std::vector<ProresSlice> ProresSliceLayout(int width, int height, uint8_t shape);

// Whether a slice of frame `b` decodes in frame `a` to what it decodes to in
// `b`: the same picture size, frame type, chroma format, alpha, slice shape
// and quantisation matrices. The encoder's name and the colour description
// may differ.
bool ProresSlicesInterchangeable(const uint8_t *a, const ProresFrameParts &fa, const uint8_t *b,
                                 const ProresFrameParts &fb);

// Whether two frames have the same frame header but for the height, and the
// same slice shape: the halves of one picture.
bool ProresHeadersEqualButHeight(const uint8_t *a, const ProresFrameParts &fa, const uint8_t *b,
                                 const ProresFrameParts &fb);

// A frame of `head`'s box and frame header (head: a parsed frame), stating
// `height` lines, with `slices` in order (each its bytes and size) and
// `head`'s slice shape. false when the sizes do not fit the format (then
// nothing is written).
struct ProresSliceBytes {
    const uint8_t *data = nullptr;
    size_t size = 0;
};
bool AssembleProresFrame(const uint8_t *head, const ProresFrameParts &headParts, int height,
                         const std::vector<ProresSliceBytes> &slices, std::vector<uint8_t> *out);
