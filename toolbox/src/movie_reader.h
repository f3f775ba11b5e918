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

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "atom_reader.h"
#include "movie_internal.h"

struct FormatContextCloser {
    void operator()(AVFormatContext *p) const { avformat_close_input(&p); }
};
struct CodecContextFreer {
    void operator()(AVCodecContext *p) const { avcodec_free_context(&p); }
};
struct FrameFreer {
    void operator()(AVFrame *p) const { av_frame_free(&p); }
};
struct PacketFreer {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct SwsFreer {
    void operator()(SwsContext *p) const { sws_freeContext(p); }
};
struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};

using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;

// Frames and pictures kept for re-reading: the reconstruction reads each
// source frame up to three times in a row, and the analysis compares a frame
// with the one before; one more picture holds the one read ahead.
constexpr size_t kDecodedFramesKept = 4;
constexpr size_t kPicturesKept = 4;

// A converted picture: ARGB rows of 4 x width bytes. The pixels are shared
// with the pictures handed out (GetMoviePict) and never change once
// converted; a buffer is reused only when nothing else holds it.
struct CachedPicture {
    int64_t displayIndex = -1;
    int width = 0, height = 0;
    std::shared_ptr<std::vector<uint8_t>> argb;
};

// Reading ahead: while the caller works on picture d, a worker thread
// decodes and converts picture d + 1 into the picture cache, so that the
// decoder and the conversion run beside the caller's own work. The worker
// and the caller never touch the decoder at the same time: every use of the
// decoder's state first waits until the worker is idle.
struct ReadAhead {
    std::thread worker; // started at the first read-ahead
    std::mutex lock;
    std::condition_variable wake; // a job was given, or stop
    std::condition_variable idle; // the job is done
    bool busy = false;            // a job is given and not yet done
    bool stop = false;
    Movie movie = nullptr;
    int64_t displayIndex = -1;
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
    std::unique_ptr<AVCodecContext, CodecContextFreer> codec;
    int64_t nextToSend = 0; // decode index of the next sample to give the decoder
    int64_t firstSent = 0;  // decode index the decoder started at (after its last flush)
    bool drained = false;   // the decoder was given its end and must be flushed
    std::deque<std::pair<int64_t, FramePtr>> frames; // (display index, frame)
    std::deque<CachedPicture> pictures;
    // Conversion: one context for whole frames, one for single fields, kept
    // while the source and target stay the same.
    std::unique_ptr<SwsContext, SwsFreer> sws;
    std::unique_ptr<SwsContext, SwsFreer> swsField;
    int swsKey[5] = {}, swsFieldKey[5] = {}; // source w, h, format; target w, h
    std::vector<uint8_t> seen; // display index -> 1 when its frame came out since the restart
    int64_t lastAsked = -2;    // display index of the last picture asked for
    ReadAhead ahead;
};

struct MovieReader {
    std::string path;
    int64_t fileSize = 0;
    std::unique_ptr<AVFormatContext, FormatContextCloser> format;
    std::unique_ptr<FILE, FileCloser> file; // for reading sample bytes
    AtomMovie atoms;
    std::unique_ptr<VideoDecoder> video; // made at the first stepping or drawing
    bool videoFailed = false;            // the video track's tables could not be used
};

// Movie time of a media time of a track, rounded up, through the track's
// first edit (leading empty edits move it later).
int64_t MediaToMovieTime(const AtomTrack &t, uint32_t movieTimeScale, int64_t mediaTime);
// Media time at a movie time, rounded down.
int64_t MovieToMediaTime(const AtomTrack &t, uint32_t movieTimeScale, int64_t movieTime);

// The decoder state of the movie's video track (first enabled 'vide' track,
// else the first 'vide' track), built on first use. nullptr with
// GetMoviesError set when the movie has no usable video.
VideoDecoder *MovieVideoDecoder(Movie m);

// The converted picture of display sample `index`: from the cache, or
// decoded (seeking back to the sync sample before when needed) and
// converted. Waits for the read-ahead worker first; the picture stays
// valid until the next DecodePicture or StartReadAhead call. nullptr with
// GetMoviesError set on failure.
const CachedPicture *DecodePicture(Movie m, VideoDecoder *v, int64_t displayIndex, int outWidth,
                                   int outHeight);

// Waits until the read-ahead worker is idle (no-op without one).
void WaitReadAhead(VideoDecoder *v);
// After the caller is done with the picture of `displayIndex` given by
// DecodePicture: when the pictures asked for come in display order, starts
// decoding and converting the next one on the worker. Failures there are
// not reported; the picture is decoded again when asked for.
void StartReadAhead(Movie m, VideoDecoder *v, int64_t displayIndex, int outWidth, int outHeight);

// Converts a decoded frame into ARGB of outWidth x outHeight (rows of
// 4 x outWidth bytes), with the frame's colour matrix and range.
OSErr ConvertFrameToARGB(VideoDecoder *v, const AVFrame *frame, int outWidth, int outHeight,
                         uint8_t *argb);
