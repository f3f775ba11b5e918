// Field operations on planes of native pictures: plain row copies.
#include "kernels/plane_ops.h"

#include <cstring>

void mergefieldplane(planeview first, planeview second, planeview out, long rowbytes, int rows,
                     fieldorder order) {
    const int early = order == bottomfieldfirst ? 1 : 0;
    for (int y = 0; y < rows; y++) {
        const planeview &in = y % 2 == early ? second : first;
        std::memcpy(out.data + ptrdiff_t(y) * out.stride, in.data + ptrdiff_t(y) * in.stride,
                    size_t(rowbytes));
    }
}
