// What a run may replace at the names of its outputs, checked before any
// work, and the analysis files of earlier runs it removes once a conversion
// is complete. A run replaces only what the user named as an output, and a
// name the run chose (a conversion's analysis file) or that is easily
// mistyped (the page) only when a run of Cadenzo wrote the file there.
#pragma once

#include <string>

// What stands at an output's name may be replaced when it is:
enum class OutputKind {
    Named,    // the movie, an analysis-only run's file: any regular file
    Analysis, // a conversion's analysis file: an analysis file of ours
    Page,     // the cadence page: a page of ours
};

// "" when nothing is at `path` or what is there may be replaced as `kind`
// says; else why it may not, for the failure line ("is not a regular file",
// ...). A symbolic link is refused whatever it leads to: the run would put
// its file in the link's place.
std::string whyrefused(const std::string &path, OutputKind kind);

// True when `path` is a regular file (not a link) whose first line is an
// analysis file's version line ("VERSION3" or "VERSION2").
bool isouranalysisfile(const std::string &path);

// True when `path` is a regular file (not a link) that starts as a cadence
// page does.
bool isourpage(const std::string &path);

// Removes `out`.<code>.vtctxt for every result code in `codes` but `keep`
// that is an analysis file of ours: a regular file (not a link) and not
// `source`. A conversion completed under `keep` leaves no file of an earlier
// run that names another outcome.
void removeearlieranalysisfiles(const std::string &out, const int *codes, int count, int keep,
                                const std::string &source);

// The analysis file a conversion to `out` writes for result code `code`.
std::string resultname(const std::string &out, int code);
