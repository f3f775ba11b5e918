// Stretches without cadence: what their frames are, from their measurements.
//
// Television material cuts video between film shots. Its frames have no
// cadence, so the detection leaves them too unsure to trust (phase 6). Three
// kinds of such stretches are told apart by the frames' own measurements:
//
// - film whose cadence the detection could not be sure of: a field still
//   repeats the previous frame's now and then (two frames in five of a 3:2
//   cadence), or nothing moves at all. These frames are blended, as they
//   always were: a blend of two near frames of one shot is the best guess
//   where the pictures cannot be told apart.
// - interlaced video: no field ever repeats, and the moving frames are
//   combed, their vertical neighbour differences as large as their
//   horizontal ones or larger (xtoy low). Each output frame is the one field
//   nearest to its instant, rebuilt into a frame.
// - progressive video at 29.97: no field repeats, and the frames' two fields
//   show one instant, so their lines are as smooth vertically as a film
//   picture's (xtoy high). Whole frames are kept and one in five is left out.
#include "detect/detect.h"

#include <algorithm>

#include "runstate/runstate.h"

namespace {

// A frame moves when the larger of its two field differences (0..255) is at
// least this: still video differs by a few tenths (noise of the source),
// film grain or any motion by more.
constexpr double stillmotion = 1.0;

// A stretch moves when at least this share of its measured frames moves;
// a stretch that does not keeps its blends (frames of a still shot look
// alike whichever way they are combined).
constexpr double movingshare = 0.5;

// A stretch whose moving frames repeat a field at least this often holds
// film (a 3:2 cadence repeats a field in 2 frames of 5; video never does).
constexpr double filmrepeatshare = 0.15;

// xtoy (horizontal to vertical neighbour differences) of a stretch's moving
// frames from which the fields are taken to show one instant. Interlaced
// motion adds the change between the fields to every vertical difference and
// keeps the ratio of combed frames low (1.5 and below on our test pictures),
// where progressive pictures of clear shapes lie from 2 up. Material between
// is rebuilt from fields: a progressive picture loses detail that way, but
// still shows one instant, where an interlaced frame kept whole would be
// combed.
constexpr double progressivextoy = 2.0;

} // namespace

int videostretchkind(const records &r, int from, int to) {
    int measured = 0;
    int moving = 0;
    int repeats = 0;
    double xtoysum = 0;
    // A frame's differences compare it with the frame before it, so the
    // stretch's first frame (the other side of its cut) is left out.
    for (int i = std::max(from + 1, firstmeasured); i <= to; i++) {
        const framerec &f = r.rx[i];
        if (f.cut)
            continue;
        measured++;
        const double most = std::max(f.r1, f.r2);
        if (most < stillmotion)
            continue;
        moving++;
        xtoysum += f.xtoy;
        if (std::min(f.r1, f.r2) < repeatshare * most)
            repeats++;
    }
    if (measured == 0 || moving < movingshare * measured)
        return videonone;
    if (repeats >= filmrepeatshare * moving)
        return videonone;
    return xtoysum / moving >= progressivextoy ? videoframes : videofields;
}
