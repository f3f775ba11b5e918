// Compressing decoded frames in the decoder's own pixel format, without a
// conversion, into samples of a codec whose encoder takes that format.
#include <vector>

#include "codecs/codec_map.h"
#include "codecs/colour_choice.h"
#include "codecs/encoded_sample.h"
#include "codecs/encoder_cache.h"
#include "codecs/encoder_settings.h"
#include "common/native_frame.h"
#include "toolbox/native_frames.h"

Boolean NativeFrameCompressible(NativeFrame frame, CodecType cType) {
    const CodecMapEntry *e = FindCodecEntry(cType);
    // 'yuv2' keeps its chroma signed, unlike the decoder's frames.
    // MPEG-2, FFV1, DNxHD and HEVC take any format their encoder knows.
    return frame && frame->frame && e && e->encoder && e->code != FOUR_CHAR_CODE("yuv2") &&
           EncoderTakesFormat(*e, AVPixelFormat(frame->frame->format)) &&
           avcodec_find_encoder_by_name(e->encoder);
}

OSErr CompressNativeFrame(NativeFrame frame, CodecType cType, ImageDescriptionHandle desc,
                          Ptr data) {
    return CompressNativeFrameFrom(frame, nullptr, 0, cType, desc, data);
}

OSErr CompressNativeFrameFrom(NativeFrame frame, const NativeFrame *sources, int count,
                              CodecType cType, ImageDescriptionHandle desc, Ptr data) {
    EncoderCache forThisCall;
    return CompressNativeFrameWith(forThisCall, frame, sources, count, cType, desc, data);
}

OSErr CompressNativeFrameWith(EncoderCache &cache, NativeFrame frame, const NativeFrame *sources,
                              int count, CodecType cType, ImageDescriptionHandle desc, Ptr data) {
    if (!desc || !data || !frame || !frame->frame)
        return paramErr;
    AVFrame *f = frame->frame.get();
    const int w = f->width, h = f->height;
    if (w <= 0 || h <= 0 || w > 32767 || h > 32767)
        return paramErr;
    if (!NativeFrameCompressible(frame, cType))
        return noCodecErr;
    const CodecMapEntry *e = FindCodecEntry(cType);
    // No conversion: the colour is the decoded frame's where it states one,
    // else the description's or the size's.
    const Colour colour = ChooseFrameColour(f, ChooseColour(desc, h));
    OSErr err = OpenEncoder(cache, *e, w, h, colour, AVPixelFormat(f->format));
    if (err != noErr)
        return err;
    // A frame of its own for the encoder: the source's frame keeps its
    // properties (interlacing, times), which are not this picture's.
    FramePtr own(av_frame_alloc());
    if (!own || av_frame_ref(own.get(), f) < 0)
        return memFullErr;
    own->interlaced_frame = 0;
    own->top_field_first = 0;
    own->pts = AV_NOPTS_VALUE;
    own->color_range = e->codecId == AV_CODEC_ID_MJPEG ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    // The sources that kept their samples (ProRes ones).
    std::vector<ProresSource> from;
    for (int k = 0; sources && k < count; k++)
        if (sources[k] && sources[k]->frame && !sources[k]->sample.empty())
            from.push_back(
                {sources[k]->frame.get(), sources[k]->sample.data(), sources[k]->sample.size()});
    return CompressEncoderFrame(cache, cache.entry, w, h, colour, own.get(), from.data(),
                                int(from.size()), desc, data);
}
