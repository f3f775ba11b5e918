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
