// How the second argument chooses the run.
#pragma once

// True when the first ".tcvtxt" in `out` ends it: the run is analysis-only.
bool isanalysisname(const char *out);
