// The run state: frame records, pull list and every process-wide variable
// that the stages of a run share. Each stage reads what the earlier ones
// left and writes its results here in place.
#pragma once

#include <cstdint>

#include "toolbox/toolbox.h"

// One per source frame: record n describes video sample n of the source.
struct framerec {
    int v;           // 1 when r1 and r2 were measured against the previous capture
    int mt;          // movie time of the frame, source movie time scale
    double r1;       // field-1 (even lines) difference to the previous frame, 0..255
    double r2;       // field-2 (odd lines) difference, 0..255
    int cut;         // 1 at a scene cut
    double cutrat;   // cut ratio
    double inv1;     // reciprocal of r1, or 100
    double inv2;     // reciprocal of r2, or 100
    int gap1;        // at a field-1 repeat: frames since the previous one
    int gap2;        // the same for field 2
    int score1;      // field-1 repeat score, 0..5
    int score2;      // field-2 repeat score, 0..5
    double prob[5];  // phase probabilities by phase 0..4, 0..100000
    double conf;     // confidence of the best phase
    double confavg;  // conf averaged over up to two frames on each side
    int runlen;      // length of the run of equal phase holding the frame
    int bestphase;   // 0..4, or 6 for low confidence
    int smoothphase; // phase after neighbour agreement
    int runphase;    // phase after run cleanup; -1 outside every usable run
    int cutphase;    // final phase, changes moved onto cuts
    int jitter;      // 1 at a cycle position whose frame mixes two pictures
    int pullidx;     // pull-list entry taking this frame first; -1 for none
    double xtoy;     // horizontal to vertical neighbour difference ratio
    double avg;      // mean channel level, 0..255
};

// One per output frame.
struct pullrec {
    int kind;   // 1 blend of two frames, 2 frame or field pair, 3 field expanded; 0 unfilled
    int first;  // record index of the first source frame
    int second; // record index of the second source frame
};

// Frame records and pull list. Both arrays always hold at least one entry
// past numrx; entries past the ones in use stay zero.
extern framerec *rx;
extern int numrx;
extern int rxcapacity; // records (and pull-list entries) allocated
extern pullrec *pux;
extern int numpux;

// Source movie.
extern Movie gsmo;
extern int gsmoxsize;
extern int gsmoysize;
extern double gsfps; // 0 when no rate was measured
extern int gsmo_time_scale;
extern OSType gscodecType;
extern int gssampleCount;
extern int64_t gsduration; // display duration of the source video, media units
extern int64_t gstimeScale;

// Detection results.
extern int gsfirst;
extern int gslast;
extern int gsfirstpux;
extern int gslastpux;
extern int gsremove; // 24 when the video is to be converted

// Output movie.
extern Movie gsomo;
extern Track gsotrack;
extern Media gsomedia;
extern int16_t gssResRefNum;
extern FSSpec gsfs;

// Allocates rx and pux with `capacity` zeroed entries each (capacity >= 1);
// prints "unable to get memory0" and ends the run with status -1 when the
// memory is not there.
void allocrecords(int capacity);

// Grows rx and pux to at least `capacity` entries, new entries zeroed; same
// failure as allocrecords.
void growrecords(int capacity);

// Gives the record arrays back and sets rx, pux, numrx, numpux and the
// capacity to zero. The tool never calls it (a run keeps its arrays to the
// end); tests and programs that load several files in one process do.
void freerecords();
