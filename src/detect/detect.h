// Cadence detection: cuts, field-repeat scores, the cadence decision, phase
// probabilities, phase cleanup, jitter flags, pull list and report.
//
// Every stage works in place on the frame records rx[0, numrx) and the run
// state (runstate/); none allocates and none ends the process. moin runs the
// four stage groups below in order; the groups, and the stages inside them,
// are declared here so that tests run the very sequence moin runs, or one
// stage on its own.
#pragma once

#include "runstate/resultcodes.h"
#include "runstate/runstate.h"

// Runs the detection on rx[0, numrx) and returns its resultcode
// (runstate/resultcodes.h), its line printed where the code has one: a
// converted result when the pull list was built, else resultnocadence,
// result25in30, resultnosteadyrun or resultinternalerror. With `verbose` prints the
// per-frame report. `bestgap`, when given, gets the winning gap between repeats of one field (the
// report's repeat marks). Relies on every derived field of the records still being zero, so it runs
// at most once on a set of records.
int moin(int verbose, int *bestgap = nullptr);

// Every piece of state the detection reads or leaves, back at its start:
// the records freed (rx, pux, numrx, numpux, rxcapacity), the phase and
// jitter tables (p24, p2332, p24plut, p24nlut, p24jit, p2332jit), the
// results (gsfirst, gslast, gsfirstpux, gslastpux, gsremove, gscadences),
// what the reader sets (gsfieldorder to bottomfieldfirst,
// gsrecordedcadences) and the refused-write mark. For programs and tests
// that run the detection more than once in one process.
void resetdetection();

// --- Checked writes (checked.cpp) ---

// Where the first refused write of a run sits in the detection's sources:
// file name and line, file nullptr while none was refused.
struct detectfault {
    const char *file;
    int line;
};
extern detectfault detectfaultat;

// rx[i] and pux[j] for a write at a computed index. An index outside the
// arrays' allocation (0 .. rxcapacity - 1 records, pullentriesperrecord
// times as many entries) is refused: the write goes to a
// spare record no stage reads, and the first such place is kept in
// detectfaultat; moin then gives 101 rather than a result built on it.
framerec &checkedrecord(int i, const char *file, int line);
pullrec &checkedpull(int j, const char *file, int line);
#define RXAT(i) checkedrecord((i), __FILE__, __LINE__)
#define PUXAT(j) checkedpull((j), __FILE__, __LINE__)

// Prints "internal error in line: <line> of file <file>", empties the pull
// list and gives true when a write was refused; false, doing nothing,
// otherwise.
bool reportdetectfault();

// --- The stage groups, in the order moin runs them ---

// The first stages of 1: cuts, field reciprocals, the 2:3:3:2 marks and the
// repeat scores. Returns the winning gap between repeats of one field, with
// its count and the number of repeats counted.
int repeatgaps(int count, int &bestcount, int &total);

// 1. Cuts, repeat scores, the first content range and the cadence decision:
// 0 when a 3:2 cadence was found, else the outcome's code (its line
// printed). `bestgap` gets the winning gap, which the report marks.
int findcadence(int count, int &bestgap);

// 2. Phase tables, every frame's phase probabilities, best phase,
// confidence, its average and the low-confidence mark.
void ratephases(int count);

// 3. Cleanup from best phases to cutphase: neighbour agreement, head and
// tail fill, the two bridging passes, the short-run mark and cut alignment.
// 0, or the code (100, 101) of a movie without a long run, its line printed.
int cleanphases(int count);

// 4. Jitter flags, the pull list and the content range it gives.
void makepulllist(int count);

// A run of at least this many frames of one phase is a long run.
constexpr int minrunlen = 10;

// The repeat score (score1, score2) of a field that repeats the same field
// of the previous frame: scores run 0..5.
constexpr int repeatscore = 5;

// A field repeats the previous frame's same field, by its difference, when
// that difference is at most this share of the other field's: the other
// field of a frame that repeats one shows a new picture. (A repeated field
// of a compressed source, DV or ProRes, keeps some of the coding's noise;
// the fields of video change alike, near 1.)
constexpr double repeatshare = 0.5;

// Bins of the gap histogram: frames between two repeats of one field, 0..19.
constexpr int gapbins = 20;

// --- Cuts (cuts.cpp) ---

// Sets cutrat of frames 3 to count - 1 and cut where the frame's total field
// difference jumps against the two frames before it.
void cutdetect(int count);

// --- Field-repeat scores and the cadence decision (repeats.cpp) ---

// inv1, inv2 of frames 1 to count - 2: 1 / r1, 1 / r2, or 100 when the
// difference is not above 0.
void fieldreciprocals(int count);

