// The detection pipeline: every stage over all frames, in place on the frame
// records, before the next one starts.
#include "detect/detect.h"

#include "driver/runstate.h"

int moin(int verbose) {
    const int n = numrx;

    // Cuts, repeat scores and the cadence decision.
    cutdetect(n);
    fieldreciprocals(n);
    int hist[gapbins] = {};
    int total = 0;
    repeatscores(n, hist, total);
    int bestcount = 0;
    int bestgap = winningbin(hist, bestcount);
    // The content range comes before the decision, so that every outcome
    // has one.
    firstcontentrange(n);
    int code = cadencedecision(bestgap, bestcount, total);
    if (code != 0)
        return code;

    // Phase of every frame and how sure it is.
    fillphasetables();
    for (int a = 0; a < n; a++)
        getprobab24(a, n);
    bestphases(n);
    averageconfidence(n);
    marklowconfidence(n);

    // Cleanup into long runs, phase changes moved onto cuts.
    neighbouragreement(n);
    updatelens(n, 1);
    code = headfill(n);
    if (code != 0)
        return code;
    code = tailfill(n);
    if (code != 0)
        return code;
    updatelens(n, 2);
    samephasebridge(n);
    updatelens(n, 2);
    splitbridge(n);
    updatelens(n, 2);
    markshortruns(n);
    updatelens(n, 2);
    alignphasecuts(n);
    updatelens(n, 3);

    // Pull list and the content range it gives.
    filljittertable();
    flagjitterframes(n);
    buildpulllist(n);
    contentrange(n);

    if (verbose)
        detectionreport(bestgap);
    gsremove = 24;
    return 0;
}
