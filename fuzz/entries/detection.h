// The whole detection on arbitrary bytes read as an analysis file, the way
// a report run ("Cadenzo file.tcvtxt") takes it: the reader (with the field
// order and cadence keys of the first line), then moin with its report; and
// then as a conversion takes its measurements: the field order measured,
// then moin.
// Every piece of state is put back before and after, so that one input
// cannot shape the next. stdout is the caller's: the fuzz target sends it to
// /dev/null, the regression test captures it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis_file/analysis_file.h"
#include "detect/detect.h"
#include "runstate/runstate.h"

// Frames the detection runs on; the lines past them are left unread. Every stage
// looks at most 20 frames around a frame (gap bins, probability and
// neighbour windows, cut reach, video bleed), so a few thousand frames hold
// every pattern the stages tell apart; the run, its report (about 150
// bytes a frame) and the reading grow with the frames, and longer files
// would only slow the fuzzer down.
constexpr int fuzzdetectionframes = 4096;
// Lines in front of the first data line: the versions and the movie name.
constexpr int fuzzheadinglines = 3;

// What every run of the detection leaves, whatever its input: traps where
// it does not hold.
inline void checkdetection(int code) {
    // No write of the detection was refused by its index check: the check
    // keeps a shipped run from writing past its arrays, but each refusal is
    // a fault of the detection.
    if (detectfaultat.file)
        __builtin_trap();
    // The result is one the driver knows; only a converted one sets gsremove.
    if (!isresultcode(code))
        __builtin_trap();
    const bool converted = isconvertedresult(code);
    if ((gsremove == removepulldown) != converted)
        __builtin_trap();
    // The pull list lies inside its allocation, each entry a kind the
    // reconstruction builds, from frames of the movie.
    if (numpux < 0 || int64_t(numpux) > int64_t(rxcapacity) * pullentriesperrecord)
        __builtin_trap();
    for (int j = 0; j < numpux; j++) {
        const pullrec &p = pux[j];
        if (p.kind != pullblend && p.kind != pullframe && p.kind != pullfield)
            __builtin_trap();
        if (p.first < 0 || p.first >= numrx || p.second < 0 || p.second >= numrx)
            __builtin_trap();
    }
    // The content range lies inside the movie (one past the last frame
    // stands in when no frame has content), and a converted run's entries
    // inside the list the reconstruction walks.
    if (gsfirst < 0 || (numrx > 0 && gsfirst >= numrx) || gslast < 0 || gslast > numrx)
        __builtin_trap();
    if (converted && (gsfirstpux < 0 || gslastpux >= numpux ||
                      (gslastpux >= gsfirstpux && gsfirstpux >= numpux)))
        __builtin_trap();
}

// The records in arrays of the least size a run guarantees, one record past
// the last frame, so that a write past them meets the sanitizer (the reader
// allocates thousands more); the rest of the state at its start, but for
// what the file recorded.
inline void freshdetection(const std::vector<framerec> &records, fieldorder order,
                           cadencekinds recorded) {
    resetdetection();
    allocrecords(int(records.size()) + 1);
    std::copy(records.begin(), records.end(), rx);
    numrx = int(records.size());
    gsfieldorder = order;
    gsrecordedcadences = recorded;
}

inline void fuzzdetection(const uint8_t *data, size_t size) {
    if (size == 0)
        return;
    // Lines past the frames run on (and the few heading lines) are not
    // read at all.
    size_t used = 0;
    for (int lines = 0; used < size && lines < fuzzdetectionframes + fuzzheadinglines; used++)
        if (data[used] == '\n')
            lines++;
    FILE *f = fmemopen(const_cast<uint8_t *>(data), used, "rb");
    if (!f)
        return;
    resetdetection();
    std::string error;
    const int read = readanalysisfile(f, "fuzz.tcvtxt", 1, error);
    std::fclose(f);
    if (read != 0) {
        resetdetection();
        return;
    }
    const std::vector<framerec> records(rx, rx + std::min(numrx, fuzzdetectionframes));
    const fieldorder order = gsfieldorder;
    const cadencekinds recorded = gsrecordedcadences;

    // The report run: the field order the file records, the report printed.
    freshdetection(records, order, recorded);
    int bestgap = 0;
    checkdetection(moin(1, &bestgap));

    // The conversion's detection on the same measurements: the field order
    // measured under both orders first (the file's taken as the movie's),
    // then the run without the report.
    freshdetection(records, order, recorded);
    gsfieldorder = measurefieldorder(numrx, order);
    checkdetection(moin(0, &bestgap));
    resetdetection();
}
