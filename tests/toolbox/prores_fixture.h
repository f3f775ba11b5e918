// ProRes encoding and decoding for the tests of the toolbox's ProRes code:
// FFmpeg's own encoder and decoder, single-threaded.
#pragma once

#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "common/ffmpeg_ptr.h"

using Bytes = std::vector<uint8_t>;

// A single-threaded prores_ks encoder of the profile for w x h; bits per
// macroblock given when > 0, any further options ("key=value:...").
inline CodecPtr openProres(int w, int h, int profile, int64_t bitsPerMb,
                           const char *more = nullptr) {
    const AVCodec *enc = avcodec_find_encoder_by_name("prores_ks");
    CodecPtr ctx(enc ? avcodec_alloc_context3(enc) : nullptr);
    if (!ctx)
        return nullptr;
    ctx->width = w;
    ctx->height = h;
    ctx->pix_fmt = AV_PIX_FMT_YUV422P10;
    ctx->time_base = AVRational{1001, 30000};
    ctx->thread_count = 1;
    AVDictionary *opts = nullptr;
    av_dict_set_int(&opts, "profile", profile, 0);
    if (bitsPerMb > 0)
        av_dict_set_int(&opts, "bits_per_mb", bitsPerMb, 0);
    if (more)
        av_dict_parse_string(&opts, more, "=", ":", 0);
    const int ret = avcodec_open2(ctx.get(), enc, &opts);
    av_dict_free(&opts);
    return ret < 0 ? nullptr : std::move(ctx);
}

inline Bytes encodeWith(AVCodecContext *ctx, AVFrame *frame) {
    PacketPtr pkt(av_packet_alloc());
    if (!pkt || avcodec_send_frame(ctx, frame) < 0 || avcodec_receive_packet(ctx, pkt.get()) < 0)
        return {};
    return Bytes(pkt->data, pkt->data + pkt->size);
}

// The picture a ProRes frame decodes to, or nullptr.
inline FramePtr decodeProres(const Bytes &frame) {
    const AVCodec *dec = avcodec_find_decoder(AV_CODEC_ID_PRORES);
    CodecPtr ctx(dec ? avcodec_alloc_context3(dec) : nullptr);
    PacketPtr pkt(av_packet_alloc());
    FramePtr out(av_frame_alloc());
    if (!ctx || !pkt || !out || frame.empty())
        return nullptr;
    ctx->thread_count = 1;
    ctx->codec_tag = MKTAG('a', 'p', 'c', 'n');
    if (avcodec_open2(ctx.get(), dec, nullptr) < 0 ||
        av_new_packet(pkt.get(), int(frame.size())) < 0)
        return nullptr;
    std::copy(frame.begin(), frame.end(), pkt->data);
    if (avcodec_send_packet(ctx.get(), pkt.get()) < 0 ||
        avcodec_receive_frame(ctx.get(), out.get()) < 0)
        return nullptr;
    return out;
}
