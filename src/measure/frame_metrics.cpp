#include "measure/frame_metrics.h"

#include <cstddef>
#include <cstdlib>

#include "driver/runstate.h"
#include "measure/frame_metrics_simd.h"

namespace {

void storeanal(int index, const analsums &a) {
    framerec &r = rx[index];
    r.xtoy = a.v != 0 ? double(a.h) / double(a.v) : 0.0;
    // No counted pixel (width or height 1): no level either, the frame counts as black.
    r.avg = a.n != 0 ? double(a.s) / double(3 * a.n) : 0.0;
}

void storefields(int index, const fieldsums &f) {
    framerec &r = rx[index];
    // No line pair (height 1, or width 0): nothing differs.
    r.r1 = f.n != 0 ? double(f.d1) / double(f.n) : 0.0;
    r.r2 = f.n != 0 ? double(f.d2) / double(f.n) : 0.0;
    r.v = 1;
}

} // namespace

analsums analsumsref(const unsigned char *buf, int width, int height) {
    analsums a;
    const size_t row = size_t(width > 0 ? width : 0) * 3;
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
            f.n += 3;
        }
    }
    return f;
}

void frameanalref(int index, const unsigned char *buf, int width, int height) {
    storeanal(index, analsumsref(buf, width, height));
}

void ttdocompare2ref(int index, const unsigned char *cur, const unsigned char *prev, int width,
                     int height) {
    storefields(index, fieldsumsref(cur, prev, width, height));
}

void frameanalat(int level, int index, const unsigned char *buf, int width, int height) {
    storeanal(index, level > 0 ? analsumssimd(level, buf, width, height)
                               : analsumsref(buf, width, height));
}

void ttdocompare2at(int level, int index, const unsigned char *cur, const unsigned char *prev,
                    int width, int height) {
    storefields(index, level > 0 ? fieldsumssimd(level, cur, prev, width, height)
                                 : fieldsumsref(cur, prev, width, height));
}

void frameanal(int index, const unsigned char *buf, int width, int height) {
    frameanalat(metricssimdlevel(), index, buf, width, height);
}

void ttdocompare2(int index, const unsigned char *cur, const unsigned char *prev, int width,
                  int height) {
    ttdocompare2at(metricssimdlevel(), index, cur, prev, width, height);
}
