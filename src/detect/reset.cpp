// The detection's part of the run state back at its start values.
#include "detect/detect.h"

#include "runstate/runstate.h"

void resetdetection() {
    freerecords();
    for (int q = 0; q < phasecount; q++) {
        p24[q] = p24pos{0, 0};
        p2332[q] = p24pos{0, 0};
        p24jit[q] = 0;
        p2332jit[q] = 0;
    }
    for (int s = 0; s <= repeatscore; s++)
        p24plut[s] = p24nlut[s] = 0;
    gsfirst = gslast = gsfirstpux = gslastpux = 0;
    gsremove = 0;
    gscadences = cadences32;
    gsrecordedcadences = cadences32;
    gsfieldorder = bottomfieldfirst;
    detectfaultat = detectfault{nullptr, 0};
}
