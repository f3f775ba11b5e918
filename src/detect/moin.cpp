// The detection pipeline: every stage over all frames, in place on the frame
// records, before the next one starts.
#include "detect/detect.h"

#include <cstdio>
#include <vector>

int repeatgaps(records &r, detection &d, int count, int &bestcount, int &total) {
    cutdetect(r, count);
    fieldreciprocals(r, count);
    markadvanced(r, d, count);
    int hist[gapbins] = {};
    total = 0;
    repeatscores(r, d, count, hist, total);
    bestcount = 0;
    return winningbin(hist, bestcount);
}

namespace {

// Whether the whole movie, read as one stretch without cadence, shows
// telecine to the field match.
bool telecinewithoutcadence(const records &r, const detection &d, int count) {
    if (!hasmatch(r, count))
        return false;
    // Every frame's floor from its own shot: a shot of progressive video
    // combs more inside a frame than a shot of flat drawings.
    const std::vector<char> film(static_cast<size_t>(count), 1);
    return showstelecine(measurelinks(r, d.gsfieldorder, count, film), 0, 2 * count - 1);
}

} // namespace

int findcadence(records &r, detection &d, int count, int &bestgap) {
    int bestcount = 0;
    int total = 0;
    bestgap = repeatgaps(r, d, count, bestcount, total);
    // The content range comes before the decision, so that every outcome
    // has one.
    firstcontentrange(r, d, count);
    d.filmbymatch = false;
    if (cadenceoutcome(bestgap, bestcount, total) == resultnocadence &&
        telecinewithoutcadence(r, d, count)) {
        d.filmbymatch = true;
        for (int i = 0; i < count; i++) {
            framerec &f = r.rx[i];
            f.bestphase = f.smoothphase = f.runphase = f.cutphase = phaselowconfidence;
        }
        return 0;
    }
    return cadencedecision(bestgap, bestcount, total);
}

void ratephases(records &r, detection &d, int count) {
    for (int a = 0; a < count; a++)
        getprobab24(r, d, a, count);
    bestphases(r, count);
    averageconfidence(r, count);
    marklowconfidence(r, count);
}

int cleanphases(records &r, detection &d, int count) {
    neighbouragreement(r, count);
    updatelens(r, d, count, smoothphasefield);
    int code = headfill(r, d, count);
    if (code != 0)
        return code;
    code = tailfill(r, d, count);
    if (code != 0)
        return code;
    updatelens(r, d, count, runphasefield);
    samephasebridge(r, d, count);
    updatelens(r, d, count, runphasefield);
    splitbridge(r, d, count);
    updatelens(r, d, count, runphasefield);
    markshortruns(r, count);
    updatelens(r, d, count, runphasefield);
    alignphasecuts(r, d, count);
    updatelens(r, d, count, cutphasefield);
    return 0;
}

void makepulllist(records &r, detection &d, int count) {
    flagjitterframes(r, count);
    buildpulllist(r, d, count);
    wholeadvancedpictures(r, d, count);
    contentrange(r, d, count);
}

namespace {

// The converted result of the pull list just built: the field order, and
// the cadences of the frames in the content range.
int convertedcode(records &r, detection &d) {
    bool advanced = false;
    bool threetwo = false;
    for (int i = d.gsfirst; i <= d.gslast && i < r.numrx; i++) {
        if (r.rx[i].cadence == cadenceadvanced)
            advanced = true;
        else
            threetwo = true;
    }
    const bool top = d.gsfieldorder == topfieldfirst;
    if (advanced && threetwo)
        return top ? resulttopmixed : resultbottommixed;
    if (advanced)
        return top ? resulttop2332 : resultbottom2332;
    return top ? resulttop32 : resultbottom32;
}

} // namespace

namespace {

// moin's stages; the result code is moin's.
int detectstages(records &r, detection &d, int verbose) {
    const int n = r.numrx;
    int &bestgap = d.bestgap;
    d.gscadences = cadences32;
    int code = findcadence(r, d, n, bestgap);
    // A write refused by its index check ends the run before anything is
    // built on the stage that attempted it.
    if (reportdetectfault(r, d))
        return resultinternalerror;
    if (code != 0)
        return code;
    if (!d.filmbymatch) {
        ratephases(r, d, n);
        code = cleanphases(r, d, n);
    }
    if (reportdetectfault(r, d))
        return resultinternalerror;
    if (code != 0)
        return code;
    makepulllist(r, d, n);
    if (reportdetectfault(r, d))
        return resultinternalerror;
    code = convertedcode(r, d);
    if (code == resultbottom2332 || code == resulttop2332)
        d.gscadences = cadences2332;
    else if (code == resultbottommixed || code == resulttopmixed)
        d.gscadences = cadencesmixed;
    if (code != resultbottom32)
        std::printf("%s\n", resultmessage(resultcode(code)));
    if (verbose)
        detectionreport(r, d, bestgap);
    d.gsremove = removepulldown;
    return code;
}

} // namespace

int moin(records &r, detection &d, int verbose, int *bestgap) {
    d.code = detectstages(r, d, verbose);
    if (bestgap)
        *bestgap = d.bestgap;
    return d.code;
}
