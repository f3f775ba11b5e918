// The detection pipeline: every stage over all frames, in place on the frame
// records, before the next one starts.
#include "detect/detect.h"

#include <cstdio>

#include "driver/runstate.h"

int moin(int /*verbose*/) {
    const int n = numrx;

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

    fillphasetables();
    for (int a = 0; a < n; a++)
        getprobab24(a, n);
    bestphases(n);
    averageconfidence(n);
    marklowconfidence(n);

    std::printf("phase cleanup and pull list are not built in this version\n");
    return -1;
}
