// The result of a movie call: recorded for GetMoviesError, and returned.
#pragma once

#include "toolbox/movies.h"

inline OSErr MoviesCallResult(OSErr err) {
    SetMoviesErrorInternal(err);
    return err;
}
