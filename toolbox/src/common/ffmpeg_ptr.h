// common/: what every part of the toolbox shares and nothing else. Here:
// FFmpeg's objects as unique_ptrs with their own free functions, one deleter
// and one alias a kind, for the reading, writing, codec and colour parts
// alike. Depends on FFmpeg's headers only.
#pragma once

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

// A demuxer's context, opened by avformat_open_input.
struct InputContextCloser {
    void operator()(AVFormatContext *c) const { avformat_close_input(&c); }
};
using InputContextPtr = std::unique_ptr<AVFormatContext, InputContextCloser>;

// A muxer's context, made by avformat_alloc_output_context2 (its I/O context
// is not its own: see IoContextPtr).
struct OutputContextFreer {
    void operator()(AVFormatContext *c) const { avformat_free_context(c); }
};
using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputContextFreer>;

// A custom I/O context and the buffer it was given (av_malloc'ed), which it
// may have replaced with one of its own.
struct IoContextFreer {
    void operator()(AVIOContext *io) const {
        if (io)
            av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
using IoContextPtr = std::unique_ptr<AVIOContext, IoContextFreer>;

struct CodecContextFreer {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecContextFreer>;

struct FrameFreer {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;

struct PacketFreer {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;

struct SwsFreer {
    void operator()(SwsContext *c) const { sws_freeContext(c); }
};
using SwsPtr = std::unique_ptr<SwsContext, SwsFreer>;

struct DictFreer {
    void operator()(AVDictionary *d) const { av_dict_free(&d); }
};
using DictPtr = std::unique_ptr<AVDictionary, DictFreer>;
