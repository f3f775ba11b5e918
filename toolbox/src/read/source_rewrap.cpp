// Copying a source of another container into a QuickTime movie of its own:
// one pass over the source's packets into FFmpeg's mov muxer, writing to a
// file whose name is removed as soon as it is made.
#include "read/source_rewrap.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "codecs/codec_map.h"
#include "common/big_endian.h"
#include "common/fd_output.h"
#include "common/ffmpeg_failure.h"
#include "common/file_input.h"
#include "read/picture_grid.h"

namespace {

// The demuxers a source may be opened with, besides the mov demuxer that
// QuickTime and MP4 movies are opened with.
constexpr const char *kRewrappableFormats[] = {"matroska,webm", "mxf", "mpeg", "mpegts", "avi"};

// Bytes of the file's start the container is recognised from: libavformat
// decides on far less for every container above.
constexpr size_t kProbeBytes = size_t(1) << 20;

// The most packets a stream may have: the reading side's own bound on a
// track's samples (4M samples is 38 hours at 30 a second).
constexpr int64_t kMostPackets = int64_t(1) << 22;

// Audio sample rates above this are no sound a movie holds (Hz).
constexpr int kMostSampleRate = 768000;

// The demuxer that recognises the first bytes of the file, when it is one
// of ours; nullptr otherwise.
const AVInputFormat *recogniseContainer(const std::string &path) {
    std::unique_ptr<FILE, int (*)(FILE *)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f)
        return nullptr;
    std::vector<uint8_t> head(kProbeBytes + AVPROBE_PADDING_SIZE, 0);
    const size_t n = std::fread(head.data(), 1, kProbeBytes, f.get());
    if (n == 0)
        return nullptr;
    AVProbeData pd{};
    pd.filename = "";
    pd.buf = head.data();
    pd.buf_size = int(n);
    int score = 0;
    const AVInputFormat *fmt = av_probe_input_format2(&pd, 1, &score);
    return fmt && IsRewrappableFormatInternal(fmt->name) ? fmt : nullptr;
}

// Where a source stream goes and how its times are moved.
struct StreamCopy {
    int outIndex = -1;
    AVRational inBase{0, 1};
    AVRational outBase{0, 1};
    PictureGrid grid;            // pictures: their frame rate's grid, when known
    bool picture = false;        // the picture's stream
    int64_t zero = 0;            // the source's time 0 in inBase
    int64_t lastDts = INT64_MIN; // out units
    int64_t lastEnd = 0;         // out units: the last packet's end
    int64_t packets = 0;
};

// The picture's stream: the first video stream that is no cover picture.
int pictureStream(const AVFormatContext *in) {
    for (unsigned i = 0; i < in->nb_streams; i++) {
        const AVStream *st = in->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return int(i);
    }
    return -1;
}

bool movTakes(const AVOutputFormat *mov, const AVCodecParameters *par) {
    return par->codec_id != AV_CODEC_ID_NONE &&
           avformat_query_codec(mov, par->codec_id, FF_COMPLIANCE_NORMAL) == 1;
}

// An output stream for source stream `st`, with the toolbox's code of its
// codec as its tag where the codec map has one (the mov muxer's own code
// otherwise).
OSErr addStream(AVFormatContext *oc, const AVStream *st, bool picture, StreamCopy *copy) {
    AVStream *out = avformat_new_stream(oc, nullptr);
    if (!out)
        return memFullErr;
    if (avcodec_parameters_copy(out->codecpar, st->codecpar) < 0)
        return memFullErr;
    const OSType code = picture ? CodeOfCodecParameters(st->codecpar) : 0;
    out->codecpar->codec_tag = code ? FourCharCodeToTag(code) : 0;
    out->sample_aspect_ratio = st->sample_aspect_ratio;
    out->disposition = st->disposition;
    if (const AVDictionaryEntry *lang = av_dict_get(st->metadata, "language", nullptr, 0))
        av_dict_set(&out->metadata, "language", lang->value, 0);
    copy->outIndex = out->index;
    copy->inBase = st->time_base;
    copy->picture = picture;
    if (picture) {
        copy->grid = PictureGridOf(st->avg_frame_rate, st->r_frame_rate, st->time_base);
        copy->outBase = copy->grid.outBase;
        if (copy->grid.known)
            out->avg_frame_rate = copy->grid.rate;
    } else {
        const int rate = st->codecpar->sample_rate;
        copy->outBase = rate > 0 && rate <= kMostSampleRate ? AVRational{1, rate} : st->time_base;
    }
    out->time_base = copy->outBase;
    return noErr;
}

