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
