// The field match: whether the fields of neighbouring frames pair up as
// one picture under one field order, from the comb of their weaves (the
// analysis pass's comb1prev, comb2prev).
//
// Across the border of frames i - 1 and i, the later field of frame i - 1
// and the earlier field of frame i are neighbours in time. When the bottom
// field comes first that is field 1 of frame i - 1 with field 2 of frame i
// (comb2prev of frame i); when the top one does, field 2 with field 1
// (comb1prev). In a telecined movie those neighbours show one picture in
// three frames of five (3:2) or two of five (2:3:3:2): their weave is as
// smooth as a progressive frame, its comb the noise of the source alone
// (grain, coding), while the weave of the other order pairs fields of two
// pictures and is combed wherever anything moved. How large the noise is
// varies from movie to movie, so every comb is held against a floor: a low
// share of the movie's combs, which lies among the matching weaves.
#include "detect/detect.h"

#include <algorithm>
#include <vector>

#include "runstate/runstate.h"

namespace {

// The floor is this quantile of the combs it is taken over: in a cadence six
// of ten neighbouring pairs match, so a quarter from the bottom lies well
// inside the matching ones even where a few of them are combed by noise.
constexpr double floorquantile = 0.25;

// The quantile of `v` (reordered).
double quantile(std::vector<double> &v, double q) {
    if (v.empty())
        return 0;
    const size_t at = size_t(q * double(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + long(at), v.end());
    return v[at];
}

} // namespace

bool hasmatch(const records &r, int count) {
    int matched = 0;
    for (int i = 0; i < count; i++)
        matched += r.rx[i].matched;
    return matched > 0 && matched >= count - firstmeasured;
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
    const double link = std::max(combfloorminimum, linkratio * floor);
    const double split = std::max(combfloorminimum, splitratio * floor);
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
