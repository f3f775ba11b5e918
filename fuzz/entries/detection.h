// The whole detection on arbitrary bytes read as an analysis file, the way
// a report run ("Cadenzo file.tcvtxt") takes it: the reader (with the field
// order and cadence keys of the first line), then moin with its report; and
// then as a conversion takes its measurements: the field order measured,
// then moin.
// Every run works on values of its own, so that one input cannot shape the
// next. stdout is the caller's: the fuzz target sends it to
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
inline void checkdetection(const records &r, const detection &d, int code) {
    // No write of the detection was refused by its index check: the check
    // keeps a shipped run from writing past its arrays, but each refusal is
    // a fault of the detection.
    if (d.detectfaultat.file)
        __builtin_trap();
    // The result is one the driver knows; only a converted one sets gsremove.
    if (!isresultcode(code))
        __builtin_trap();
    const bool converted = isconvertedresult(code);
    if ((d.gsremove == removepulldown) != converted)
        __builtin_trap();
    // The pull list lies inside its allocation, each entry a kind the
    // reconstruction builds, from frames of the movie.
    if (r.numpux < 0 || int64_t(r.numpux) > int64_t(r.rxcapacity) * pullentriesperrecord)
        __builtin_trap();
    for (int j = 0; j < r.numpux; j++) {
        const pullrec &p = r.pux[j];
        if (p.kind != pullblend && p.kind != pullframe && p.kind != pullfield)
            __builtin_trap();
        if (p.first < 0 || p.first >= r.numrx || p.second < 0 || p.second >= r.numrx)
            __builtin_trap();
    }
    // The content range lies inside the movie (one past the last frame
    // stands in when no frame has content), and a converted run's entries
    // inside the list the reconstruction walks.
    if (d.gsfirst < 0 || (r.numrx > 0 && d.gsfirst >= r.numrx) || d.gslast < 0 ||
        d.gslast > r.numrx)
        __builtin_trap();
    if (converted && (d.gsfirstpux < 0 || d.gslastpux >= r.numpux ||
                      (d.gslastpux >= d.gsfirstpux && d.gsfirstpux >= r.numpux)))
        __builtin_trap();
}

// Fresh values for one run of the detection: the records in arrays of the
// least size a run guarantees, one record past the last frame, so that a
// write past them meets the sanitizer (the reader allocates thousands
// more); a fresh detection but for what the file recorded.
inline void freshdetection(records &r, detection &d, const std::vector<framerec> &measured,
                           fieldorder order, cadencekinds recorded) {
    r.allocrecords(int(measured.size()) + 1, "");
    std::copy(measured.begin(), measured.end(), r.rx);
    r.numrx = int(measured.size());
    d = detection{};
    d.gsfieldorder = order;
    d.gsrecordedcadences = recorded;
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
    records read;
    detection recorded;
    std::string error;
    const int status = readanalysisfile(f, read, recorded, "fuzz.tcvtxt", 1, error);
    std::fclose(f);
    if (status != 0)
        return;
    const std::vector<framerec> measured(read.rx,
                                         read.rx + std::min(read.numrx, fuzzdetectionframes));

    // The report run: the field order the file records, the report printed.
    records r;
    detection d;
    freshdetection(r, d, measured, recorded.gsfieldorder, recorded.gsrecordedcadences);
    int bestgap = 0;
    checkdetection(r, d, moin(r, d, 1, &bestgap));

    // The conversion's detection on the same measurements: the field order
    // measured under both orders first (the file's taken as the movie's),
    // then the run without the report.
    freshdetection(r, d, measured, recorded.gsfieldorder, recorded.gsrecordedcadences);
    d.gsfieldorder = measurefieldorder(r, r.numrx, recorded.gsfieldorder);
    checkdetection(r, d, moin(r, d, 0, &bestgap));
}
