// Jitter flags and the pull list.
//
// Under phase p, frame i sits at cycle position (i + p) mod 5. The frames at
// positions 0 and 4 carry one picture each and are taken whole; the frame at
// position 1 adds nothing; the pictures of positions 2 and 3 are woven from
// field 1 (even lines) of the previous frame and field 2 (odd lines) of the
// frame itself. The frames at positions 1 and 2 mix two pictures: jitter.
#include "detect/detect.h"

#include "runstate/runstate.h"

int p24jit[phasecount];

namespace {

// Low-confidence frames (phase 6) are blended; every fifth of them, counted
// over the whole movie, makes no output frame, so five become four.
constexpr int blendsperskip = 4;

// Cycle position of frame i under phase ph: 0..4. A phase of -1 gives the
// position of phase 4; the sum is kept non-negative for any frame.
int cycleposition(int i, int ph) {
    return ((i + ph) % phasecount + phasecount) % phasecount;
}

void addentry(int &j, pullkind kind, int first, int second) {
    pux[j] = pullrec{kind, first, second};
    j++;
}

} // namespace

void filljittertable() {
    p24jit[1] = 1;
    p24jit[2] = 1;
}

void flagjitterframes(int count) {
    for (int i = 0; i < count; i++) {
        int ph = rx[i].cutphase;
        if (ph != phasenone)
            rx[i].jitter = p24jit[cycleposition(i, ph)];
    }
}

void buildpulllist(int count) {
    for (int i = 0; i < count; i++)
        rx[i].pullidx = nopullentry;
    int j = 0;
    int blends = 0;
    for (int i = 0; i < count; i++) {
        framerec &f = rx[i];
        int ph = f.cutphase;
        if (ph == phaselowconfidence) {
            if (blends < blendsperskip) {
                f.pullidx = j;
                addentry(j, pullblend, i, i);
                blends++;
            } else {
                blends = 0;
            }
            continue;
        }
        int q = cycleposition(i, ph);
        if (q == 0 || q == 4) {
            f.pullidx = j;
            addentry(j, pullframe, i, i);
        } else if (q == 2 || q == 3) {
            if (f.cut && f.jitter) {
                // A cut on position 2: the previous frame belongs to the
                // other scene, so the picture comes from this frame's own
                // field. On the last frame the index lands in the spare
                // record past the run's frames.
                rx[i + 1].pullidx = j;
                addentry(j, pullfield, i, i);
            } else if (i >= 1 && !f.cut) {
                rx[i - 1].pullidx = j;
                addentry(j, pullframe, i - 1, i);
            } else {
                f.pullidx = j;
                addentry(j, pullframe, i, i);
            }
        }
        // Position 1 repeats what the neighbours carry: no entry.
    }
    numpux = j;
}
