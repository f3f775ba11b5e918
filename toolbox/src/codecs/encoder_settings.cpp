#include "codecs/encoder_settings.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include "common/big_endian.h"
#include "common/ffmpeg_ptr.h"

namespace {

// FFV1's settings that its set-up data records, tried until the encoder's
// data is the source's: versions 3 and 2, the coders (Golomb-Rice, range
// coder with the default and with a custom state table), both context
// models, slice CRCs off and on, and the slice counts FFV1 allows (0: the
// encoder's own choice from the picture's size).
constexpr int kFfv1Levels[] = {3, 2};
constexpr int kFfv1Coders[] = {0, 1, -2};
constexpr int kFfv1Contexts[] = {0, 1};
constexpr int kFfv1Crcs[] = {1, 0};
constexpr int kFfv1Slices[] = {0, 4, 6, 9, 12, 16, 20, 24, 30};

// DNxHD: the compression ID sits at this offset of every frame's header,
// 4 bytes big-endian; the encoder picks it from the size and the data rate
// in whole Mbit/s, which are tried from the source's measured rate outwards
// up to this share of it either side.
constexpr size_t kDnxhdCidOffset = 0x28;
constexpr double kDnxhdRateSearch = 0.5;

// DNxHR: compression IDs 1270 (4:4:4) to 1274 (LB), each a profile of its
// own that the encoder takes by name.
constexpr uint32_t kDnxhr444Cid = 1270;
constexpr uint32_t kDnxhrProfileCount = 5;
constexpr const char *kDnxhrByCid[kDnxhrProfileCount] = {"dnxhr_444", "dnxhr_hqx", "dnxhr_hq",
                                                         "dnxhr_sq", "dnxhr_lb"};

// H.264's profile_idc in an 'avcC' payload (configuration version 1 first).
constexpr int kAvcCProfileByte = 1;

// MPEG-2's coding type of an intra picture.
constexpr int kMpeg2Intra = 1;
// MPEG-2 at the source's rate: quantiser scales down to 1 (the encoder's
// floor of 2 leaves easy pictures under the rate), and a fixed rate with a
// buffer of this many seconds, as tape formats (IMX) have it.
constexpr double kMpeg2BufferSeconds = 0.5;

// H.264 and HEVC at the source's rate: the encoders' average rate over a
// short movie overshoots by a tenth and more (the first pictures cost the
// most), so their rate is also held under a ceiling of the same rate with
// a buffer of this many seconds.
constexpr double kVbvBufferSeconds = 0.2;

std::string vbvOptions(int64_t rate) {
    return "maxrate=" + std::to_string(rate) +
           ":bufsize=" + std::to_string(int64_t(double(rate) * kVbvBufferSeconds));
}

// x264's profile names for the stream's profile numbers.
const char *h264ProfileName(int profile) {
    switch (profile) {
    case FF_PROFILE_H264_BASELINE:
    case FF_PROFILE_H264_CONSTRAINED_BASELINE:
        return "baseline";
    case FF_PROFILE_H264_MAIN:
        return "main";
    case FF_PROFILE_H264_HIGH:
        return "high";
    case FF_PROFILE_H264_HIGH_422:
        return "high422";
    default:
        return nullptr;
    }
}

// An encoder of `name` at the stream's size in `fmt` with `options`, opened;
// nullptr when it does not open.
CodecPtr openTrial(const char *name, const AVCodecParameters *par, AVPixelFormat fmt,
                   const std::string &options, int64_t bitRate, bool globalHeader) {
    const AVCodec *enc = avcodec_find_encoder_by_name(name);
    if (!enc)
        return nullptr;
    CodecPtr ctx(avcodec_alloc_context3(enc));
    if (!ctx)
        return nullptr;
    ctx->width = par->width;
    ctx->height = par->height;
    ctx->pix_fmt = fmt;
    ctx->time_base = AVRational{1001, 30000};
    ctx->framerate = AVRational{30000, 1001};
    ctx->gop_size = 1;
    ctx->bit_rate = bitRate;
    ctx->thread_count = 1;
    if (globalHeader)
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary *raw = nullptr;
    if (!options.empty() && av_dict_parse_string(&raw, options.c_str(), "=", ":", 0) < 0) {
        av_dict_free(&raw);
        return nullptr;
    }
    const int ret = avcodec_open2(ctx.get(), enc, &raw);
    av_dict_free(&raw);
    return ret < 0 ? nullptr : std::move(ctx);
}

// FFV1: the settings whose set-up data is the source's; without set-up data
// (versions 0 and 1, which keep their settings in every frame) the
// encoder's own ones. sameSetup says whether one was found.
void ffv1Settings(const SourceStream &s, AVPixelFormat fmt, EncoderSettings *out) {
    const AVCodecParameters *par = s.par;
    if (par->extradata_size <= 0) {
        out->options = "level=1";
        out->sameSetup = true;
        return;
    }
    for (int level : kFfv1Levels)
        for (int coder : kFfv1Coders)
            for (int context : kFfv1Contexts)
                for (int crc : kFfv1Crcs)
                    for (int slices : kFfv1Slices) {
                        std::string opts = "level=" + std::to_string(level) +
                                           ":coder=" + std::to_string(coder) +
                                           ":context=" + std::to_string(context) +
                                           ":slicecrc=" + std::to_string(crc);
                        if (slices)
                            opts += ":slices=" + std::to_string(slices);
                        CodecPtr ctx = openTrial("ffv1", par, fmt, opts, 0, true);
                        if (ctx && ctx->extradata_size == par->extradata_size &&
                            std::memcmp(ctx->extradata, par->extradata,
                                        size_t(par->extradata_size)) == 0) {
                            out->options = opts;
                            out->sameSetup = true;
                            return;
                        }
                    }
    // No match: lossless all the same, under set-up data of its own.
    out->options = "level=3";
    out->sameSetup = false;
}

// The compression ID of a DNxHD frame encoded by `ctx` (a grey picture).
uint32_t encodedCid(AVCodecContext *ctx) {
    FramePtr f(av_frame_alloc());
    PacketPtr pkt(av_packet_alloc());
    if (!f || !pkt)
        return 0;
    f->format = ctx->pix_fmt;
    f->width = ctx->width;
    f->height = ctx->height;
    if (av_frame_get_buffer(f.get(), 0) < 0)
        return 0;
    const AVPixFmtDescriptor *d = av_pix_fmt_desc_get(ctx->pix_fmt);
    for (int p = 0; p < 4 && f->data[p]; p++) {
        const int rows = p == 0 || !d ? f->height : AV_CEIL_RSHIFT(f->height, d->log2_chroma_h);
        std::memset(f->data[p], 0x40, size_t(f->linesize[p]) * size_t(rows));
    }
    if (avcodec_send_frame(ctx, f.get()) < 0 || avcodec_receive_packet(ctx, pkt.get()) < 0 ||
        size_t(pkt->size) < kDnxhdCidOffset + 4)
        return 0;
    return ReadBigEndian32(pkt->data + kDnxhdCidOffset);
}

// DNxHD (not HR): the data rate whose compression ID is the source's.
OSErr dnxhdSettings(const SourceStream &s, AVPixelFormat fmt, EncoderSettings *out) {
    const AVCodecParameters *par = s.par;
    if (s.firstSample.size() < kDnxhdCidOffset + 4 || s.seconds <= 0)
        return codecErr;
    const uint32_t cid = ReadBigEndian32(s.firstSample.data() + kDnxhdCidOffset);
    if (cid >= kDnxhr444Cid && cid < kDnxhr444Cid + kDnxhrProfileCount) {
        // DNxHR: its profile, which the encoder takes by name.
        out->options = std::string("profile=") + kDnxhrByCid[cid - kDnxhr444Cid];
        return noErr;
    }
    const double rate = s.bytes * 8.0 / s.seconds;
    const int mbits = int(std::lround(rate / 1e6));
    const int reach = int(mbits * kDnxhdRateSearch) + 1;
    for (int step = 0; step <= reach; step++)
        for (int sign : {1, -1}) {
            const int m = mbits + sign * step;
            if (m <= 0 || (step == 0 && sign < 0))
                continue;
            CodecPtr ctx = openTrial("dnxhd", par, fmt, "", int64_t(m) * 1000000, false);
            if (ctx && encodedCid(ctx.get()) == cid) {
                out->bitRate = int64_t(m) * 1000000;
                return noErr;
            }
        }
    return codecErr;
}

// MPEG-2's GOP from its pictures' coding types: from the first I-picture to
// the next; 0 when the samples show no two.
int mpeg2Gop(const std::vector<int> &types) {
    int first = -1;
    for (size_t i = 0; i < types.size(); i++)
        if (types[i] == kMpeg2Intra) {
            if (first >= 0)
                return int(i) - first;
            first = int(i);
        }
    return 0;
}

} // namespace

