// 24p reconstruction: the pass that builds every output frame from the
// pull list.
#pragma once

// Walks pux[gsfirstpux, gslastpux), builds each output frame and appends it
// to gsomedia.
void readandwriteframes24();
