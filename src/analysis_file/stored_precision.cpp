// The measurements as the analysis file holds them: the file writes each
// value with six decimals, so a run that decides on the values in memory
// could decide otherwise than a later report run on the file. The conversion
// rounds its records to the file's text before the detection sees them.
#include "analysis_file/analysis_file.h"

#include <cstdio>
#include <cstdlib>

#include "runstate/runstate.h"

namespace {

// A value written as outres writes it and read back as readanalysisfile
// reads it. Not-a-number and infinity come back as they went.
double asstored(double v) {
    char text[400]; // "%lf" of the largest double is 317 characters
    std::snprintf(text, sizeof text, "%lf", v);
    return std::strtod(text, nullptr);
}

} // namespace

void roundasstored(records &recs, int count) {
    for (int k = 0; k < count; k++) {
        framerec &r = recs.rx[k];
        r.r1 = asstored(r.r1);
        r.r2 = asstored(r.r2);
        r.xtoy = asstored(r.xtoy);
        r.avg = asstored(r.avg);
        if (r.matched) {
            r.combown = asstored(r.combown);
            r.comb1prev = asstored(r.comb1prev);
            r.comb2prev = asstored(r.comb2prev);
        }
    }
}
