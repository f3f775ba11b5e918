// Cadence detection: cuts, field-repeat scores, the cadence decision, phase
// probabilities, phase cleanup, jitter flags, pull list and report.
//
// Every stage works in place on the values it is given: the frame records
// `r` (r.rx[0, r.numrx), the pull list r.pux) and, where it reads the field
// order or leaves a result, the detection `d` (runstate/); none allocates
// and none ends the process. moin runs the
// four stage groups below in order; the groups, and the stages inside them,
// are declared here so that tests run the very sequence moin runs, or one
// stage on its own.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "runstate/resultcodes.h"
#include "runstate/runstate.h"

// Runs the detection on r.rx[0, r.numrx) and returns its resultcode
// (runstate/resultcodes.h), its line printed where the code has one: a
// converted result when the pull list was built, else resultnocadence,
// result25in30, resultnosteadyrun or resultinternalerror. With `verbose` prints the
// per-frame report. The code goes into d.code and the winning gap between repeats of one field
// (the report's repeat marks) into d.bestgap, and into `bestgap` when given. Relies on every
// derived field of the records still being zero, so it runs at most once on a set of records and a
// fresh detection value; a second detection in one process runs on values of its own.
int moin(records &r, detection &d, int verbose, int *bestgap = nullptr);

// --- Checked writes (checked.cpp) ---

// r.rx[i] and r.pux[j] for a write at a computed index. An index outside the
// arrays' allocation (0 .. r.rxcapacity - 1 records, pullentriesperrecord
// times as many entries) is refused: the write goes to a
// spare record no stage reads, and the first such place is kept in
// d.detectfaultat; moin then gives 101 rather than a result built on it.
// RXAT and PUXAT name the stage's records `r` and its detection `d`.
framerec &checkedrecord(records &r, detection &d, int i, const char *file, int line);
pullrec &checkedpull(records &r, detection &d, int j, const char *file, int line);
#define RXAT(i) checkedrecord(r, d, (i), __FILE__, __LINE__)
#define PUXAT(j) checkedpull(r, d, (j), __FILE__, __LINE__)

// Prints "internal error in line: <line> of file <file>", empties the pull
// list and gives true when a write was refused; false, doing nothing,
// otherwise.
bool reportdetectfault(records &r, detection &d);

// --- The stage groups, in the order moin runs them ---

// The first stages of 1: cuts, field reciprocals, the 2:3:3:2 marks and the
// repeat scores. Returns the winning gap between repeats of one field, with
// its count and the number of repeats counted.
int repeatgaps(records &r, detection &d, int count, int &bestcount, int &total);

// 1. Cuts, repeat scores, the first content range and the cadence decision:
// 0 when a 3:2 cadence was found, else the outcome's code (its line
// printed). `bestgap` gets the winning gap, which the report marks.
int findcadence(records &r, detection &d, int count, int &bestgap);

// 2. Phase tables, every frame's phase probabilities, best phase,
// confidence, its average and the low-confidence mark.
void ratephases(records &r, detection &d, int count);

// 3. Cleanup from best phases to cutphase: neighbour agreement, head and
// tail fill, the two bridging passes, the short-run mark and cut alignment.
// 0, or the code (100, 101) of a movie without a long run, its line printed.
int cleanphases(records &r, detection &d, int count);

// 4. Jitter flags, the pull list and the content range it gives.
void makepulllist(records &r, detection &d, int count);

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
void cutdetect(records &r, int count);

// --- Field-repeat scores and the cadence decision (repeats.cpp) ---

// inv1, inv2 of frames 1 to count - 2: 1 / r1, 1 / r2, or 100 when the
// difference is not above 0.
void fieldreciprocals(records &r, int count);

// score1, score2 of frames 1 to count - 2, gap1, gap2 at every recorded
// repeat, and the gap histogram `hist` (gapbins counters, cleared by the
// caller) with `total`, the number of repeats counted into it. When those
// show no cadence but the gaps between clear repeats (each field's lowest
// difference over three frames on either side) show 25-in-30, `hist` and
// `total` are the clear repeats' instead.
void repeatscores(records &r, detection &d, int count, int *hist, int &total);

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

// The cycle position of 2:3:3:2's mixed frame, and of the frame after it,
// which holds the next picture whole.
constexpr int advancedmixedposition = 2;
constexpr int advancedwholeposition = 3;

