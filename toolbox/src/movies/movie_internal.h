// movies/: the records behind the Movie, Track and Media handles that the
// reading and the writing side share, the toolbox session (EnterMovies, the
// last call's error), the table of open movie files, and the queries on
// movies, tracks and media. Depends on atoms/ (a movie opened from a file
// keeps its header atoms in its record), common/ and the public headers.
//
// Records behind the opaque movie, track and media handles, shared by the
// reading side (opening, queries, stepping, pictures) and the writing side
// (movie files, segment copy, new tracks and media, samples) of the toolbox.
// Private to toolbox/src. Each side keeps its FFmpeg state in its own record
// (MovieReader, MovieWriter), defined in its own sources.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "atoms/atom_reader.h"
#include "toolbox/types.h"

struct MovieReader;  // decoding state of a movie opened from a file
struct MovieWriter;  // state of a movie being made for a new file
struct MediaEdit;    // samples added to a new media while it is edited
struct EncoderCache; // the encoder of a new media's samples (codecs/)

// Each side defines the deleter of its own record in its own sources, so that
// the records below stay complete types without either side's FFmpeg state.
struct MovieReaderDeleter {
    void operator()(MovieReader *r) const;
};
struct MovieWriterDeleter {
    void operator()(MovieWriter *w) const;
};
struct MediaEditDeleter {
    void operator()(MediaEdit *e) const;
};
struct EncoderCacheDeleter {
    void operator()(EncoderCache *c) const;
};

struct MediaRecord {
    TrackRecord *track = nullptr;
    OSType mediaType = 0;        // 'vide', 'soun', 'tmcd', 'text', ...
    TimeScale timeScale = 0;     // units per second of the media's times
    int64_t displayDuration = 0; // media units
    long sampleCount = 0;
    long sampleDescriptionCount = 0;
    OSType dataFormat = 0; // the first sample description's format: the codec's code
    std::unique_ptr<MediaEdit, MediaEditDeleter> edit; // samples of a new media (writing side)
    // The encoder its samples are compressed with, kept open between them
    // (writing side): the movie's own, let go when the movie is written.
    std::unique_ptr<EncoderCache, EncoderCacheDeleter> encoder;
};

struct TrackRecord {
    MovieRecord *movie = nullptr;
    bool enabled = true;
    MatrixRecord matrix{}; // track header matrix
    Fixed width = 0;       // track header size, 16.16
    Fixed height = 0;
    ShortFixed volume = 0;
    std::unique_ptr<MediaRecord> media;
    // Reading side: the stream of the source file that holds the samples.
    int streamIndex = -1;
    // Writing side: a track copied from a source movie by a segment copy.
    MovieRecord *copiedFrom = nullptr;
    int copiedStream = -1;
    int64_t copiedStart = 0;    // units of copiedScale
    int64_t copiedDuration = 0; // units of copiedScale
    TimeScale copiedScale = 0;  // units per second of the range; 0: the origin's movie scale
    // Writing side: the timecode a new video starts with, "HH:MM:SS:FF"
    // (";" before the frames for drop-frame), counting timeCodeRate frames
    // a second; empty for none.
    std::string startTimeCode;
};

struct MovieRecord {
    std::string path;                                 // the file the movie came from or goes to
    TimeScale timeScale = 600;                        // movie header time scale
    MatrixRecord matrix{};                            // movie header matrix
    Rect box{};                                       // movie box
    std::vector<std::unique_ptr<TrackRecord>> tracks; // track 1 is tracks[0]
    AtomMovie atoms; // the header atoms of a movie opened from a file; none for a new one
    std::unique_ptr<MovieReader, MovieReaderDeleter> reader;
    std::unique_ptr<MovieWriter, MovieWriterDeleter> writer;
};

// Open movie files, named by 16-bit file references (1 and up).
struct MovieFileRecord {
    std::string path;
    bool writable = false;
    Movie movie = nullptr; // the movie made in this file, on the writing side
};
short RegisterMovieFileInternal(const std::string &path, bool writable); // 0 when full
MovieFileRecord *LookupMovieFileInternal(short refNum);                  // nullptr if none
void ForgetMovieFileInternal(short refNum);
