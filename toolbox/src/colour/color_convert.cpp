// Colour conversion of decoded frames into 32-bit ARGB: the file's colour
// matrix and range, accurate rounding, and interlaced 4:2:0 pictures
// converted one field at a time so that the chroma of one field never
// bleeds into the other.
#include <cstring>

#include <algorithm>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include "colour/color_convert.h"
#include "colour/yuv422_to_argb.h"
#include "toolbox/movies.h"

namespace {

// bicubic for any scaling, accurate rounding, full chroma interpolation.
constexpr int kSwsFlags = SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;
// Conversion threads on the two cores: swscale's own slice threads, or
// the two halves of the rows of our own conversion.
constexpr int kConvertThreads = 2;

// A conversion context for these sizes and formats, kept while they stay.
SwsContext *context(SwsPtr &ctx, int key[5], int srcW, int srcH, AVPixelFormat srcFmt, int dstW,
                    int dstH) {
    const int want[5] = {srcW, srcH, int(srcFmt), dstW, dstH};
    if (ctx && std::equal(want, want + 5, key))
        return ctx.get();
    ctx.reset(sws_alloc_context());
    if (!ctx)
        return nullptr;
    SwsContext *c = ctx.get();
    if (av_opt_set_int(c, "srcw", srcW, 0) < 0 || av_opt_set_int(c, "srch", srcH, 0) < 0 ||
        av_opt_set_int(c, "src_format", srcFmt, 0) < 0 || av_opt_set_int(c, "dstw", dstW, 0) < 0 ||
        av_opt_set_int(c, "dsth", dstH, 0) < 0 ||
        av_opt_set_int(c, "dst_format", AV_PIX_FMT_ARGB, 0) < 0 ||
        av_opt_set_int(c, "sws_flags", kSwsFlags, 0) < 0 ||
        av_opt_set_int(c, "threads", MoviesThreadsInternal(kConvertThreads), 0) < 0 ||
        sws_init_context(c, nullptr, nullptr) < 0) {
        ctx.reset();
        return nullptr;
    }
    std::copy(want, want + 5, key);
    return c;
}

void noFree(void *, uint8_t *) {}

// Converts `src` into ARGB rows at `dst`, `stride` bytes apart, through
// swscale's threaded frame interface.
OSErr scaleInto(SwsContext *c, const AVFrame *src, uint8_t *dst, int stride, int width,
                int height) {
    FramePtr out(av_frame_alloc());
    if (!out)
        return memFullErr;
    out->format = AV_PIX_FMT_ARGB;
    out->width = width;
    out->height = height;
    out->data[0] = dst;
    out->linesize[0] = stride;
    // The target belongs to the caller: a reference that frees nothing.
    out->buf[0] = av_buffer_create(dst, size_t(stride) * size_t(height - 1) + size_t(width) * 4,
                                   noFree, nullptr, 0);
    if (!out->buf[0])
        return memFullErr;
    return sws_scale_frame(c, out.get(), src) < 0 ? codecErr : noErr;
}

// The frame's colour matrix; unspecified: BT.601 for standard definition
// (up to 576 lines), BT.709 above.
int colourMatrix(const AVFrame *f, const AVCodecParameters *par) {
    AVColorSpace cs = f->colorspace;
    if (cs == AVCOL_SPC_UNSPECIFIED && par)
        cs = par->color_space;
    if (cs == AVCOL_SPC_UNSPECIFIED || cs == AVCOL_SPC_RESERVED || cs == AVCOL_SPC_RGB)
        return f->height > 576 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    return int(cs);
}

// 1 for full range, 0 for limited; unspecified: full for the JPEG formats,
// limited for every other Y'CbCr format.
int sourceRange(const AVFrame *f, const AVCodecParameters *par) {
    const AVPixelFormat fmt = AVPixelFormat(f->format);
    if (fmt == AV_PIX_FMT_YUVJ420P || fmt == AV_PIX_FMT_YUVJ422P || fmt == AV_PIX_FMT_YUVJ444P ||
        fmt == AV_PIX_FMT_YUVJ440P || fmt == AV_PIX_FMT_YUVJ411P)
        return 1;
    AVColorRange r = f->color_range;
    if (r == AVCOL_RANGE_UNSPECIFIED && par)
        r = par->color_range;
    return r == AVCOL_RANGE_JPEG ? 1 : 0;
}

bool interlaced(const AVFrame *f, const AVCodecParameters *par) {
    if (f->interlaced_frame)
        return true;
    return par && par->field_order != AV_FIELD_UNKNOWN && par->field_order != AV_FIELD_PROGRESSIVE;
}

OSErr setColour(SwsContext *ctx, const AVFrame *f, const AVCodecParameters *par) {
    const int *inv = sws_getCoefficients(colourMatrix(f, par));
    const int *tbl = sws_getCoefficients(SWS_CS_DEFAULT);
    // Brightness 0, contrast and saturation 1.0 (16.16).
    if (sws_setColorspaceDetails(ctx, inv, sourceRange(f, par), tbl, 1, 0, 1 << 16, 1 << 16) < 0) {
        // RGB sources have no matrix to set; that is no failure.
        const AVPixFmtDescriptor *d = av_pix_fmt_desc_get(AVPixelFormat(f->format));
        if (!d || !(d->flags & AV_PIX_FMT_FLAG_RGB))
            return codecErr;
    }
    return noErr;
}

// One field of a frame (field 0: even lines, 1: odd lines) as a frame of its
// own, chroma lines of the same field only; a field whose chroma would need
// a line past the picture repeats its last chroma line.
OSErr extractField(const AVFrame *src, int field, AVFrame *dst) {
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(AVPixelFormat(src->format));
    if (!desc)
        return codecErr;
    const int h = (src->height - field + 1) / 2;
    dst->format = src->format;
    dst->width = src->width;
    dst->height = h;
    if (av_frame_get_buffer(dst, 0) < 0)
        return memFullErr;
    const int planes = av_pix_fmt_count_planes(AVPixelFormat(src->format));
    for (int p = 0; p < planes; p++) {
        const bool chroma = (p == 1 || p == 2) && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
        const int shift = chroma ? desc->log2_chroma_h : 0;
        const int srcLines = -((-src->height) >> shift);
        const int dstLines = -((-h) >> shift);
        const int linesize = av_image_get_linesize(AVPixelFormat(src->format), src->width, p);
        if (linesize < 0)
            return codecErr;
        for (int y = 0; y < dstLines; y++) {
            int sy = field + 2 * y;
            while (sy >= srcLines && sy >= 2)
                sy -= 2;
            if (sy >= srcLines)
                sy = srcLines - 1;
            std::memcpy(dst->data[p] + ptrdiff_t(y) * dst->linesize[p],
                        src->data[p] + ptrdiff_t(sy) * src->linesize[p], size_t(linesize));
        }
    }
    return noErr;
}

// The narrowest 4:1:1 row whose edge pixels swscale filters as the
// conversion of our own does.
constexpr int kOwn411MinWidth = 28;

// The conversion of our own for unscaled 4:2:2 frames of even width of 14
// or more and 4:1:1 frames of a width of 28 or more that is a multiple of 4
// (the widths where it gives swscale's bytes); false when the frame is not
// one of those.
bool convertOwn(FrameConversion *v, const AVFrame *f, const AVCodecParameters *par, int outWidth,
                int outHeight, uint8_t *argb) {
    if (f->width != outWidth || f->height != outHeight || f->width < 14 || f->width % 2 != 0)
        return false;
    yuv422::Source src;
    bool full = sourceRange(f, par) == 1;
    switch (AVPixelFormat(f->format)) {
    case AV_PIX_FMT_UYVY422:
        src.layout = yuv422::Layout::Uyvy;
        break;
    case AV_PIX_FMT_YUYV422:
        src.layout = yuv422::Layout::Yuyv;
        break;
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUVJ422P:
        src.layout = yuv422::Layout::Planar8;
        break;
    case AV_PIX_FMT_YUV422P10LE:
        src.layout = yuv422::Layout::Planar10;
        break;
    case AV_PIX_FMT_YUV411P:
        // DV's: swscale's bytes at widths of whole chroma samples from 28 on.
        if (f->width % 4 != 0 || f->width < kOwn411MinWidth)
            return false;
        src.layout = yuv422::Layout::Planar411;
        break;
    default:
        return false;
    }
    const int planes =
        src.layout == yuv422::Layout::Uyvy || src.layout == yuv422::Layout::Yuyv ? 1 : 3;
    for (int p = 0; p < planes; p++) {
        if (!f->data[p] || f->linesize[p] <= 0)
            return false;
        src.plane[p] = f->data[p];
        src.stride[p] = f->linesize[p];
    }
    yuv422::Matrix m;
    if (!yuv422::MakeMatrix(sws_getCoefficients(colourMatrix(f, par)), full, &m))
        return false;
    // Each output row reads its own source row alone: the two halves of
    // the rows on two threads give the same bytes.
    const ptrdiff_t stride = ptrdiff_t(outWidth) * 4;
    auto rows = [&](int first, int end) {
        yuv422::Source part = src;
        for (int p = 0; p < planes; p++)
            part.plane[p] += part.stride[p] * first;
        yuv422::ToArgb(part, m, outWidth, end - first, argb + stride * first, stride);
    };
    const bool threaded = v && MoviesThreadsInternal(kConvertThreads) >= kConvertThreads;
    if (v)
        v->halves.run(outHeight, threaded, rows);
    else
        rows(0, outHeight);
    return true;
}

} // namespace

