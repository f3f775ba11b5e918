// Segment copies: InsertMovieSegment records which range of which source
// stream a new track holds; when the movie is written, the source feed reads
// those samples from the source file in one pass and hands them, cut to the
// range, to the muxer. The source file is only ever opened for reading.
#include <algorithm>
#include <cstdio>
#include <map>

extern "C" {
#include <libavutil/intreadwrite.h>
#include <libavutil/mathematics.h>
}

#include "common/file_input.h"
#include "movies/call_result.h"
#include "toolbox/movie_edit.h"
#include "toolbox/movies.h"
#include "write/movie_writer.h"
#include "write/packet_feed.h"

namespace {

// FFmpeg keeps four-character codes with the first character in the low byte.
constexpr uint32_t kTmcd = MKTAG('t', 'm', 'c', 'd');

bool isPcm(AVCodecID id) {
    return id >= AV_CODEC_ID_FIRST_AUDIO && id < AV_CODEC_ID_ADPCM_IMA_QT;
}

// Bytes of one sample frame (every channel) of PCM sound, 0 if unknown.
int pcmFrameBytes(const AVCodecParameters *par) {
    if (par->block_align > 0)
        return par->block_align;
    int bits = av_get_bits_per_sample(par->codec_id);
    return bits > 0 ? bits / 8 * par->ch_layout.nb_channels : 0;
}

void codeText(OSType code, char out[5]) {
    for (int i = 0; i < 4; i++) {
        unsigned char c = (unsigned char)(code >> (24 - 8 * i));
        out[i] = (c < 32 || c >= 127) ? '.' : char(c);
    }
    out[4] = '\0';
}

class SourceFeed final : public PacketFeed {
  public:
    struct Stream {
        CopiedStreamRange range;
        AVRational srcTb{};
        AVRational feedTb{};
        bool pcm = false;
        bool audio = false; // sound in any codec
        int frameBytes = 0;
        bool tmcd = false;
        AVRational tmcdFrame{};       // one timecode frame, seconds
        int64_t s = 0;                // range start, feed units (PCM: samples)
        int64_t e = INT64_MAX;        // range end, feed units
        int64_t keyStart = INT64_MIN; // source units: first packet time kept
        bool done = false;
    };

    SourceFeed(InputContextPtr input, const std::vector<CopiedStreamRange> &ranges)
        : in_(std::move(input)) {
        for (unsigned i = 0; i < in_->nb_streams; i++)
            in_->streams[i]->discard = AVDISCARD_ALL;
        for (const auto &r : ranges) {
            AVStream *st = in_->streams[r.sourceStream];
            st->discard = AVDISCARD_DEFAULT;
            Stream s;
            s.range = r;
            s.srcTb = st->time_base;
            s.feedTb = CopiedTimeBaseInternal(st, r.mediaScale);
            s.pcm = st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO &&
                    isPcm(st->codecpar->codec_id) && pcmFrameBytes(st->codecpar) > 0;
            s.frameBytes = s.pcm ? pcmFrameBytes(st->codecpar) : 0;
            s.audio = st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
            s.tmcd = st->codecpar->codec_tag == kTmcd && st->codecpar->extradata_size >= 16;
            if (s.tmcd) {
                // Timecode sample description: flags, time scale, frame duration.
                const uint8_t *x = st->codecpar->extradata;
                s.tmcdFrame = AVRational{int(AV_RB32(x + 12)), int(AV_RB32(x + 8))};
                s.tmcd = s.tmcdFrame.num > 0 && s.tmcdFrame.den > 0;
            }
            AVRational movieTb{1, r.movieScale};
            s.s = av_rescale_q(r.start, movieTb, s.feedTb);
            if (r.duration >= 0)
                s.e = av_rescale_q(r.start + r.duration, movieTb, s.feedTb);
            // Dependent frames need the key frame before the range's start.
            int64_t srcStart = av_rescale_q(r.start, movieTb, s.srcTb);
            int key = av_index_search_timestamp(st, srcStart, AVSEEK_FLAG_BACKWARD);
            if (key >= 0) {
                const AVIndexEntry *entry = avformat_index_get_entry(st, key);
                if (entry)
                    s.keyStart = entry->timestamp;
            }
            streams_.push_back(s);
        }
    }

    AVRational timeBase(int outIndex) const override {
        for (const auto &s : streams_)
            if (s.range.outIndex == outIndex)
                return s.feedTb;
        return AVRational{1, 1};
    }

