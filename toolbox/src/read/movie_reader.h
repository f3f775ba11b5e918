// read/: movies opened from files: opening (libavformat's view and the
// header atoms), the video track's sample table in display order, decoding
// with its read-ahead worker thread, and pictures of the movie drawn into
// offscreen worlds. Depends on movies/ (records), atoms/ (header atoms),
// colour/ (decoded frames into ARGB), draw/ and memory/ (pictures),
// codecs/ (the code of a stream of another container), common/; FFmpeg's
// libavformat and libavcodec. Sources of other containers are copied into
// QuickTime movies of their own first (source_rewrap.h).
//
// The reading side's state of a movie opened from a file: the demuxer's view
// of the file, its header atoms, and the decoder of its video track with a
// few recently decoded frames and pictures.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "atoms/atom_reader.h"
#include "colour/color_convert.h"
#include "common/ffmpeg_ptr.h"
#include "common/row_halves.h"
#include "movies/movie_internal.h"
#include "read/source_rewrap.h"

struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};

// Frames and pictures kept: the reconstruction reads each source frame up
// to three times in a row and the analysis compares a frame with the one
// before; the read-ahead adds kPicturesAhead pictures past the last one
// asked for. A decoded frame is only needed until its picture is converted.
constexpr size_t kDecodedFramesKept = 4;
constexpr int64_t kPicturesAhead = 3;
constexpr size_t kPicturesKept = 3 + kPicturesAhead;

// A converted picture: ARGB rows of 4 x width bytes. The pixels are shared
// with the pictures handed out (GetMoviePict) and never change once
// converted; a buffer is reused only when nothing else holds it.
using SharedPixels = std::shared_ptr<std::vector<uint8_t>>;
struct CachedPicture {
    int64_t displayIndex = -1;
    int width = 0, height = 0;
    SharedPixels argb;
};

// A picture handle's share of a cached picture's pixels lets go here (and
// is deleted), on whatever thread disposes of the handle. The count of a
// shared_ptr is read without ordering, so seeing it at 1 alone would not
// order the handle's last reads of the pixels before the worker's writes
// into the reused buffer; letting go and the reuse decision take one lock.
void ReleasePictureShare(SharedPixels *share);

// Reading ahead: while the caller works on picture d, a worker thread
// decodes and converts pictures d + 1 ... d + kPicturesAhead into the
// picture cache, so that the decoder and the conversion keep running beside
// the caller's own work and the caller waits only for the picture it asks
// for. One side at a time owns the decoder and the frame cache: the worker
// while `busy`; the caller only while the worker is not busy and `callerWants`
// keeps it from starting. The picture cache itself is changed and read only
// under `lock`.
struct ReadAhead {
    std::thread worker; // started at the first read-ahead
    std::mutex lock;
    std::condition_variable wake; // work was given, the caller let go, or stop
    std::condition_variable idle; // a picture is done
    bool busy = false;            // the worker owns the decoder
    bool callerWants = false;     // the caller waits to own the decoder
    bool stop = false;
    Movie movie = nullptr;
    int64_t next = 0, last = -1; // display indices still to read ahead: next..last
    int width = 0, height = 0;
};

// The video track's samples and decoder.
struct VideoDecoder {
    VideoDecoder() = default;
    VideoDecoder(const VideoDecoder &) = delete;
    VideoDecoder &operator=(const VideoDecoder &) = delete;
    ~VideoDecoder(); // stops the read-ahead worker before the state goes

    TrackRecord *track = nullptr;
    const AtomTrack *atoms = nullptr;
    int streamIndex = -1;
    std::vector<SampleEntry> samples;     // decode order
    std::vector<int32_t> decodeOfDisplay; // display index -> decode index
    std::vector<int32_t> displayOfDecode; // decode index -> display index
    std::vector<int64_t> movieStart;      // display index -> start, movie time
    std::vector<int64_t> movieEnd;        // display index -> end, movie time
    CodecPtr codec;
    int64_t nextToSend = 0; // decode index of the next sample to give the decoder
    int64_t firstSent = 0;  // decode index the decoder started at (after its last flush)
    bool drained = false;   // the decoder was given its end and must be flushed
    std::deque<std::pair<int64_t, FramePtr>> frames; // (display index, frame)
    std::deque<CachedPicture> pictures;
    std::vector<uint8_t> seen; // display index -> 1 when its frame came out since the restart
    int64_t lastAsked = -2;    // display index of the last picture asked for
    ReadAhead ahead;
    FrameConversion conversion; // decoded frames into pictures
};

struct MovieReader {
    // A source of another container: the QuickTime copy the movie is read
    // from (the last to go, after everything that reads it).
    RewrappedSource rewrapped;
    std::string path;
    int64_t fileSize = 0;
    InputContextPtr format;
    std::unique_ptr<FILE, FileCloser> file; // for reading sample bytes
    std::unique_ptr<VideoDecoder> video;    // made at the first stepping or drawing
    bool videoFailed = false;               // the video track's tables could not be used
};

// The decoder state of the movie's video track (first enabled 'vide' track,
// else the first 'vide' track), built on first use. nullptr with
// GetMoviesError set when the movie has no usable video.
VideoDecoder *MovieVideoDecoder(Movie m);

// The display sample shown at `movieTime`: the last one starting at or
// before it (the first one before the first start), as GetMoviePict draws it.
int64_t DisplayIndexShownAt(const VideoDecoder *v, int64_t movieTime);

// The sample (decode order entry) of the display sample shown at `movieTime`.
const SampleEntry &SampleShownAt(const VideoDecoder *v, int64_t movieTime);

// The bytes of sample `s` of the movie's video track into `to` (room for
// s.size bytes), read from the movie's file. ioErr when they cannot be read.
OSErr ReadVideoSample(Movie m, const SampleEntry &s, uint8_t *to);

// The converted picture of display sample `index` into *out (sharing its
// pixels): from the cache, waiting for the read-ahead worker when it is at
// work on it, or decoded (seeking back to the sync sample before when
// needed) and converted. false with GetMoviesError set on failure.
bool DecodePicture(Movie m, VideoDecoder *v, int64_t displayIndex, int outWidth, int outHeight,
                   CachedPicture *out);

// Stops reading ahead and waits until the worker is idle (no-op without
// one); it stays idle until the next StartReadAhead.
void WaitReadAhead(VideoDecoder *v);
// After the caller got the picture of `displayIndex` from DecodePicture:
// when the pictures asked for come in display order, has the worker decode
// and convert the next kPicturesAhead pictures. Failures there are not
// reported; a picture that failed is decoded again when asked for.
void StartReadAhead(Movie m, VideoDecoder *v, int64_t displayIndex, int outWidth, int outHeight);

// Lets go of the decoder, its read-ahead and the decoded frames and
// pictures it keeps (pictures handed out keep their own pixels); the sample
// tables stay, and the decoder opens again when a picture is asked for.
void ReleaseDecoding(VideoDecoder *v);

// A reference to the decoded frame of display sample `displayIndex` into
// `out` (an empty frame), as the decoder gave it; the same hand-over of the
// decoder as DecodePicture. false with GetMoviesError set on failure.
bool DecodeNativeFrame(Movie m, VideoDecoder *v, int64_t displayIndex, AVFrame *out);
