// Measuring the field order: the cadence's first detection stages run on
// the records under each order, and the order whose cadence is found with
// the higher confidence wins.
//
// Field order is a matter of which lines hold the earlier field. Read with
// the wrong order, a 3:2 source's repeated fields sit where the detection
// expects the other field's repeat, so its phases fit badly (or no cadence
// is found at all).
#include "detect/detect.h"

#include <algorithm>
#include <vector>

#include "runstate/runstate.h"

ordertrial trialfieldorder(int count, fieldorder order) {
    ordertrial trial{resultnocadence, 0.0};
    if (count <= 0)
        return trial;
    // The stages fill the derived fields in place, and moin relies on them
    // being zero: the records are kept and put back afterwards (with the
    // spare record past the last frame).
    const std::vector<framerec> kept(rx, rx + count + 1);
    const fieldorder keptorder = gsfieldorder;
    gsfieldorder = order;

    int bestcount = 0;
    int total = 0;
    const int bestgap = repeatgaps(count, bestcount, total);
    trial.code = cadenceoutcome(bestgap, bestcount, total);
    if (trial.code == 0) {
        ratephases(count);
        double sum = 0;
        for (int i = 0; i < count; i++)
            sum += rx[i].conf;
        trial.confidence = sum / count;
    }

    std::copy(kept.begin(), kept.end(), rx);
    gsfieldorder = keptorder;
    return trial;
}

fieldorder measurefieldorder(int count, fieldorder presumed) {
    const fieldorder other = presumed == bottomfieldfirst ? topfieldfirst : bottomfieldfirst;
    const ordertrial mine = trialfieldorder(count, presumed);
    const ordertrial theirs = trialfieldorder(count, other);
    if (theirs.code == 0 && (mine.code != 0 || theirs.confidence > mine.confidence))
        return other;
    return presumed;
}
