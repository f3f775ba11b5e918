#include "codecs/encoder_cache.h"

#include <cstring>
#include <new>

extern "C" {
#include <libavutil/opt.h>
}

#include "common/ffmpeg_failure.h"
#include "toolbox/movies.h"

namespace {

// Encoding threads: FFmpeg's slice threads on the two cores. Frame threads
// would hold each picture back until the next one arrives, while every call
// needs its sample at once: the encoder would be drained and opened again
// (with new threads) for every picture. x264 keeps its own threading.
constexpr int kEncodeThreads = 2;
// ProRes halves: the bottom half on a thread of its own beside the caller.
constexpr int kHalvesThreads = 2;

} // namespace

OSErr NoEncoderFor(const CodecMapEntry *e) {
    if (e && e->encoder) {
        const std::string cause = std::string("FFmpeg has no encoder ") + e->encoder;
        NoteMoviesErrorCauseInternal(noCodecErr, cause.c_str());
    }
    return noCodecErr;
}

namespace {

// An encoder for the code's normal quality at w x h, with `threads` slice
// threads (x264 keeps its own threading) and any further options.
OSErr openContext(const CodecMapEntry &e, int w, int h, const Colour &colour, int threads,
                  const std::string &more, CodecPtr *out) {
    const AVCodec *enc = avcodec_find_encoder_by_name(e.encoder);
    if (!enc)
        return NoEncoderFor(&e);
    CodecPtr ctx(avcodec_alloc_context3(enc));
    if (!ctx)
        return memFullErr;
    ctx->width = w;
    ctx->height = h;
    ctx->pix_fmt = e.pixFmt;
    ctx->time_base = AVRational{1001, 30000};
    ctx->framerate = AVRational{30000, 1001};
    ctx->sample_aspect_ratio = AVRational{1, 1};
    ctx->thread_count = threads;
    if (e.codecId != AV_CODEC_ID_H264)
        ctx->thread_type = FF_THREAD_SLICE;
    ctx->field_order = AV_FIELD_PROGRESSIVE;
    ctx->colorspace = AVColorSpace(colour.matrix);
    ctx->color_primaries = AVColorPrimaries(colour.primaries);
    ctx->color_trc = AVColorTransferCharacteristic(colour.transfer);
    ctx->color_range = e.codecId == AV_CODEC_ID_MJPEG ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    if (e.codecId == AV_CODEC_ID_H264)
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER; // SPS and PPS go to 'avcC'
    if (e.globalQuality > 0) {
        ctx->flags |= AV_CODEC_FLAG_QSCALE;
        ctx->global_quality = FF_QP2LAMBDA * e.globalQuality;
        ctx->gop_size = 0; // intra only
    }
    if (e.codecId == AV_CODEC_ID_RAWVIDEO)
        ctx->codec_tag = 0;
    AVDictionary *raw = nullptr;
    if ((e.options[0] && av_dict_parse_string(&raw, e.options, "=", ":", 0) < 0) ||
        (!more.empty() && av_dict_parse_string(&raw, more.c_str(), "=", ":", 0) < 0)) {
        av_dict_free(&raw);
        return codecErr;
    }
    DictPtr opts(raw);
    raw = opts.release();
    int ret = avcodec_open2(ctx.get(), enc, &raw);
    opts.reset(raw);
    if (ret < 0) // DV: no encoder for such a size
        return FfmpegFailure(e.codecId == AV_CODEC_ID_DVVIDEO ? noCodecErr : codecErr, ret);
    *out = std::move(ctx);
    return noErr;
}

// ProRes from the encoder that picks its quantisers itself: two encoders
// for the picture's halves, each with the whole picture's bits per
// macroblock (the encoder would pick its rate from the picture's size),
// the bottom one on a thread of its own when two may run. The frames do not
// depend on that. nullptr when the picture is too low to split or an
// encoder cannot open; the whole picture's encoder is used then.
std::unique_ptr<ProresHalves> openHalves(const CodecMapEntry &e, const AVCodecContext *whole, int w,
                                         int h, const Colour &colour) {
    int64_t bitsPerMb = 0;
    if (e.codecId != AV_CODEC_ID_PRORES || std::strcmp(e.encoder, "prores_ks") != 0 ||
        ProresTopLines(h) <= 0 ||
        av_opt_get_int(whole->priv_data, "bits_per_mb", 0, &bitsPerMb) < 0 || bitsPerMb <= 0)
        return nullptr;
    const CodecMapEntry *entry = &e;
    auto open = [entry, w, colour](int lines, int64_t bits, CodecPtr *out) {
        return openContext(*entry, w, lines, colour, 1, "bits_per_mb=" + std::to_string(bits), out);
    };
    // When the first split's encoders cannot open, the whole picture's
    // encoder is used.
    std::unique_ptr<ProresHalves> halves;
    try {
        halves =
            std::make_unique<ProresHalves>(w, h, bitsPerMb, open, SteadyClockNow,
                                           MoviesThreadsInternal(kHalvesThreads) >= kHalvesThreads);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    return halves->open() == noErr ? std::move(halves) : nullptr;
}

} // namespace

OSErr OpenEncoder(EncoderCache &cache, const CodecMapEntry &e, int w, int h, const Colour &colour) {
    if (cache.ctx && cache.code == e.code && cache.width == w && cache.height == h &&
        cache.colour == colour)
        return noErr;
    cache = EncoderCache{};
    CodecPtr ctx;
    OSErr err = openContext(e, w, h, colour, MoviesThreadsInternal(kEncodeThreads), "", &ctx);
    if (err != noErr)
        return err;
    cache.halves = openHalves(e, ctx.get(), w, h, colour);
    cache.code = e.code;
    cache.width = w;
    cache.height = h;
    cache.colour = colour;
    cache.ctx = std::move(ctx);
    return noErr;
}

OSErr EncodePicture(EncoderCache &cache, AVFrame *frame, AVPacket *pkt) {
    AVCodecContext *ctx = cache.ctx.get();
    frame->pts = cache.nextPts++;
    frame->pict_type = AV_PICTURE_TYPE_I;
    int ret = avcodec_send_frame(ctx, frame);
    if (ret < 0)
        return FfmpegFailure(codecErr, ret);
    ret = avcodec_receive_packet(ctx, pkt);
    if (ret == AVERROR(EAGAIN)) {
        if ((ret = avcodec_send_frame(ctx, nullptr)) < 0)
            return FfmpegFailure(codecErr, ret);
        ret = avcodec_receive_packet(ctx, pkt);
        cache.ctx.reset();
    }
    return ret < 0 ? FfmpegFailure(codecErr, ret) : noErr;
}
