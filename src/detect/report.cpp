// The detection report: a summary line, one line per frame with every
// measurement and every intermediate phase, the jitter line and the content
// range.
#include "detect/detect.h"

#include <cstdio>

#include "runstate/runstate.h"

namespace {

// Cuts below this ratio are marked as new, from it on as old.
constexpr double newcutratio = 4.5;

} // namespace

void detectionreport(int bestgap) {
    std::printf("made %d frames into %d (rat: %lf) should be: %lf \n", numrx, numpux,
                double(numrx) / double(numpux), numrx / 1.25);

    // Mean xtoy of the frames without and with the jitter flag.
    double xtoysum[2] = {0, 0};
    int frames[2] = {0, 0};
    const int g = gsfirst;
    for (int i = 0; i < numrx; i++) {
        const framerec &f = rx[i];
        // Frame number from the start of the content, and the output frame it
        // falls into (dropping the fraction toward zero).
        int outframe = int((i - g) / 1.25);
        std::printf("%03d %03d %s %s %s|%s %d|%d ", i - g, outframe,
                    f.confavg > lowconfidence ? "T" : " ", f.jitter ? "=" : " ",
                    f.gap1 == bestgap ? "x" : " ", f.gap2 == bestgap ? "x" : " ", f.score1,
                    f.score2);
        const char *cutmark = "";
        if (f.cut)
            cutmark = f.cutrat < newcutratio ? "NEWCUT -----------" : "OLDCUT -------------";
        std::printf(" %d%d%d%d %d conf:%.3lf confavg:%.3lf 1:%.2lf 2:%.2lf xtoyrat: %lf "
                    "avgval: %lf cutrat: %lf %s\n",
                    f.bestphase, f.smoothphase, f.runphase, f.cutphase, f.runlen, f.conf, f.confavg,
                    f.r1, f.r2, f.xtoy, f.avg, f.cutrat, cutmark);
        int jit = f.jitter ? 1 : 0;
        xtoysum[jit] += f.xtoy;
        frames[jit]++;
    }
    std::printf("jitsumrat: %lf vs %lf\n", xtoysum[0] / frames[0], xtoysum[1] / frames[1]);
    std::printf("content from %d to %d\n", gsfirst, gslast);
}