// Repeats by cycle position 0..4 of a cadence whose earlier field repeats at
// position `earlierpos` and whose later field repeats at `laterpos`, under
// `order`: the earlier field is field 2 when the bottom field comes first.
constexpr std::array<p24pos, phasecount> repeattable(fieldorder order, int earlierpos,
                                                     int laterpos) {
    std::array<p24pos, phasecount> t{};
    (order == bottomfieldfirst ? t[size_t(earlierpos)].rep2 : t[size_t(earlierpos)].rep1) = 1;
    (order == bottomfieldfirst ? t[size_t(laterpos)].rep1 : t[size_t(laterpos)].rep2) = 1;
    return t;
}

// Phase tables by field order (index a fieldorder): the repeats of 3:2 (the
// earlier field at position 1, the later one at position 3) and of 2:3:3:2
// (the earlier field at the mixed frame's position, the later one at the
// next).
constexpr std::array<p24pos, phasecount> p24[2] = {repeattable(bottomfieldfirst, 1, 3),
                                                   repeattable(topfieldfirst, 1, 3)};
constexpr std::array<p24pos, phasecount> p2332[2] = {
    repeattable(bottomfieldfirst, advancedmixedposition, advancedwholeposition),
    repeattable(topfieldfirst, advancedmixedposition, advancedwholeposition)};

// How well a repeat score 0..5 fits a position where the field repeats
// (p24plut) or where it does not (p24nlut).
constexpr double p24plut[repeatscore + 1] = {0, 0, 0.2, 0.4, 0.8, 1.0};
constexpr double p24nlut[repeatscore + 1] = {0.5, 0.4, 0.3, 0.2, 0.1, 0};

// Frames whose averaged confidence is below this get phase 6; the report
// marks those above it.
constexpr double lowconfidence = 1.7;

// prob[0..4] of `frame` from the scores of frames frame - 4 .. frame + 4
// that lie in 0 .. count - 1.
void getprobab24(records &r, detection &d, int frame, int count);

// bestphase and conf of frames 0 to count - 1 from their prob.
void bestphases(records &r, int count);

// confavg of frames 0 to count - 1: mean conf over up to two frames on each
// side.
void averageconfidence(records &r, int count);

// bestphase 6 for every frame whose confavg is below 1.7.
void marklowconfidence(records &r, int count);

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
void updatelens(records &r, detection &d, int count, phasefield which);

// smoothphase and runphase of frames 2 to count - 3: the phase the four
// nearest neighbours agree on, else the frame's own best phase.
void neighbouragreement(records &r, int count);

// Gives the frames before the first long run of smoothphase that run's phase
// in runphase. Prints the line and gives 100 when there is no long run.
int headfill(records &r, detection &d, int count);

// Gives the frames after the last long run its phase in runphase. Prints the
// line and gives 101 when there is no long run.
int tailfill(records &r, detection &d, int count);

// Closes every stretch of short runs between two long runs of one phase.
void samephasebridge(records &r, detection &d, int count);

// Splits a stretch of short runs of fewer than 20 frames between the long
// runs on either side.
void splitbridge(records &r, detection &d, int count);

// runphase phasenone for every frame in a run shorter than minrunlen.
void markshortruns(records &r, int count);

// cutphase: runphase with every phase change moved onto a cut within 9
// frames of it.
void alignphasecuts(records &r, detection &d, int count);

// --- Jitter flags and pull list (pulllist.cpp) ---

// 1 at the cycle positions 0..4 whose frame mixes two pictures.
constexpr int p24jit[phasecount] = {0, 1, 1, 0, 0};

// jitter of every frame whose cutphase is not phasenone.
void flagjitterframes(records &r, int count);

// pullidx of every frame, r.pux from entry 0 and r.numpux: one entry per film
// picture, none across a cut, blends for the low-confidence frames.
void buildpulllist(records &r, detection &d, int count);

