// The detection pipeline: every stage over all frames, in place on the frame
// records, before the next one starts.
#include "detect/detect.h"

#include <cstdio>

int repeatgaps(int count, int &bestcount, int &total) {
    cutdetect(count);
    fieldreciprocals(count);
    markadvanced(count);
    int hist[gapbins] = {};
    total = 0;
    repeatscores(count, hist, total);
    bestcount = 0;
    return winningbin(hist, bestcount);
}

int findcadence(int count, int &bestgap) {
    int bestcount = 0;
    int total = 0;
    bestgap = repeatgaps(count, bestcount, total);
    // The content range comes before the decision, so that every outcome
    // has one.
    firstcontentrange(count);
    return cadencedecision(bestgap, bestcount, total);
}

void ratephases(int count) {
    fillphasetables();
    for (int a = 0; a < count; a++)
        getprobab24(a, count);
    bestphases(count);
    averageconfidence(count);
    marklowconfidence(count);
}

int cleanphases(int count) {
    neighbouragreement(count);
    updatelens(count, smoothphasefield);
    int code = headfill(count);
    if (code != 0)
        return code;
    code = tailfill(count);
    if (code != 0)
        return code;
    updatelens(count, runphasefield);
    samephasebridge(count);
    updatelens(count, runphasefield);
    splitbridge(count);
    updatelens(count, runphasefield);
    markshortruns(count);
    updatelens(count, runphasefield);
    alignphasecuts(count);
    updatelens(count, cutphasefield);
    return 0;
}

void makepulllist(int count) {
    filljittertable();
    flagjitterframes(count);
    buildpulllist(count);
    wholeadvancedpictures(count);
    contentrange(count);
}

namespace {

// The converted result of the pull list just built: the field order, and
// the cadences of the frames in the content range.
int convertedcode() {
    bool advanced = false;
    bool threetwo = false;
    for (int i = gsfirst; i <= gslast && i < numrx; i++) {
        if (rx[i].cadence == cadenceadvanced)
            advanced = true;
        else
            threetwo = true;
    }
    const bool top = gsfieldorder == topfieldfirst;
    if (advanced && threetwo)
        return top ? resulttopmixed : resultbottommixed;
    if (advanced)
        return top ? resulttop2332 : resultbottom2332;
    return top ? resulttop32 : resultbottom32;
}

} // namespace

int moin(int verbose, int *bestgapout) {
    const int n = numrx;
    int bestgap = 0;
    gscadences = cadences32;
    int code = findcadence(n, bestgap);
    if (bestgapout)
        *bestgapout = bestgap;
    // A write refused by its index check ends the run before anything is
    // built on the stage that attempted it.
    if (reportdetectfault())
        return resultinternalerror;
    if (code != 0)
        return code;
    ratephases(n);
    code = cleanphases(n);
    if (reportdetectfault())
        return resultinternalerror;
    if (code != 0)
        return code;
    makepulllist(n);
    if (reportdetectfault())
        return resultinternalerror;
    code = convertedcode();
    if (code == resultbottom2332 || code == resulttop2332)
        gscadences = cadences2332;
    else if (code == resultbottommixed || code == resulttopmixed)
        gscadences = cadencesmixed;
    if (code != resultbottom32)
        std::printf("%s\n", resultmessage(resultcode(code)));
    if (verbose)
        detectionreport(bestgap);
    gsremove = removepulldown;
    return code;
}
