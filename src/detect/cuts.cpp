// Scene cuts: a frame whose total field difference jumps against the mean of
// the two frames before it.
#include "detect/detect.h"

#include "runstate/runstate.h"

namespace {

// Total difference of a frame to the previous one, both fields, in mean
// absolute channel levels (0..255 each).
double totaldiff(const framerec &f) {
    return f.r1 + f.r2;
}

} // namespace

void cutdetect(records &r, int count) {
    for (int i = 3; i < count; i++) {
        framerec &f = r.rx[i];
        double d = totaldiff(f);
        double s = totaldiff(r.rx[i - 1]) + totaldiff(r.rx[i - 2]);
        if (s > 0)
            f.cutrat = d / (s / 2);
        else if (d > 8)
            f.cutrat = 8000; // a change after two frames without any difference
        // Otherwise cutrat keeps the zero the record was allocated with.
        if (f.cutrat > 3 && d > 4)
            f.cut = 1;
    }
}
