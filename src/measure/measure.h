// Frame measurement: the analysis pass over every source frame. It captures
// frames through movie/ and fills the frame records of runstate/ with the
// metrics of frame_metrics.h (sums from kernels/).
#pragma once

#include "runstate/runstate.h"

// Steps through the video samples of the source, captures and measures
// each into the frame records `recs` (allocated here) and sets numrx.
void analyse2(const sourcemovie &src, records &recs);
