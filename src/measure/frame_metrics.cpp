/*
 * Turns integer sums over RGB24 frames into the ratios and means of the frame metrics. Each public
 * function takes its sums from a kernel table, the default one or that of a given level, and
 * passes them to a helper above it that does the division. The pixel loops run in the kernels, so
 * both variants of a metric share the same division and the same results for empty sums.
 */
#include "measure/frame_metrics.h"

#include "kernels/analysis_sums.h"
#include "kernels/kernels.h"

namespace {

// The two guards are separate: a frame with no vertical differences gets ratio 0 but keeps its
// mean level. `n` counts pixels while `s` adds three channels, hence 3 * n: s = 600 over 2 pixels
// gives 100.
framestats stats(const analsums &a) {
    // No counted pixel (width or height 1): no level either, the frame counts
    // as black.
    return {a.v != 0 ? double(a.h) / double(a.v) : 0.0,
            a.n != 0 ? double(a.s) / double(3 * a.n) : 0.0};
}

// Here `n` already counts channel values of one field, so there is no factor 3: d1 = 24 over n =
// 12 gives 2.0.
fielddiffs diffs(const fieldsums &f) {
    // No line pair (height 1, or width 0): nothing differs.
    return {f.n != 0 ? double(f.d1) / double(f.n) : 0.0,
            f.n != 0 ? double(f.d2) / double(f.n) : 0.0};
}

fieldcombs means(const matchsums &m) {
    // No byte measured (fewer than five lines, or width 0): no comb either.
    if (m.n == 0)
        return {0.0, 0.0, 0.0};
    const double n = double(m.n);
    return {double(m.own) / n, double(m.x1) / n, double(m.x2) / n};
}

// The initializers follow the member order of framemeasures.
framemeasures measures(const analysissums &a) {
    return {stats(a.anal), diffs(a.fields), means(a.match)};
}

} // namespace

framestats frameanalat(int level, const unsigned char *buf, int width, int height) {
    return stats(kernelsat(level).anal(buf, width, height));
}

fielddiffs ttdocompare2at(int level, const unsigned char *cur, const unsigned char *prev, int width,
                          int height) {
    return diffs(kernelsat(level).fields(cur, prev, width, height));
}

framestats frameanal(const unsigned char *buf, int width, int height) {
    return stats(kernels().anal(buf, width, height));
}

fielddiffs ttdocompare2(const unsigned char *cur, const unsigned char *prev, int width,
                        int height) {
    return diffs(kernels().fields(cur, prev, width, height));
}

fieldcombs fieldmatchof(const unsigned char *cur, const unsigned char *prev, int width,
                        int height) {
    return means(kernels().match(cur, prev, width, height));
}

fieldcombs fieldmatchat(int level, const unsigned char *cur, const unsigned char *prev, int width,
                        int height) {
    return means(kernelsat(level).match(cur, prev, width, height));
}

framemeasures measureframe(const unsigned char *cur, const unsigned char *prev, int width,
                           int height) {
    return measures(analysissumswith(kernels(), cur, prev, width, height));
}

framemeasures measureframeat(int level, const unsigned char *cur, const unsigned char *prev,
                             int width, int height) {
    return measures(analysissumswith(kernelsat(level), cur, prev, width, height));
}
