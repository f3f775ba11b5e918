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

#include "runstate/runstate.h"

namespace {

// A record holding only what the measurement gives of `f`: every derived
// field zero, as the detection's stages expect to find them.
framerec measuredpart(const framerec &f) {
    framerec m{};
    m.v = f.v;
    m.mt = f.mt;
    m.r1 = f.r1;
    m.r2 = f.r2;
    m.xtoy = f.xtoy;
    m.avg = f.avg;
    return m;
}

} // namespace

ordertrial trialfieldorder(const records &measured, int count, fieldorder order) {
    ordertrial trial{resultnocadence, 0.0};
    if (count <= 0)
        return trial;
    // The stages fill the derived fields in place: the trial runs them on
    // records and a detection of its own (with the spare record past the
    // last frame), so the run's records and order stay as they are.
    records r;
    r.allocrecords(count + 1, "");
    const int kept = std::min(count + 1, measured.rxcapacity);
    for (int i = 0; i < kept; i++)
        r.rx[i] = measuredpart(measured.rx[i]);
    r.numrx = count;
    detection d;
    d.gsfieldorder = order;

    int bestcount = 0;
    int total = 0;
    const int bestgap = repeatgaps(r, d, count, bestcount, total);
    trial.code = cadenceoutcome(bestgap, bestcount, total);
    if (trial.code == 0) {
        ratephases(r, d, count);
        double sum = 0;
        for (int i = 0; i < count; i++)
            sum += r.rx[i].conf;
        trial.confidence = sum / count;
    }
    return trial;
}

fieldorder measurefieldorder(const records &measured, int count, fieldorder presumed) {
    const fieldorder other = presumed == bottomfieldfirst ? topfieldfirst : bottomfieldfirst;
    const ordertrial mine = trialfieldorder(measured, count, presumed);
    const ordertrial theirs = trialfieldorder(measured, count, other);
    if (theirs.code == 0 && (mine.code != 0 || theirs.confidence > mine.confidence))
        return other;
    return presumed;
}
