// The content range: the first and the last frame that are not black (and,
// once the pull list is built, that start an entry of it).
#include "detect/detect.h"

#include <cstdio>

namespace {

// Record 0 is never captured by the analysis (its level reads 0): the first
// frame takes the level of the second, so that a movie whose picture starts
// at its first frame does not lose that frame as black.
bool hascontent(const records &r, int i) {
    const framerec &f = i == 0 && r.numrx > 1 ? r.rx[1] : r.rx[i];
    return f.avg > contentlevel;
}

bool startsentry(const records &r, int i) {
    return hascontent(r, i) && r.rx[i].pullidx != nopullentry;
}

// d.gsfirst and d.gslast: the first and the last of frames 0 to count - 1 that
// `keep` accepts. When none does, the warnings, and frame 0 and one past the
// last frame stand in. Returns whether a last frame was found.
bool scancontent(records &r, detection &d, int count, bool (*keep)(const records &, int)) {
    int first = 0;
    while (first < count && !keep(r, first))
        first++;
    if (first < count) {
        d.gsfirst = first;
    } else {
        warnnofirstcontent();
        d.gsfirst = 0;
    }

    int last = count - 1;
    while (last >= 0 && !keep(r, last))
        last--;
    if (last >= 0) {
        d.gslast = last;
        return true;
    }
    warnnolastcontent();
    d.gslast = count; // one past the last frame
    return false;
}

} // namespace

void warnnofirstcontent() {
    std::printf("WARNING: could not find first frame with content. Will start at first one.!!\n");
}

void warnnolastcontent() {
    std::printf("WARNING: could not find last frame with content!! Will end at last one.\n");
}

void firstcontentrange(records &r, detection &d, int count) {
    scancontent(r, d, count, hascontent);
}

void contentrange(records &r, detection &d, int count) {
    const bool haslast = scancontent(r, d, count, startsentry);
    // No frame to start on: the list's first entry.
    d.gsfirstpux = r.rx[d.gsfirst].pullidx == nopullentry ? 0 : r.rx[d.gsfirst].pullidx;
    // d.gslastpux is the range's last entry, built with the others. No frame
    // to end on: the reconstruction runs to the end of the pull list.
    d.gslastpux = haslast ? r.rx[d.gslast].pullidx : r.numpux - 1;
}