int Mpeg2PictureType(const uint8_t *data, size_t size) {
    // The picture start code 00 00 01 00, then 10 bits of temporal reference
    // and 3 of the coding type.
    for (size_t i = 0; i + 5 < size; i++)
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0)
            return (data[i + 5] >> 3) & 7;
    return 0;
}

int BFramesInOrder(const std::vector<int32_t> &decodeOfDisplay) {
    // From the last picture back: a picture decoded after the earliest
    // decoded of those shown after it waits for that later one (runs read
    // backwards are as long as forwards).
    int most = 0, run = 0;
    int32_t earliestAfter = INT32_MAX;
    for (size_t i = decodeOfDisplay.size(); i-- > 0;) {
        run = decodeOfDisplay[i] > earliestAfter ? run + 1 : 0;
        most = std::max(most, run);
        earliestAfter = std::min(earliestAfter, decodeOfDisplay[i]);
    }
    return most;
}

bool FollowsSourceFormat(const CodecMapEntry &e) {
    return e.encoder && (e.codecId == AV_CODEC_ID_MPEG2VIDEO || e.codecId == AV_CODEC_ID_FFV1 ||
                         e.codecId == AV_CODEC_ID_DNXHD || e.codecId == AV_CODEC_ID_HEVC);
}

bool EncoderTakesFormat(const CodecMapEntry &e, AVPixelFormat fmt) {
    if (!e.encoder || fmt == AV_PIX_FMT_NONE)
        return false;
    if (fmt == e.pixFmt)
        return true;
    if (!FollowsSourceFormat(e))
        return false;
    const AVCodec *enc = avcodec_find_encoder_by_name(e.encoder);
    if (!enc || !enc->pix_fmts)
        return false;
    for (const AVPixelFormat *p = enc->pix_fmts; *p != AV_PIX_FMT_NONE; p++)
        if (*p == fmt)
            return true;
    return false;
}

