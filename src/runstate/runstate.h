// The run's values: the source's description, the frame records and pull
// list, and the detection's results, with the named values they hold. It
// sits below every stage (the driver, the analysis file, detection,
// measurement, reconstruction and movie input/output all include it; it
// includes only the toolbox's types). Each stage takes the values it reads
// and fills by reference in its signature; nothing here lives outside a
// value, so a process may hold several runs, one after the other.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kernels/field_order.h"
#include "toolbox/toolbox.h"

// Phases: a frame's cycle position is (frame + phase) mod 5 for the phases
// 0..4; beside them two marks, the numbers the report prints.
constexpr int phasecount = 5;
constexpr int phaselowconfidence = 6; // bestphase of a frame too unsure to trust
constexpr int phasenone = -1;         // runphase, cutphase of a frame in no usable run

// gsremove when a 3:2 cadence was found and the video is converted to 24
// pictures a second; it stays 0 (the movie is kept as it is) otherwise.
constexpr int removepulldown = 24;

// What a pull-list entry builds (pullrec::kind).
enum pullkind : int {
    pullunfilled = 0, // an entry past the list
    pullblend = 1,    // a mix of two frames
    pullframe = 2,    // the later field of `first` woven with the earlier
                      // field of `second` (one whole frame when they are
                      // the same); for bottomfieldfirst field 1 of `first`
                      // and field 2 of `second`
    pullfield = 3,    // one field of `first` rebuilt into a whole frame: the
                      // earlier one (field 2 for bottomfieldfirst), or the
                      // later one where pullrec::laterfield is 1
};

// How the pull list takes a frame of a stretch without cadence
// (framerec::video).
enum videotreatment : int {
    videonone = 0,   // film: its pictures, or blends where its cadence is unsure
    videofields = 1, // interlaced video: the field nearest each output instant,
                     // rebuilt into a frame
    videoframes = 2, // progressive video: whole frames, one in five left out
};

// What the later field of a frame was paired with in the picture the pull
// list took it into (framerec::pairing).
enum fieldpairing : int {
    pairingnone = 0,  // in no picture the list built from the match: a blend,
                      // or a run without match measurements
    pairingown = 1,   // the frame's own earlier field: one picture
    pairingnext = 2,  // the next frame's earlier field
    pairingalone = 3, // neither: a picture of which this field alone is there
};

// framerec::cadence: 3:2 pulldown, or advanced pulldown (2:3:3:2).
constexpr int cadence32 = 0;
constexpr int cadenceadvanced = 1;

// framerec::pullidx of a frame that starts no pull-list entry.
constexpr int nopullentry = -1;

// One per source frame: record n describes video sample n of the source.
struct framerec {
    int v;                   // 1 when r1 and r2 were measured against the previous capture
    int mt;                  // movie time of the frame, source movie time scale
    double r1;               // field-1 (even lines) difference to the previous frame, 0..255
    double r2;               // field-2 (odd lines) difference, 0..255
    int cut;                 // 1 at a scene cut
    double cutrat;           // cut ratio
    double inv1;             // reciprocal of r1, or 100
    double inv2;             // reciprocal of r2, or 100
    int gap1;                // at a field-1 repeat: frames since the previous one
    int gap2;                // the same for field 2
    int score1;              // field-1 repeat score, 0..5
    int score2;              // field-2 repeat score, 0..5
    double prob[phasecount]; // phase probabilities by phase 0..4, 0..100000
    double conf;             // confidence of the best phase
    double confavg;          // conf averaged over up to two frames on each side
    int runlen;              // length of the run of equal phase holding the frame
    int bestphase;           // 0..4, or phaselowconfidence
    int smoothphase;         // phase after neighbour agreement
    int runphase;            // phase after run cleanup; phasenone outside every usable run
    int cutphase;            // final phase, changes moved onto cuts
    int jitter;              // 1 at a cycle position whose frame mixes two pictures
    int pullidx;             // pull-list entry whose picture starts in this frame; nopullentry
                             // for none
    int video;               // videotreatment the pull list gave the frame
    double xtoy;             // horizontal to vertical neighbour difference ratio
    double avg;              // mean channel level, 0..255
    int cadence;             // the cadence of the frame's stretch: cadence32, cadenceadvanced
    // Field match, measured by the analysis pass against the previous
    // capture: how badly two fields woven into one frame fit, as the mean
    // comb excess per byte of the weave (kernels/match_sums.h), 0 for a
    // perfect fit, larger the more the weave is combed. 0 where `matched`
    // is 0 (an analysis file written before these were kept).
    int matched;      // 1 when combown, comb1prev and comb2prev were measured
    double combown;   // field 1 with field 2 of this frame: the frame as it is
    double comb1prev; // field 1 of this frame with field 2 of the previous frame
    double comb2prev; // field 2 of this frame with field 1 of the previous frame
    // What the pull list made of the match at this frame.
    int pairing;      // a fieldpairing: what the frame's later field went with
    int matchchecked; // 1 when the pairing was held against the match and fits it
    int matchchanged; // 1 when the match changed what the cadence alone would
                      // have built from this frame's fields
};

