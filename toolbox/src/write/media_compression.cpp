// Compressing the samples of a new media with the encoder the media keeps:
// opened by the first call, kept between calls of the same code, size and
// colour, and gone with the media's movie.
#include <new>

#include "codecs/encoded_sample.h"
#include "codecs/encoder_cache.h"
#include "movies/movie_internal.h"
#include "toolbox/compression.h"
#include "toolbox/native_frames.h"

void EncoderCacheDeleter::operator()(EncoderCache *c) const {
    delete c;
}

namespace {

// The media's encoder, made on its first use; nullptr when there is no
// memory for it.
EncoderCache *encoderOf(Media theMedia) {
    if (!theMedia->encoder) {
        EncoderCache *made = new (std::nothrow) EncoderCache;
        if (!made)
            return nullptr;
        theMedia->encoder.reset(made);
    }
    return theMedia->encoder.get();
}

} // namespace

OSErr CompressMediaImage(Media theMedia, PixMapHandle src, const Rect *srcRect, CodecQ,
                         CodecType cType, ImageDescriptionHandle desc, Ptr data) {
    if (!theMedia)
        return paramErr;
    EncoderCache *cache = encoderOf(theMedia);
    if (!cache)
        return memFullErr;
    return CompressImageWith(*cache, src, srcRect, cType, desc, data);
}

OSErr CompressMediaNativeFrameFrom(Media theMedia, NativeFrame frame, const NativeFrame *sources,
                                   int count, CodecType cType, ImageDescriptionHandle desc,
                                   Ptr data) {
    if (!theMedia)
        return paramErr;
    EncoderCache *cache = encoderOf(theMedia);
    if (!cache)
        return memFullErr;
    return CompressNativeFrameWith(*cache, frame, sources, count, cType, desc, data);
}
