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

// Most threads each worker of the toolbox may use: the decoder's and the
// encoder's threads and the colour conversions' slices. At 1 the toolbox
// starts no thread of its own either (no read-ahead; the ProRes halves and
// the two halves of a conversion's rows one after the other), so all of the
// work runs on the caller's thread. 0, the default, leaves every worker its
// own count (two, for two cores). Takes effect for decoders, encoders and
// conversions made after the call.
void SetMoviesThreadLimit(int threads);
// `wanted`, or the limit when that is lower (for toolbox sources).
int MoviesThreadsInternal(int wanted);

// The FFmpeg libraries in use (the versions loaded, not those built
// against), as one line of text.
const char *GetMoviesLibraryVersions();
