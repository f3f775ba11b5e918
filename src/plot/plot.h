// The cadence page: the detection's view of a movie as one self-contained
// HTML file (no network, no external script or font) that draws, frame by
// frame along one time axis, the two field-repeat measurements, the phase at
// each step of the cleanup, the cuts, the content range and what each output
// frame is made of; hovering a frame shows its report line.
//
// The page carries the report's rows (makereportrow, the function the report
// prints) and the pull list, compressed; its script draws them on canvases
// and formats a row into the very line the report prints. It sits beside the
// report, above the detection and the run state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "runstate/runstate.h"

// What the page's heading says beyond the records.
struct plotheading {
    std::string source; // the name the run was given (movie or analysis file)
    int code = 0;       // the detection's result code
    int bestgap = 0;    // the winning gap between repeats of one field; 0 when none
};

// The printed decimals of `value` with `decimals` places as one integer
// (printf's "%.*f" without its point: 2.173 with 3 places is 2173). False
// when the printed text is not such a number within int32 (inf, nan, a
// negative zero, more than nine digits); the page then carries the text.
bool plotdecimal(double value, int decimals, int32_t &digits);

// The page for recs.rx[0, numrx), recs.pux[0, numpux) and the content
// range of `det`, as the detection left them.
std::string plotpage(const records &recs, const detection &det, const plotheading &heading);

// How many bytes of a file's start tell whether it is a cadence page.
constexpr size_t kPlotPageStartBytes = 512;

// True when `start`, the first bytes of a file (kPlotPageStartBytes, or the
// whole of a shorter file), are a cadence page's: the HTML doctype first and
// the comment that names the page Cadenzo's among them. How a run knows a
// page it wrote, by this or an earlier version, at a name it would replace.
bool isplotpagestart(const std::string &start);

// Writes the page to `path`, through `temppath` (a file in the same folder,
// renamed to `path` once complete) when one is given. 0, or errno with
// `error` naming the file.
int writeplot(const std::string &path, const std::string &temppath, const records &recs,
              const detection &det, const plotheading &heading, std::string &error);
