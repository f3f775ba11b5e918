// Frame measurement: the analysis pass over every source frame.
#pragma once

// Steps through the video samples of gsmo, captures and measures each into
// the frame records and sets numrx.
void analyse2();
