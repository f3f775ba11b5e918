// Compressing a 32-bit ARGB pixel map into one sample of a codec: the
// colour chosen, the rows converted into the encoder's pixel format, one
// picture encoded, and the image description with the codec's set-up data.
#include "toolbox/compression.h"

#include "codecs/codec_map.h"
#include "codecs/colour_choice.h"
#include "codecs/encoded_sample.h"
#include "codecs/encoder_cache.h"
#include "codecs/encoder_input.h"
#include "common/ffmpeg_ptr.h"
#include "draw/gworld_internal.h"

namespace {

// The rectangle must lie wholly inside the pixel map's bounds and is never clipped: with bounds 0
// to 640 across, a right edge of 641 fails. The sizes are written even when that test fails, so
// callers use them only after true.
bool rectSize(PixMapHandle src, const Rect *r, int *w, int *h) {
    if (!src || !*src || !r)
        return false;
    *w = r->right - r->left;
    *h = r->bottom - r->top;
    const Rect &b = (*src)->bounds;
    return *w > 0 && *h > 0 && r->left >= b.left && r->top >= b.top && r->right <= b.right &&
           r->bottom <= b.bottom;
}

} // namespace

OSErr GetMaxCompressionSize(PixMapHandle src, const Rect *srcRect, short, CodecQ, CodecType cType,
                            CompressorComponent, long *size) {
    // Zeroed first so that every later failure leaves 0 in the caller's variable.
    if (size)
        *size = 0;
    int w = 0, h = 0;
    if (!size || !rectSize(src, srcRect, &w, &h))
        return paramErr;
    const CodecMapEntry *e = FindCodecEntry(cType);
    // The encoder is only looked up by name, not opened, so success does not show that it accepts
    // this size; CanCompressCodecType tests that.
    if (!e || !e->encoder || !avcodec_find_encoder_by_name(e->encoder))
        return NoEncoderFor(e);
    *size = MaxCompressedSize(w, h);
    return noErr;
}

OSErr CanCompressCodecType(CodecType cType, short width, short height) {
    if (width <= 0 || height <= 0)
        return paramErr;
    const CodecMapEntry *e = FindCodecEntry(cType);
    if (!e || !e->encoder)
        return NoEncoderFor(e);
    EncoderCache forThisCall;
    // With no description the colour follows from the height alone: 576 lines give SMPTE 170M, 577
    // give BT.709.
    return OpenEncoder(forThisCall, *e, width, height, ChooseColour(nullptr, height));
}

OSErr CompressImage(PixMapHandle src, const Rect *srcRect, CodecQ, CodecType cType,
                    ImageDescriptionHandle desc, Ptr data) {
    // The cache ends with this call; a caller with a run of pictures can keep one across calls
    // through CompressImageWith.
    EncoderCache forThisCall;
    return CompressImageWith(forThisCall, src, srcRect, cType, desc, data);
}

OSErr CompressImageWith(EncoderCache &cache, PixMapHandle src, const Rect *srcRect, CodecType cType,
                        ImageDescriptionHandle desc, Ptr data) {
    int w = 0, h = 0;
    if (!desc || !data || !rectSize(src, srcRect, &w, &h) || w > 32767 || h > 32767)
        return paramErr;
    const CodecMapEntry *e = FindCodecEntry(cType);
    if (!e || !e->encoder)
        return NoEncoderFor(e);
    // Read before the description is filled in.
    const Colour colour = ChooseColour(desc, h);
    // Opened before the conversion because the steps below take cache.entry, not e. The same
    // colour goes to the encoder, the conversion and the final step, so all three agree.
    OSErr err = OpenEncoder(cache, *e, w, h, colour);
    if (err != noErr)
        return err;
    FramePtr frame(av_frame_alloc());
    if (!frame)
        return memFullErr;
    err = ConvertToEncoderFrame(cache, src, srcRect, cache.entry, colour, frame.get());
    if (err != noErr)
        return err;
    return CompressEncoderFrame(cache, cache.entry, w, h, colour, frame.get(), nullptr, 0, desc,
                                data);
}
