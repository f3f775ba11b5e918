// Jitter flags and the pull list.
//
// Under phase p, frame i sits at cycle position (i + p) mod 5. In time order
// the ten fields of a cycle (each frame's earlier field, then its later one)
// carry the pictures A A A B B C C C D D: the frames at positions 0 and 4
// hold one picture each, the frames at positions 1 and 2 mix two (jitter),
// the frame at position 3 holds C whole.
//
// The pull list is built on that stream of fields. Every field of a frame
// with a film phase gets a picture label from its phase; cuts and phase
// changes split the stream into stretches, and a picture is a run of fields
// of one label inside one stretch. Each picture makes one entry: the first
// frame that holds two of its fields, whole (A at position 0, C at 3, D at
// 4), else its first two fields woven, the later field of one frame with
// the earlier field of the next (B). So no entry
// takes its fields from two pictures or from both sides of a cut. A picture
// of which one field survives a splice is rebuilt from that field. Frames
// too unsure to trust (phase 6) are blended, four of every five.
#include "detect/detect.h"

#include <algorithm>
#include <vector>

#include "runstate/runstate.h"

namespace {

// Low-confidence frames (phase 6) are blended; every fifth of them, counted
// over the whole movie, makes no output frame, so five become four.
constexpr int blendsperskip = 4;

// Fields per frame and per cycle; pictures per cycle.
constexpr int fieldsperframe = 2;
constexpr int fieldspercycle = fieldsperframe * phasecount;
constexpr int picturespercycle = 4;

// The picture (0..3: A..D) each field of a cycle carries, in time order:
// 3:2, and 2:3:3:2 (framerec::cadence).
constexpr int pictureoffield[fieldspercycle] = {0, 0, 0, 1, 1, 2, 2, 2, 3, 3};
constexpr int pictureoffield2332[fieldspercycle] = {0, 0, 1, 1, 1, 2, 2, 2, 3, 3};

// Label of a field that belongs to no picture (a frame that is blended).
constexpr int nolabel = -1;

// Cycle position of frame i under phase ph: 0..4. A phase of -1 gives the
// position of phase 4; the sum is kept non-negative for any frame.
int cycleposition(int i, int ph) {
    return ((i + ph) % phasecount + phasecount) % phasecount;
}

// The phase the pull list reads a frame's fields with: frames in no usable
// run (phasenone) are read as phase 4, as they always have been.
int listphase(int ph) {
    return ph == phasenone ? phasecount - 1 : ph;
}

// `phase` below: the phase the pull list takes each frame's fields with, the
// detection's cutphase, but for the film frames that a stretch without
// cadence took in beyond its cut (endvideoatcuts).

bool blended(const std::vector<int> &phase, int i) {
    return phase[size_t(i)] == phaselowconfidence;
}

// Whether frame i reads its fields with another phase than frame i - 1, or
// starts or ends a stretch without cadence.
bool changesphase(const std::vector<int> &phase, int i) {
    if (blended(phase, i) || blended(phase, i - 1))
        return blended(phase, i) != blended(phase, i - 1);
    return listphase(phase[size_t(i)]) != listphase(phase[size_t(i - 1)]);
}

// A cut whose ratio was measured: the ratio of frame c compares it with
// frames c - 1 and c - 2, so frames 0 to 3 hold no complete window.
bool measuredcut(const records &r, int c) {
    return r.rx[c].cut && c - 2 >= firstmeasured;
}

// A field whose difference is below this share of the other field's is
// taken to have stayed in its scene while the other one changed.
constexpr double stayedshare = 0.5;

// Where the scene of a cut at frame c starts in the stream of fields (field
// 2c is frame c's earlier field). The cut is flagged on the frame whose total
// difference jumps, but an edit made on fields leaves one frame with a field
// of each scene: the new scene then shows first in the later field of frame
// c (its earlier field stayed and changes in frame c + 1), or already in the
// later field of frame c - 1 (frame c's later field stayed).
int cutfield(records &r, detection &d, int c, int count) {
    const framerec &f = r.rx[c];
    const bool earlierstayed =
        earlierdiff(d.gsfieldorder, f) < stayedshare * laterdiff(d.gsfieldorder, f) &&
        (c + 1 >= count ||
         earlierdiff(d.gsfieldorder, r.rx[c + 1]) > earlierdiff(d.gsfieldorder, f));
    if (earlierstayed)
        return fieldsperframe * c + 1;
    const bool laterstayed =
        laterdiff(d.gsfieldorder, f) < stayedshare * earlierdiff(d.gsfieldorder, f) && c >= 1 &&
        laterdiff(d.gsfieldorder, r.rx[c - 1]) > laterdiff(d.gsfieldorder, f);
    if (laterstayed)
        return fieldsperframe * c - 1;
    return fieldsperframe * c;
}

// A stretch without cadence reaches at most this many frames past the cut it
// starts or ends at: the confidence is averaged over two frames on each side,
// and the neighbour agreement looks two frames further.
constexpr int maxvideobleed = 4;

// Ends every stretch without cadence at its cuts: frames of the stretch
// before its first cut (after its last one) that lie within maxvideobleed
// frames of film, no cut between them, are that film's and take its phase.
void endvideoatcuts(std::vector<int> &phase, records &r, detection &d, int count) {
    for (int s = 0; s < count;) {
        if (!blended(phase, s)) {
            s++;
            continue;
        }
        int e = s;
        while (e + 1 < count && blended(phase, e + 1))
            e++;
        if (s > 0 && !measuredcut(r, s)) {
            for (int c = s + 1; c <= std::min(e, s + maxvideobleed); c++) {
                if (measuredcut(r, c)) {
                    const int last = (cutfield(r, d, c, count) - 1) / fieldsperframe;
                    for (int i = s; i <= last; i++)
                        phase[size_t(i)] = phase[size_t(s - 1)];
                    break;
                }
            }
        }
        if (e + 1 < count && !measuredcut(r, e + 1)) {
            for (int c = e; c >= std::max(s + 1, e - maxvideobleed + 1); c--) {
                if (measuredcut(r, c)) {
                    const int first = cutfield(r, d, c, count) / fieldsperframe;
                    for (int i = first; i <= e; i++)
                        phase[size_t(i)] = phase[size_t(e + 1)];
                    break;
                }
            }
        }
        s = e + 1;
    }
}

// The frame whose phase gives a field its picture: its own frame, unless a
// cut lies inside that frame; then the neighbour on the field's side.
int phaseframe(const std::vector<int> &phase, int k, const std::vector<int> &stretch, int count) {
    const int i = k / fieldsperframe;
    if (stretch[size_t(fieldsperframe * i)] == stretch[size_t(fieldsperframe * i + 1)])
        return i;
    if (k % fieldsperframe == 0)
        return i >= 1 && !blended(phase, i - 1) ? i - 1 : i;
    return i + 1 < count && !blended(phase, i + 1) ? i + 1 : i;
}

// Whether a lone field repeats the same field of a neighbouring frame, which
// then shows its picture.
bool shownbyneighbour(records &r, detection &d, int k, int count) {
    const int i = k / fieldsperframe;
    const bool later = k % fieldsperframe == 1;
    // A repeat by its score, and by its difference: in a 3:2 cadence the
    // other field of a frame that repeats one changes. (Where nothing
    // repeats, as in noise, the scores still rank differences that are all
    // alike.)
    auto repeats = [&](int f) {
        const fieldorder o = d.gsfieldorder;
        const framerec &fr = r.rx[f];
        const int score = later ? laterscore(o, fr) : earlierscore(o, fr);
        const double own = later ? laterdiff(o, fr) : earlierdiff(o, fr);
        const double other = later ? earlierdiff(o, fr) : laterdiff(o, fr);
        return score == repeatscore && own <= repeatshare * other;
    };
    return repeats(i) || (i + 1 < count && repeats(i + 1));
}

struct listbuilder {
    records &r;
    detection &d;
    int j = 0;      // entries so far
    int blends = 0; // blends since the last skipped low-confidence frame

