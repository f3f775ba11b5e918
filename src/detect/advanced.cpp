// Advanced pulldown (2:3:3:2): film pictures A B C D carried in the ten
// fields A A B B B C C C D D, so that of every five frames only one (B C,
// cycle position 2) mixes two pictures and the other four hold one picture
// each. It is removed by leaving the mixed frame out: every picture comes
// from one whole source frame.
//
// Its field repeats come in the same five-frame cycle as 3:2's: the earlier
// field repeats at position 2 and the later one at position 3, the frame
// right after, where 3:2 repeats them two frames apart (positions 1 and 3).
// The stretches between cuts whose repeats come one frame apart are marked
// as 2:3:3:2 (framerec::cadence), and the detection's stages then rate their
// frames with this cadence's repeat positions, mixed frame and pictures.
#include "detect/detect.h"

#include <utility>
#include <vector>

#include "runstate/runstate.h"

namespace {

// A field repeats when its difference is below the same field's of the next
// frame and of the previous frame, and at most repeatshare of the frame's
// other field's (inv1, inv2 are the differences' reciprocals): where
// nothing repeats, as in video, differences that are all alike still rank.
bool repeatsearlier(records &r, detection &d, int i, int count) {
    auto e = [&](int k) { return earlierinv(d.gsfieldorder, r.rx[k]); };
    auto l = [&](int k) { return laterinv(d.gsfieldorder, r.rx[k]); };
    return i >= 1 && i + 1 < count && l(i) <= repeatshare * e(i) && e(i) > e(i + 1) &&
           e(i) > e(i - 1);
}

bool repeatslater(records &r, detection &d, int i, int count) {
    auto e = [&](int k) { return earlierinv(d.gsfieldorder, r.rx[k]); };
    auto l = [&](int k) { return laterinv(d.gsfieldorder, r.rx[k]); };
    return i >= 1 && i + 1 < count && e(i) <= repeatshare * l(i) && l(i) > l(i + 1) &&
           l(i) > l(i - 1);
}

// A stretch needs this many cycles whose repeats come one frame apart, and
// more of them than cycles whose repeats come two apart, to be taken as
// 2:3:3:2.
constexpr int minadvancedcycles = 2;

} // namespace

int markadvanced(records &r, detection &d, int count) {
    // Each stretch between cuts: its first frame and what its repeats show
    // (1 advanced, -1 3:2, 0 too few repeats to tell).
    std::vector<std::pair<int, int>> stretches;
    int from = 0;
    while (from < count) {
        int to = from + 1;
        while (to < count && !r.rx[to].cut)
            to++;
        int adjacent = 0;
        int apart = 0;
        for (int i = from; i < to; i++) {
            if (!repeatsearlier(r, d, i, count))
                continue;
            if (i + 1 < to && repeatslater(r, d, i + 1, count))
                adjacent++;
            else if (i + 2 < to && repeatslater(r, d, i + 2, count))
                apart++;
        }
        int shows = 0;
        if (adjacent >= minadvancedcycles && adjacent > apart)
            shows = 1;
        else if (apart >= minadvancedcycles || adjacent >= minadvancedcycles)
            shows = -1;
        stretches.emplace_back(from, shows);
        from = to;
    }
    // A stretch too short to tell takes the cadence of the stretch before
    // it (the first ones that of the first stretch that tells).
    int kind = -1;
    for (const auto &st : stretches)
        if (st.second != 0) {
            kind = st.second;
            break;
        }
    int marked = 0;
    for (size_t k = 0; k < stretches.size(); k++) {
        if (stretches[k].second != 0)
            kind = stretches[k].second;
        const int end = k + 1 < stretches.size() ? stretches[k + 1].first : count;
        for (int i = stretches[k].first; i < end; i++)
            RXAT(i).cadence = kind > 0 ? cadenceadvanced : cadence32;
        if (kind > 0)
            marked += end - stretches[k].first;
    }
    return marked;
}

int advancedscore(records &r, detection &d, int i, bool later) {
    auto e = [&](int k) { return earlierinv(d.gsfieldorder, r.rx[k]); };
    auto l = [&](int k) { return laterinv(d.gsfieldorder, r.rx[k]); };
    auto mine = [&](int k) { return later ? l(k) : e(k); };
    auto other = [&](int k) { return later ? e(k) : l(k); };
    int s = 0;
    if (mine(i) > other(i))
        s += 1;
    if (mine(i) > mine(i + 1))
        s += 2;
    if (mine(i) > mine(i - 1))
        s += 2;
    return s;
}

void wholeadvancedpictures(records &r, detection &d, int count) {
    for (int j = 0; j < r.numpux; j++) {
        pullrec &p = PUXAT(j);
        if (p.kind != pullframe || p.second != p.first + 1 || p.second >= count)
            continue;
        const framerec &b = r.rx[p.second];
        if (b.cadence != cadenceadvanced || r.rx[p.first].cadence != cadenceadvanced ||
            b.cutphase < 0 || b.cutphase >= phasecount || r.rx[p.first].cutphase != b.cutphase)
            continue;
        // The picture woven from the mixed frame's later field and the next
        // frame's earlier field is that next frame whole.
        if ((p.second + b.cutphase) % phasecount != advancedwholeposition)
            continue;
        framerec &mixed = RXAT(p.first);
        if (mixed.pullidx == j)
            mixed.pullidx = nopullentry;
        p.first = p.second;
        framerec &whole = RXAT(p.second);
        if (whole.pullidx == nopullentry)
            whole.pullidx = j;
    }
}