// A frame's per-field values by time: the earlier field's and the later
// one's (field 2's and field 1's when the bottom field comes first, under
// `order`). Differences, their reciprocals and repeat scores.
inline bool earlierisfield2(fieldorder order) {
    return order == bottomfieldfirst;
}
inline double earlierdiff(fieldorder order, const framerec &f) {
    return earlierisfield2(order) ? f.r2 : f.r1;
}
inline double laterdiff(fieldorder order, const framerec &f) {
    return earlierisfield2(order) ? f.r1 : f.r2;
}
inline double earlierinv(fieldorder order, const framerec &f) {
    return earlierisfield2(order) ? f.inv2 : f.inv1;
}
inline double laterinv(fieldorder order, const framerec &f) {
    return earlierisfield2(order) ? f.inv1 : f.inv2;
}
inline int earlierscore(fieldorder order, const framerec &f) {
    return earlierisfield2(order) ? f.score2 : f.score1;
}
inline int laterscore(fieldorder order, const framerec &f) {
    return earlierisfield2(order) ? f.score1 : f.score2;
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
int videostretchkind(const records &r, int from, int to);

// --- Content range (content.cpp) ---

// A frame has content when its mean level (0..255) is above this: black
// frames at the head and the tail are left out of the output.
constexpr double contentlevel = 0.03;

// The two warnings of a content range that found no frame at one end.
void warnnofirstcontent();
void warnnolastcontent();

// d.gsfirst and d.gslast from the frames' mean level alone, with the warnings
// when no frame has content.
void firstcontentrange(records &r, detection &d, int count);

// d.gsfirst, d.gslast, d.gsfirstpux, d.gslastpux from the pull list and the frames'
// mean level, with the warnings when no frame qualifies.
void contentrange(records &r, detection &d, int count);

// --- Advanced pulldown, 2:3:3:2 (advanced.cpp) ---

// 1 at the cycle position whose frame mixes two pictures in 2:3:3:2.
constexpr int p2332jit[phasecount] = {0, 0, 1, 0, 0};
static_assert(p2332jit[advancedmixedposition] == 1);

// cadence of frames 0 to count - 1 (after cutdetect and fieldreciprocals):
// cadenceadvanced for every frame of a stretch between cuts whose field
// repeats come one frame apart, cadence32 elsewhere. Returns the frames
// marked advanced.
int markadvanced(records &r, detection &d, int count);

// The repeat score (0..5) of frame i's later field (`later`) or earlier
// field in a 2:3:3:2 stretch, 1 <= i <= count - 2: held against the frame's
// other field and the same field of the next and of the previous frame.
int advancedscore(records &r, detection &d, int i, bool later);

// The pull-list entries of 2:3:3:2 frames that weave the mixed frame's later
// field with the next frame's earlier field: the next frame whole instead.
void wholeadvancedpictures(records &r, detection &d, int count);

// --- Field order (fieldorder.cpp) ---

// The cadence as the detection's first stages find it under one field order:
// the cadence decision's code (0 for 3:2) and, with a cadence, the mean
// confidence of the best phase over every frame (0 without one).
struct ordertrial {
    int code;
    double confidence;
};

// The trial of `order` on the measurements of frames 0 to count - 1 of
// `measured` (at least count + 1 records allocated): the stages run on a
// copy of the measured fields and a detection of the trial's own, so the
// records are only read; prints nothing.
ordertrial trialfieldorder(const records &measured, int count, fieldorder order);

// The field order of the records: `presumed` (what the movie states, or
// bottom field first when it states nothing), unless the cadence is found
// under the other order only, or with a higher confidence.
fieldorder measurefieldorder(const records &measured, int count, fieldorder presumed);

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
    // The field match at the line's end: none where the frame has no match
    // measurements (framerec::matched 0, an older analysis file).
    bool matched;
    int pairing;       // a fieldpairing
    bool matchchecked; // the pairing was held against the match and fits it
    bool matchchanged; // the match changed what the cadence alone would have built
};

// The report's row for frame i of r.rx; frames whose gap equals `bestgap` get
// the repeat marks.
reportrow makereportrow(const records &r, const detection &d, int i, int bestgap);

// Prints the summary, one line per frame, the jitter line and the content
// line; frames whose gap equals `bestgap` are marked.
void detectionreport(const records &r, const detection &d, int bestgap);

// --- Field match (fieldmatch.cpp) ---

// The cost of a pair of fields that was not measured (a frame without the
// match, the stream's ends).
constexpr double nolink = -1;

// Combs (mean excess per byte, kernels/match_sums.h) up to this count as a
// match whatever the floor: a flat picture (animation, a still shot of a
// clean source) has a floor near 0, where the comb of a small moving shape
// woven from two pictures still lies above it (0.2 and more in 320 x 240).
// A soft picture under fine grain lies lower: its matches comb 0.01, a weave
// of two of its pictures 0.04 to 0.07.
constexpr double combfloorminimum = 0.02;

// A frame votes for a field order only where the weaves it holds against
// each other lie clearly apart: their combs above this as well.
constexpr double ordercombminimum = 0.05;

// Two fields are one picture when their weave's comb is at most linkratio
// times the floor around them, and clearly two pictures when it is above
// splitratio times it. The match and the comb of two pictures lie a factor
// of 10 to 50 apart on our test movies (the comb of two pictures grows with
// the motion, the floor with the grain); between the two ratios the match
// neither joins nor splits what the cadence built.
constexpr double linkratio = 2.0;
constexpr double splitratio = 3.0;

