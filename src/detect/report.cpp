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

const char *const reportcutmarks[3] = {"", "NEWCUT -----------", "OLDCUT -------------"};

const char *const reportvideomarks[3] = {"", "VIDEO fields", "VIDEO frames"};

reportrow makereportrow(int i, int bestgap) {
    const framerec &f = rx[i];
    reportrow row{};
    // Frame number from the start of the content, and the output frame it
    // falls into (dropping the fraction toward zero).
    row.frame = i - gsfirst;
    row.outframe = int((i - gsfirst) / 1.25);
    row.trusted = f.confavg > lowconfidence;
    row.jitter = f.jitter != 0;
    row.repeat1 = f.gap1 == bestgap;
    row.repeat2 = f.gap2 == bestgap;
    row.score1 = f.score1;
    row.score2 = f.score2;
    row.phases[0] = f.bestphase;
    row.phases[1] = f.smoothphase;
    row.phases[2] = f.runphase;
    row.phases[3] = f.cutphase;
    row.runlen = f.runlen;
    row.cutmark = !f.cut ? reportnocut : f.cutrat < newcutratio ? reportnewcut : reportoldcut;
    row.video = f.video;
    row.values[reportconf] = f.conf;
    row.values[reportconfavg] = f.confavg;
    row.values[reportr1] = f.r1;
    row.values[reportr2] = f.r2;
    row.values[reportxtoy] = f.xtoy;
    row.values[reportavg] = f.avg;
    row.values[reportcutrat] = f.cutrat;
    return row;
}

void detectionreport(int bestgap) {
    std::printf("made %d frames into %d (rat: %lf) should be: %lf \n", numrx, numpux,
                double(numrx) / double(numpux), numrx / 1.25);

    // Mean xtoy of the frames without and with the jitter flag.
    double xtoysum[2] = {0, 0};
    int frames[2] = {0, 0};
    for (int i = 0; i < numrx; i++) {
        const reportrow r = makereportrow(i, bestgap);
        const double *v = r.values;
        const int *d = reportdecimals;
        std::printf("%03d %03d %s %s %s|%s %d|%d ", r.frame, r.outframe, r.trusted ? "T" : " ",
                    r.jitter ? "=" : " ", r.repeat1 ? "x" : " ", r.repeat2 ? "x" : " ", r.score1,
                    r.score2);
        std::printf(" %d%d%d%d %d conf:%.*lf confavg:%.*lf 1:%.*lf 2:%.*lf xtoyrat: %.*lf "
                    "avgval: %.*lf cutrat: %.*lf %s%s%s\n",
                    r.phases[0], r.phases[1], r.phases[2], r.phases[3], r.runlen, d[reportconf],
                    v[reportconf], d[reportconfavg], v[reportconfavg], d[reportr1], v[reportr1],
                    d[reportr2], v[reportr2], d[reportxtoy], v[reportxtoy], d[reportavg],
                    v[reportavg], d[reportcutrat], v[reportcutrat], reportcutmarks[r.cutmark],
                    r.cutmark != reportnocut && r.video != videonone ? " " : "",
                    reportvideomarks[r.video]);
        int jit = r.jitter ? 1 : 0;
        xtoysum[jit] += rx[i].xtoy;
        frames[jit]++;
    }
    std::printf("jitsumrat: %lf vs %lf\n", xtoysum[0] / frames[0], xtoysum[1] / frames[1]);
    std::printf("content from %d to %d\n", gsfirst, gslast);
}