    // Entry j builds from `first` and `second`; its picture starts in frame
    // `start` (its first field's frame), which the content range reads.
    void add(pullkind kind, int first, int second, int laterfield, int start) {
        PUXAT(j) = pullrec{kind, first, second, laterfield};
        framerec &s = RXAT(start);
        if (s.pullidx == nopullentry)
            s.pullidx = j;
        j++;
    }
    void add(pullkind kind, int first, int second, int laterfield = 0) {
        add(kind, first, second, laterfield, first);
    }

    // One entry for the picture of fields [from, to] of the stream; a lone
    // field only where it lies at a splice (`spliced`).
    void picture(int from, int to, bool spliced, int count) {
        // The first frame that holds two of the picture's fields is taken
        // whole (its compressed sample can go to the output as it is); a
        // picture with no such frame is woven from its first two fields.
        const int whole = from % fieldsperframe == 0 ? from : from + 1;
        if (whole + 1 <= to) {
            add(pullframe, whole / fieldsperframe, whole / fieldsperframe, 0,
                from / fieldsperframe);
        } else if (to > from) {
            add(pullframe, from / fieldsperframe, (from + 1) / fieldsperframe);
        } else if (spliced && !shownbyneighbour(r, d, from, count)) {
            add(pullfield, from / fieldsperframe, from / fieldsperframe, from % fieldsperframe);
        }
    }

