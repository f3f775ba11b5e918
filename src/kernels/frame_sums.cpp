/*
 * Adds absolute byte differences channel by channel, either between neighbouring pixels of one
 * frame or between two frames with even and odd lines kept apart.
 */
#include "kernels/frame_sums.h"

#include <cstddef>
#include <cstdlib>

analsums analsumsref(const unsigned char *buf, int width, int height) {
    analsums a;
    const size_t row = size_t(width > 0 ? width : 0) * 3;
    // Both loops stop one short so that p[c + 3] and p[c + row] stay inside the frame; a width or
    // height of 1 gives zero sums.
    for (int y = 0; y < height - 1; y++) {
        for (int x = 0; x < width - 1; x++) {
            const unsigned char *p = buf + size_t(y) * row + size_t(x) * 3;
            for (int c = 0; c < 3; c++) {
                a.s += p[c];
                a.h += std::abs(p[c] - p[c + 3]);
                a.v += std::abs(p[c] - p[c + row]);
            }
            a.n++;
        }
    }
    return a;
}

fieldsums fieldsumsref(const unsigned char *cur, const unsigned char *prev, int width, int height) {
    fieldsums f;
    const size_t row = size_t(width > 0 ? width : 0) * 3;
    // Line pairs (y, y + 1); the last line of an odd height has no partner.
    for (int y = 0; y + 1 < height; y += 2) {
        for (int x = 0; x < width; x++) {
            const size_t even = size_t(y) * row + size_t(x) * 3, odd = even + row;
            for (int c = 0; c < 3; c++) {
                f.d1 += std::abs(cur[even + c] - prev[even + c]);
                f.d2 += std::abs(cur[odd + c] - prev[odd + c]);
            }
            // Counts one line of the pair, so n divides d1 and d2 alike: a 2 x 2 frame gives 6.
            f.n += 3;
        }
    }
    return f;
}
