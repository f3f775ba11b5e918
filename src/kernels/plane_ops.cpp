// Field operations on planes of native pictures: row copies, and the
// means and mixes of samples of one or two bytes.
#include "kernels/plane_ops.h"

#include <cstring>

void mergefieldplane(planeview first, planeview second, planeview out, long rowbytes, int rows,
                     fieldorder order) {
    const int early = order == bottomfieldfirst ? 1 : 0;
    for (int y = 0; y < rows; y++) {
        // With bottomfieldfirst early is 1, so rows 1, 3, 5 come from second and rows 0, 2, 4 from
        // first.
        const planeview &in = y % 2 == early ? second : first;
        std::memcpy(out.data + ptrdiff_t(y) * out.stride, in.data + ptrdiff_t(y) * in.stride,
                    size_t(rowbytes));
    }
}

namespace {

// k counts samples, not bytes. Joining two bytes by shifts needs no alignment and no particular
// host byte order: 0x34, 0x12 read as 0x1234.
unsigned sampleat(const uint8_t *row, long k, samplebytes size) {
    return size == onebyte ? row[k] : unsigned(row[2 * k]) | unsigned(row[2 * k + 1]) << 8;
}

void putsample(uint8_t *row, long k, unsigned v, samplebytes size) {
    if (size == onebyte) {
        row[k] = uint8_t(v);
    } else {
        row[2 * k] = uint8_t(v & 0xff);
        row[2 * k + 1] = uint8_t(v >> 8);
    }
}

const uint8_t *rowof(planeview p, int y) {
    return p.data + ptrdiff_t(y) * p.stride;
}

} // namespace

void expandfieldplane(planeview in, planeview out, long rowbytes, int rows, samplebytes size,
                      fieldorder order) {
    const int kept = order == bottomfieldfirst ? 1 : 0;
    // The enumerator's value is its byte count; rowbytes must be a multiple of it, or the averaged
    // rows miss their last byte.
    const long samples = rowbytes / size;
    for (int y = 0; y < rows; y++) {
        uint8_t *o = out.data + ptrdiff_t(y) * out.stride;
        const bool above = y >= 1, below = y + 1 < rows;
        // The second test catches a one-row plane whose only row is not in the kept field: it has
        // no neighbour to take.
        if (y % 2 == kept || (!above && !below)) {
            std::memcpy(o, rowof(in, y), size_t(rowbytes));
        } else if (!above || !below) {
            std::memcpy(o, rowof(in, above ? y - 1 : y + 1), size_t(rowbytes));
        } else {
            // Both neighbours have the kept parity and are read from in, so no mean builds on
            // another. The unsigned sum cannot overflow; 10 and 13 give 11.
            const uint8_t *a = rowof(in, y - 1), *b = rowof(in, y + 1);
            for (long k = 0; k < samples; k++)
                putsample(o, k, (sampleat(a, k, size) + sampleat(b, k, size)) >> 1, size);
        }
    }
}

void blendplanes(double weight, planeview first, planeview second, planeview out, long rowbytes,
                 int rows, samplebytes size) {
    const long samples = rowbytes / size;
    for (int y = 0; y < rows; y++) {
        const uint8_t *a = rowof(first, y), *b = rowof(second, y);
        uint8_t *o = out.data + ptrdiff_t(y) * out.stride;
        // A weight of 0.25 on 100 and 201 gives 125.25, stored as 125. Outside 0 to 1 the mix
        // could turn negative, and converting that to unsigned is undefined.
        for (long k = 0; k < samples; k++)
            putsample(o, k,
                      unsigned(double(sampleat(a, k, size)) * (1 - weight) +
                               double(sampleat(b, k, size)) * weight),
                      size);
    }
}