    int next(AVPacket *pkt) override {
        for (;;) {
            if (std::all_of(streams_.begin(), streams_.end(),
                            [](const Stream &s) { return s.done; }))
                return 0;
            int ret = av_read_frame(in_.get(), pkt);
            if (ret == AVERROR_EOF)
                return 0;
            if (ret < 0)
                return ret;
            Stream *s = find(pkt->stream_index);
            if (!s || s->done || !(s->pcm ? cutPcm(*s, pkt) : cutOther(*s, pkt))) {
                av_packet_unref(pkt);
                continue;
            }
            pkt->stream_index = s->range.outIndex;
            pkt->pos = -1;
            return 1;
        }
    }

  private:
    Stream *find(int sourceStream) {
        for (auto &s : streams_)
            if (s.range.sourceStream == sourceStream)
                return &s;
        return nullptr;
    }

    // PCM: keeps the samples inside [s, e), counted in samples.
    static bool cutPcm(Stream &s, AVPacket *pkt) {
        int64_t t = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        if (t == AV_NOPTS_VALUE)
            return false;
        int64_t p = av_rescale_q(t, s.srcTb, s.feedTb);
        int64_t n = pkt->size / s.frameBytes;
        if (p >= s.e) {
            s.done = true;
            return false;
        }
        // Samples before time 0 are ones the source hides: a range that
        // starts before it starts with nothing there.
        int64_t a = std::max(p, std::max<int64_t>(s.s, 0)), b = std::min(p + n, s.e);
        if (b <= a)
            return false;
        pkt->data += (a - p) * s.frameBytes; // inside the packet's own buffer
        pkt->size = int((b - a) * s.frameBytes);
        pkt->pts = pkt->dts = a - s.s;
        pkt->duration = b - a;
        pkt->flags |= AV_PKT_FLAG_KEY;
        return true;
    }

    // Other streams: whole packets from the key frame that the range's start
    // needs to the last packet that starts before the range's end.
    static bool cutOther(Stream &s, AVPacket *pkt) {
        int64_t dts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
        int64_t pts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        if (dts == AV_NOPTS_VALUE)
            return false;
        av_packet_rescale_ts(pkt, s.srcTb, s.feedTb);
        int64_t fdts = av_rescale_q(dts, s.srcTb, s.feedTb);
        int64_t fpts = av_rescale_q(pts, s.srcTb, s.feedTb);
        if (fdts >= s.e) {
            s.done = true;
            return false;
        }
        if (fpts >= s.e)
            return false; // a reordered frame shown after the end
        bool keep = s.keyStart != INT64_MIN ? dts >= s.keyStart
                                            : fpts + std::max<int64_t>(pkt->duration, 1) > s.s;
        if (!keep)
            return false;
        if (s.s < 0 && fpts + std::max<int64_t>(pkt->duration, 1) <= 0)
            return false; // hidden by the source: it shows nothing before 0
        if (s.tmcd && pkt->size == 4 && fpts < s.s) {
            // A timecode sample starting before the range: the written one
            // starts at the range's start, so its frame counter moves on by
            // the timecode frames in between.
            int64_t frames = av_rescale_q_rnd(s.s - fpts, s.feedTb, s.tmcdFrame, AV_ROUND_DOWN);
            if (av_packet_make_writable(pkt) < 0)
                return false;
            AV_WB32(pkt->data, uint32_t(AV_RB32(pkt->data) + uint32_t(frames)));
            if (pkt->duration > 0)
                pkt->duration -= s.s - fpts;
            fpts = fdts = s.s;
        }
        if (s.audio && pkt->duration > 0 && fpts + pkt->duration > s.e) {
            // The last packet of compressed sound is copied whole; its
            // stated duration ends it at the range's end, so that the track
            // (and the edit that shows it) lasts exactly the range.
            pkt->duration = s.e - fpts;
        }
        pkt->pts = fpts - s.s;
        pkt->dts = fdts - s.s;
        return true;
    }

    InputContextPtr in_;
    std::vector<Stream> streams_;
};

} // namespace

int OpenSourceFileInternal(const std::string &path, bool streamInfo, InputContextPtr *out) {
    InputContextPtr p;
    int ret = OpenFileInputInternal(path, nullptr, &p);
    if (ret < 0)
        return ret;
    if (streamInfo) {
        ret = avformat_find_stream_info(p.get(), nullptr);
        if (ret < 0)
            return ret;
    }
    *out = std::move(p);
    return 0;
}