    // The output frames of fields [from, to) of video without cadence, of
    // videotreatment `kind`. Output instants lie every 2.5 fields (24 a
    // second against 59.94 fields) from the movie's first field; each takes
    // the field at or just before its instant: rebuilt alone (interlaced),
    // or its whole frame (progressive) where the frame lies inside the
    // stretch. 2.5 fields are more than a frame, so no frame comes twice and
    // one in five is left out, evenly.
    void video(int from, int to, int kind) {
        for (int n = (2 * from + 4) / 5;; n++) {
            const int f = 5 * n / 2;
            if (f >= to)
                break;
            const int i = f / fieldsperframe;
            if (kind == videoframes && fieldsperframe * i >= from && fieldsperframe * i + 1 < to)
                add(pullframe, i, i);
            else
                add(pullfield, i, i, f % fieldsperframe);
        }
    }

    void blend(int i) {
        if (blends < blendsperskip) {
            add(pullblend, i, i);
            blends++;
        } else {
            blends = 0;
        }
    }
};

// --- The pull list checked against the field match ---
//
// The stream of fields is cut into runs, each run one picture: the runs of
// one label (the cadence's pictures), split wherever two neighbouring fields
// of a run clearly do not match, and in stretches without cadence the runs
// of fields that match their neighbours. A field left alone by a split joins
// the run next to it that it matches. So no entry weaves two pictures, and a
// cadence break the statistics missed (a jump cut, a dropped field, a held
// frame) splits its pictures where the fields show it.
//
// The runs are then laid on the output's timeline: output frame n stands
// for the 2.5 fields from anchor + 2.5 n, where the anchor is the first field
// of the first picture taken. A picture of the cadence comes out once, and
// again only when the output has fallen a whole frame behind (the source
// held it); a picture of one field, and the pictures of a stretch without
// cadence, come out as often as output instants fall on them, so that
// lone fields at splices add no frame the timeline does not need.

// Output frames per field of the source: 24 frames against 59.94 fields.
constexpr double fieldsperoutput = 2.5;

// A picture of the cadence comes out a second time when the output lags the
// source by this many frames after it: a whole frame, so that the cadence's
// own 3:2 unevenness (a fifth of a frame each way) never repeats one.
constexpr double repeatlag = 1.0;

// A picture of one field, or of a stretch without cadence, comes out when
// the output lags the source by at least this many frames: the nearest
// output instant falls on it.
constexpr double takelag = 0.5;

// Stretches without cadence are cut into pictures by the match alone when
// this is true; while false they are taken as they always were (blends, video
// fields or frames by their kind), and only the pictures of the cadence are
// checked. (Cut by the match, a clean 2:3:3:2 that the cadence's statistics
// miss comes out whole, but video after a long stretch of film loses
// instants where the timeline catches up: not yet.)
constexpr bool matchstretches = false;

// A shot whose fields the match splits at more than this share of the pairs
// the cadence calls one picture does not show its pictures by the comb: a
// cadence break splits a few pairs of a shot, a wrong phase one pair in six.
constexpr double maxdisagreement = 1.0 / 3.0;

// A shot whose fields the match splits at fewer than this share of the
// pairs the cadence calls two pictures does not see its pictures change:
// soft pictures that differ by grain under the comb's noise allowance
// alone comb as one wherever they are woven. There the match would join
// what the cadence rightly keeps apart.
constexpr double minseen = 1.0 / 2.0;

struct fieldrun {
    int from;
    int to;
    bool film; // a picture of the cadence (labelled), not of a stretch without one
    // A stretch without cadence taken as it always was (blended, or video by
    // its kind), where the match cannot tell its pictures.
    bool kept = false;
};

// The pairing of frame i's later field in the runs `owner` (the run of every
// field).
int pairingof(const std::vector<int> &owner, int i, int fields) {
    const int later = fieldsperframe * i + 1;
    if (later >= fields)
        return pairingnone;
    if (owner[size_t(later - 1)] == owner[size_t(later)])
        return pairingown;
    if (later + 1 < fields && owner[size_t(later + 1)] == owner[size_t(later)])
        return pairingnext;
    return pairingalone;
}

std::vector<int> ownersof(const std::vector<fieldrun> &runs, int fields) {
    std::vector<int> owner(size_t(fields), -1);
    for (size_t n = 0; n < runs.size(); n++)
        for (int k = runs[n].from; k <= runs[n].to; k++)
            owner[size_t(k)] = int(n);
    return owner;
}

void matchedlist(listbuilder &list, const std::vector<int> &phase, std::vector<int> label,
                 const std::vector<int> &stretch, const std::vector<char> &starts,
                 std::vector<char> treatment, int count) {
    records &r = list.r;
    detection &d = list.d;
    const int fields = fieldsperframe * count;
    std::vector<char> film(static_cast<size_t>(count));
    for (int i = 0; i < count; i++)
        film[size_t(i)] = !blended(phase, i) || d.filmbymatch;
    const fieldlinks links = measurelinks(r, d.gsfieldorder, count, film);

    // Where the match is trusted: in a shot where it agrees with the cadence
    // on most of the pairs the cadence calls one picture, and sees most of
    // the changes of picture the cadence finds. Pictures whose
    // lines alternate (one-pixel stripes, a picture scrolled by one line a
    // picture) comb as one picture and match as two: there the match would
    // undo what the cadence gets right, and only the cadence decides.
    std::vector<char> trusted(static_cast<size_t>(count), 1);
    for (int from = 0; from < count;) {
        int to = from + 1;
        while (to < count && !measuredcut(r, to))
            to++;
        int same = 0;
        int split = 0;
        int changes = 0;
        int seen = 0;
        for (int k = fieldsperframe * from; k + 1 < fieldsperframe * to; k++) {
            if (label[size_t(k)] == nolabel || label[size_t(k + 1)] == nolabel ||
                stretch[size_t(k)] != stretch[size_t(k + 1)] || links.cost[size_t(k)] == nolink)
                continue;
            if (label[size_t(k)] == label[size_t(k + 1)]) {
                same++;
                split += unlinked(links, k);
            } else {
                changes++;
                seen += unlinked(links, k);
            }
        }
        if (split > maxdisagreement * same || seen < minseen * changes) {
            std::fill(trusted.begin() + from, trusted.begin() + to, 0);
            // A shot the cadence reads as film where no field ever repeats
            // is video whose motion happened to rise and fall every five
            // frames: its fields match nothing, and it is taken as a stretch
            // without cadence of the kind its frames show.
            int kind = videostretchkind(r, from, to - 1);
            // Whole frames where most of them match their own two fields
            // clearly better than across (progressive video under grain,
            // which the frame sums alone take for interlaced).
            int whole = 0;
            for (int i = from; i < to; i++)
                whole += clearlybest(links, fieldsperframe * i);
            if (kind == videofields && 2 * whole >= to - from)
                kind = videoframes;
            if (kind != videonone) {
                for (int k = fieldsperframe * from; k < fieldsperframe * to; k++) {
                    if (label[size_t(k)] == nolabel)
                        continue;
                    label[size_t(k)] = nolabel;
                    treatment[size_t(k)] = char(kind);
                    RXAT(k / fieldsperframe).video = kind;
                }
            }
        }
        from = to;
    }
    auto trustedpair = [&](int k) { return trusted[size_t(k / fieldsperframe)] != 0; };

    // The cadence's runs, and the runs of a stretch without cadence.
    // `bymatch`: the fields of such stretches that the match cut.
    std::vector<char> bymatch(size_t(fields), matchstretches ? 1 : 0);
    std::vector<fieldrun> cadence;
    std::vector<fieldrun> runs;
    for (int k = 0; k < fields;) {
        int end = k;
        if (label[size_t(k)] == nolabel) {
            while (end + 1 < fields && label[size_t(end + 1)] == nolabel &&
                   !starts[size_t(end + 1)])
                end++;
            cadence.push_back({k, end, false});
            // Film the statistics found no cadence in (drawings held on
            // twos or threes repeat nearly every field) is cut into its
            // pictures by the match where the fields show telecine.
            // The evidence is taken over all the fields without cadence
            // around the stretch, across cuts: the jump from one held
            // drawing to the next can look like a cut every few frames.
            int regionfrom = k;
            int regionto = end;
            while (regionfrom > 0 && label[size_t(regionfrom - 1)] == nolabel)
                regionfrom--;
            while (regionto + 1 < fields && label[size_t(regionto + 1)] == nolabel)
                regionto++;
            const bool telecined = showstelecine(links, regionfrom, regionto);
            if (telecined)
                std::fill(bymatch.begin() + k, bymatch.begin() + end + 1, 1);
            if (!matchstretches && !telecined) {
                runs.push_back({k, end, false, true});
                k = end + 1;
                continue;
            }
            // Video: only the two fields of one frame can show one instant.
            // Where the stretch looks interlaced, a frame is taken whole only
            // when its fields match as film's do and clearly better than the
            // fields across its neighbours (two instants a field apart comb
            // little where little moves, but more than one picture's
            // fields); where it looks progressive, unless they clearly do not
            // match. The film or still shots the cadence could not be sure
            // of: fields that match.
            // (Telecined film is cut as film, whatever its frames' measures
            // took it for.)
            const int kind = telecined ? int(videonone) : int(treatment[size_t(k)]);
            auto joins = [&](int p) {
                if (kind == videofields)
                    return p % fieldsperframe == 0 && linked(links, p) && clearlybest(links, p);
                if (kind == videoframes)
                    return p % fieldsperframe == 0 &&
                           (!unlinked(links, p) || clearlybest(links, p));
                return linked(links, p) || clearlybest(links, p);
            };
            for (int a = k; a <= end;) {
                int b = a;
                while (b < end && joins(b))
                    b++;
                runs.push_back({a, b, false});
                a = b + 1;
            }
        } else {
            while (end + 1 < fields && label[size_t(end + 1)] == label[size_t(k)] &&
                   stretch[size_t(end + 1)] == stretch[size_t(k)])
                end++;
            cadence.push_back({k, end, true});
            for (int a = k; a <= end;) {
                int b = a;
                while (b < end && !(trustedpair(b) && unlinked(links, b)))
                    b++;
                runs.push_back({a, b, true});
                a = b + 1;
            }
        }
        k = end + 1;
    }

    // A field alone joins the run next to it that it matches (the closer
    // match of the two).
    std::vector<fieldrun> joined;
    for (size_t n = 0; n < runs.size(); n++) {
        fieldrun run = runs[n];
        if (run.from == run.to && trustedpair(run.from)) {
            const int f = run.from;
            // A side is taken when the field matches it and clearly better
            // than the other side (a still shot matches both: the field
            // then stays alone).
            auto cost = [&](int k) {
                return k >= 0 && size_t(k) < links.cost.size() ? links.cost[size_t(k)] : nolink;
            };
            auto better = [&](int mine, int other) {
                return linked(links, mine) &&
                       (cost(other) == nolink || linkratio * cost(mine) <= cost(other));
            };
            const bool back = !joined.empty() && joined.back().to == f - 1 && better(f - 1, f);
            const bool ahead = n + 1 < runs.size() && runs[n + 1].from == f + 1 && better(f, f - 1);
            if (back) {
                joined.back().to = f;
                continue;
            }
            if (ahead) {
                runs[n + 1].from = f;
                continue;
            }
        }
        joined.push_back(run);
    }
    runs = std::move(joined);

    // Pairings before and after the match.
    const std::vector<int> before = ownersof(cadence, fields);
    const std::vector<int> after = ownersof(runs, fields);
    d.matchchanges = 0;
    for (int i = 0; i < count; i++) {
        framerec &f = RXAT(i);
        int was = pairingof(before, i, fields);
        const int later = fieldsperframe * i + 1;
        if (later < fields && label[size_t(later)] == nolabel)
            was = treatment[size_t(later)] == videofields   ? pairingalone
                  : treatment[size_t(later)] == videoframes ? pairingown
                                                            : pairingnone;
        f.pairing = later < fields && label[size_t(later)] == nolabel && !bymatch[size_t(later)]
                        ? was
                        : pairingof(after, i, fields);
        f.matchchanged = f.pairing != was;
        d.matchchanges += f.matchchanged;
        if (f.pairing == pairingown)
            f.matchchecked = linked(links, later - 1);
        else if (f.pairing == pairingnext)
            f.matchchecked = linked(links, later);
        else if (f.pairing == pairingalone)
            f.matchchecked = unlinked(links, later - 1) && unlinked(links, later);
    }

    // The timeline.
    int anchor = -1;
    int out = 0;
    int lastblended = -1;
    for (size_t u = 0; u < runs.size(); u++) {
        const fieldrun &run = runs[u];
        const int n = run.to - run.from + 1;
        const bool atend = run.from == 0 || run.to == fields - 1;
        if (n == 1 && atend)
            continue;
        // The first picture taken sets the anchor; a field alone before it
        // that no instant falls on is left out.
        const double due = double(run.to + 1 - (anchor < 0 ? run.from : anchor)) / fieldsperoutput;
        if (anchor < 0 && (run.film && n >= 2 ? 1.0 : due) >= takelag)
            anchor = run.from;
        if (run.kept) {
            const int entries = list.j;
            const int kind = treatment[size_t(run.from)];
            if (kind != videonone)
                list.video(run.from, run.to + 1, kind);
            else
                // A frame is blended once, also where a stretch starts at its
                // later field.
                for (int i = std::max(run.from / fieldsperframe, lastblended + 1);
                     i <= run.to / fieldsperframe; i++) {
                    list.blend(i);
                    lastblended = i;
                }
            if (anchor < 0)
                anchor = run.from;
            out += list.j - entries;
            continue;
        }
        if (run.film && n >= 2) {
            do {
                list.picture(run.from, run.to, false, count);
                out++;
            } while (due - out >= repeatlag);
            continue;
        }
        // A field of film alone that repeats a field of a frame next to it
        // (a frame held by a stalled transfer) shows a picture its
        // neighbour shows. (In video every field stands alone, and the
        // timeline alone picks the instants.)
        if (n == 1 && run.film && shownbyneighbour(r, d, run.from, count))
            continue;
        // A field alone next to a stretch without cadence is taken as it
        // always was: the stretch is laid on a grid of its own from its
        // first field, not on the timeline, and leaving the field out there
        // leaves a gap in the pictures.
        const bool besidekept =
            (u > 0 && runs[u - 1].kept) || (u + 1 < runs.size() && runs[u + 1].kept);
        if (n == 1 && besidekept) {
            const int entries = list.j;
            list.picture(run.from, run.to, true, count);
            out += list.j - entries;
            continue;
        }
        while (due - out >= takelag) {
            // The field at the middle of the output frame's instant.
            const int at = anchor + int((out + 0.5) * fieldsperoutput);
            const int f = std::clamp(at, run.from, run.to);
            const int i = f / fieldsperframe;
            if (fieldsperframe * i >= run.from && fieldsperframe * i + 1 <= run.to)
                list.add(pullframe, i, i);
            else if (f % fieldsperframe == 1 && f + 1 <= run.to)
                list.add(pullframe, i, i + 1);
            else if (f % fieldsperframe == 0 && f - 1 >= run.from)
                list.add(pullframe, i - 1, i);
            else
                list.add(pullfield, i, i, f % fieldsperframe);
            out++;
        }
    }
}

} // namespace

