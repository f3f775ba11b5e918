// Decoded frames in the decoder's own pixel format, handed out as
// NativeFrame references, and new frames of the same format to build in.
#include <algorithm>
#include <new>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include "common/native_frame.h"
#include "movies/call_result.h"
#include "read/movie_reader.h"
#include "toolbox/movies.h"
#include "toolbox/native_frames.h"

// Hands out a record that the caller frees with DisposeNativeFrame. `*out` stays null until the
// record is complete, so each failure path after the allocation deletes the record itself. A time
// before the first start gives the first sample.
OSErr GetMovieNativeFrame(Movie theMovie, TimeValue time, NativeFrame *out) {
    if (!out)
        return MoviesCallResult(paramErr);
    *out = nullptr;
    VideoDecoder *v = MovieVideoDecoder(theMovie);
    if (!v)
        return GetMoviesError();
    const int64_t d = DisplayIndexShownAt(v, time);
    auto *rec = new (std::nothrow) NativeFrameRecord;
    if (!rec)
        return MoviesCallResult(memFullErr);
    rec->frame.reset(av_frame_alloc());
    if (!rec->frame || !DecodeNativeFrame(theMovie, v, d, rec->frame.get())) {
        OSErr err = rec->frame ? GetMoviesError() : memFullErr;
        delete rec;
        return MoviesCallResult(err);
    }
    // ProRes: the sample too, whose slices a picture built from this frame
    // may take over where it does not change.
    const MovieReader &r = *theMovie->reader;
    if (v->streamIndex >= 0 && unsigned(v->streamIndex) < r.format->nb_streams &&
        r.format->streams[v->streamIndex]->codecpar->codec_id == AV_CODEC_ID_PRORES) {
        const SampleEntry &s = SampleShownAt(v, time);
        try {
            // resize throws where the nothrow new above returns null; caught here so that the
            // failure comes back as memFullErr.
            rec->sample.resize(s.size);
        } catch (const std::bad_alloc &) {
            delete rec;
            return MoviesCallResult(memFullErr);
        }
        if (ReadVideoSample(theMovie, s, rec->sample.data()) != noErr)
            rec->sample.clear(); // the picture is there; nothing is taken from it
    }
    *out = rec;
    return MoviesCallResult(noErr);
}

// Makes a frame with buffers of its own in the format and size of `like`. av_frame_copy_props
// brings over metadata such as timestamps and colour properties, not the pixels, so the caller
// must fill the planes.
OSErr NewNativeFrameLike(NativeFrame like, NativeFrame *out) {
    if (!like || !like->frame || !out)
        return MoviesCallResult(paramErr);
    *out = nullptr;
    auto *rec = new (std::nothrow) NativeFrameRecord;
    if (!rec)
        return MoviesCallResult(memFullErr);
    rec->frame.reset(av_frame_alloc());
    if (rec->frame) {
        // av_frame_get_buffer sizes the planes from these three fields, so they must be set first.
        rec->frame->format = like->frame->format;
        rec->frame->width = like->frame->width;
        rec->frame->height = like->frame->height;
    }
    if (!rec->frame || av_frame_get_buffer(rec->frame.get(), 0) < 0 ||
        av_frame_copy_props(rec->frame.get(), like->frame.get()) < 0) {
        delete rec;
        return MoviesCallResult(memFullErr);
    }
    *out = rec;
    return MoviesCallResult(noErr);
}

// Fills one entry per plane and returns their number, or 0 for a format it does not describe. The
// pointers lead into the frame's own buffers, so they must not be used after the frame is disposed
// of.
int GetNativeFramePlanes(NativeFrame frame, NativePlane planes[kNativeMaxPlanes]) {
    if (!frame || !frame->frame || !planes)
        return 0;
    const AVFrame *f = frame->frame.get();
    const auto format = AVPixelFormat(f->format);
    const AVPixFmtDescriptor *d = av_pix_fmt_desc_get(format);
    if (!d ||
        (d->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM)))
        return 0;
    int lines[kNativeMaxPlanes] = {};
    ptrdiff_t strides[kNativeMaxPlanes] = {};
    for (int i = 0; i < kNativeMaxPlanes; i++)
        strides[i] = f->linesize[i];
    // Bytes of pixels per row, rows per plane.
    int bytes[kNativeMaxPlanes] = {};
    // Row bytes without padding, which linesize may include: 1920 pixels of planar 10-bit 4:2:2
    // take 3840 bytes in plane 0 and 1920 in planes 1 and 2.
    if (av_image_fill_linesizes(bytes, format, f->width) < 0)
        return 0;
    const int count = av_pix_fmt_count_planes(format);
    for (int i = 0; i < count && i < kNativeMaxPlanes; i++) {
        const bool chroma = (i == 1 || i == 2);
        // Rounded up for odd heights: 1081 rows at 4:2:0 give 541 chroma rows. Formats without
        // vertical subsampling have a shift of 0 and keep the full height.
        lines[i] = chroma ? AV_CEIL_RSHIFT(f->height, d->log2_chroma_h) : f->height;
        planes[i].data = f->data[i];
        planes[i].stride = long(strides[i]);
        planes[i].rowBytes = bytes[i];
        planes[i].rows = lines[i];
        planes[i].sampleBytes = d->comp[0].depth > 8 ? 2 : 1;
    }
    return std::min(count, kNativeMaxPlanes);
}

void DisposeNativeFrame(NativeFrame frame) {
    delete frame;
}