// score1, score2 of frames 1 to count - 2, gap1, gap2 at every recorded
// repeat, and the gap histogram `hist` (gapbins counters, cleared by the
// caller) with `total`, the number of repeats counted into it.
void repeatscores(int count, int *hist, int &total);

// The bin of the highest count, the lowest among equal ones; its count goes
// into `bestcount`. An empty histogram gives bin 0 with count 0.
int winningbin(const int *hist, int &bestcount);

// 0 when the histogram shows the 3:2 cadence, else 25 (25-in-30 cadence) or
// -1 (none); prints nothing.
int cadenceoutcome(int bestgap, int bestcount, int total);

// cadenceoutcome, with the outcome's line printed when it is not 0.
int cadencedecision(int bestgap, int bestcount, int total);

// --- Phase probabilities and confidence (phases.cpp) ---

// Field repeats at a cycle position: 1 where the field repeats the previous
// frame's same field.
struct p24pos {
    int rep1;
    int rep2;
};

// Phase tables, zero until fillphasetables: repeats by cycle position 0..4,
// and how well a repeat score 0..5 fits a position where the field repeats
// (p24plut) or where it does not (p24nlut).
extern p24pos p24[phasecount];
extern p24pos p2332[phasecount]; // the same for 2:3:3:2 frames
extern double p24plut[6];
extern double p24nlut[6];

void fillphasetables();

// Frames whose averaged confidence is below this get phase 6; the report
// marks those above it.
constexpr double lowconfidence = 1.7;

// prob[0..4] of `frame` from the scores of frames frame - 4 .. frame + 4
// that lie in 0 .. count - 1.
void getprobab24(int frame, int count);

// bestphase and conf of frames 0 to count - 1 from their prob.
void bestphases(int count);

// confavg of frames 0 to count - 1: mean conf over up to two frames on each
// side.
void averageconfidence(int count);

// bestphase 6 for every frame whose confavg is below 1.7.
void marklowconfidence(int count);

// --- Phase sequence cleanup (cleanup.cpp) ---

// The phase fields of a record, as updatelens selects them.
enum phasefield : int {
    bestphasefield = 0,
    smoothphasefield = 1,
    runphasefield = 2,
    cutphasefield = 3,
};

// runlen of frames 0 to count - 1 from the runs of one phase field. A final
// run of phasenone keeps its runlen.
void updatelens(int count, phasefield which);

// smoothphase and runphase of frames 2 to count - 3: the phase the four
// nearest neighbours agree on, else the frame's own best phase.
void neighbouragreement(int count);

// Gives the frames before the first long run of smoothphase that run's phase
// in runphase. Prints the line and gives 100 when there is no long run.
int headfill(int count);

// Gives the frames after the last long run its phase in runphase. Prints the
// line and gives 101 when there is no long run.
int tailfill(int count);

// Closes every stretch of short runs between two long runs of one phase.
void samephasebridge(int count);

// Splits a stretch of short runs of fewer than 20 frames between the long
// runs on either side.
void splitbridge(int count);

// runphase phasenone for every frame in a run shorter than minrunlen.
void markshortruns(int count);

// cutphase: runphase with every phase change moved onto a cut within 9
// frames of it.
void alignphasecuts(int count);

// --- Jitter flags and pull list (pulllist.cpp) ---

// 1 at the cycle positions 0..4 whose frame mixes two pictures; zero until
// filljittertable.
extern int p24jit[phasecount];

void filljittertable();

// jitter of every frame whose cutphase is not phasenone.
void flagjitterframes(int count);

// pullidx of every frame, pux from entry 0 and numpux: one entry per film
// picture, none across a cut, blends for the low-confidence frames.
void buildpulllist(int count);

// A frame's per-field values by time: the earlier field's and the later
// one's (field 2's and field 1's when the bottom field comes first, under
// gsfieldorder). Differences, their reciprocals and repeat scores.
inline bool earlierisfield2() {
    return gsfieldorder == bottomfieldfirst;
}
inline double earlierdiff(const framerec &f) {
    return earlierisfield2() ? f.r2 : f.r1;
}
inline double laterdiff(const framerec &f) {
    return earlierisfield2() ? f.r1 : f.r2;
}
inline double earlierinv(const framerec &f) {
    return earlierisfield2() ? f.inv2 : f.inv1;
}
inline double laterinv(const framerec &f) {
    return earlierisfield2() ? f.inv1 : f.inv2;
}
inline int earlierscore(const framerec &f) {
    return earlierisfield2() ? f.score2 : f.score1;
}
inline int laterscore(const framerec &f) {
    return earlierisfield2() ? f.score1 : f.score2;
}

