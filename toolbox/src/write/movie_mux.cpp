// Writing a movie into its file with libavformat's mov muxer: one output
// stream per track that plays, its samples copied in from their source file
// or the new media's spool, interleaved by time. The result holds every
// sample it plays and refers to no other file.
#include <cerrno>
#include <cstring>
#include <malloc.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavutil/opt.h>
}

#include "codecs/codec_map.h"
#include "common/fd_output.h"
#include "common/ffmpeg_failure.h"
#include "read/movie_reader.h"
#include "toolbox/memory.h"
#include "toolbox/movie_queries.h"
#include "toolbox/movies.h"
#include "write/movie_container.h"
#include "write/movie_writer.h"
#include "write/packet_feed.h"

namespace {

// The muxer whose video stream's time base must be one frame.
constexpr const char *kFrameTimedMuxer = "mxf";

// A new media's description as a handle, as the codec map takes it.
OSErr newMediaParameters(const MediaEdit *e, AVCodecParameters *par) {
    Handle h = NewHandle(Size(e->description.size()));
    if (!h)
        return memFullErr;
    std::copy(e->description.begin(), e->description.end(), *h);
    OSErr err = ImageDescriptionToCodecParameters(reinterpret_cast<ImageDescriptionHandle>(h), par);
    DisposeHandle(h);
    return err;
}

struct Feed {
    std::unique_ptr<PacketFeed> feed;
    PacketPtr pending; // the feed's next packet, nullptr once it is done
};

// Writing reads the samples of every track again from their files, and the
// movie's sample tables grow with its length: the decoded pictures of the
// movies it reads from are let go first, so that the tables take their
// place instead of adding to it. They are decoded again if asked for.
void releaseDecoding(Movie movie) {
    auto release = [](const MovieRecord *m) {
        if (m && m->reader && m->reader->video)
            ReleaseDecoding(m->reader->video.get());
    };
    release(movie);
    for (const auto &t : movie->tracks)
        release(t->copiedFrom);
    // The pictures were allocated by the read-ahead thread, in an arena of
    // its own that the writing does not allocate from: their pages go back
    // to the system here instead of staying with that arena.
    malloc_trim(0);
}

// What the muxer is fed from: one feed per new media and one per source
// file of copied tracks, and the time base of each output stream's packets.
struct MuxInputs {
    std::vector<Feed> feeds;
    std::map<std::string, InputContextPtr> sources;
    std::map<std::string, std::vector<CopiedStreamRange>> ranges;
    std::vector<AVRational> feedTb; // per output stream
};

// The output context of the muxer of the file's container, which follows
// its name (movie_container.h): the mov muxer but for .mp4, .mkv and .mxf.
OSErr newMovOutput(OutputContextPtr *oc, const std::string &path) {
    const AVOutputFormat *mov =
        av_guess_format(MovieContainerOfPathInternal(path).muxer, nullptr, nullptr);
    if (!mov)
        return ioErr;
    AVFormatContext *raw = nullptr;
    if (avformat_alloc_output_context2(&raw, mov, nullptr, nullptr) < 0 || !raw)
        return memFullErr;
    oc->reset(raw);
    return noErr;
}

// The output stream of a new media, fed from its spool; none for a media
// that plays nowhere.
OSErr addNewMediaStream(AVFormatContext *oc, Movie movie, const MediaRecord *m, MuxInputs *in) {
    const MediaEdit *e = m->edit.get();
    if (!e->placed || e->samples.empty() || e->description.empty())
        return noErr; // a media that plays nowhere is not part of the movie
    if (m->mediaType != FOUR_CHAR_CODE("vide"))
        return paramErr; // new media are made for video only
    AVStream *st = avformat_new_stream(oc, nullptr);
    if (!st)
        return memFullErr;
    OSErr err = newMediaParameters(e, st->codecpar);
    if (err != noErr)
        return err;
    // Each sample holds one whole picture, compressed from it or
    // taken over from a source frame that held the picture in both
    // its fields (whatever the description it came with says):
    // progressive frames.
    st->codecpar->field_order = AV_FIELD_PROGRESSIVE;
    st->time_base = AVRational{1, m->timeScale};
    // Containers other than QuickTime (MXF) need the frame rate.
    if (oc->oformat && std::strcmp(oc->oformat->name, "mov") != 0 && e->samples[0].duration > 0)
        st->avg_frame_rate = AVRational{m->timeScale, e->samples[0].duration};
    // The MXF muxer takes its edit rate from the video's time base, which
    // must be one frame (1001/24000 s at film rate): the packets, timed in
    // the media's units, are rescaled to it as they are written.
    if (oc->oformat && std::strcmp(oc->oformat->name, kFrameTimedMuxer) == 0 &&
        e->samples[0].duration > 0)
        st->time_base = AVRational{e->samples[0].duration, m->timeScale};
    if (!m->track->startTimeCode.empty() && e->samples.front().duration > 0) {
        // The muxer writes a timecode track for a video stream with a
        // timecode, counting the stream's frame rate, and the video's
        // reference to it.
        st->avg_frame_rate = AVRational{m->timeScale, e->samples.front().duration};
        if (av_dict_set(&st->metadata, "timecode", m->track->startTimeCode.c_str(), 0) < 0)
            return memFullErr;
        // The MXF muxer writes its timecode component, and the Matroska
        // muxer its TIMECODE tag, from the file's own timecode.
        if (oc->oformat && std::strcmp(oc->oformat->name, "mov") != 0 &&
            av_dict_set(&oc->metadata, "timecode", m->track->startTimeCode.c_str(), 0) < 0)
            return memFullErr;
    }
    int64_t trackStart = av_rescale(e->trackStart, m->timeScale, movie->timeScale);
    in->feedTb.push_back(AVRational{1, m->timeScale}); // the spool's units
    in->feeds.push_back({NewSpoolFeedInternal(e, m->timeScale, st->index, trackStart), {}});
    return noErr;
}

// The output stream of a copied track, or of a track of a movie opened from
// its file, with its range of the source file's stream; none for a track
// without a stream or whose stream cannot be copied.
OSErr addCopiedStream(AVFormatContext *oc, Movie movie, const TrackRecord &t, MuxInputs *in) {
    const MediaRecord *m = t.media.get();
    const MovieRecord *origin = t.copiedFrom ? t.copiedFrom : movie;
    int stream = t.copiedFrom ? t.copiedStream : t.streamIndex;
    if (stream < 0 || origin->path.empty())
        return noErr;
    auto it = in->sources.find(origin->path);
    if (it == in->sources.end()) {
        InputContextPtr source;
        int ret = OpenSourceFileInternal(origin->path, true, &source);
        if (ret < 0)
            return FfmpegFailure(ret == AVERROR(ENOENT) ? fnfErr : badFileFormat, ret);
        it = in->sources.emplace(origin->path, std::move(source)).first;
    }
    AVFormatContext *source = it->second.get();
    if (stream >= int(source->nb_streams))
        return invalidTrack;
    AVStream *ist = source->streams[stream];
    uint32_t tag = 0;
    if (!StreamCopyableInternal(ist->codecpar, &tag))
        return noErr; // named when the segment was copied
    AVStream *st = avformat_new_stream(oc, nullptr);
    if (!st)
        return memFullErr;
    if (avcodec_parameters_copy(st->codecpar, ist->codecpar) < 0)
        return memFullErr;
    st->codecpar->codec_tag = tag;
    // The media's own units, unless SetMediaTimeScale changed them.
    TimeScale scale =
        (m->timeScale > 0 && !(ist->time_base.num == 1 && ist->time_base.den == m->timeScale))
            ? m->timeScale
            : 0;
    st->time_base = CopiedTimeBaseInternal(ist, scale);
    st->disposition = ist->disposition;
    // A timecode track needs its frame rate; video keeps its own.
    st->avg_frame_rate = ist->avg_frame_rate;
    if (const AVDictionaryEntry *lang = av_dict_get(ist->metadata, "language", nullptr, 0))
        av_dict_set(&st->metadata, "language", lang->value, 0);
    in->feedTb.push_back(st->time_base);
    CopiedStreamRange r;
    r.sourceStream = stream;
    r.outIndex = st->index;
    r.start = t.copiedFrom ? t.copiedStart : 0;
    r.duration = t.copiedFrom ? t.copiedDuration : -1;
    r.movieScale = t.copiedFrom && t.copiedScale > 0 ? t.copiedScale : origin->timeScale;
    r.mediaScale = scale;
    in->ranges[origin->path].push_back(r);
    return noErr;
}

// One output stream per track that plays, the video tracks first, the
// others after them, each in track order (a movie whose video was made anew
// after its other tracks were copied still starts with its video), and the
// feeds of their packets: the new media's, then one per source file.
OSErr addStreams(AVFormatContext *oc, Movie movie, MuxInputs *in) {
    for (bool video : {true, false})
        for (const auto &t : movie->tracks) {
            const MediaRecord *m = t->media.get();
            if (!m || (m->mediaType == VideoMediaType) != video)
                continue;
            OSErr err =
                m->edit ? addNewMediaStream(oc, movie, m, in) : addCopiedStream(oc, movie, *t, in);
            if (err != noErr)
                return err;
        }
    for (auto &[path, list] : in->ranges)
        in->feeds.push_back({NewSourceFeedInternal(std::move(in->sources[path]), list), {}});
    if (oc->nb_streams == 0)
        return invalidMovie; // the mov muxer writes no movie without a track
    return noErr;
}

// The muxer's output through our own descriptor `fd`, into *io.
OSErr attachOutputFile(AVFormatContext *oc, int *fd, IoContextPtr *io) {
    // Samples of uncompressed video run to about 700 kB each: a buffer that
    // takes a whole one keeps the writes few and large.
    const int bufferSize = 1 << 20;
    auto *buffer = static_cast<unsigned char *>(av_malloc(bufferSize));
    if (!buffer)
        return memFullErr;
    io->reset(
        avio_alloc_context(buffer, bufferSize, 1, fd, nullptr, WriteToFdInternal, SeekFdInternal));
    if (!*io) {
        av_free(buffer);
        return memFullErr;
    }
    oc->pb = io->get();
    return noErr;
}

// The file's header, with the movie's time scale.
OSErr writeHeader(AVFormatContext *oc, TimeScale movieTimeScale) {
    AVDictionary *optsRaw = nullptr;
    if (movieTimeScale > 0 && av_dict_set_int(&optsRaw, "movie_timescale", movieTimeScale, 0) < 0)
        return memFullErr;
    DictPtr opts(optsRaw);
    optsRaw = opts.release();
    int ret = avformat_write_header(oc, &optsRaw);
    opts.reset(optsRaw);
    if (ret < 0) {
        oc->pb = nullptr;
        return WriteFailureInternal(ret);
    }
    return noErr;
}

// Every feed's packets into the muxer, interleaved: always the pending
// packet that starts first.
OSErr writeInterleavedPackets(AVFormatContext *oc, MuxInputs *in) {
    std::vector<Feed> &feeds = in->feeds;
    const std::vector<AVRational> &feedTb = in->feedTb;
    int ret = 0;
    for (auto &f : feeds) {
        f.pending.reset(av_packet_alloc());
        if (!f.pending)
            return memFullErr;
        ret = f.feed->next(f.pending.get());
        if (ret < 0)
            return WriteFailureInternal(ret);
        if (ret == 0)
            f.pending.reset();
    }
    for (;;) {
        Feed *first = nullptr;
        for (auto &f : feeds) {
            if (!f.pending)
                continue;
            if (!first ||
                av_compare_ts(f.pending->dts, feedTb[f.pending->stream_index], first->pending->dts,
                              feedTb[first->pending->stream_index]) < 0)
                first = &f;
        }
        if (!first)
            break;
        AVPacket *pkt = first->pending.get();
        av_packet_rescale_ts(pkt, feedTb[pkt->stream_index],
                             oc->streams[pkt->stream_index]->time_base);
        ret = av_interleaved_write_frame(oc, pkt); // takes the packet's data
        if (ret < 0)
            return WriteFailureInternal(ret);
        ret = first->feed->next(pkt);
        if (ret < 0)
            return WriteFailureInternal(ret);
        if (ret == 0)
            first->pending.reset();
    }
    return noErr;
}

// The trailer (the movie's header atoms) and the last of the buffered
// bytes; a write that failed on the way is reported here.
OSErr finishFile(AVFormatContext *oc, AVIOContext *io) {
    int ret = av_write_trailer(oc);
    avio_flush(io);
    int ioError = io->error;
    oc->pb = nullptr;
    if (ret < 0)
        return WriteFailureInternal(ret);
    if (ioError < 0)
        return WriteFailureInternal(ioError);
    return noErr;
}

// The encoders the movie's new media kept for their samples are done with
// once it is written: they go (with their threads) before the writing, and
// a sample compressed later opens one again.
void releaseEncoders(Movie movie) {
    for (const auto &t : movie->tracks)
        if (t->media)
            t->media->encoder.reset();
}

OSErr writeMovie(Movie movie, int *fd, const std::string &path) {
    releaseDecoding(movie);
    releaseEncoders(movie);
    OutputContextPtr oc;
    OSErr err = newMovOutput(&oc, path);
    if (err != noErr)
        return err;
    MuxInputs inputs;
    if ((err = addStreams(oc.get(), movie, &inputs)) != noErr)
        return err;
    FitCodecTagsInternal(oc.get());
    IoContextPtr io;
    if ((err = attachOutputFile(oc.get(), fd, &io)) != noErr)
        return err;
    if ((err = writeHeader(oc.get(), movie->timeScale)) != noErr)
        return err;
    if ((err = writeInterleavedPackets(oc.get(), &inputs)) != noErr)
        return err;
    return finishFile(oc.get(), io.get());
}

} // namespace

OSErr WriteMovieToFileInternal(Movie movie, int fd, const std::string &path) {
    int fdCopy = fd;
    OSErr err = movie ? writeMovie(movie, &fdCopy, path) : invalidMovie;
    if (close(fd) != 0 && err == noErr)
        err = ErrnoFailureInternal(errno);
    return err;
}
