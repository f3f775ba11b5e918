// Opening movies from files: the open-file references and the movies made
// from them.
#pragma once

#include "toolbox/files.h" // fsCurPerm, fsRdPerm, fsRdWrPerm
#include "toolbox/types.h"

constexpr long newMovieActive = 1L << 0;

// Opens the movie file of `fileSpec` and gives its 16-bit reference
// (1 and up) in *resRefNum. fnfErr when there is no such file, permErr when
// it cannot be read, badFileFormat for a directory, tmfoErr (-42) when too
// many files are open.
OSErr OpenMovieFile(const FSSpec *fileSpec, short *resRefNum, signed char permission);

// Makes a movie of the open movie file resRefNum: every track, its media and
// sample tables, ready to be queried, stepped and drawn. *resId (in-out, may
// be nullptr) is set to movieInDataForkResID (-1); resName is left alone;
// *dataRefWasChanged (may be nullptr) is set to false. badFileFormat when the
// file is no movie the toolbox can read (not a movie, truncated, empty, a
// movie box above 8192 x 4320 pixels),
// rfNumErr for an unknown reference. Besides QuickTime and MP4 files, a
// source in Matroska, MXF, an MPEG program or transport stream or AVI is
// read: its first video stream and every sound stream a QuickTime movie
// can hold are copied into a QuickTime file without a name in $TMPDIR (else
// /tmp), and the movie is that file's (dskFulErr or ioErr when the copy
// cannot be written). The movie stays usable after the file
// is closed; it holds the file open for reading samples itself.
OSErr NewMovieFromFile(Movie *theMovie, short resRefNum, short *resId, unsigned char *resName,
                       short newMovieFlags, Boolean *dataRefWasChanged);

// Closes a reference from OpenMovieFile or CreateMovieFile. rfNumErr for an
// unknown reference.
OSErr CloseMovieFile(short resRefNum);

// Frees a movie with its tracks, media and decoding state; nullptr is
// ignored.
void DisposeMovie(Movie theMovie);
