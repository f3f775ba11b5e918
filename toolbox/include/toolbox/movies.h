// Movie services: entering and leaving the toolbox and its last error.
// Opening, querying, stepping and writing movies are declared beside these
// as the toolbox grows.
#pragma once

#include "toolbox/types.h"

OSErr EnterMovies();    // prepares the codec libraries; may be called more than once
void ExitMovies();      // leaves the toolbox; later calls need EnterMovies again
OSErr GetMoviesError(); // result of the last movie call
int ToolboxEntered();   // 1 between EnterMovies and ExitMovies

// Records the result of a movie call for GetMoviesError (for toolbox sources).
void SetMoviesErrorInternal(OSErr err);
