#include "kernels/analysis_sums.h"

#include <algorithm>
#include <cstddef>

namespace {

// The lines of one strip. Two frames of 1920 pixels take 2 x 16 x 5760
// bytes, 184 kB, with the few lines the kernels read around it: well within
// the processor's second-level cache, and enough lines that the calls for a
// strip cost nothing beside its sums. A whole number of the field match's
// checkerboard periods (two lines a pair, combbandstep pairs), so that every
// strip after the first starts at the same point of the checkerboard as the
// first measured line; even, so that the fields' line pairs and the match's
// even and odd lines keep their parity.
constexpr int kStripLines = 16;
static_assert(kStripLines % (2 * combbandstep) == 0, "a strip is whole checkerboard periods");
static_assert(combmargin % 2 == 0, "strips start on an even line");

void add(analsums &to, const analsums &a) {
    to.s += a.s;
    to.n += a.n;
    to.h += a.h;
    to.v += a.v;
}

void add(fieldsums &to, const fieldsums &f) {
    to.d1 += f.d1;
    to.d2 += f.d2;
    to.n += f.n;
}

void add(matchsums &to, const matchsums &m) {
    to.own += m.own;
    to.x1 += m.x1;
    to.x2 += m.x2;
    to.n += m.n;
}

// The three kernels over lines y0 to y1 - 1 (y0 even, 0 or combmargin plus a
// whole number of strips).
void strip(const kernelset &set, const unsigned char *cur, const unsigned char *prev, int width,
           int height, size_t row, int y0, int y1, analysissums &sums) {
    // frameanal: lines y0 .. up to height - 2, each with the line below.
    const int a1 = std::min(y1, height - 1);
    if (a1 > y0)
        add(sums.anal, set.anal(cur + size_t(y0) * row, width, a1 - y0 + 1));
    // ttdocompare2: the pairs (y, y + 1) with y even in the strip; the last
    // line of an odd height is the last strip's and has no partner.
    if (prev)
        add(sums.fields,
            set.fields(cur + size_t(y0) * row, prev + size_t(y0) * row, width, y1 - y0));
    // The field match: the measured lines of the strip with combmargin
    // lines on each side.
    const int m0 = std::max(y0, combmargin);
    const int m1 = std::min(y1, height - combmargin);
    if (m1 > m0) {
        const size_t first = size_t(m0 - combmargin) * row;
        add(sums.match,
            set.match(cur + first, prev ? prev + first : nullptr, width, m1 - m0 + 2 * combmargin));
    }
}

} // namespace

analysissums analysissumsref(const unsigned char *cur, const unsigned char *prev, int width,
                             int height) {
    analysissums sums;
    sums.anal = analsumsref(cur, width, height);
    if (prev)
        sums.fields = fieldsumsref(cur, prev, width, height);
    sums.match = matchsumsref(cur, prev, width, height);
    return sums;
}

analysissums analysissumswith(const kernelset &set, const unsigned char *cur,
                              const unsigned char *prev, int width, int height) {
    analysissums sums;
    if (width <= 0 || height <= 0)
        return sums;
    const size_t row = size_t(width) * 3;
    // The first strip ends kStripLines after the first measured line.
    for (int y0 = 0, y1 = combmargin + kStripLines; y0 < height; y0 = y1, y1 += kStripLines)
        strip(set, cur, prev, width, height, row, y0, std::min(y1, height), sums);
    return sums;
}
