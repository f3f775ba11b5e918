// Phase sequence cleanup: from the per-frame best phase to a sequence of long
// runs whose phase changes sit on cuts.
//
// phaselowconfidence is treated like any phase here; only runphase and
// cutphase ever hold phasenone, a frame in no usable run.
#include "detect/detect.h"

#include <cstdio>

#include "runstate/runstate.h"

namespace {

// The four phase fields in record order, indexed by phasefield.
int framerec::*const phasefields[] = {&framerec::bestphase, &framerec::smoothphase,
                                      &framerec::runphase, &framerec::cutphase};

// Split bridging closes a stretch only when the next long run starts fewer
// than this many frames after the previous one ended.
constexpr int splitlimit = 2 * minrunlen;

// A phase change is moved onto a cut at most this many frames away.
constexpr int cutreach = 9;

void setrunlen(int from, int to, int len) {
    for (int j = from; j <= to; j++)
        RXAT(j).runlen = len;
}

void setrunphase(int from, int to, int phase) {
    for (int j = from; j <= to; j++)
        RXAT(j).runphase = phase;
}

} // namespace

void updatelens(int count, phasefield which) {
    if (which < bestphasefield || which > cutphasefield)
        return;
    int framerec::*field = phasefields[which];
    int prev = -2; // held by no phase field, so frame 0 opens a run
    int start = 0;
    for (int i = 0; i < count; i++) {
        int v = rx[i].*field;
        if (v != prev) {
            if (prev != -2)
                setrunlen(start, i - 1, i - start);
            start = i;
            prev = v;
        }
    }
    // A final run of -1 keeps the lengths its frames had.
    if (count > 0 && prev != phasenone)
        setrunlen(start, count - 1, count - start);
}

void neighbouragreement(int count) {
    for (int i = 2; i <= count - 3; i++) {
        framerec &f = rx[i];
        int v = rx[i - 2].bestphase;
        int phase = f.bestphase;
        if (rx[i - 1].bestphase == v && rx[i + 1].bestphase == v && rx[i + 2].bestphase == v)
            phase = v;
        f.smoothphase = phase;
        f.runphase = phase;
    }
}

int headfill(int count) {
    int f = 0;
    while (f < count && rx[f].runlen < minrunlen)
        f++;
    if (f == count) {
        std::printf(resultmessage(resultnosteadyrun), minrunlen);
        std::printf("\n");
        return resultnosteadyrun;
    }
    setrunphase(0, f, rx[f].smoothphase);
    return 0;
}

int tailfill(int count) {
    int t = count - 1;
    while (t >= 0 && rx[t].runlen < minrunlen)
        t--;
    if (t < 0) {
        std::printf(resultmessage(resultinternalerror), 1574, "Cadenzo");
        std::printf("\n");
        return resultinternalerror;
    }
    setrunphase(t, count - 1, rx[t].smoothphase);
    return 0;
}

void samephasebridge(int count) {
    if (count <= 0)
        return;
    int cur = rx[0].runphase;
    bool inrun = true;
    int e = 0; // last frame seen in the current phase
    for (int i = 0; i < count; i++) {
        framerec &f = rx[i];
        if (inrun) {
            if (f.runphase == cur)
                e = i;
            else
                inrun = false;
        } else if (f.runlen >= minrunlen) {
            if (f.runphase == cur)
                setrunphase(e, i, cur);
            cur = f.runphase;
            inrun = true;
        }
    }
}

void splitbridge(int count) {
    if (count <= 0)
        return;
    int cur = rx[0].runphase;
    bool inrun = true;
    int s = 0;              // last frame of the run before the gap
    int b = rx[0].runphase; // phase before the gap
    for (int i = 0; i < count; i++) {
        framerec &f = rx[i];
        if (inrun) {
            if (f.runphase != cur) {
                if (f.runlen < minrunlen) {
                    inrun = false;
                    s = i - 1;
                    b = cur;
                }
                cur = f.runphase;
            }
        } else if (f.runlen > minrunlen) {
            // A run of exactly minrunlen frames is taken as part of the gap.
            if (i - s < splitlimit) {
                int m = s + (i - s) / 2;
                setrunphase(s, m, b);
                setrunphase(m + 1, i - 1, f.runphase);
            }
            cur = f.runphase;
            inrun = true;
        }
    }
}

void markshortruns(int count) {
    for (int i = 0; i < count; i++) {
        if (rx[i].runlen < minrunlen)
            rx[i].runphase = phasenone;
    }
}

void alignphasecuts(int count) {
    for (int i = 0; i < count; i++)
        rx[i].cutphase = rx[i].runphase;
    if (count <= 0)
        return;
    int p = rx[0].runphase;
    for (int i = 0; i < count; i++) {
        int now = rx[i].runphase;
        if (now == p)
            continue;
        // The nearest cut wins; at equal distance the later one.
        int k = -1;
        if (rx[i].cut) {
            k = i;
        } else {
            for (int d = 1; d <= cutreach; d++) {
                if (i + d < count && rx[i + d].cut) {
                    k = i + d;
                    break;
                }
                if (i - d >= 1 && rx[i - d].cut) {
                    k = i - d;
                    break;
                }
            }
        }
        if (k > i) {
            for (int j = i; j < k; j++)
                RXAT(j).cutphase = p;
        } else if (k >= 0) {
            for (int j = k; j <= i; j++)
                RXAT(j).cutphase = now;
        }
        p = now;
    }
}