AVRational CopiedTimeBaseInternal(const AVStream *st, TimeScale mediaScale) {
    const AVCodecParameters *par = st->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_AUDIO && isPcm(par->codec_id) && par->sample_rate > 0 &&
        pcmFrameBytes(par) > 0)
        return AVRational{1, par->sample_rate};
    if (mediaScale > 0)
        return AVRational{1, mediaScale};
    return st->time_base;
}

std::unique_ptr<PacketFeed> NewSourceFeedInternal(InputContextPtr input,
                                                  const std::vector<CopiedStreamRange> &ranges) {
    return std::make_unique<SourceFeed>(std::move(input), ranges);
}

bool StreamCopyableInternal(const AVCodecParameters *par, uint32_t *codecTag) {
    *codecTag = 0;
    const AVOutputFormat *mov = av_guess_format("mov", nullptr, nullptr);
    if (!mov)
        return false;
    if (par->codec_type == AVMEDIA_TYPE_DATA)
        return par->codec_tag == kTmcd && (*codecTag = kTmcd);
    if (par->codec_type != AVMEDIA_TYPE_VIDEO && par->codec_type != AVMEDIA_TYPE_AUDIO &&
        par->codec_type != AVMEDIA_TYPE_SUBTITLE)
        return false;
    if (par->codec_id == AV_CODEC_ID_NONE)
        return false;
    // The source's own four-character code when the muxer knows it for this
    // codec; else the muxer's code for the codec, if it has one.
    // The QuickTime muxer also takes a video code of AVI's table (FFV1's).
    const AVCodecTag *const riff[] = {avformat_get_riff_video_tags(), nullptr};
    if (par->codec_tag && (av_codec_get_id(mov->codec_tag, par->codec_tag) == par->codec_id ||
                           (par->codec_type == AVMEDIA_TYPE_VIDEO &&
                            av_codec_get_id(riff, par->codec_tag) == par->codec_id))) {
        *codecTag = par->codec_tag;
        return true;
    }
    unsigned int tag = 0;
    return av_codec_get_tag2(mov->codec_tag, par->codec_id, &tag) != 0;
}