void flagjitterframes(records &r, int count) {
    for (int i = 0; i < count; i++) {
        int ph = r.rx[i].cutphase;
        const int *jit = r.rx[i].cadence == cadenceadvanced ? p2332jit : p24jit;
        if (ph != phasenone)
            r.rx[i].jitter = jit[cycleposition(i, ph)];
    }
}

void buildpulllist(records &r, detection &d, int count) {
    std::vector<int> phase(static_cast<size_t>(count));
    for (int i = 0; i < count; i++) {
        r.rx[i].pullidx = nopullentry;
        r.rx[i].video = videonone;
        phase[size_t(i)] = r.rx[i].cutphase;
    }
    endvideoatcuts(phase, r, d, count);
    const int fields = fieldsperframe * count;

    // Where a stretch starts: at the field where a cut's scene starts, and
    // between two frames read with different phases, unless a cut's start
    // lies within a field of that border (the phase change was moved onto
    // it).
    std::vector<char> starts(size_t(fields) + 1, 0);
    for (int c = 0; c < count; c++)
        if (measuredcut(r, c))
            starts[size_t(cutfield(r, d, c, count))] = 1;
    for (int i = 1; i < count; i++) {
        const int k = fieldsperframe * i;
        if (changesphase(phase, i) && !starts[size_t(k - 1)] && !starts[size_t(k)] &&
            !starts[size_t(k + 1)])
            starts[size_t(k)] = 1;
    }
    std::vector<int> stretch(size_t(fields), 0);
    for (int k = 0, s = 0; k < fields; k++) {
        s += starts[size_t(k)];
        stretch[size_t(k)] = s;
    }

    // Picture labels: cycle number x 4 + picture, from the phase of the
    // field's frame.
    std::vector<int> label(size_t(fields), nolabel);
    for (int k = 0; k < fields; k++) {
        const int i = k / fieldsperframe;
        if (blended(phase, i))
            continue;
        const int ph = listphase(phase[size_t(phaseframe(phase, k, stretch, count))]);
        const int cycle = (i + ph) / phasecount;
        const int pos = cycleposition(i, ph);
        const int *pictures =
            r.rx[i].cadence == cadenceadvanced ? pictureoffield2332 : pictureoffield;
        label[size_t(k)] =
            cycle * picturespercycle + pictures[fieldsperframe * pos + k % fieldsperframe];
    }

    // Stretches without cadence, split at their cuts: each gets the
    // treatment its frames' measurements call for, every field of it the
    // stretch's end.
    std::vector<char> treatment(size_t(fields), videonone);
    std::vector<int> stretchend(size_t(fields), 0);
    for (int a = 0; a < fields;) {
        if (!blended(phase, a / fieldsperframe)) {
            a++;
            continue;
        }
        int b = a + 1;
        while (b < fields && blended(phase, b / fieldsperframe) && !starts[size_t(b)])
            b++;
        const int from = (a + 1) / fieldsperframe;
        const int to = b / fieldsperframe - 1;
        const int kind = from <= to ? videostretchkind(r, from, to) : videonone;
        for (int k = a; k < b; k++) {
            treatment[size_t(k)] = char(kind);
            stretchend[size_t(k)] = b;
            if (kind != videonone)
                RXAT(k / fieldsperframe).video = kind;
        }
        a = b;
    }

    listbuilder list{r, d};
    if (hasmatch(r, count)) {
        matchedlist(list, phase, label, stretch, starts, treatment, count);
        r.numpux = list.j;
        return;
    }
    for (int k = 0; k < fields;) {
        const int i = k / fieldsperframe;
        if (label[size_t(k)] == nolabel && treatment[size_t(k)] != videonone) {
            list.video(k, stretchend[size_t(k)], treatment[size_t(k)]);
            k = stretchend[size_t(k)];
            continue;
        }
        if (label[size_t(k)] == nolabel) {
            list.blend(i);
            k = fieldsperframe * (i + 1);
            continue;
        }
        int end = k;
        while (end + 1 < fields && label[size_t(end + 1)] == label[size_t(k)] &&
               stretch[size_t(end + 1)] == stretch[size_t(k)])
            end++;
        // A lone field lies at a splice when a stretch starts at it or after
        // it, and not at an end of the movie.
        const bool spliced =
            k > 0 && end + 1 < fields && (starts[size_t(k)] || starts[size_t(end + 1)]);
        list.picture(k, end, spliced, count);
        k = end + 1;
    }
    r.numpux = list.j;
}
