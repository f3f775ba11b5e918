// One encoded picture as a sample and its image description: the
// encoder's packet (or the ProRes halves' frame) in the codec's sample
// layout, the description filled in with the codec's set-up data and the
// 'colr' and 'fiel' atoms, and the compression calls with the encoder they
// use passed in (the media's own, or one for a single call).
#pragma once

#include "codecs/codec_map.h"
#include "codecs/colour_choice.h"
#include "codecs/encoder_cache.h"
#include "codecs/prores_reuse.h"
#include "toolbox/compression.h"
#include "toolbox/native_frames.h"

// The most bytes a sample of w x h pixels may take.
long MaxCompressedSize(int w, int h);

// The next sample the cache's encoder still holds at the end of the
// pictures (CompressEncoderFrame with no picture), with its description; a
// description with dataSize 0 (or an empty handle) when none is left.
OSErr FlushEncoderFrame(EncoderCache &cache, ImageDescriptionHandle desc, Ptr data);

// Encodes `frame` (w x h, in `e`'s pixel format and `colour`) with the
// encoder open in `cache`, into `data` (MaxCompressedSize bytes) and
// `desc`; ProRes takes the slices `sources` hold (count of them).
OSErr CompressEncoderFrame(EncoderCache &cache, const CodecMapEntry &e, int w, int h,
                           const Colour &colour, AVFrame *frame, const ProresSource *sources,
                           int count, ImageDescriptionHandle desc, Ptr data);

// CompressImage and CompressNativeFrameFrom with the encoder kept in `cache`.
OSErr CompressImageWith(EncoderCache &cache, PixMapHandle src, const Rect *srcRect, CodecType cType,
                        ImageDescriptionHandle desc, Ptr data);
OSErr CompressNativeFrameWith(EncoderCache &cache, NativeFrame frame, const NativeFrame *sources,
                              int count, CodecType cType, ImageDescriptionHandle desc, Ptr data);
