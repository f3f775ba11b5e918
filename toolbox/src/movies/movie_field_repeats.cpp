// Repeat-field flags of a movie's video, as its decoder reports them
// (AVFrame::repeat_pict).
#include "toolbox/movie_field_repeats.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "common/file_input.h"
#include "common/ffmpeg_ptr.h"
#include "movies/movie_internal.h"

namespace {

// Frames decoded to look for a repeated field: two cadence cycles and more,
// so that a repeat shows however the cycle starts.
constexpr int kFramesLooked = 12;

// avcodec_free_context takes the pointer's address and nulls it; here that clears only the
// parameter, which is enough because the unique_ptr is giving the pointer up.
struct CodecContextFree {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};

} // namespace

// Every failure to open, probe or decode answers false just as a movie without repeats does, and
// no toolbox error is recorded, so false also covers "could not tell".
Boolean MovieVideoRepeatsFields(Movie theMovie) {
    if (!theMovie || theMovie->path.empty())
        return false;
    InputContextPtr in;
    if (OpenFileInputInternal(theMovie->path, nullptr, &in) < 0 ||
        avformat_find_stream_info(in.get(), nullptr) < 0)
        return false;
    const AVCodec *codec = nullptr;
    const int index = av_find_best_stream(in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || !codec)
        return false;
    std::unique_ptr<AVCodecContext, CodecContextFree> ctx(avcodec_alloc_context3(codec));
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    PacketPtr pkt(av_packet_alloc());
    if (!ctx || !frame || !pkt ||
        avcodec_parameters_to_context(ctx.get(), in->streams[index]->codecpar) < 0 ||
        avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return false;
    int decoded = 0;
    bool flushing = false;
    // Frames are taken out before a packet goes in: a packet is sent only after the decoder
    // answered EAGAIN, when it is ready to accept one.
    while (decoded < kFramesLooked) {
        int ret = avcodec_receive_frame(ctx.get(), frame.get());
        if (ret == 0) {
            decoded++;
            if (frame->repeat_pict > 0)
                return true;
            continue;
        }
        // The end of the drained decoder arrives here as AVERROR_EOF, so a movie with fewer than
        // kFramesLooked frames stops here.
        if (ret != AVERROR(EAGAIN) || flushing)
            return false;
        ret = av_read_frame(in.get(), pkt.get());
        if (ret < 0) {
            // Any read failure counts as the end of the input. The null packet makes the decoder
            // hand out the frames it still holds for reordering.
            flushing = true;
            if (avcodec_send_packet(ctx.get(), nullptr) < 0)
                return false;
            continue;
        }
        if (pkt->stream_index == index)
            ret = avcodec_send_packet(ctx.get(), pkt.get());
        // Packets of other streams are released too, since each successful read fills pkt with a
        // new reference.
        av_packet_unref(pkt.get());
        if (ret < 0)
            return false;
    }
    return false;
}
