// Cadence detection: cuts, field-repeat scores, the cadence decision, phase
// probabilities, phase cleanup, jitter flags, pull list and report.
#pragma once

// Runs the detection on rx[0, numrx) and returns its result code:
// 0 pull list built, -1 no 3:2 cadence, 25 a 25-in-30 cadence, 100 no long
// run, 101 internal inconsistency. With `verbose` prints the per-frame report.
int moin(int verbose);
