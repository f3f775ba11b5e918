// Field operations on one plane of a picture in the decoder's own format:
// rows of bytes, whatever the samples in them (8- or 10-bit, packed or
// planar, any chroma subsampling). Row r of every plane belongs to field
// r % 2.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/field_order.h"

// One plane of `rows` rows of `rowbytes` bytes, rows `stride` bytes apart.
struct planeview {
    uint8_t *data;
    long stride;
};

// The weave of mergefields on one plane: the rows of the earlier field (the
// odd rows with bottomfieldfirst, the even ones with topfieldfirst) from
// `second`, the others from `first`.
void mergefieldplane(planeview first, planeview second, planeview out, long rowbytes, int rows,
                     fieldorder order);
