// The detection report: a summary line, one line per frame with every
// measurement and every intermediate phase, the jitter line and the content
// range.
#include "detect/detect.h"

#include <cstdio>
#include <string>

#include "runstate/runstate.h"

namespace {

// Cuts below this ratio are marked as new, from it on as old.
constexpr double newcutratio = 4.5;

} // namespace

const char *const reportcutmarks[3] = {"", "NEWCUT -----------", "OLDCUT -------------"};

const char *const reportvideomarks[3] = {"", "VIDEO fields", "VIDEO frames"};

const char *const reportpairingmarks[4] = {"", "own", "next", "alone"};
const char *const reportcheckedmark = "+";
const char *const reportchangedmark = "CHANGED";

bool hasmatchmeasurements(const records &r) {
    for (int i = 0; i < r.numrx; i++)
        if (r.rx[i].matched)
            return true;
    return false;
}

reportrow makereportrow(const records &r, const detection &d, int i, int bestgap) {
    const framerec &f = r.rx[i];
    reportrow row{};
    // Frame number from the start of the content, and the output frame it
    // falls into (dropping the fraction toward zero).
    row.frame = i - d.gsfirst;
    row.outframe = int((i - d.gsfirst) / 1.25);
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
    row.matched = f.matched != 0;
    if (row.matched) {
        // A value outside the enum is shown as no pairing.
        row.pairing =
            f.pairing > pairingnone && f.pairing <= pairingalone ? f.pairing : pairingnone;
        row.matchchecked = row.pairing != pairingnone && f.matchchecked != 0;
        row.matchchanged = f.matchchanged != 0;
    }
    return row;
}

namespace {

// The field match at the end of a frame's line, with the space before it
// (none right after the cutrat value, whose space is printed already):
// "pair:TOKEN", the checked mark glued to it, and the changed mark. Empty
// for a frame without match measurements.
std::string matchmarks(const reportrow &row) {
    std::string out;
    if (!row.matched)
        return out;
    const bool marked = row.cutmark != reportnocut || row.video != videonone;
    auto add = [&](const std::string &token) {
        out += (marked || !out.empty()) ? " " : "";
        out += token;
    };
    if (row.pairing != pairingnone)
        add(std::string("pair:") + reportpairingmarks[row.pairing] +
            (row.matchchecked ? reportcheckedmark : ""));
    if (row.matchchanged)
        add(reportchangedmark);
    return out;
}

} // namespace

void detectionreport(const records &r, const detection &d, int bestgap) {
    std::printf("made %d frames into %d (rat: %lf) should be: %lf ", r.numrx, r.numpux,
                double(r.numrx) / double(r.numpux), r.numrx / 1.25);
    // Only for records with match measurements: an older analysis file's
    // summary stays as it was.
    if (hasmatchmeasurements(r))
        std::printf("match changed: %d", d.matchchanges);
    std::printf("\n");

    // Mean xtoy of the frames without and with the jitter flag.
    double xtoysum[2] = {0, 0};
    int frames[2] = {0, 0};
    for (int i = 0; i < r.numrx; i++) {
        const reportrow row = makereportrow(r, d, i, bestgap);
        const double *v = row.values;
        const int *dec = reportdecimals;
        std::printf("%03d %03d %s %s %s|%s %d|%d ", row.frame, row.outframe,
                    row.trusted ? "T" : " ", row.jitter ? "=" : " ", row.repeat1 ? "x" : " ",
                    row.repeat2 ? "x" : " ", row.score1, row.score2);
        std::printf(" %d%d%d%d %d conf:%.*lf confavg:%.*lf 1:%.*lf 2:%.*lf xtoyrat: %.*lf "
                    "avgval: %.*lf cutrat: %.*lf %s%s%s%s\n",
                    row.phases[0], row.phases[1], row.phases[2], row.phases[3], row.runlen,
                    dec[reportconf], v[reportconf], dec[reportconfavg], v[reportconfavg],
                    dec[reportr1], v[reportr1], dec[reportr2], v[reportr2], dec[reportxtoy],
                    v[reportxtoy], dec[reportavg], v[reportavg], dec[reportcutrat], v[reportcutrat],
                    reportcutmarks[row.cutmark],
                    row.cutmark != reportnocut && row.video != videonone ? " " : "",
                    reportvideomarks[row.video], matchmarks(row).c_str());
        int jit = row.jitter ? 1 : 0;
        xtoysum[jit] += r.rx[i].xtoy;
        frames[jit]++;
    }
    std::printf("jitsumrat: %lf vs %lf\n", xtoysum[0] / frames[0], xtoysum[1] / frames[1]);
    std::printf("content from %d to %d\n", d.gsfirst, d.gslast);
}