// One per output frame.
struct pullrec {
    int kind;       // a pullkind
    int first;      // record index of the first source frame
    int second;     // record index of the second source frame
    int laterfield; // pullfield: 1 rebuilds the later field of `first`, 0 the earlier
};

// Pull-list entries allocated per frame record. Every entry takes at least
// one field of the stream of fields the list is built on, so a list never
// holds more entries than its frames have fields; where splices come on
// every frame, lone fields make more entries than frames.
constexpr int pullentriesperrecord = 2;

// Frame records and pull list of one run. rx holds rxcapacity records, pux
// pullentriesperrecord * rxcapacity entries: both at least one entry past
// numrx; entries past the ones in use stay zero. The value owns both arrays
// and gives them back when it goes; it moves but is never copied.
struct records {
    framerec *rx = nullptr;
    int numrx = 0;
    int rxcapacity = 0; // records allocated
    pullrec *pux = nullptr;
    int numpux = 0;

    records() = default;
    records(const records &) = delete;
    records &operator=(const records &) = delete;
    records(records &&other) noexcept;
    records &operator=(records &&other) noexcept;
    ~records();

    // Allocates rx with `capacity` zeroed records (capacity >= 1) and pux
    // with pullentriesperrecord times as many zeroed entries, in place of
    // what the value held; prints a line that names the source
    // (`sourcename`, none when empty) and what could not be allocated
    // ("Cadenzo: in.mov: out of memory for the records of ... frames") and
    // ends the run with status -1 when the memory is not there.
    void allocrecords(int capacity, const std::string &sourcename);

    // Grows rx to at least `capacity` records and pux with it, new entries
    // zeroed; same failure as allocrecords.
    void growrecords(int capacity, const std::string &sourcename);
};

// Where the first write the detection refused by its index check sits in
// the detection's sources: file name and line, file nullptr while none was
// refused.
struct detectfault {
    const char *file = nullptr;
    int line = 0;
};

// The cadences of the converted frames (the content range): 3:2 alone,
// 2:3:3:2 alone, or both in stretches.
enum cadencekinds : int {
    cadences32 = 0,
    cadences2332 = 1,
    cadencesmixed = 2,
};

// The detection's value: the field order it works under, its results (what
// the analysis file, the page and the reconstruction take from it) and the
// first write it refused. A fresh value is the start of a detection.
struct detection {
    // The field order the detection and the reconstruction work with
    // (bottomfieldfirst unless a run finds or is told otherwise).
    fieldorder gsfieldorder = bottomfieldfirst;
    int gsfirst = 0; // content range: first and last frame
    int gslast = 0;
    int gsfirstpux = 0; // content range: first and last pull-list entry
    int gslastpux = 0;
    int gsremove = 0; // removepulldown when the video is to be converted
    // Set by the detection when it finds a cadence; cadences32 otherwise.
    cadencekinds gscadences = cadences32;
    // What an analysis file read records of the cadences (cadences32 when
    // it says nothing), to be held against what its measurements give.
    cadencekinds gsrecordedcadences = cadences32;
    // moin's result code, and the winning gap between repeats of one field
    // (the report's repeat marks; 0 before moin ran).
    int code = 0;
    int bestgap = 0;
    // Frames whose pictures the field match changed from what the cadence
    // alone would have built (framerec::matchchanged set).
    int matchchanges = 0;
    // Set when the statistics found no cadence but the field match shows
    // telecined film: every frame is then a stretch without cadence that the
    // match cuts into its pictures, and no phases are rated.
    bool filmbymatch = false;
    // The first refused write, and the spare records such a write goes to
    // instead: no stage reads them.
    detectfault detectfaultat;
    framerec spareframe{};
    pullrec sparepull{};
};

// The 'colr' atom payload's size: "nclc" or "nclx", then primaries,
// transfer function and matrix, 16 bits each, big-endian.
constexpr int colrbytes = 10;

// The source's description: what the movie stage's opener finds (mopenmovie
// fills it) and every later stage that reads the source takes.
// The value owns the opened movie and disposes of it when it goes; it moves
// but is never copied.
struct sourcemovie {
    sourcemovie() = default;
    sourcemovie(const sourcemovie &) = delete;
    sourcemovie &operator=(const sourcemovie &) = delete;
    sourcemovie(sourcemovie &&other) noexcept;
    sourcemovie &operator=(sourcemovie &&) = delete;
    ~sourcemovie();

    Movie gsmo = nullptr;
    int gsmoxsize = 0; // picture size, pixels
    int gsmoysize = 0;
    double gsfps = 0; // 0 when no rate was measured
    int gsmo_time_scale = 0;
    OSType gscodecType = 0;
    int gssampleCount = 0;
    int64_t gsduration = 0; // display duration of the source video, media units
    int64_t gstimeScale = 0;
    // What the source's sample description states of its field order
    // ('fiel'): none without the atom, or with a progressive one.
    std::optional<fieldorder> gsstatedfieldorder;
    // The source's 'colr' atom payload as its sample description holds it,
    // handed to the compressor so that the output is encoded with the matrix
    // the source was decoded with; gscolrsize 0 without one.
    unsigned char gscolr[colrbytes] = {};
    int gscolrsize = 0;
    // The source as the user gave it, the name its failure lines give it.
    std::string gssourcename;
};
