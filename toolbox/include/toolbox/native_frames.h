// Decoded pictures in the decoder's own pixel format and bit depth (10-bit
// 4:2:2 stays 10-bit 4:2:2, DV's 4:1:1 stays 4:1:1), for work on rows and
// fields without a round trip through RGB, and their compression into a
// codec that takes that format as it is.
#pragma once

#include <cstdint>

#include "toolbox/compression.h"
#include "toolbox/image_description.h"
#include "toolbox/types.h"

struct NativeFrameRecord;
using NativeFrame = NativeFrameRecord *;

constexpr int kNativeMaxPlanes = 4;

// One plane: `rows` rows of `rowBytes` bytes of pixels, `stride` bytes apart.
// Row r of a plane belongs to the picture's field r % 2 in every plane (the
// chroma of 4:2:0 included, as interlaced 4:2:0 stores it).
struct NativePlane {
    uint8_t *data = nullptr;
    long stride = 0;
    long rowBytes = 0;
    int rows = 0;
    int sampleBytes = 1; // bytes of one sample: 1 (up to 8 bits) or 2 (9 to 16 bits)
};

// The decoded video frame shown at movie time `time`, in the decoder's own
// format (shared with the decoder's cache: read only). noErr and *out set,
// or an error with *out null.
OSErr GetMovieNativeFrame(Movie theMovie, TimeValue time, NativeFrame *out);

// A new, writable frame of the same format and size as `like`.
OSErr NewNativeFrameLike(NativeFrame like, NativeFrame *out);

// The frame's planes into planes[0 .. count - 1]; the count (0 for none).
int GetNativeFramePlanes(NativeFrame frame, NativePlane planes[kNativeMaxPlanes]);

// Whether CompressNativeFrame can compress frames of this format into cType
// without converting them: the codec's encoder takes that format itself.
Boolean NativeFrameCompressible(NativeFrame frame, CodecType cType);

// CompressImage for a native frame: one sample of cType into `data` (room
// for GetMaxCompressionSize's bytes), its description into `desc`.
OSErr CompressNativeFrame(NativeFrame frame, CodecType cType, ImageDescriptionHandle desc,
                          Ptr data);

// CompressNativeFrame for a frame built from `sources` (count frames from
// GetMovieNativeFrame; null entries are passed over). ProRes: each slice of
// `frame` that is, pixel for pixel, the same slice of a source's decoded
// picture is that source's slice as its sample holds it (which decodes to
// exactly those pixels), where the source's frame decodes its slices as
// the encoder's frames do; only the macroblock rows holding other slices
// are encoded. Other codecs: CompressNativeFrame.
OSErr CompressNativeFrameFrom(NativeFrame frame, const NativeFrame *sources, int count,
                              CodecType cType, ImageDescriptionHandle desc, Ptr data);

// CompressNativeFrameFrom for a sample of `theMedia`, with the encoder the
// media keeps (see CompressMediaImage), which both calls share.
OSErr CompressMediaNativeFrameFrom(Media theMedia, NativeFrame frame, const NativeFrame *sources,
                                   int count, CodecType cType, ImageDescriptionHandle desc,
                                   Ptr data);

void DisposeNativeFrame(NativeFrame frame);