// The source's time 0: the picture's first time when there is a picture,
// else the file's start; as a time of `base`.
struct SourceZero {
    int64_t value = 0;
    AVRational base{1, AV_TIME_BASE};
};

SourceZero sourceZero(const AVFormatContext *in, int picture) {
    SourceZero z;
    if (picture >= 0 && in->streams[picture]->start_time != AV_NOPTS_VALUE) {
        z.value = in->streams[picture]->start_time;
        z.base = in->streams[picture]->time_base;
    } else if (in->start_time != AV_NOPTS_VALUE) {
        z.value = in->start_time;
    }
    return z;
}

// A packet's times moved to the copy's: from the source's time 0, on the
// picture grid or into the sound's sample units; decode times rising, a
// display time never before its decode time.
void moveTimes(StreamCopy *c, AVPacket *pkt) {
    auto move = [&](int64_t ts) {
        if (ts == AV_NOPTS_VALUE)
            return ts;
        return c->picture ? PictureGridTime(c->grid, ts - c->zero, c->inBase)
                          : av_rescale_q_rnd(ts - c->zero, c->inBase, c->outBase,
                                             AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    };
    int64_t pts = move(pkt->pts), dts = move(pkt->dts);
    int64_t duration = c->picture && c->grid.known
                           ? c->grid.frameTicks
                           : av_rescale_q(pkt->duration, c->inBase, c->outBase);
    if (dts == AV_NOPTS_VALUE)
        dts = pts != AV_NOPTS_VALUE ? pts : c->lastEnd;
    if (c->lastDts != INT64_MIN && dts <= c->lastDts)
        dts = c->lastDts + 1;
    if (pts == AV_NOPTS_VALUE || pts < dts)
        pts = dts;
    c->lastDts = dts;
    c->lastEnd = dts + (duration > 0 ? duration : 0);
    pkt->pts = pts;
    pkt->dts = dts;
    pkt->duration = duration > 0 ? duration : 0;
    pkt->pos = -1;
}

// The temporary file of the copy, its name removed at once.
OSErr makeNamelessFile(RewrappedSource *out) {
    const char *dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/cadenzo_source_XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return errno == ENOSPC || errno == EDQUOT ? dskFulErr : ioErr;
    unlink(name.data());
    out->fd = fd;
    out->path = "/proc/self/fd/" + std::to_string(fd);
    struct stat st {};
    return stat(out->path.c_str(), &st) == 0 ? noErr : ioErr;
}

// Every packet of the copied streams into the muxer.
OSErr copyPackets(AVFormatContext *in, AVFormatContext *oc, std::vector<StreamCopy> &copies) {
    PacketPtr pkt(av_packet_alloc());
    if (!pkt)
        return memFullErr;
    for (;;) {
        int ret = av_read_frame(in, pkt.get());
        if (ret == AVERROR_EOF)
            return noErr;
        if (ret < 0)
            return ret == AVERROR(ENOMEM) ? memFullErr : badFileFormat;
        if (pkt->stream_index < 0 || unsigned(pkt->stream_index) >= copies.size() ||
            copies[size_t(pkt->stream_index)].outIndex < 0) {
            av_packet_unref(pkt.get());
            continue;
        }
        StreamCopy &c = copies[size_t(pkt->stream_index)];
        if (++c.packets > kMostPackets)
            return badFileFormat;
        moveTimes(&c, pkt.get());
        pkt->stream_index = c.outIndex;
        ret = av_interleaved_write_frame(oc, pkt.get()); // takes the packet's data
        if (ret < 0)
            return ret == AVERROR(EINVAL) || ret == AVERROR_INVALIDDATA ? badFileFormat
                                                                        : WriteFailureInternal(ret);
    }
}

OSErr rewrap(const std::string &path, RewrappedSource *out) {
    const AVInputFormat *fmt = recogniseContainer(path);
    const AVOutputFormat *mov = av_guess_format("mov", nullptr, nullptr);
    if (!fmt || !mov)
        return badFileFormat;
    InputContextPtr in;
    int ret = OpenFileInputInternal(path, fmt, &in);
    if (ret < 0)
        return ret == AVERROR(ENOMEM) ? memFullErr : badFileFormat;
    if ((ret = avformat_find_stream_info(in.get(), nullptr)) < 0)
        return badFileFormat;

    AVFormatContext *raw = nullptr;
    if (avformat_alloc_output_context2(&raw, mov, nullptr, nullptr) < 0 || !raw)
        return memFullErr;
    OutputContextPtr oc(raw);
    const int picture = pictureStream(in.get());
    const SourceZero zero = sourceZero(in.get(), picture);
    std::vector<StreamCopy> copies(in->nb_streams);
    for (unsigned i = 0; i < in->nb_streams; i++) {
        const AVStream *st = in->streams[i];
        const bool isPicture = int(i) == picture;
        if (!isPicture && st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue; // another picture, subtitles, data: left out
        // The picture's codec where the toolbox has a code for it: the mov
        // muxer writes every one of those (FFV1 among them, which it does
        // not name when asked).
        const bool known = isPicture && CodeOfCodecParameters(st->codecpar) != 0;
        if (!known && !movTakes(mov, st->codecpar))
            continue;
        OSErr err = addStream(oc.get(), st, isPicture, &copies[i]);
        if (err != noErr)
            return err;
        copies[i].zero = av_rescale_q(zero.value, zero.base, st->time_base);
    }
    if (oc->nb_streams == 0)
        return badFileFormat;

    OSErr err = makeNamelessFile(out);
    if (err != noErr)
        return err;
    constexpr int kBufferSize = 1 << 20;
    auto *buffer = static_cast<unsigned char *>(av_malloc(kBufferSize));
    if (!buffer)
        return memFullErr;
    int fd = out->fd;
    IoContextPtr io(avio_alloc_context(buffer, kBufferSize, 1, &fd, nullptr, WriteToFdInternal,
                                       SeekFdInternal));
    if (!io) {
        av_free(buffer);
        return memFullErr;
    }
    oc->pb = io.get();
    if ((ret = avformat_write_header(oc.get(), nullptr)) < 0) {
        oc->pb = nullptr;
        return ret == AVERROR(EINVAL) ? badFileFormat : WriteFailureInternal(ret);
    }
    err = copyPackets(in.get(), oc.get(), copies);
    ret = av_write_trailer(oc.get());
    avio_flush(io.get());
    const int ioError = io->error;
    oc->pb = nullptr;
    if (err != noErr)
        return err;
    if (ret < 0)
        return WriteFailureInternal(ret);
    if (ioError < 0)
        return WriteFailureInternal(ioError);
    return noErr;
}

} // namespace

RewrappedSource::RewrappedSource(RewrappedSource &&other) noexcept
    : fd(other.fd), path(std::move(other.path)) {
    other.fd = -1;
    other.path.clear();
}

RewrappedSource &RewrappedSource::operator=(RewrappedSource &&other) noexcept {
    if (this != &other) {
        if (fd >= 0)
            close(fd);
        fd = other.fd;
        path = std::move(other.path);
        other.fd = -1;
        other.path.clear();
    }
    return *this;
}

RewrappedSource::~RewrappedSource() {
    if (fd >= 0)
        close(fd);
}

bool IsRewrappableFormatInternal(const char *demuxerName) {
    if (!demuxerName)
        return false;
    for (const char *name : kRewrappableFormats)
        if (std::strcmp(name, demuxerName) == 0)
            return true;
    return false;
}

OSErr RewrapSourceInternal(const std::string &path, RewrappedSource *out) {
    RewrappedSource copy;
    OSErr err = rewrap(path, &copy);
    if (err == noErr)
        *out = std::move(copy);
    return err;
}
