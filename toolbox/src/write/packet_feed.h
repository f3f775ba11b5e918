// The packets that the muxing (movie_mux.cpp) writes into a movie's file:
// fed from the source files of segment copies (movie_segment.cpp) and from
// the spools of new media (movie_media_new.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/ffmpeg_ptr.h"
#include "write/movie_writer.h"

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
