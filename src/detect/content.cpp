// The content range: the first and the last frame that are not black (and,
// once the pull list is built, that start an entry of it).
#include "detect/detect.h"

#include <cstdio>

namespace {

// Record 0 is never captured by the analysis (its level reads 0): the first
// frame takes the level of the second, so that a movie whose picture starts
// at its first frame does not lose that frame as black.
bool hascontent(int i) {
    const framerec &f = i == 0 && numrx > 1 ? rx[1] : rx[i];
    return f.avg > contentlevel;
}

bool startsentry(int i) {
    return hascontent(i) && rx[i].pullidx != nopullentry;
}

// gsfirst and gslast: the first and the last of frames 0 to count - 1 that
// `keep` accepts. When none does, the warnings, and frame 0 and one past the
// last frame stand in. Returns whether a last frame was found.
bool scancontent(int count, bool (*keep)(int)) {
    int first = 0;
    while (first < count && !keep(first))
        first++;
    if (first < count) {
        gsfirst = first;
    } else {
        warnnofirstcontent();
        gsfirst = 0;
    }

    int last = count - 1;
    while (last >= 0 && !keep(last))
        last--;
    if (last >= 0) {
        gslast = last;
        return true;
    }
    warnnolastcontent();
    gslast = count; // one past the last frame
    return false;
}

} // namespace

void warnnofirstcontent() {
    std::printf("WARNING: could not find first frame with content. Will start at first one.!!\n");
}

void warnnolastcontent() {
    std::printf("WARNING: could not find last frame with content!! Will end at last one.\n");
}

void firstcontentrange(int count) {
    scancontent(count, hascontent);
}

void contentrange(int count) {
    const bool haslast = scancontent(count, startsentry);
    // No frame to start on: the list's first entry.
    gsfirstpux = rx[gsfirst].pullidx == nopullentry ? 0 : rx[gsfirst].pullidx;
    // gslastpux is the range's last entry, built with the others. No frame
    // to end on: the reconstruction runs to the end of the pull list.
    gslastpux = haslast ? rx[gslast].pullidx : numpux - 1;
}
