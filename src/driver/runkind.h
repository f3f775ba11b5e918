// How the second argument chooses the run, and the names that are a movie's
// or an analysis file's by their ending.
#pragma once

#include <string>

// True when the first ".tcvtxt" in `out` ends it: the run is analysis-only.
bool isanalysisname(const char *out);

// True when `name` ends in a movie's suffix (.mov .qt .mp4 .m4v .mkv .mxf
// .avi .mpg .mpeg .vob .ts .dv) or an analysis file's (.tcvtxt .vtctxt), in
// any case: a name that is never a page's.
bool ismovieoranalysisname(const std::string &name);
