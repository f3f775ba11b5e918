// The field match: which fields of the stream show one picture, from the
// comb of their weave (the analysis pass's combown, comb1prev, comb2prev).
//
// The stream of fields in time order is each frame's earlier field, then
// its later one: field k is field k % 2 (0 the earlier) of frame k / 2. Two
// fields next to each other in the stream are woven either inside a frame
// (k even: the frame as it is) or across two frames (k odd: the later field
// of frame k / 2 with the earlier field of the next frame), which of the
// measured cross weaves that is depends on the field order.
//
// A weave of two fields of one picture is as smooth as a progressive frame:
// its comb is the noise of the source alone (grain, coding). A weave of two
// pictures is combed wherever anything moved. How large the noise is varies
// from movie to movie and from shot to shot, so every comb is held against
// the comb of the matching weaves around it: the floor, a low share of the
// combs of nearby film frames, which in a 3:2 cadence (six of every ten
// neighbouring fields one picture) are matching weaves.
#include "detect/detect.h"

#include <algorithm>
#include <vector>

#include "runstate/runstate.h"

namespace {

// The floor is this quantile of the combs it is taken over: in a cadence six
// of ten neighbouring pairs match, so a quarter from the bottom lies well
// inside the matching ones even where a few of them are combed by noise.
constexpr double floorquantile = 0.25;

// Frames on each side of a frame whose film pairs make its floor: two
// seconds, enough for a floor of a hundred pairs that still follows a
// change of grain from shot to shot.
constexpr int floorwindow = 60;

// Fewer pairs than this make no floor of the movie's film: the movie's
// pairs of every kind make it.
constexpr int minfloorpairs = 20;

// A shot of fewer pairs of a kind than this (a cycle's worth) makes no
// floor of its own: the movie's is taken. A cycle holds three matching
// pairs of five, so its second lowest matches.
constexpr int minshotpairs = 5;

// The quantile of `v` (reordered).
double quantile(std::vector<double> &v, double q) {
    if (v.empty())
        return 0;
    const size_t at = size_t(q * double(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + long(at), v.end());
    return v[at];
}

// Fields of a cycle of five frames.
constexpr int fieldspercycle = 2 * phasecount;

} // namespace

bool hasmatch(const records &r, int count) {
    int matched = 0;
    for (int i = 0; i < count; i++)
        matched += r.rx[i].matched;
    return matched > 0 && matched >= count - firstmeasured;
}

double linkcost(const records &r, fieldorder order, int k, int count) {
    const int i = k / 2;
    if (k < 0 || i + 1 > count || (k % 2 == 1 && i + 2 > count))
        return nolink;
    if (k % 2 == 0)
        return r.rx[i].matched ? r.rx[i].combown : nolink;
    // Record 1 was captured with no capture before it: its weaves with the
    // previous frame hold nothing.
    const framerec &next = r.rx[i + 1];
    if (!next.matched || i + 1 < firstmeasured)
        return nolink;
    // The later field of frame i (field 1 when the bottom field comes first)
    // with the earlier field of frame i + 1.
    return order == bottomfieldfirst ? next.comb2prev : next.comb1prev;
}

double acrossthree(const records &r, fieldorder order, int i) {
    const framerec &f = r.rx[i];
    if (!f.matched || i < firstmeasured)
        return nolink;
    // The later field of frame i with the earlier field of frame i - 1.
    return order == bottomfieldfirst ? f.comb1prev : f.comb2prev;
}

fieldlinks measurelinks(const records &r, fieldorder order, int count,
                        const std::vector<char> &film) {
    fieldlinks l;
    const int fields = 2 * count;
    l.cost.assign(size_t(std::max(fields - 1, 0)), nolink);
    for (int k = 0; k + 1 < fields; k++)
        l.cost[size_t(k)] = linkcost(r, order, k, count);
    // The first pairs have no measurement (record 0 is never captured, and
    // record 1 has no capture before it): each takes the cost of the same
    // pair a cycle later, where the cadence pairs its fields the same way.
    for (int k = fieldspercycle - 1; k >= 0; k--)
        if (size_t(k + fieldspercycle) < l.cost.size() && l.cost[size_t(k)] == nolink)
            l.cost[size_t(k)] = l.cost[size_t(k + fieldspercycle)];
    // The floors of the two kinds of pair: inside a frame and across two.
    // They are kept apart because a source may weave the fields of two
    // frames less cleanly than it keeps a frame's own (chroma shared by the
    // lines of both fields, coding across the frame): its matches across
    // frames comb more. Each frame's floor comes from the film pairs of its
    // kind around it, the movie's from every film pair of the kind (every
    // pair where too few frames are film).
    auto pairsof = [&](int kind, int from, int to, bool filmonly) {
        std::vector<double> v;
        for (int i = std::max(from, 0); i <= std::min(to, count - 1); i++) {
            const int k = 2 * i + kind;
            if ((filmonly && !film[size_t(i)]) || k >= fields - 1)
                continue;
            if (l.cost[size_t(k)] != nolink)
                v.push_back(l.cost[size_t(k)]);
        }
        return v;
    };
    // The shots: a frame's floor is taken inside its own, where the grain
    // and the coding are alike.
    std::vector<int> shotstart(size_t(count), 0);
    std::vector<int> shotend(size_t(count), count - 1);
    // (A cut ratio compares a frame with the two before it: the first
    // frames hold no measured cut.)
    auto cutat = [&](int i) { return r.rx[i].cut && i - 2 >= firstmeasured; };
    for (int i = 1; i < count; i++)
        shotstart[size_t(i)] = cutat(i) ? i : shotstart[size_t(i - 1)];
    for (int i = count - 2; i >= 0; i--)
        shotend[size_t(i)] = cutat(i + 1) ? i : shotend[size_t(i + 1)];
    for (int kind = 0; kind < 2; kind++) {
        std::vector<double> all = pairsof(kind, 0, count - 1, true);
        if (int(all.size()) < minfloorpairs)
            all = pairsof(kind, 0, count - 1, false);
        const double moviefloor = quantile(all, floorquantile);
        std::vector<double> &floor = l.floor[kind];
        floor.assign(size_t(count), moviefloor);
        for (int i = 0; i < count; i++) {
            const int from = std::max(i - floorwindow, shotstart[size_t(i)]);
            const int to = std::min(i + floorwindow, shotend[size_t(i)]);
            std::vector<double> near = pairsof(kind, from, to, true);
            // A shot with too little film for a floor of its own (a short
            // one, or video where a few frames took a phase by chance)
            // takes the film around it, across its cuts: the combs of video
            // are no floor.
            if (int(near.size()) < minshotpairs || 4 * int(near.size()) < to - from + 1)
                near = pairsof(kind, i - floorwindow, i + floorwindow, true);
            if (int(near.size()) >= minshotpairs)
                floor[size_t(i)] = quantile(near, floorquantile);
        }
    }
    return l;
}

namespace {

double floorat(const fieldlinks &l, int k) {
    const std::vector<double> &floor = l.floor[k % 2];
    return floor.empty() ? 0 : floor[std::min(size_t(k / 2), floor.size() - 1)];
}

} // namespace

double linkthreshold(const fieldlinks &l, int k) {
    return std::max(combfloorminimum, linkratio * floorat(l, k));
}

double splitthreshold(const fieldlinks &l, int k) {
    return std::max(combfloorminimum, splitratio * floorat(l, k));
}

bool linked(const fieldlinks &l, int k) {
    if (k < 0 || size_t(k) >= l.cost.size() || l.cost[size_t(k)] == nolink)
        return false;
    return l.cost[size_t(k)] <= linkthreshold(l, k);
}

bool unlinked(const fieldlinks &l, int k) {
    if (k < 0 || size_t(k) >= l.cost.size() || l.cost[size_t(k)] == nolink)
        return false;
    return l.cost[size_t(k)] > splitthreshold(l, k);
}

ordervotes matchordervotes(const records &r, int count) {
    ordervotes v;
    if (!hasmatch(r, count))
        return v;
    // The floor of the movie: a quarter from the bottom of the better of
    // each frame's two weaves with the previous frame (one of them matches
    // in three frames of five of a 3:2 cadence, two of five of 2:3:3:2).
    std::vector<double> across;
    for (int i = firstmeasured; i < count; i++)
        if (r.rx[i].matched)
            across.push_back(std::min(r.rx[i].comb1prev, r.rx[i].comb2prev));
    const double floor = quantile(across, floorquantile);
    const double link = std::max(ordercombminimum, linkratio * floor);
    const double split = std::max(ordercombminimum, splitratio * floor);
    // A frame votes for an order when the earlier field of the frame and the
    // later field of the one before match as neighbours in that order's
    // stream (bottom first: field 1 of the previous frame with field 2 of
    // this one) and clearly not in the other's.
    for (int i = firstmeasured; i < count; i++) {
        const framerec &f = r.rx[i];
        if (!f.matched)
            continue;
        if (f.comb2prev <= link && f.comb1prev > split)
            v.bottom++;
        else if (f.comb1prev <= link && f.comb2prev > split)
            v.top++;
    }
    return v;
}

bool matchconfirms(const records &r, int count, fieldorder order) {
    if (!hasmatch(r, count))
        return true;
    const ordervotes v = matchordervotes(r, count);
    const int mine = order == bottomfieldfirst ? v.bottom : v.top;
    const int theirs = order == bottomfieldfirst ? v.top : v.bottom;
    return mine >= minordervotes && mine >= ordervoteratio * theirs;
}

bool clearlybest(const fieldlinks &l, int k) {
    if (k < 0 || size_t(k) >= l.cost.size() || l.cost[size_t(k)] == nolink)
        return false;
    const double mine = linkratio * l.cost[size_t(k)];
    for (int n : {k - 1, k + 1})
        if (n >= 0 && size_t(n) < l.cost.size() && l.cost[size_t(n)] != nolink &&
            l.cost[size_t(n)] < mine)
            return false;
    return true;
}

bool showstelecine(const fieldlinks &l, int from, int to) {
    int frames = 0;
    int combed = 0;
    int telecined = 0;
    // Frame i's fields are 2i (inside the frame: pair 2i) and 2i + 1; the
    // earlier field meets the previous frame's later one at pair 2i - 1, the
    // later field the next frame's earlier one at pair 2i + 1.
    for (int k = from + from % 2; k + 1 <= to; k += 2) {
        frames += l.cost[size_t(k)] != nolink;
        if (!unlinked(l, k))
            continue;
        combed++;
        if (k - 1 >= from && k + 2 <= to && linked(l, k - 1) && linked(l, k + 1))
            telecined++;
    }
    // The pictures of two fields or more (runs of matching fields; a field
    // that matches neither neighbour is video's, or a splice's): film has
    // at most 24 of them in 59.94 fields, more are more pictures a second
    // than film has.
    int pictures = 0;
    int picturefields = 0;
    for (int k = from; k <= to;) {
        int end = k;
        while (end + 1 <= to && linked(l, end))
            end++;
        if (end > k) {
            pictures++;
            picturefields += end - k + 1;
        }
        k = end + 1;
    }
    return telecined >= mintelecineframes &&
           pictures * maxpicturesdenominator <= picturefields * maxpicturesnumerator &&
           telecined * telecinesharedenominator >= combed * telecinesharenumerator &&
           combed * maxcombeddenominator <= frames * maxcombednumerator;
}