OSErr SettingsForSource(const CodecMapEntry &e, const SourceStream &s, EncoderSettings *out) {
    *out = EncoderSettings{};
    out->sameSetup = true;
    if (!s.par || !e.encoder)
        return noErr;
    const AVPixelFormat fmt = AVPixelFormat(s.par->format);
    if (FollowsSourceFormat(e) && EncoderTakesFormat(e, fmt))
        out->pixFmt = fmt;
    const AVPixelFormat use = out->pixFmt != AV_PIX_FMT_NONE ? out->pixFmt : e.pixFmt;
    const int64_t rate = s.seconds > 0 ? int64_t(double(s.bytes) * 8.0 / s.seconds) : 0;
    switch (e.codecId) {
    case AV_CODEC_ID_FFV1:
        ffv1Settings(s, use, out);
        out->gopSize = 1; // every sample stands alone, next to copied ones
        return noErr;
    case AV_CODEC_ID_DNXHD:
        return dnxhdSettings(s, use, out);
    case AV_CODEC_ID_MPEG2VIDEO: {
        out->bitRate = rate;
        const int gop = mpeg2Gop(s.pictureTypes);
        out->gopSize = s.allSync ? 1 : gop > 0 ? gop : s.gopSize;
        out->bFrames = s.allSync ? 0 : s.bFrames;
        const int64_t buffer = int64_t(double(rate) * kMpeg2BufferSeconds);
        out->options = "qmin=1:minrate=" + std::to_string(rate) +
                       ":maxrate=" + std::to_string(rate) + ":bufsize=" + std::to_string(buffer);
        out->sameSetup = s.par->extradata_size <= 0;
        return noErr;
    }
    case AV_CODEC_ID_HEVC:
        out->bitRate = rate;
        out->gopSize = s.allSync ? 1 : s.gopSize;
        out->bFrames = s.allSync ? 0 : s.bFrames;
        out->options = vbvOptions(rate);
        return noErr;
    case AV_CODEC_ID_H264:
        // Intra-only H.264 keeps the map's settings.
        if (s.allSync)
            return noErr;
        out->bitRate = rate;
        out->gopSize = s.gopSize;
        out->bFrames = s.bFrames;
        out->options = vbvOptions(rate);
        if (s.par->extradata_size > kAvcCProfileByte && s.par->extradata[0] == 1)
            if (const char *name = h264ProfileName(s.par->extradata[kAvcCProfileByte]))
                out->options += std::string(":profile=") + name;
        return noErr;
    default:
        return noErr;
    }
}