OSErr ConvertFrameToARGB(FrameConversion *v, const AVFrame *frame, const AVCodecParameters *par,
                         int outWidth, int outHeight, uint8_t *argb) {
    if (!frame || outWidth <= 0 || outHeight <= 0)
        return paramErr;
    if (convertOwn(v, frame, par, outWidth, outHeight, argb))
        return noErr;
    return ConvertFrameWithSwscale(v, frame, par, outWidth, outHeight, argb);
}

OSErr ConvertFrameWithSwscale(FrameConversion *v, const AVFrame *frame,
                              const AVCodecParameters *par, int outWidth, int outHeight,
                              uint8_t *argb) {
    if (!v || !frame || outWidth <= 0 || outHeight <= 0)
        return paramErr;
    const AVPixelFormat fmt = AVPixelFormat(frame->format);
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(fmt);
    if (!desc)
        return codecErr;
    const int outStride = outWidth * 4;

    const bool byField = desc->log2_chroma_h > 0 && !(desc->flags & AV_PIX_FMT_FLAG_RGB) &&
                         interlaced(frame, par) && outHeight == frame->height && frame->height >= 2;
    if (!byField) {
        SwsContext *c =
            context(v->sws, v->swsKey, frame->width, frame->height, fmt, outWidth, outHeight);
        if (!c)
            return codecErr;
        OSErr err = setColour(c, frame, par);
        if (err != noErr)
            return err;
        return scaleInto(c, frame, argb, outStride, outWidth, outHeight);
    }
    for (int field = 0; field < 2; field++) {
        FramePtr f(av_frame_alloc());
        if (!f)
            return memFullErr;
        OSErr err = extractField(frame, field, f.get());
        if (err != noErr)
            return err;
        SwsContext *c =
            context(v->swsField, v->swsFieldKey, f->width, f->height, fmt, outWidth, f->height);
        if (!c)
            return codecErr;
        err = setColour(c, frame, par);
        if (err != noErr)
            return err;
        err = scaleInto(c, f.get(), argb + ptrdiff_t(field) * outStride, outStride * 2, outWidth,
                        f->height);
        if (err != noErr)
            return err;
    }
    return noErr;
}
