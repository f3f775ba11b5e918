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

p24pos p24[phasecount];
p24pos p2332[phasecount];
double p24plut[6];
double p24nlut[6];

namespace {

// A frame is rated over the frames up to this many places before and after
// it, less than probwindow away: distance d weighs 1 - d / probwindow.
constexpr int probwindow = 5;

// Adds frame k's two fields, at weight w, to the sums of all five phases.
// Each phase keeps its own sums, added in the same order as if the phases
// were rated one after the other; taking them side by side only lets the
// five additions overlap.
void addterms(int k, double w, double *total, double *wsum) {
    const framerec &f = rx[k];
    const p24pos *table = f.cadence == cadenceadvanced ? p2332 : p24;
    for (int p = 0; p < phasecount; p++) {
        int q = (k + p) % phasecount;
        double v1 = table[q].rep1 == 1 ? p24plut[f.score1] : p24nlut[f.score1];
        total[p] += v1 * w;
        wsum[p] += w;
        double v2 = table[q].rep2 == 1 ? p24plut[f.score2] : p24nlut[f.score2];
        total[p] += v2 * w;
        wsum[p] += w;
    }
}

} // namespace

void fillphasetables() {
    for (int q = 0; q < phasecount; q++)
        p24[q] = p24pos{0, 0};
    // The earlier field repeats at position 1, the later one at position 3.
    int &earlier1 = gsfieldorder == bottomfieldfirst ? p24[1].rep2 : p24[1].rep1;
    int &later3 = gsfieldorder == bottomfieldfirst ? p24[3].rep1 : p24[3].rep2;
    earlier1 = 1;
    later3 = 1;
    // 2:3:3:2: the earlier field repeats at the mixed frame's position, the
    // later one at the next.
    for (int q = 0; q < phasecount; q++)
        p2332[q] = p24pos{0, 0};
    int &earlier2 = gsfieldorder == bottomfieldfirst ? p2332[advancedmixedposition].rep2
                                                     : p2332[advancedmixedposition].rep1;
    int &later3adv = gsfieldorder == bottomfieldfirst ? p2332[advancedwholeposition].rep1
                                                      : p2332[advancedwholeposition].rep2;
    earlier2 = 1;
    later3adv = 1;

    const double plut[6] = {0, 0, 0.2, 0.4, 0.8, 1.0};
    const double nlut[6] = {0.5, 0.4, 0.3, 0.2, 0.1, 0};
    for (int s = 0; s < 6; s++) {
        p24plut[s] = plut[s];
        p24nlut[s] = nlut[s];
    }
}

void getprobab24(int frame, int count) {
    double total[phasecount] = {};
    double wsum[phasecount] = {};
    // The frame itself is taken in both halves, so it weighs 2; its
    // neighbours at distance 1..4 weigh 0.8, 0.6, 0.4, 0.2.
    for (int j = 0; j < probwindow; j++) {
        int k = frame - j;
        if (k >= 0)
            addterms(k, 1 - double(j) / probwindow, total, wsum);
    }
    for (int j = 0; j < probwindow; j++) {
        int k = frame + j;
        if (k < count)
            addterms(k, 1 - double(j) / probwindow, total, wsum);
    }
    framerec &f = RXAT(frame);
    for (int p = 0; p < phasecount; p++)
        f.prob[p] = 100000 * (total[p] / wsum[p]);
}

void bestphases(int count) {
    for (int i = 0; i < count; i++) {
        framerec &f = rx[i];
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

void averageconfidence(int count) {
    for (int i = 0; i < count; i++) {
        int lo = i - 2 < 0 ? 0 : i - 2;
        int hi = i + 2 > count - 1 ? count - 1 : i + 2;
        double sum = 0;
        for (int k = lo; k <= hi; k++)
            sum += rx[k].conf;
        rx[i].confavg = sum / (hi - lo + 1);
    }
}

void marklowconfidence(int count) {
    for (int i = 0; i < count; i++) {
        if (rx[i].confavg < lowconfidence)
            rx[i].bestphase = phaselowconfidence;
    }
}
