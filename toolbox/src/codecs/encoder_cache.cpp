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
// The libx265 wrapper's option that passes x265's own "key=value:..." on.
constexpr const char *kX265Params = "x265-params";

} // namespace

OSErr NoEncoderFor(const CodecMapEntry *e) {
    if (e && e->encoder) {
        const std::string cause = std::string("FFmpeg has no encoder ") + e->encoder;
        NoteMoviesErrorCauseInternal(noCodecErr, cause.c_str());
    }
    return noCodecErr;
}

namespace {

// An encoder for the code's normal quality (or `settings`) at w x h, with
// `threads` slice threads (x264 and x265 keep their own threading) and any
// further options.
OSErr openContext(const CodecMapEntry &e, int w, int h, const Colour &colour, int threads,
                  const std::string &more, const EncoderSettings &settings, CodecPtr *out) {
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
    if (settings.frameRate.num > 0 && settings.frameRate.den > 0) {
        ctx->framerate = settings.frameRate;
        ctx->time_base = av_inv_q(settings.frameRate);
    }
    ctx->sample_aspect_ratio = AVRational{1, 1};
    ctx->thread_count = threads;
    if (e.codecId != AV_CODEC_ID_H264 && e.codecId != AV_CODEC_ID_HEVC)
        ctx->thread_type = FF_THREAD_SLICE;
    ctx->field_order = AV_FIELD_PROGRESSIVE;
    ctx->colorspace = AVColorSpace(colour.matrix);
    ctx->color_primaries = AVColorPrimaries(colour.primaries);
    ctx->color_trc = AVColorTransferCharacteristic(colour.transfer);
    ctx->color_range = e.codecId == AV_CODEC_ID_MJPEG ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    if (e.codecId == AV_CODEC_ID_H264 || e.codecId == AV_CODEC_ID_HEVC ||
        e.codecId == AV_CODEC_ID_FFV1)
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER; // SPS and PPS go to 'avcC', FFV1's to 'glbl'
    if (settings.bitRate > 0) {
        ctx->bit_rate = settings.bitRate;
    } else if (e.globalQuality > 0) {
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
    if (settings.bitRate > 0)
        av_dict_set(&raw, "crf", nullptr, 0); // the rate, not a constant quality
    if (settings.gopSize > 0) {
        ctx->gop_size = settings.gopSize;
        av_dict_set_int(&raw, "g", settings.gopSize, 0);
        // The source's B-frames (the map's options may say none): their
        // samples come in decode order, each with its display offset.
        ctx->max_b_frames = settings.bFrames;
        av_dict_set_int(&raw, "bf", settings.bFrames, 0);
        // x265 looks further ahead than its B-frames reach, or refuses to
        // encode (the map's low-latency tuning looks ahead not at all).
        if (e.codecId == AV_CODEC_ID_HEVC && settings.bFrames > 0) {
            const AVDictionaryEntry *x265 = av_dict_get(raw, kX265Params, nullptr, 0);
            std::string params = x265 ? std::string(x265->value) + ":" : std::string();
            params += "rc-lookahead=" + std::to_string(settings.bFrames + 1);
            av_dict_set(&raw, kX265Params, params.c_str(), 0);
        }
    }
    if (!settings.options.empty() &&
        av_dict_parse_string(&raw, settings.options.c_str(), "=", ":", 0) < 0) {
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
        return openContext(*entry, w, lines, colour, 1, "bits_per_mb=" + std::to_string(bits),
                           EncoderSettings{}, out);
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

OSErr OpenEncoder(EncoderCache &cache, const CodecMapEntry &e, int w, int h, const Colour &colour,
                  AVPixelFormat pixFmt) {
    CodecMapEntry entry = e;
    if (pixFmt == AV_PIX_FMT_NONE)
        pixFmt = cache.settings.pixFmt;
    if (pixFmt != AV_PIX_FMT_NONE && EncoderTakesFormat(e, pixFmt))
        entry.pixFmt = pixFmt;
    if (cache.ctx && cache.code == e.code && cache.width == w && cache.height == h &&
        cache.colour == colour && cache.entry.pixFmt == entry.pixFmt)
        return noErr;
    EncoderSettings settings = std::move(cache.settings);
    cache = EncoderCache{};
    cache.settings = std::move(settings);
    CodecPtr ctx;
    OSErr err = openContext(entry, w, h, colour, MoviesThreadsInternal(kEncodeThreads), "",
                            cache.settings, &ctx);
    if (err != noErr)
        return err;
    // The halves keep the entry they are given: the map's own row (ProRes
    // takes its row's pixel format), not this call's copy.
    if (entry.pixFmt == e.pixFmt)
        cache.halves = openHalves(e, ctx.get(), w, h, colour);
    cache.entry = entry;
    cache.code = e.code;
    cache.width = w;
    cache.height = h;
    cache.colour = colour;
    cache.timeBase = ctx->time_base;
    cache.ctx = std::move(ctx);
    return noErr;
}

OSErr EncodePicture(EncoderCache &cache, AVFrame *frame, AVPacket *pkt) {
    AVCodecContext *ctx = cache.ctx.get();
    const bool gop = cache.settings.gopSize > 1;
    int ret = 0;
    if (!frame) {
        // The end of the pictures: what the encoder still holds, one sample
        // a call.
        if (!ctx)
            return noErr;
        if (!cache.draining && (ret = avcodec_send_frame(ctx, nullptr)) < 0)
            return FfmpegFailure(codecErr, ret);
        cache.draining = true;
        ret = avcodec_receive_packet(ctx, pkt);
        if (ret == AVERROR_EOF) {
            cache.ctx.reset();
            return noErr;
        }
    } else {
        frame->pts = cache.nextPts++;
        frame->pict_type = gop ? AV_PICTURE_TYPE_NONE : AV_PICTURE_TYPE_I;
        ret = avcodec_send_frame(ctx, frame);
        if (ret < 0)
            return FfmpegFailure(codecErr, ret);
        ret = avcodec_receive_packet(ctx, pkt);
        // With a GOP the encoder holds pictures back: their samples come
        // with later calls' and at the end.
        if (ret == AVERROR(EAGAIN) && gop)
            return noErr;
        if (ret == AVERROR(EAGAIN)) {
            if ((ret = avcodec_send_frame(ctx, nullptr)) < 0)
                return FfmpegFailure(codecErr, ret);
            ret = avcodec_receive_packet(ctx, pkt);
            cache.ctx.reset();
        }
    }
    if (ret < 0)
        return FfmpegFailure(codecErr, ret);
    cache.lastSync = !gop || (pkt->flags & AV_PKT_FLAG_KEY);
    cache.lastDisplayOffset = 0;
    if (pkt->pts != AV_NOPTS_VALUE && pkt->dts != AV_NOPTS_VALUE && pkt->pts > pkt->dts)
        cache.lastDisplayOffset = pkt->pts - pkt->dts;
    return noErr;
}
