// write/: movies made for new files: creating the file, new tracks and
// media with their samples spooled to disk, segment copies from source
// movies, and the muxing that writes it all with libavformat's mov muxer.
// Depends on movies/ (records), codecs/ (image descriptions into codec
// parameters), read/ (letting go of the source movies' decoders), common/.
//
// The writing side's records: the open output file of a movie made by
// CreateMovieFile (MovieWriter) and the samples added to a new media while it
// is edited (MediaEdit). Private to toolbox/src; the muxing that turns a
// movie into a file lives in movie_mux.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/ffmpeg_ptr.h"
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
    int64_t offset = 0;
    int64_t size = 0;
    int32_t duration = 0; // media units per sample, >= 0
    int32_t count = 1;
    bool sync = true;
};

// Samples of a new media. Their bytes go to a spool file that has no name
// (O_TMPFILE, or a name removed at once), so memory holds only the small
// per-call index, never the samples, and nothing is left behind on disk.
struct MediaEdit {
    int spoolFd = -1;
    int64_t spoolSize = 0; // bytes written to the spool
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

// Creates `path` for writing without ever opening an existing file or
// following a link: with deleteCurrent an existing entry of that name is
// removed first. The file descriptor, or -1 with *err set.
int CreateMovieFileExclusiveInternal(const std::string &path, bool deleteCurrent, OSErr *err);

// Writes `movie` as a self-contained QuickTime file to `fd`, which the call
// closes. Every track's samples are copied into the file: copied tracks
// from their source files over their ranges, new media from their spools.
OSErr WriteMovieToFileInternal(Movie movie, int fd);

// The directory part of `path` ("." for a bare name).
std::string DirectoryOfInternal(const std::string &path);

// ---- Packets for the muxer (movie_segment.cpp, movie_media_new.cpp) ----

// The packets of one or more output streams in presentation order within
// each stream, with timestamps in `timeBase` of the packet's stream, already
// moved to the written movie's time 0.
class PacketFeed {
  public:
    virtual ~PacketFeed() = default;
    // 1: *pkt holds the next packet (stream_index: the output stream); 0: no
    // packet is left; < 0: an FFmpeg error.
    virtual int next(AVPacket *pkt) = 0;
    // The time base of the packets of output stream `outIndex`.
    virtual AVRational timeBase(int outIndex) const = 0;
};

// Opens a movie file for reading only (FFmpeg's file protocol opens it
// O_RDONLY; nothing is ever written to it). An FFmpeg error code.
int OpenSourceFileInternal(const std::string &path, bool streamInfo, InputContextPtr *out);

// The samples of a stream copied from a source file over a range.
struct CopiedStreamRange {
    int sourceStream = -1;
    int outIndex = -1;
    int64_t start = 0;     // source movie time units
    int64_t duration = -1; // source movie time units; < 0: to the end
    TimeScale movieScale = 600;
    TimeScale mediaScale = 0; // units of the copied media, 0: the stream's own
};

// Every copied stream of one source file, read in one pass over the file.
// Sound in a PCM format is cut to the sample; other streams start with the
// packet that holds the range's start (for streams of dependent frames: the
// key frame before it), with negative times before 0, which the mov muxer
// turns into an edit list so that playback starts at the range's start.
std::unique_ptr<PacketFeed> NewSourceFeedInternal(InputContextPtr input,
                                                  const std::vector<CopiedStreamRange> &ranges);

// The time base a copied stream is written in: 1/sample rate for PCM sound
// (so that it can be cut to the sample), else the media's own units.
AVRational CopiedTimeBaseInternal(const AVStream *st, TimeScale mediaScale);

// The samples of a new media, from its spool, placed as InsertMediaIntoTrack
// said; `trackStart` in media units.
std::unique_ptr<PacketFeed> NewSpoolFeedInternal(const MediaEdit *edit, TimeScale mediaScale,
                                                 int outIndex, int64_t trackStart);

// Whether the mov muxer can take a copy of the stream; *codecTag the tag to
// write (0: the muxer's own choice).
bool StreamCopyableInternal(const AVCodecParameters *par, uint32_t *codecTag);
