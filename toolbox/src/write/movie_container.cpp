// The containers movie files are written in, and whether one can hold the
// tracks of a movie: asked of the container's muxer before any work.
#include "write/movie_container.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

#include "codecs/codec_map.h"
#include "common/big_endian.h"
#include "common/ffmpeg_ptr.h"
#include "movies/call_result.h"
#include "read/movie_reader.h"
#include "toolbox/movie_edit.h"
#include "toolbox/movie_queries.h"
#include "write/packet_feed.h"

namespace {

const MovieContainer kQuickTime{"mov", "mov", "a QuickTime file"};
const MovieContainer kOthers[] = {
    {"mp4", "mp4", "an MP4 file"},
    {"matroska", "mkv", "a Matroska file"},
    {"mxf", "mxf", "an MXF file"},
};

// Codes a container's muxer takes in the header and refuses at the first
// sample: the MXF muxer finds an H.264 stream's kind in its first sample and
// knows no kind for the intra-only High profile pictures the toolbox
// compresses.
struct RefusedAtFirstSample {
    const char *muxer;
    OSType code;
};
const RefusedAtFirstSample kRefusedAtFirstSample[] = {{"mxf", FOUR_CHAR_CODE("avc1")}};

bool refusedAtFirstSample(const AVOutputFormat *fmt, OSType code) {
    for (const auto &r : kRefusedAtFirstSample)
        if (std::strcmp(fmt->name, r.muxer) == 0 && r.code == code)
            return true;
    return false;
}

// A muxer's output that keeps nothing: the header is written to learn
// whether the muxer takes the streams. Seekable, as the file would be.
struct NullSink {
    int64_t pos = 0, size = 0;
};

int writeNowhere(void *opaque, uint8_t *, int n) {
    auto *s = static_cast<NullSink *>(opaque);
    s->pos += n;
    s->size = std::max(s->size, s->pos);
    return n;
}

int64_t seekNowhere(void *opaque, int64_t offset, int whence) {
    auto *s = static_cast<NullSink *>(opaque);
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return s->size;
    case SEEK_SET:
        return s->pos = offset;
    case SEEK_CUR:
        return s->pos += offset;
    case SEEK_END:
        return s->pos = s->size + offset;
    default:
        return AVERROR(EINVAL);
    }
}

struct ParametersFreer {
    void operator()(AVCodecParameters *p) const { avcodec_parameters_free(&p); }
};
using ParametersPtr = std::unique_ptr<AVCodecParameters, ParametersFreer>;

// What a stream of the probe is made of: its parameters and time base, and
// the track it stands for.
struct ProbeStream {
    ParametersPtr par;
    AVRational timeBase{1, 1};
    OSType format = 0, media = 0;
};

// Whether the muxer writes a header for `streams`; memFullErr when the
// probe cannot be made.
OSErr headerWritten(const AVOutputFormat *fmt, const std::vector<ProbeStream> &streams,
                    bool *written) {
    *written = false;
    AVFormatContext *raw = nullptr;
    if (avformat_alloc_output_context2(&raw, fmt, nullptr, nullptr) < 0 || !raw)
        return memFullErr;
    OutputContextPtr oc(raw);
    for (const auto &s : streams) {
        AVStream *st = avformat_new_stream(oc.get(), nullptr);
        if (!st || avcodec_parameters_copy(st->codecpar, s.par.get()) < 0)
            return memFullErr;
        st->time_base = s.timeBase;
        if (s.media == FOUR_CHAR_CODE("vide"))
            st->avg_frame_rate = av_inv_q(s.timeBase);
    }
    constexpr int kBufferSize = 4096;
    auto *buffer = static_cast<unsigned char *>(av_malloc(kBufferSize));
    if (!buffer)
        return memFullErr;
    NullSink sink;
    IoContextPtr io(
        avio_alloc_context(buffer, kBufferSize, 1, &sink, nullptr, writeNowhere, seekNowhere));
    if (!io) {
        av_free(buffer);
        return memFullErr;
    }
    FitCodecTagsInternal(oc.get());
    oc->pb = io.get();
    *written = avformat_write_header(oc.get(), nullptr) >= 0;
    oc->pb = nullptr;
    return noErr;
}

// The new video track's stream: the codec of `code` as the codec map
// writes it.
OSErr videoStream(OSType code, short width, short height, double rate, ProbeStream *out) {
    const CodecMapEntry *e = FindCodecEntry(code);
    out->par.reset(avcodec_parameters_alloc());
    if (!out->par)
        return memFullErr;
    AVCodecParameters *par = out->par.get();
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = e ? e->codecId : AV_CODEC_ID_NONE;
    par->codec_tag = FourCharCodeToTag(code);
    par->width = width;
    par->height = height;
    par->format = e ? e->pixFmt : AV_PIX_FMT_NONE;
    par->field_order = AV_FIELD_PROGRESSIVE;
    // One frame's duration as the time base (1001/30000 at 29.97 frames a
    // second); 1/30 when no rate is known. A rate measured over a long
    // movie comes near an NTSC rate (n x 1000/1001) but not onto it, and
    // MXF takes only the rates themselves: within kNtscNear of one it is
    // that rate, as the written video's frames will be.
    constexpr int kMostRateTerm = 1000000;
    constexpr double kNtscNear = 1e-3; // relative
    AVRational r = rate > 0 ? av_d2q(rate, kMostRateTerm) : AVRational{30, 1};
    const double ntscFrames = std::round(rate * 1001.0 / 1000.0);
    if (rate > 0 && ntscFrames >= 1 &&
        std::fabs(rate - ntscFrames * 1000.0 / 1001.0) < kNtscNear * rate)
        r = AVRational{int(ntscFrames) * 1000, 1001};
    out->timeBase = av_inv_q(r);
    out->format = code;
    out->media = FOUR_CHAR_CODE("vide");
    return noErr;
}

