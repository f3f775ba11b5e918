// Field-repeat scores, the gap histogram and the cadence decision.
//
// A field that repeats the same field of the previous frame barely differs
// from it, so its reciprocal difference stands out against its neighbours.
// In a 3:2 cadence each field repeats once every five frames, four frames
// apart (bin 4); in a 25-in-30 cadence every six frames (bin 5).
//
// Where a 25-in-30 cadence repeats its two fields in adjacent frames (the
// earlier field, then the later one in the next frame), the scores hold
// the two repeats against each other (the later field of a frame is held
// against the earlier field of the one before), so only one of them scores
// as a repeat; where such a stretch is rated as 2:3:3:2, each field is held
// only against its neighbours one frame away, and a difference that is
// merely lower than those two splits the six-frame gaps. When the scores
// show no cadence, the gaps are counted again between clear repeats (see
// clearrepeat), and a 25-in-30 cadence those show is the outcome.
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

// A field is a clear repeat when its difference is the lowest of that
// field's over this many frames on each side and below the frame's other
// field's: fewer than the six frames between one field's repeats in a
// 25-in-30 cadence (and the five of 3:2), so no two repeats of one field
// are held against each other.
constexpr int clearrepeatreach = 3;

// The bins of a field's repeats five frames apart (3:2) and six frames
// apart (25-in-30).
constexpr int gap32 = 4;
constexpr int gap25in30 = 5;

// The clear repeats show a 25-in-30 cadence when at least this share of
// them (numerator / denominator) come six frames after their field's
// previous one: in such a cadence nearly all do, while differences that
// merely dip below their neighbours, as video's may, spread their gaps
// (a rhythm of six and seven frames puts half of them into each bin).
constexpr int clearsharenumerator = 2;
constexpr int clearsharedenominator = 3;

// Whether frame i's later field (`later`) or earlier field is a clear
// repeat, its reciprocal difference held against the scored frames
// 1 .. count - 2 within clearrepeatreach.
bool clearrepeat(const records &r, const detection &d, int i, int count, bool later) {
    auto mine = [&](int k) {
        return later ? laterinv(d.gsfieldorder, r.rx[k]) : earlierinv(d.gsfieldorder, r.rx[k]);
    };
    auto other = [&](int k) {
        return later ? earlierinv(d.gsfieldorder, r.rx[k]) : laterinv(d.gsfieldorder, r.rx[k]);
    };
    if (!(mine(i) > other(i)))
        return false;
    for (int k = i - clearrepeatreach; k <= i + clearrepeatreach; k++)
        if (k != i && k >= 1 && k <= count - 2 && !(mine(i) > mine(k)))
            return false;
    return true;
}

// The gap histogram (`hist`, gapbins counters, cleared by the caller) and
// `total` between the clear repeats of frames 1 to count - 2.
void clearrepeatgaps(const records &r, const detection &d, int count, int *hist, int &total) {
    int since1 = 0;
    int since2 = 0;
    int gap = 0; // the frames' gaps stay those of their scores
    for (int i = 1; i <= count - 2; i++) {
        const bool field1later = earlierisfield2(d.gsfieldorder);
        countrepeat(clearrepeat(r, d, i, count, field1later) ? repeatscore : 0, since1, gap, hist,
                    total);
        countrepeat(clearrepeat(r, d, i, count, !field1later) ? repeatscore : 0, since2, gap, hist,
                    total);
    }
}

} // namespace

void fieldreciprocals(records &r, int count) {
    for (int i = 1; i <= count - 2; i++) {
        r.rx[i].inv1 = reciprocal(r.rx[i].r1);
        r.rx[i].inv2 = reciprocal(r.rx[i].r2);
    }
}

void repeatscores(records &r, detection &d, int count, int *hist, int &total) {
    // The fields are rated by their place in time: the earlier field of a
    // frame (field 2 when the bottom field comes first, field 1 when the top
    // one does) and the later one. Each is held against the frame's other
    // field, the later field of the next frame and the earlier field of the
    // previous one.
    auto later = [&](const framerec &f) { return laterinv(d.gsfieldorder, f); };
    auto earlier = [&](const framerec &f) { return earlierinv(d.gsfieldorder, f); };
    int since1 = 0;
    int since2 = 0;
    for (int i = 1; i <= count - 2; i++) {
        framerec &f = r.rx[i];
        const framerec &prev = r.rx[i - 1];
        const framerec &next = r.rx[i + 1];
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
            sl = advancedscore(r, d, i, true);
            se = advancedscore(r, d, i, false);
        }
        (earlierisfield2(d.gsfieldorder) ? f.score1 : f.score2) = sl;
        (earlierisfield2(d.gsfieldorder) ? f.score2 : f.score1) = se;
        countrepeat(f.score1, since1, f.gap1, hist, total);
        countrepeat(f.score2, since2, f.gap2, hist, total);
    }

    int bestcount = 0;
    const int bestgap = winningbin(hist, bestcount);
    if (cadenceoutcome(bestgap, bestcount, total) != resultnocadence)
        return;
    int clear[gapbins] = {};
    int cleartotal = 0;
    clearrepeatgaps(r, d, count, clear, cleartotal);
    int clearcount = 0;
    if (winningbin(clear, clearcount) != gap25in30 ||
        clearcount * clearsharedenominator < cleartotal * clearsharenumerator)
        return;
    for (int b = 0; b < gapbins; b++)
        hist[b] = clear[b];
    total = cleartotal;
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
    if (bestgap == gap32 && double(bestcount) / double(total) * 100 > 23)
        return 0;
    if (bestgap == gap25in30 && double(bestcount) / double(total) * 100 > 19.666)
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
