// Soft telecine: a source whose pulldown lies in its stream's repeat-field
// flags holds the film's pictures as its coded frames; each is taken whole,
// once, and no cadence needs to be found.
#include "movie/movie.h"

#include <cstdio>

bool msofttelecine(const sourcemovie &src) {
    if (!MovieVideoRepeatsFields(src.gsmo))
        return false;
    std::printf("INFO: the pulldown is in the stream's repeat-field flags (soft telecine): its "
                "coded frames are the film frames\n");
    return true;
}

void mtakecodedframes(records &recs, detection &det) {
    // One entry per frame, the frame whole; no frame read with a cadence
    // phase, so that the sound starts with the first frame itself.
    const int count = recs.numrx;
    for (int i = 0; i < count; i++) {
        recs.pux[i] = pullrec{pullframe, i, i, 0};
        recs.rx[i].pullidx = i;
        recs.rx[i].video = videonone;
        recs.rx[i].cutphase = phasenone;
    }
    recs.numpux = count;
    det.gsfirst = 0;
    det.gslast = count - 1;
    det.gsfirstpux = 0;
    det.gslastpux = count - 1;
    det.gsremove = removepulldown;
}
