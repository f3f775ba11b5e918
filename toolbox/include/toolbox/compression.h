// Compressing a pixel map into one sample of a codec.
#pragma once

#include "toolbox/gworld.h"
#include "toolbox/image_description.h"
#include "toolbox/types.h"

using CodecType = OSType;
using CodecQ = uint32_t;
struct CompressorComponentRecord;
using CompressorComponent = CompressorComponentRecord *;

constexpr CodecQ codecMinQuality = 0x000;
constexpr CodecQ codecLowQuality = 0x100;
constexpr CodecQ codecNormalQuality = 0x200;
constexpr CodecQ codecHighQuality = 0x300;
constexpr CodecQ codecMaxQuality = 0x3FF;
constexpr CodecQ codecLosslessQuality = 0x400;
constexpr CompressorComponent anyCodec = nullptr;

// The most bytes CompressImage can give for the rectangle with this codec.
// noCodecErr when the toolbox has no encoder for cType, paramErr for a
// missing pixel map or an empty rectangle.
OSErr GetMaxCompressionSize(PixMapHandle src, const Rect *srcRect, short colorDepth, CodecQ quality,
                            CodecType cType, CompressorComponent codec, long *size);

// Compresses the rectangle of the 32-bit pixel map into one sync sample of
// cType at normal quality (see the codec map for what that is per codec):
// red, green and blue are converted to the codec's colour and encoded. The
// matrix is the one of a 'colr' atom (nclc or nclx) that `desc` holds when
// called, where that names BT.709 (1) or BT.601 (5, 6), with its primaries
// and transfer function; else SMPTE 170M up to 576 lines and BT.709 above,
// with the BT.709 transfer function. Limited range; full range for JPEG.
// The sample goes to `data`, which must hold GetMaxCompressionSize bytes;
// `desc` is resized and filled: the ImageDescription (dataSize the sample's
// bytes) and its extension atoms (see image_description.h), the 'colr' atom
// naming the colour encoded with. noCodecErr when
// there is no encoder for cType (or none for this size, as DV's), codecErr
// when encoding fails, paramErr for missing arguments; nothing is written to
// `data` then. The encoder is opened for this call and closed again.
OSErr CompressImage(PixMapHandle src, const Rect *srcRect, CodecQ quality, CodecType cType,
                    ImageDescriptionHandle desc, Ptr data);

// CompressImage for a sample of `theMedia`, a new media of a movie being
// written: the encoder stays open with the media from one call to the next
// of the same code, size and colour (and ProRes keeps where it splits a
// picture into halves), until the movie is written or disposed of. Media of different movies
// share nothing, so that they may be compressed on threads of their own.
// paramErr for a null media.
OSErr CompressMediaImage(Media theMedia, PixMapHandle src, const Rect *srcRect, CodecQ quality,
                         CodecType cType, ImageDescriptionHandle desc, Ptr data);

// Whether a sample of cType can be made at width x height: noErr, or
// noCodecErr when the toolbox has no encoder for the code (or none for this
// size, as DV's), codecErr when the encoder does not open; the cause, when
// known, goes to MoviesErrorText. Opens the encoder that CompressImage
// would use first, and closes it again.
OSErr CanCompressCodecType(CodecType cType, short width, short height);

// Makes the samples CompressMediaImage and CompressMediaNativeFrameFrom
// give `theMedia` follow the video of `source`, a movie of the same code:
// its chroma format, data rate, GOP length, B-frames and profile where the
// codec has them (MPEG-2, H.264 with dependent frames, HEVC), FFV1's
// settings, DNxHD's compression ID or DNxHR's profile. *sharesDescription (may be null): the
// source's sample description also describes the new samples (no set-up
// data of their own, or the same), so that the media may hold both. noCodecErr
// when the source's code has no encoder, codecErr when its settings cannot
// be matched, the reading side's error when its video cannot be read.
// `sampleDuration`: each new sample's duration in the media's units, which
// the data rate is spent over (0: 1001 of 30000).
OSErr SetMediaCompressionLikeMovie(Media theMedia, Movie source, TimeValue sampleDuration,
                                   Boolean *sharesDescription);

// CanCompressCodecType for samples that follow the video of `source`
// (SetMediaCompressionLikeMovie) at width x height.
OSErr CanCompressLikeMovie(Movie source, short width, short height);

// After the last picture: the next sample the media's encoder still holds
// back (an encoder with a GOP gives a picture's sample with a later one's
// call, CompressMediaImage and CompressMediaNativeFrameFrom giving a
// description of dataSize 0 then), into `data` (resized to hold it) with
// its description; an empty description handle or dataSize 0 when none is
// left. Samples come in decode order: the order of their pictures, but for
// B-frames, which come after the picture shown next after them
// (CompressedMediaSampleDisplayOffset).
OSErr CompressMediaHeldBack(Media theMedia, ImageDescriptionHandle desc, Handle data);

// Whether the last sample compressed for `theMedia` is a sync sample (one
// that decodes on its own): always, unless the media follows a source with
// a GOP. true for a media that compressed nothing.
Boolean CompressedMediaSampleIsSync(Media theMedia);

// How long after its decode time the last sample compressed for `theMedia`
// is shown, in the media's units: 0 unless the media follows a source with
// B-frames, whose samples come in decode order (AddMediaSampleShownAfter).
TimeValue CompressedMediaSampleDisplayOffset(Media theMedia);

// Whether the toolbox has an encoder for cType at all (at some size and with
// some settings; CanCompressLikeMovie says whether for a given source).
Boolean CodecTypeWritten(CodecType cType);

// The codecs the toolbox writes, for messages: "ProRes 422 and 4444, ...".
// A static text.
const char *GetWrittenCodecsText();

// The codec's name for messages: the toolbox's own for a code it writes
// ("Apple ProRes 422"), else FFmpeg's for a code it reads ("MPEG-2 video"),
// else "an unknown codec". A static text.
const char *GetCodecTypeName(CodecType cType);

// The payload of the index-th (1 first) extension atom of `idType` of the
// description (see image_description.h), in a new handle for the caller to
// dispose of. paramErr for a missing description or handle pointer or an
// index below 1, noErr with *extension null when there is no such atom
// (or the atoms' sizes do not fit the description), memFullErr when the
// handle cannot be made.
OSErr GetImageDescriptionExtension(ImageDescriptionHandle desc, Handle *extension, long idType,
                                   long index);

// Appends the payload of `extension` (the whole handle) to the description
// as an extension atom of `idType` (its size and type, big-endian, then the
// payload), after the atoms it holds, and counts it in idSize. paramErr for
// a missing description or extension handle, memFullErr when the
// description cannot grow.
OSErr AddImageDescriptionExtension(ImageDescriptionHandle desc, Handle extension, long idType);