namespace {

// The segment copy: [srcIn, srcIn + srcDuration) in units of 1/scale second.
OSErr insertSegment(Movie srcMovie, Movie dstMovie, int64_t srcIn, int64_t srcDuration,
                    TimeScale scale) {
    if (!srcMovie || !dstMovie || srcMovie == dstMovie)
        return MoviesCallResult(invalidMovie);
    if (srcDuration < 0)
        return MoviesCallResult(invalidTime);
    if (scale <= 0)
        return MoviesCallResult(paramErr);

    // Every track of the source comes from a file: the source movie's own,
    // or, for a track that is itself a copy, the file it was copied from.
    std::map<std::string, InputContextPtr> files;
    auto fileOf = [&files](const std::string &path) -> AVFormatContext * {
        auto it = files.find(path);
        if (it != files.end())
            return it->second.get();
        InputContextPtr ctx;
        if (OpenSourceFileInternal(path, false, &ctx) < 0)
            return nullptr;
        return (files[path] = std::move(ctx)).get();
    };

    std::vector<std::unique_ptr<TrackRecord>> added;
    for (size_t i = 0; i < srcMovie->tracks.size(); i++) {
        const TrackRecord *t = srcMovie->tracks[i].get();
        const MediaRecord *m = t->media.get();
        MovieRecord *origin = t->copiedFrom ? t->copiedFrom : srcMovie;
        int stream = t->copiedFrom ? t->copiedStream : t->streamIndex;
        // The range in units of 1/rangeScale second of the origin's
        // timeline, inside the track's own range: the units asked for, or
        // those a copied track keeps its range in.
        TimeScale rangeScale = scale;
        int64_t start = srcIn;
        int64_t duration = srcDuration;
        if (t->copiedFrom) {
            rangeScale = t->copiedScale > 0 ? t->copiedScale : origin->timeScale;
            start = av_rescale(srcIn, rangeScale, scale);
            duration = av_rescale(srcDuration, rangeScale, scale);
            int64_t end = start + duration;
            start += t->copiedStart;
            end += t->copiedStart;
            if (t->copiedDuration >= 0)
                end = std::min(end, t->copiedStart + t->copiedDuration);
            duration = std::max<int64_t>(end - start, 0);
        }
        AVFormatContext *ctx =
            (m && stream >= 0 && !origin->path.empty()) ? fileOf(origin->path) : nullptr;
        uint32_t tag = 0;
        if (!ctx || stream >= int(ctx->nb_streams) ||
            !StreamCopyableInternal(ctx->streams[stream]->codecpar, &tag)) {
            char type[5], format[5];
            codeText(m ? m->mediaType : 0, type);
            codeText(m ? m->dataFormat : 0, format);
            std::printf("WARNING: track %zu ('%s', '%s') cannot be copied into the new movie and "
                        "is left out\n",
                        i + 1, type, format);
            std::fflush(stdout);
            continue;
        }
        AVStream *st = ctx->streams[stream];
        auto track = std::make_unique<TrackRecord>();
        track->movie = dstMovie;
        track->enabled = t->enabled;
        track->matrix = t->matrix;
        track->width = t->width;
        track->height = t->height;
        track->volume = t->volume;
        track->copiedFrom = origin;
        track->copiedStream = stream;
        track->copiedStart = start;
        track->copiedDuration = duration;
        track->copiedScale = rangeScale;
        auto media = std::make_unique<MediaRecord>();
        media->track = track.get();
        media->mediaType = m->mediaType;
        media->timeScale = m->timeScale;
        media->sampleDescriptionCount = m->sampleDescriptionCount;
        media->dataFormat = m->dataFormat;
        if (m->timeScale > 0) {
            AVRational movieTb{1, rangeScale}, mediaTb{1, m->timeScale};
            int64_t s = av_rescale_q(start, movieTb, mediaTb);
            int64_t e = av_rescale_q(start + duration, movieTb, mediaTb);
            media->displayDuration = e - s;
            AVRational feedTb = CopiedTimeBaseInternal(st, 0);
            if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && isPcm(st->codecpar->codec_id) &&
                pcmFrameBytes(st->codecpar) > 0 && st->codecpar->sample_rate > 0) {
                // PCM sound: one sample per sample frame.
                media->sampleCount = long(av_rescale_q(start + duration, movieTb, feedTb) -
                                          av_rescale_q(start, movieTb, feedTb));
            } else {
                int64_t ss = av_rescale_q(start, movieTb, st->time_base);
                int64_t se = av_rescale_q(start + duration, movieTb, st->time_base);
                int n = avformat_index_get_entries_count(st);
                for (int k = 0; k < n; k++) {
                    const AVIndexEntry *entry = avformat_index_get_entry(st, k);
                    if (entry && entry->timestamp >= ss && entry->timestamp < se)
                        media->sampleCount++;
                }
            }
        }
        track->media = std::move(media);
        added.push_back(std::move(track));
    }
    for (auto &t : added)
        dstMovie->tracks.push_back(std::move(t));
    if (dstMovie->box.right == dstMovie->box.left && dstMovie->box.bottom == dstMovie->box.top)
        dstMovie->box = srcMovie->box;
    SetMoviesErrorInternal(noErr);
    return noErr;
}

} // namespace

OSErr InsertMovieSegment(Movie srcMovie, Movie dstMovie, TimeValue srcIn, TimeValue srcDuration,
                         TimeValue dstIn) {
    // Copies always start the new tracks at the movie's time 0, from a time
    // of the source's timeline.
    if (srcMovie && dstMovie && srcMovie != dstMovie && dstIn != 0)
        return MoviesCallResult(paramErr);
    if (srcMovie && dstMovie && srcMovie != dstMovie && srcIn < 0)
        return MoviesCallResult(invalidTime);
    return insertSegment(srcMovie, dstMovie, srcIn, srcDuration,
                         srcMovie ? srcMovie->timeScale : 600);
}

OSErr InsertMovieSegmentExact(Movie srcMovie, Movie dstMovie, int64_t srcIn, int64_t srcDuration,
                              TimeScale scale) {
    return insertSegment(srcMovie, dstMovie, srcIn, srcDuration, scale);
}

void SetMovieTimeScale(Movie theMovie, TimeScale timeScale) {
    if (!theMovie || timeScale <= 0) {
        MoviesCallResult(theMovie ? paramErr : invalidMovie);
        return;
    }
    // Copied ranges are kept in their origin's units; a new media's place is
    // read in the movie's units when the movie is written.
    theMovie->timeScale = timeScale;
    SetMoviesErrorInternal(noErr);
}
