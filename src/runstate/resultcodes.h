// The detection's result codes: every code a run can end its detection
// with, and beside them one table of what each means: whether the video is
// converted, the line the run prints for it and its line in the help text.
// The detection returns and prints them, the driver names the analysis file
// after them (OUT.mov.CODE.vtctxt) and knows from the table which such
// names a conversion may write or remove, and the help text lists them; so
// a code is added or changed here alone. It sits below every stage and
// includes nothing.
#pragma once

#include <array>
#include <cstddef>

enum resultcode : int {
    // The pull list was built (a converted result): the cadence and the
    // field order it was found in.
    resultbottom32 = 0,    // 3:2, bottom field first
    resulttop32 = 1,       // 3:2, top field first
    resultbottom2332 = 2,  // 2:3:3:2 (advanced pulldown), bottom field first
    resulttop2332 = 3,     // 2:3:3:2, top field first
    resultbottommixed = 4, // 3:2 and 2:3:3:2 in stretches, bottom field first
    resulttopmixed = 5,    // the same, top field first
    // The movie is kept as it is.
    resultnocadence = -1,      // no 3:2 cadence
    result25in30 = 25,         // a repeat every 6 frames, which is not converted
    resultnosteadyrun = 100,   // no run of frames long enough in one steady phase
    resultinternalerror = 101, // the detection found itself inconsistent
};

struct resultcodeline {
    resultcode code;
    bool converted; // the pull list was built and the video is rebuilt as film frames
    // The line the run prints for the code, without its line end: "" for
    // none; for resultnosteadyrun a printf format of the run length it
    // looked for (frames), for resultinternalerror one of the line and the
    // file where the inconsistency was found.
    const char *message;
    const char *help; // the help text's line, after the code
};

// In the order the help text lists them. The 10 frames in the help's line of
// resultnosteadyrun are the detection's minrunlen (detect/detect.h).
inline constexpr resultcodeline resultcodetable[] = {
    {resultbottom32, true, "", "3:2 cadence found: the video was rebuilt as film frames"},
    {resulttop32, true, "found 3:2 cadence, top field first",
     "3:2 cadence found, top field first: rebuilt as film frames"},
    {resultbottom2332, true, "found 2:3:3:2 cadence",
     "2:3:3:2 cadence found: the mixed frames left out"},
    {resulttop2332, true, "found 2:3:3:2 cadence, top field first",
     "2:3:3:2 cadence found, top field first"},
    {resultbottommixed, true, "found 3:2 and 2:3:3:2 cadences",
     "3:2 and 2:3:3:2 in stretches between cuts, each rebuilt"},
    {resulttopmixed, true, "found 3:2 and 2:3:3:2 cadences, top field first",
     "the same, top field first"},
    {resultnocadence, false, "will keep movie as it is, since no 3:2 could be found",
     "no 3:2 cadence found: the movie is kept as it is"},
    {result25in30, false, "found 25 in 30, not implemented yet, will keep movie as it is",
     "a 25-in-30 cadence found: not converted, the movie is kept as it is"},
    {resultnosteadyrun, false, "not a single patch of %d frames matching 3/2 found!",
     "no stretch of 10 frames in one steady cadence: kept as it is"},
    {resultinternalerror, false, "internal error in line: %d of file %s",
     "internal inconsistency of the detection: kept as it is"},
};

inline constexpr size_t resultcodecount = sizeof resultcodetable / sizeof *resultcodetable;

// Every code, in the table's order: the analysis file names a conversion
// to one output may have written.
inline constexpr std::array<int, resultcodecount> allresultcodes = [] {
    std::array<int, resultcodecount> all{};
    for (size_t k = 0; k < resultcodecount; k++)
        all[k] = resultcodetable[k].code;
    return all;
}();

// The table's line of `code`, or nullptr for a number that is no result code.
constexpr const resultcodeline *findresultcode(int code) {
    for (const resultcodeline &line : resultcodetable)
        if (line.code == code)
            return &line;
    return nullptr;
}

constexpr bool isresultcode(int code) {
    return findresultcode(code) != nullptr;
}

// A converted result: the pull list was built.
constexpr bool isconvertedresult(int code) {
    const resultcodeline *line = findresultcode(code);
    return line && line->converted;
}

// The line the run prints for `code` (see resultcodeline::message).
constexpr const char *resultmessage(resultcode code) {
    return findresultcode(code)->message;
}

// Characters of the longest code written in decimal ("101", "-1"): the
// longest ending a conversion gives its analysis file's name.
constexpr size_t longestresultcodewidth() {
    size_t longest = 0;
    for (const resultcodeline &line : resultcodetable) {
        size_t width = line.code < 0 ? 2 : 1;
        for (int rest = (line.code < 0 ? -line.code : line.code) / 10; rest > 0; rest /= 10)
            width++;
        longest = width > longest ? width : longest;
    }
    return longest;
}
