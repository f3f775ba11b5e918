// Field-repeat scores, the gap histogram and the cadence decision.
//
// A field that repeats the same field of the previous frame barely differs
// from it, so its reciprocal difference stands out against its neighbours.
// In a 3:2 cadence each field repeats once every five frames, four frames
// apart (bin 4); in a 25-in-30 cadence every six frames (bin 5).
#include "detect/detect.h"

#include <cstdio>

#include "runstate/runstate.h"

namespace {

// Reciprocal of a field difference; 100 when the difference is zero,
// negative or not a number.
double reciprocal(double r) {
    return r > 0 ? 1 / r : 100;
}

// Counts a field's score into the histogram: at a repeat (score 5) the
// frames since the previous repeat of that field, `since`, go into their bin
// when below gapbins and into the frame's gap; `since` then restarts.
void countrepeat(int score, int &since, int &gap, int *hist, int &total) {
    if (score == repeatscore) {
        if (since < gapbins) {
            hist[since]++;
            total++;
            gap = since;
        }
        since = 0;
    } else {
        since++;
    }
}

} // namespace

void fieldreciprocals(int count) {
    for (int i = 1; i <= count - 2; i++) {
        rx[i].inv1 = reciprocal(rx[i].r1);
        rx[i].inv2 = reciprocal(rx[i].r2);
    }
}

void repeatscores(int count, int *hist, int &total) {
    // The fields are rated by their place in time: the earlier field of a
    // frame (field 2 when the bottom field comes first, field 1 when the top
    // one does) and the later one. Each is held against the frame's other
    // field, the later field of the next frame and the earlier field of the
    // previous one.
    auto later = [](const framerec &f) { return laterinv(f); };
    auto earlier = [](const framerec &f) { return earlierinv(f); };
    int since1 = 0;
    int since2 = 0;
    for (int i = 1; i <= count - 2; i++) {
        framerec &f = rx[i];
        const framerec &prev = rx[i - 1];
        const framerec &next = rx[i + 1];
        int sl = 0;
        if (later(f) > earlier(f))
            sl += 1;
        if (later(f) > later(next))
            sl += 2;
        if (later(f) > earlier(prev))
            sl += 2;

        int se = 0;
        if (earlier(f) > later(f))
            se += 1;
        if (earlier(f) > later(next))
            se += 2;
        if (earlier(f) > earlier(prev))
            se += 2;

        // Advanced pulldown repeats its fields in adjacent frames, which the
        // comparisons above hold against each other.
        if (f.cadence == cadenceadvanced) {
            sl = advancedscore(i, true);
            se = advancedscore(i, false);
        }
        (earlierisfield2() ? f.score1 : f.score2) = sl;
        (earlierisfield2() ? f.score2 : f.score1) = se;
        countrepeat(f.score1, since1, f.gap1, hist, total);
        countrepeat(f.score2, since2, f.gap2, hist, total);
    }
}

int winningbin(const int *hist, int &bestcount) {
    int best = 0;
    bestcount = -1;
    for (int b = 0; b < gapbins; b++) {
        if (hist[b] > bestcount) {
            bestcount = hist[b];
            best = b;
        }
    }
    return best;
}

int cadenceoutcome(int bestgap, int bestcount, int total) {
    // The share is taken only for bins 4 and 5, which hold at least one
    // repeat then, so total is not zero.
    if (bestgap == 4 && double(bestcount) / double(total) * 100 > 23)
        return 0;
    if (bestgap == 5 && double(bestcount) / double(total) * 100 > 19.666)
        return result25in30;
    return resultnocadence;
}

int cadencedecision(int bestgap, int bestcount, int total) {
    const int code = cadenceoutcome(bestgap, bestcount, total);
    if (code == result25in30)
        std::printf("%s\n", resultmessage(result25in30));
    else if (code != 0)
        std::printf("%s\n", resultmessage(resultnocadence));
    return code;
}
