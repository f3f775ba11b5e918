// 24p reconstruction: the pass that builds every output frame from the
// pull list (runstate/) with the field and frame operations of kernels/, and
// hands it to the output movie (movie/).
#pragma once

#include "movie/movie.h"
#include "runstate/runstate.h"

// Walks pux[gsfirstpux, gslastpux], builds each output frame and appends it
// to gsomedia.
void readandwriteframes24(const sourcemovie &src, outputmovie &out, const records &recs,
                          const detection &det);