// The costs of the stream's neighbouring fields and the floor they are held
// against.
struct fieldlinks {
    std::vector<double> cost; // pair k (fields k and k + 1): the comb, or nolink
    // Per frame, by the kind of pair (0 inside a frame, 1 across two): the
    // comb of the matching weaves around it.
    std::vector<double> floor[2];
};

// Whether the records hold the match (every measured frame has it).
bool hasmatch(const records &r, int count);

// The comb of fields k and k + 1 of the stream under `order`, or nolink.
double linkcost(const records &r, fieldorder order, int k, int count);

// The comb of frame i's later field woven with frame i - 1's earlier field
// (three fields apart in the stream), or nolink.
double acrossthree(const records &r, fieldorder order, int i);

// The costs of every pair of frames 0 to count - 1 and the floors, taken
// over the frames marked in `film` (count entries; the movie's floor over
// every frame where too few are).
fieldlinks measurelinks(const records &r, fieldorder order, int count,
                        const std::vector<char> &film);

// The thresholds of pair k, and whether it clearly matches (linked) or
// clearly does not (unlinked); an unmeasured pair is neither.
double linkthreshold(const fieldlinks &l, int k);
double splitthreshold(const fieldlinks &l, int k);
bool linked(const fieldlinks &l, int k);
bool unlinked(const fieldlinks &l, int k);

// Whether pair k matches clearly better than both pairs beside it (its comb
// at most 1 / linkratio of theirs): the two fields of a progressive video
// frame against the weaves across its frames, whatever the floor. The
// fields of interlaced video, one instant apart, comb alike inside a frame
// and across two.
bool clearlybest(const fieldlinks &l, int k);

// Whether fields [from, to] of the stream show film telecined without a
// cadence the statistics could read: frames combed inside (their two fields
// two pictures) whose fields each match the neighbouring frame's field
// across the frame boundary. Telecine mixes two pictures in a frame that way
// in one or two frames of five (one where drawings are held on twos or
// threes, so that consecutive film pictures are identical and every field
// seems to repeat); interlaced video combs with fields that match nothing,
// progressive video and still pictures do not comb.
bool showstelecine(const fieldlinks &l, int from, int to);

// At least this many such frames, and this share (numerator / denominator)
// of the stretch's combed frames, show telecine: a few combed frames of
// video can match across by chance where little moves.
constexpr int mintelecineframes = 3;
constexpr int telecinesharenumerator = 1;
constexpr int telecinesharedenominator = 2;
// Telecine combs at most two frames of five; where more than this share
// (numerator / denominator) of a stretch's frames comb inside, the comb does
// not tell its pictures (lines that alternate within one picture comb as
// two) and the stretch shows no telecine.
constexpr int maxcombednumerator = 1;
constexpr int maxcombeddenominator = 2;
// Film telecined to 59.94 fields shows 24000/59940 = 0.40 pictures a field
// (fewer where drawings are held); a stretch whose pictures of two fields or
// more come at more than this share (21 / 50) of their fields holds more
// pictures a second than film: 25 pictures telecined to 27.5 frames show 5
// in 11 fields.
constexpr int maxpicturesnumerator = 21;
constexpr int maxpicturesdenominator = 50;

// Frames whose fields match across the frame boundary under one order and
// clearly not under the other.
struct ordervotes {
    int bottom = 0;
    int top = 0;
};
ordervotes matchordervotes(const records &r, int count);

// The match confirms an order when at least minordervotes frames vote for
// it and ordervoteratio times as many as for the other: in a 3:2 cadence
// three frames in five vote for the true order and none for the other;
// noise gives a few votes either way.
constexpr int minordervotes = 10;
constexpr int ordervoteratio = 3;

// Whether the match confirms `order`: true also for records without the
// match, whose order stays the cadence's.
bool matchconfirms(const records &r, int count, fieldorder order);
// --- The field match in the report (report.cpp) ---

// The token of each fieldpairing after "pair:" at a frame's line end ("" and
// no "pair:" for pairingnone), the mark right after it when the pairing was
// checked against the match, and the mark of a frame the match changed.
extern const char *const reportpairingmarks[4];
extern const char *const reportcheckedmark;
extern const char *const reportchangedmark;

// Whether any of r.rx[0, r.numrx) has match measurements: the report's
// summary and the page then give the number of frames the match changed.
bool hasmatchmeasurements(const records &r);
