#include "codecs/encoder_input.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "codecs/sample_packing.h"
#include "colour/argb_to_yuv422.h"
#include "draw/gworld_internal.h"
#include "toolbox/movies.h"

namespace {

// Accurate rounding; the chroma subsampling of swscale's own RGB input
// stage (not SWS_FULL_CHR_H_INP), which takes back the chroma that the
// decoding side's full chroma interpolation spread: a 4:2:2 frame captured
// and compressed again keeps above 50 dB in every plane (measured on a
// blurred test pattern with grain, made in RGB).
constexpr int kSwsFlags = SWS_BICUBIC | SWS_ACCURATE_RND;
// Conversion threads: swscale's own slice threads on the two cores.
constexpr int kConvertThreads = 2;

void noFree(void *, uint8_t *) {}

// The toolbox's own conversion where it gives swscale's bytes: the 4:2:2
// formats it covers, even widths (for an odd one swscale reads a pixel past
// each row's end), little-endian 10-bit words.
bool ownConversion(const CodecMapEntry &e, int w, const Colour &colour, yuv422::Target *t) {
    if (w % 2 != 0)
        return false;
    switch (e.pixFmt) {
    case AV_PIX_FMT_UYVY422:
        t->layout = yuv422::Layout::Uyvy8;
        break;
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUVJ422P:
        t->layout = yuv422::Layout::Planar8;
        break;
    case AV_PIX_FMT_YUV422P10LE:
        t->layout = yuv422::Layout::Planar10;
        break;
    default:
        return false;
    }
    t->matrix = IsBt709(colour) ? yuv422::Matrix::Bt709 : yuv422::Matrix::Bt601;
    t->fullRange = e.codecId == AV_CODEC_ID_MJPEG;
    return true;
}

} // namespace

OSErr ConvertToEncoderFrame(EncoderCache &cache, PixMapHandle src, const Rect *r,
                            const CodecMapEntry &e, const Colour &colour, AVFrame *frame) {
    const int w = r->right - r->left, h = r->bottom - r->top;
    frame->format = e.pixFmt;
    frame->width = w;
    frame->height = h;
    if (av_frame_get_buffer(frame, 0) < 0)
        return memFullErr;
    const PixMapRecord &pm = **src;
    uint8_t *base = reinterpret_cast<uint8_t *>(pm.baseAddr) +
                    ptrdiff_t(r->top - pm.bounds.top) * pm.rowBytes +
                    ptrdiff_t(r->left - pm.bounds.left) * 4;
    yuv422::Target own;
    if (ownConversion(e, w, colour, &own)) {
        yuv422::Planes out;
        for (int i = 0; i < 3; i++) {
            out.plane[i] = frame->data[i];
            out.stride[i] = frame->linesize[i];
        }
        yuv422::convert(base, pm.rowBytes, w, h, own, out);
        return noErr;
    }
    if (!cache.sws) {
        // Made once per encoder (its code fixes the size and pixel format),
        // with swscale's slice threads: the frames are the same size, so
        // the slices need no lines of each other and the result does not
        // depend on the threads.
        SwsPtr c(sws_alloc_context());
        if (!c || av_opt_set_int(c.get(), "srcw", w, 0) < 0 ||
            av_opt_set_int(c.get(), "srch", h, 0) < 0 ||
            av_opt_set_int(c.get(), "src_format", AV_PIX_FMT_ARGB, 0) < 0 ||
            av_opt_set_int(c.get(), "dstw", w, 0) < 0 ||
            av_opt_set_int(c.get(), "dsth", h, 0) < 0 ||
            av_opt_set_int(c.get(), "dst_format", e.pixFmt, 0) < 0 ||
            av_opt_set_int(c.get(), "sws_flags", kSwsFlags, 0) < 0 ||
            av_opt_set_int(c.get(), "threads", MoviesThreadsInternal(kConvertThreads), 0) < 0 ||
            sws_init_context(c.get(), nullptr, nullptr) < 0)
            return codecErr;
        cache.sws = std::move(c);
    }
    const bool fullRange = e.codecId == AV_CODEC_ID_MJPEG;
    const int *table = sws_getCoefficients(IsBt709(colour) ? SWS_CS_ITU709 : SWS_CS_ITU601);
    const AVPixFmtDescriptor *d = av_pix_fmt_desc_get(e.pixFmt);
    if (d && !(d->flags & AV_PIX_FMT_FLAG_RGB) &&
        sws_setColorspaceDetails(cache.sws.get(), table, 1, table, fullRange ? 1 : 0, 0, 1 << 16,
                                 1 << 16) < 0)
        return codecErr;
    // The world's rows as the source frame, without a copy: a reference
    // that frees nothing (swscale's threaded interface wants one).
    FramePtr in(av_frame_alloc());
    if (!in)
        return memFullErr;
    in->format = AV_PIX_FMT_ARGB;
    in->width = w;
    in->height = h;
    in->data[0] = base;
    in->linesize[0] = int(pm.rowBytes);
    in->buf[0] = av_buffer_create(base, size_t(pm.rowBytes) * size_t(h - 1) + size_t(w) * 4, noFree,
                                  nullptr, 0);
    if (!in->buf[0])
        return memFullErr;
    if (sws_scale_frame(cache.sws.get(), frame, in.get()) < 0)
        return codecErr;
    if (e.code == FOUR_CHAR_CODE("yuv2"))
        FlipYuv2Chroma(frame, w, h);
    return noErr;
}
