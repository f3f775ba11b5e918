// write/: movies made for new files: creating the file, new tracks and
// media with their samples spooled to disk, segment copies from source
// movies, and the muxing that writes it all with libavformat's mov muxer.
// Depends on movies/ (records), codecs/ (image descriptions into codec
// parameters, the encoder a new media keeps), read/ (letting go of the
// source movies' decoders), common/.
//
// The writing side's records: the open output file of a movie made by
// CreateMovieFile (MovieWriter) and the samples added to a new media while it
// is edited (MediaEdit). Private to toolbox/src; the muxing that turns a
// movie into a file lives in movie_mux.cpp, the packets it is fed in
// packet_feed.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "movies/movie_internal.h"

// The output file of a movie made by CreateMovieFile. The file was created
// exclusively (O_CREAT | O_EXCL), so fd never reaches an older file or a
// link that happened to carry the name.
struct MovieWriter {
    int fd = -1;           // open for writing until the movie has been written
    std::string directory; // where the spool of new media goes: the file's own
};

// One AddMediaSample call: `count` samples of `duration` media units each,
// `size` bytes at `offset` of the spool.
struct SpooledSample {
    int64_t offset = 0; // in the spool, or in source file `file`
    int64_t size = 0;
    int file = -1;        // index into MediaEdit::sourceFiles; -1: the spool
    int32_t duration = 0; // media units per sample, >= 0
    int32_t count = 1;
    int32_t displayOffset = 0; // media units from decode to display time, >= 0
    bool sync = true;
};

// Samples of a new media. Their bytes go to a spool file that has no name
// (O_TMPFILE, or a name removed at once), so memory holds only the small
// per-call index, never the samples, and nothing is left behind on disk.
// A source file whose samples a new media takes as they are: a descriptor
// of its own, and the file's identity to find it again.
struct MediaSourceFile {
    int fd = -1;
    uint64_t device = 0, inode = 0;
};

struct MediaEdit {
    int spoolFd = -1;
    std::vector<MediaSourceFile> sourceFiles; // closed with the edit
    int64_t spoolSize = 0;                    // bytes written to the spool
    std::vector<SpooledSample> samples;
    std::vector<unsigned char> description; // the first sample description, native layout
    int64_t duration = 0;                   // media units: sum of every sample's duration
    bool editing = false;                   // between BeginMediaEdits and EndMediaEdits
    // Where InsertMediaIntoTrack placed the media; a media that was never
    // placed plays nowhere and is left out of the written file.
    bool placed = false;
    int64_t trackStart = 0; // movie time units
    int64_t mediaTime = 0;  // media units
    int64_t mediaDuration = 0;
};

// Opens the spool of `edit` in `directory` when it is not open yet; an OSErr.
OSErr OpenMediaSpoolInternal(MediaEdit *edit, const std::string &directory);

// The result code of a failed system call's errno `e` (dskFulErr for
// ENOSPC and EDQUOT, permErr, fnfErr, dupFNErr, else ioErr), with the
// system's text of `e` noted as its cause.
OSErr ErrnoFailureInternal(int e);

// Creates `path` for writing without ever opening an existing file or
// following a link: with deleteCurrent an existing entry of that name is
// removed first. The file descriptor, or -1 with *err set.
int CreateMovieFileExclusiveInternal(const std::string &path, bool deleteCurrent, OSErr *err);

// Writes `movie` as a self-contained file to `fd`, which the call closes,
// in the container that the file's name `path` chooses (QuickTime unless
// it ends in .mp4, .mkv or .mxf). Every track's samples are copied into the
// file: copied tracks from their source files over their ranges, new media
// from their spools.
OSErr WriteMovieToFileInternal(Movie movie, int fd, const std::string &path);

// The directory part of `path` ("." for a bare name).
std::string DirectoryOfInternal(const std::string &path);
