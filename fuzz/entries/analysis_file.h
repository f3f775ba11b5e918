// The analysis file reader on arbitrary bytes read as if they were a file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "analysis_file/analysis_file.h"
#include "runstate/runstate.h"

inline void fuzzanalysisfile(const uint8_t *data, size_t size) {
    if (size == 0)
        return;
    FILE *f = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (!f)
        return;
    std::string error;
    records recs;
    detection det;
    readanalysisfile(f, recs, det, "fuzz.tcvtxt", 0, error);
    std::fclose(f);
    // Every record the reader claims must lie inside its arrays.
    if (recs.numrx < 0 || recs.numrx >= recs.rxcapacity)
        __builtin_trap();
}
