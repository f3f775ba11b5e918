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
// A cause noted for another code is forgotten.
void SetMoviesErrorInternal(OSErr err);

// A result code in plain words for a failure line: "the disk is full" for
// dskFulErr, "no encoder for this codec" for noCodecErr, "out of memory" for
// memFullErr, ...; "error <code>" for a code the toolbox never returns.
const char *MoviesErrorWords(OSErr err);

// The words of `err`, followed by the cause the toolbox noted with its last
// failure of that code when it knows one: the system's text of the errno
// or FFmpeg's own text, as in "the disk is full (No space left on device)".
// Valid until the next call.
const char *MoviesErrorText(OSErr err);

// Notes why a call fails with `err` (for toolbox sources): kept for
// MoviesErrorText until a call records a result of another code. Does not
// set GetMoviesError.
void NoteMoviesErrorCauseInternal(OSErr err, const char *cause);
// Forgets a noted cause unless it belongs to `err` (for toolbox sources).
void ForgetMoviesErrorCauseInternal(OSErr err);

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
