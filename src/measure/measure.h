// Frame measurement: the analysis pass over every source frame. It captures
// frames through movie/ and fills the frame records of runstate/ with the
// metrics of frame_metrics.h (sums from kernels/).
#pragma once

#include "runstate/runstate.h"

// Steps through the video samples of gsmo, captures and measures each into
// the frame records and sets numrx.
void analyse2(records &recs);