// The streams of `source`'s tracks that are not video and that a copy
// takes, as the writing copies them.
OSErr copiedStreams(Movie source, std::vector<ProbeStream> *out) {
    if (!source || !source->reader || !source->reader->format)
        return noErr;
    const AVFormatContext *in = source->reader->format.get();
    for (const auto &t : source->tracks) {
        const MediaRecord *m = t->media.get();
        // The new video's timecode is written anew (movie_mux.cpp), in the
        // container's own way: a source's timecode track is not copied.
        if (!m || m->mediaType == FOUR_CHAR_CODE("vide") || m->mediaType == TimeCodeMediaType ||
            t->streamIndex < 0 || unsigned(t->streamIndex) >= in->nb_streams)
            continue;
        const AVStream *ist = in->streams[t->streamIndex];
        uint32_t tag = 0;
        if (!StreamCopyableInternal(ist->codecpar, &tag))
            continue;
        ProbeStream s;
        s.par.reset(avcodec_parameters_alloc());
        if (!s.par || avcodec_parameters_copy(s.par.get(), ist->codecpar) < 0)
            return memFullErr;
        s.par->codec_tag = tag;
        s.timeBase = CopiedTimeBaseInternal(ist, 0);
        s.format = m->dataFormat;
        s.media = m->mediaType;
        out->push_back(std::move(s));
    }
    return noErr;
}

} // namespace

const MovieContainer &MovieContainerOfPathInternal(const std::string &path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return kQuickTime;
    const std::string ending = path.substr(dot + 1);
    for (const auto &c : kOthers)
        if (strcasecmp(ending.c_str(), c.ending) == 0)
            return c;
    return kQuickTime;
}

bool IsQuickTimeContainerInternal(const MovieContainer &c) {
    return &c == &kQuickTime;
}

void FitCodecTagsInternal(AVFormatContext *oc) {
    const AVCodecTag *const *tables = oc->oformat ? oc->oformat->codec_tag : nullptr;
    if (!tables || std::strcmp(oc->oformat->name, kQuickTime.muxer) == 0)
        return;
    for (unsigned i = 0; i < oc->nb_streams; i++) {
        AVCodecParameters *par = oc->streams[i]->codecpar;
        if (par->codec_tag == 0)
            continue;
        const AVCodecID tagged = av_codec_get_id(tables, par->codec_tag);
        if (tagged != par->codec_id &&
            (tagged != AV_CODEC_ID_NONE || av_codec_get_tag(tables, par->codec_id) != 0))
            par->codec_tag = 0;
    }
}

const char *MovieFileContainerName(const char *path) {
    return MovieContainerOfPathInternal(path ? path : "").words;
}

const char *MovieFileEnding(const char *path) {
    return MovieContainerOfPathInternal(path ? path : "").ending;
}

OSErr MovieFileCanHold(const char *path, OSType code, short width, short height, double rate,
                       Movie source, OSType *refused, OSType *refusedMedia) {
    if (refused)
        *refused = 0;
    if (refusedMedia)
        *refusedMedia = 0;
    if (!path)
        return MoviesCallResult(paramErr);
    const AVOutputFormat *fmt =
        av_guess_format(MovieContainerOfPathInternal(path).muxer, nullptr, nullptr);
    if (!fmt)
        return MoviesCallResult(noCodecErr);
    // The video alone first, then each other track with it: the first one
    // the muxer refuses is named.
    std::vector<ProbeStream> streams(1), others;
    OSErr err = videoStream(code, width, height, rate, &streams[0]);
    if (err == noErr)
        err = copiedStreams(source, &others);
    if (err != noErr)
        return MoviesCallResult(err);
    for (auto &s : others)
        streams.push_back(std::move(s));
    for (size_t n = 1; n <= streams.size(); n++) {
        std::vector<ProbeStream> some;
        for (size_t i = 0; i < n; i++) {
            ProbeStream s;
            s.par.reset(avcodec_parameters_alloc());
            if (!s.par || avcodec_parameters_copy(s.par.get(), streams[i].par.get()) < 0)
                return MoviesCallResult(memFullErr);
            s.timeBase = streams[i].timeBase;
            s.media = streams[i].media;
            some.push_back(std::move(s));
        }
        bool written = false;
        if ((err = headerWritten(fmt, some, &written)) != noErr)
            return MoviesCallResult(err);
        if (n == 1 && refusedAtFirstSample(fmt, code))
            written = false;
        if (!written) {
            if (refused)
                *refused = streams[n - 1].format;
            if (refusedMedia)
                *refusedMedia = streams[n - 1].media;
            return MoviesCallResult(noCodecErr);
        }
    }
    SetMoviesErrorInternal(noErr);
    return noErr;
}