// The first measured record: record 0 is never captured and record 1 has no
// capture before it, so a cut ratio or a difference whose window reaches
// below this record compares against values that were never measured.
constexpr int firstmeasured = 2;

// --- Stretches without cadence (videostretch.cpp) ---

// What the frames from, .., to of one shot without cadence are, from their
// measurements: videonone (film whose cadence is unsure, or a still shot:
// blended as before), videofields (interlaced video) or videoframes
// (progressive video).
int videostretchkind(int from, int to);

// --- Content range (content.cpp) ---

// A frame has content when its mean level (0..255) is above this: black
// frames at the head and the tail are left out of the output.
constexpr double contentlevel = 0.03;

// The two warnings of a content range that found no frame at one end.
void warnnofirstcontent();
void warnnolastcontent();

// gsfirst and gslast from the frames' mean level alone, with the warnings
// when no frame has content.
void firstcontentrange(int count);

// gsfirst, gslast, gsfirstpux, gslastpux from the pull list and the frames'
// mean level, with the warnings when no frame qualifies.
void contentrange(int count);

// --- Advanced pulldown, 2:3:3:2 (advanced.cpp) ---

// The cycle position of 2:3:3:2's mixed frame, and of the frame after it,
// which holds the next picture whole.
constexpr int advancedmixedposition = 2;
constexpr int advancedwholeposition = 3;

// 1 at the cycle position whose frame mixes two pictures in 2:3:3:2.
extern int p2332jit[phasecount];

// cadence of frames 0 to count - 1 (after cutdetect and fieldreciprocals):
// cadenceadvanced for every frame of a stretch between cuts whose field
// repeats come one frame apart, cadence32 elsewhere. Returns the frames
// marked advanced.
int markadvanced(int count);

// The repeat score (0..5) of frame i's later field (`later`) or earlier
// field in a 2:3:3:2 stretch, 1 <= i <= count - 2: held against the frame's
// other field and the same field of the next and of the previous frame.
int advancedscore(int i, bool later);

// The pull-list entries of 2:3:3:2 frames that weave the mixed frame's later
// field with the next frame's earlier field: the next frame whole instead.
void wholeadvancedpictures(int count);

// --- Field order (fieldorder.cpp) ---

// The cadence as the detection's first stages find it under one field order:
// the cadence decision's code (0 for 3:2) and, with a cadence, the mean
// confidence of the best phase over every frame (0 without one).
struct ordertrial {
    int code;
    double confidence;
};

// The trial of `order` on frames 0 to count - 1. The records and
// gsfieldorder are as they were afterwards; prints nothing.
ordertrial trialfieldorder(int count, fieldorder order);

// The field order of the records: `presumed` (what the movie states, or
// bottom field first when it states nothing), unless the cadence is found
// under the other order only, or with a higher confidence.
fieldorder measurefieldorder(int count, fieldorder presumed);

// --- Report (report.cpp) ---

// The values of a frame line printed with decimals, in the order printed.
enum reportvalue : int {
    reportconf = 0,
    reportconfavg,
    reportr1,
    reportr2,
    reportxtoy,
    reportavg,
    reportcutrat,
    reportvaluecount,
};

// Decimals each value is printed with, by reportvalue.
constexpr int reportdecimals[reportvaluecount] = {3, 3, 2, 2, 6, 6, 6};

// The cut mark at a frame's line end: none, a new cut, an old cut.
enum reportcut : int { reportnocut = 0, reportnewcut = 1, reportoldcut = 2 };

// The text of each reportcut ("" for none).
extern const char *const reportcutmarks[3];

// The mark of each videotreatment at a frame's line end ("" for film).
extern const char *const reportvideomarks[3];

// One frame line of the report, field by field: what detectionreport prints
// and what any other view of the detection shows.
struct reportrow {
    int frame;    // frame number from the first frame of content
    int outframe; // output frame it falls into
    bool trusted; // confavg above lowconfidence: "T"
    bool jitter;  // mixes two pictures: "="
    bool repeat1; // field-1 repeat at the winning gap: "x" left of "|"
    bool repeat2; // the same for field 2
    int score1;   // 0..5
    int score2;
    int phases[4]; // bestphase, smoothphase, runphase, cutphase
    int runlen;
    int cutmark; // a reportcut
    int video;   // the videotreatment of a frame without cadence
    double values[reportvaluecount];
};

// The report's row for frame i of rx; frames whose gap equals `bestgap` get
// the repeat marks.
reportrow makereportrow(int i, int bestgap);

// Prints the summary, one line per frame, the jitter line and the content
// line; frames whose gap equals `bestgap` are marked.
void detectionreport(int bestgap);
