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

// Bytes of one sample: 1 (8-bit formats, packed '2vuy' included: every
// byte one sample) or 2 (10- to 16-bit samples, little-endian).
enum samplebytes : int { onebyte = 1, twobytes = 2 };

// The weave of mergefields on one plane: the rows of the earlier field (the
// odd rows with bottomfieldfirst, the even ones with topfieldfirst) from
// `second`, the others from `first`.
void mergefieldplane(planeview first, planeview second, planeview out, long rowbytes, int rows,
                     fieldorder order);

// expandfieldtoframe on one plane: the rows of the field first in time
// under `order` copied; every other row the mean (a + b) >> 1, sample by
// sample, of the rows above and below, or a copy of its one neighbour at
// the plane's top or bottom. A plane of one row is copied.
void expandfieldplane(planeview in, planeview out, long rowbytes, int rows, samplebytes size,
                      fieldorder order);

// blendframes on one plane: every sample first x (1 - weight) + second x
// weight, in double precision and truncated toward zero; weight 0 to 1.
void blendplanes(double weight, planeview first, planeview second, planeview out, long rowbytes,
                 int rows, samplebytes size);
