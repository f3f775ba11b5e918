#include "kernels/match_sums.h"

#include <algorithm>
#include <cstddef>

namespace {

// How far v lies above both a and b, or below both; 0 between them.
inline int stickout(int v, int a, int b) {
    const int da = v - a;
    const int db = v - b;
    if (da > 0 && db > 0)
        return std::min(da, db);
    if (da < 0 && db < 0)
        return std::min(-da, -db);
    return 0;
}

// The comb excess of the byte at line y of a weave whose lines y - 2 .. y + 2
// are l[0] .. l[4], column c.
inline int excess(const unsigned char *const *l, size_t c) {
    const int v = l[2][c];
    const int across = stickout(v, l[1][c], l[3][c]);
    const int within = stickout(v, l[0][c], l[4][c]);
    return std::max(0, across - within - combnoise);
}

// The sum of the comb excess over the measured bytes of lines combmargin ..
// height - 1 - combmargin of the weave whose even lines come from `even` and
// odd lines from `odd`.
int64_t weavesum(const unsigned char *even, const unsigned char *odd, size_t row, int height) {
    int64_t sum = 0;
    for (int y = combmargin; y < height - combmargin; y++) {
        const unsigned char *l[5];
        for (int k = 0; k < 5; k++) {
            const int line = y - combmargin + k;
            l[k] = (line % 2 == 0 ? even : odd) + size_t(line) * row;
        }
        for (size_t c = 0; c < row; c++)
            if (combmeasured(long(c), y))
                sum += excess(l, c);
    }
    return sum;
}

} // namespace

int64_t combmeasuredbytes(int width, int height) {
    const int64_t row = int64_t(width > 0 ? width : 0) * 3;
    if (height <= 2 * combmargin || row == 0)
        return 0;
    // The bytes of one line measured at each phase of the checkerboard: the
    // line's whole bands b with b % combbandstep == phase, and the short
    // last band where its number has that phase.
    const int64_t whole = row / combband, rest = row % combband;
    int64_t perline[combbandstep];
    for (int phase = 0; phase < combbandstep; phase++) {
        const int64_t bands = whole > phase ? (whole - 1 - phase) / combbandstep + 1 : 0;
        perline[phase] = bands * combband + (whole % combbandstep == phase ? rest : 0);
    }
    // Line pair k measures the bands whose number has the phase
    // (-k) mod combbandstep; the last pair may hold one line only.
    const int lines = height - 2 * combmargin;
    int64_t n = 0;
    for (int k = 0; 2 * k < lines; k++)
        n += std::min(2, lines - 2 * k) * perline[(combbandstep - k % combbandstep) % combbandstep];
    return n;
}

matchsums matchsumsref(const unsigned char *cur, const unsigned char *prev, int width, int height) {
    matchsums m;
    const size_t row = size_t(width > 0 ? width : 0) * 3;
    if (height <= 2 * combmargin || row == 0)
        return m;
    m.n = combmeasuredbytes(width, height);
    m.own = weavesum(cur, cur, row, height);
    if (prev) {
        m.x1 = weavesum(cur, prev, row, height);
        m.x2 = weavesum(prev, cur, row, height);
    }
    return m;
}
