// The analysis file: the per-frame measurements of a movie as text.
#pragma once

#include "runstate/runstate.h"

// The key of the first data line that records the field order when the top
// field comes first ("fieldorder:tff"); a file without it is bottom field
// first. It stands in front of "r1:", a part of the line that every reader
// of version 3 files skips.
constexpr const char *analysisfieldorderkey = "fieldorder:";
constexpr const char *analysistopfirst = "tff";
// Beside it, the key that records the cadences of the converted frames
// where they are not 3:2 alone: "cadence:2332" (advanced pulldown) or
// "cadence:32+2332" (both, in stretches between cuts).
constexpr const char *analysiscadencekey = "cadence:";
constexpr const char *analysiscadence2332 = "2332";
constexpr const char *analysiscadencemixed = "32+2332";

// The keys of a data line's field match (framerec::combown, comb1prev,
// comb2prev), on the lines of measured frames, in front of "r1:" where the
// readers of version 3 files written before they were kept never look: a
// line without them reads as a frame without the match.
constexpr const char *analysiscombownkey = "mo:";
constexpr const char *analysiscomb1key = "m1:";
constexpr const char *analysiscomb2key = "m2:";

// Writes "VERSION3", the movie name (its control characters as \xNN, every
// other byte as it is) and one data line per record 0 to
// recs.numrx - 1 to `path`, the first one with the field order key when
// det.gsfieldorder is topfieldfirst and the cadence key when det.gscadences
// is not cadences32. With `temppath` (a file in the same folder) the file
// is written there and renamed to `path` once complete. Ends the run with
// status -1 when the file cannot be opened, written or renamed. Returns 0.
int outres(const records &recs, const detection &det, const char *path, const char *moviename,
           const char *temppath = nullptr);

// Rounds the measured values of records 0 to count - 1 to what the file
// holds of them (six decimals), so that a run deciding on the records in
// memory decides as a report run on the file it writes.
void roundasstored(records &recs, int count);

// Reads a version 3, version 2 or unversioned analysis file into `recs`
// (fresh arrays, numrx set), setting det.gsfieldorder (from the field order
// key) and det.gsrecordedcadences (from the cadence key), and returns numrx. With `echo` non-zero
// prints the movie name (its control characters as \xNN). Ends the run with status -1 on a file
// that cannot be opened or read, that is not an analysis file, or that has a malformed line.
int loadmoin(records &recs, detection &det, const char *path, int echo);

// Ends the run with status -1, in the words of loadmoin, unless `path` can
// be opened and its first lines are those of an analysis file; the line
// says so when the file starts as a QuickTime or MP4 movie. Reads no
// records: the check made before any work.
void checkanalysisfile(const char *path);

#include <cstdio>
#include <string>

// The reading part of loadmoin on an open file: fills recs.rx and
// recs.numrx, det.gsfieldorder and det.gsrecordedcadences. Returns 0, or -1
// with `error` holding the line to print (the records read so far stay in
// recs). Allocates recs' arrays; never ends the process on bad input.
// Every line is read with a bound on its length, and rx never holds more
// records than the file has lines.
int readanalysisfile(FILE *f, records &recs, detection &det, const char *path, int echo,
                     std::string &error);
