// Phase probabilities, best phase and confidence.
//
// Under phase p, frame k sits at cycle position (k + p) mod 5; at position 1
// the earlier field repeats the previous frame's earlier field, at position 3
// the later field repeats the previous frame's later field (field 2 and
// field 1 when the bottom field comes first, field 1 and field 2 when the
// top one does). Each phase is rated by how well the repeat
// scores of the frames around a frame fit the positions it gives them.
#include "detect/detect.h"

#include "runstate/runstate.h"

namespace {

// A frame is rated over the frames up to this many places before and after
// it, less than probwindow away: distance d weighs 1 - d / probwindow.
constexpr int probwindow = 5;

// Adds frame k's two fields, at weight w, to the sums of all five phases.
// Each phase keeps its own sums, added in the same order as if the phases
// were rated one after the other; taking them side by side only lets the
// five additions overlap.
void addterms(const records &r, fieldorder order, int k, double w, double *total, double *wsum) {
    const framerec &f = r.rx[k];
    const std::array<p24pos, phasecount> &table =
        f.cadence == cadenceadvanced ? p2332[order] : p24[order];
    for (int p = 0; p < phasecount; p++) {
        int q = (k + p) % phasecount;
        double v1 = table[size_t(q)].rep1 == 1 ? p24plut[f.score1] : p24nlut[f.score1];
        total[p] += v1 * w;
        wsum[p] += w;
        double v2 = table[size_t(q)].rep2 == 1 ? p24plut[f.score2] : p24nlut[f.score2];
        total[p] += v2 * w;
        wsum[p] += w;
    }
}

} // namespace

void getprobab24(records &r, detection &d, int frame, int count) {
    double total[phasecount] = {};
    double wsum[phasecount] = {};
    // The frame itself is taken in both halves, so it weighs 2; its
    // neighbours at distance 1..4 weigh 0.8, 0.6, 0.4, 0.2.
    for (int j = 0; j < probwindow; j++) {
        int k = frame - j;
        if (k >= 0)
            addterms(r, d.gsfieldorder, k, 1 - double(j) / probwindow, total, wsum);
    }
    for (int j = 0; j < probwindow; j++) {
        int k = frame + j;
        if (k < count)
            addterms(r, d.gsfieldorder, k, 1 - double(j) / probwindow, total, wsum);
    }
    framerec &f = RXAT(frame);
    for (int p = 0; p < phasecount; p++)
        f.prob[p] = 100000 * (total[p] / wsum[p]);
}

void bestphases(records &r, int count) {
    for (int i = 0; i < count; i++) {
        framerec &f = r.rx[i];
        double best = 0;
        int bestp = 0;
        for (int p = 0; p < phasecount; p++) {
            if (f.prob[p] > best) {
                best = f.prob[p];
                bestp = p;
            }
        }
        double others = 0;
        for (int p = 0; p < phasecount; p++) {
            if (p != bestp)
                others += f.prob[p];
        }
        f.bestphase = bestp;
        f.conf = best / (others / (phasecount - 1));
    }
}

void averageconfidence(records &r, int count) {
    for (int i = 0; i < count; i++) {
        int lo = i - 2 < 0 ? 0 : i - 2;
        int hi = i + 2 > count - 1 ? count - 1 : i + 2;
        double sum = 0;
        for (int k = lo; k <= hi; k++)
            sum += r.rx[k].conf;
        r.rx[i].confavg = sum / (hi - lo + 1);
    }
}

void marklowconfidence(records &r, int count) {
    for (int i = 0; i < count; i++) {
        if (r.rx[i].confavg < lowconfidence)
            r.rx[i].bestphase = phaselowconfidence;
    }
}
