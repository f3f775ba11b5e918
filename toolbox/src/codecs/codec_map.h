// codecs/: codecs and compression: the map of four-character codes to
// FFmpeg's codecs, the component registry, compressing pixel maps into
// samples (CompressImage: the colour choice, the encoder a media keeps, the
// conversion into its pixel format, the samples' packing), and ProRes
// pictures encoded as two halves on two threads. Depends on colour/ (ARGB
// into the encoders' formats), draw/ (pixel maps), common/; FFmpeg's
// libavcodec and libswscale.
//
// Four-character codec codes and FFmpeg's codecs: which encoder makes a
// sample of a code at normal quality, in which pixel format, and how an
// image description (with its extension atoms) turns back into the codec
// parameters that libavformat needs to write a track of it.
#pragma once

#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "toolbox/image_description.h"
#include "toolbox/types.h"

struct CodecMapEntry {
    OSType code;              // the four-character code of the sample description
    AVCodecID codecId;        // FFmpeg's codec
    const char *encoder;      // FFmpeg encoder name; nullptr: decode only
    AVPixelFormat pixFmt;     // pixel format handed to the encoder
    const char *options;      // encoder options for normal quality ("key=value:..."), or ""
    int globalQuality;        // >0: fixed quantiser (qscale) for normal quality
    const char *name;         // codec name for the image description
    int16_t depth;            // 24, or 32 with alpha
    bool lossless;            // decoding gives back the encoder's input exactly
    uint32_t temporalQuality; // 0..1024, written into the image description
    uint32_t spatialQuality;
};

// The entry of a code, or nullptr when the toolbox knows no codec for it.
const CodecMapEntry *FindCodecEntry(OSType code);

// Four-character code of an OSType as text (for messages), e.g. "apcn".
void CodeToText(OSType code, char out[5]);

// Extension atoms of an image description (what follows its fixed part in
// the handle): the payload of the first atom of `type`. false when absent or
// when the atoms' sizes do not fit the handle.
bool FindImageDescriptionExtension(ImageDescriptionHandle desc, OSType type,
                                   std::vector<uint8_t> *payload);

// Appends one extension atom (size, type, payload) to the description and
// grows idSize. memFullErr when the handle cannot grow.
OSErr AddImageDescriptionExtension(ImageDescriptionHandle desc, OSType type, const uint8_t *data,
                                   size_t size);

// Fills `par` for a video track whose samples are described by `desc`:
// codec id and tag, width and height, bits per pixel, the pixel format of raw
// codes, extradata (from 'avcC', 'hvcC', 'esds'-less 'glbl' or 'strf'-less
// raw atoms), colour ('colr' nclc/nclx: primaries, transfer, matrix; range
// from the code: full for 'jpeg'/'mjpa', limited otherwise) and field order
// ('fiel'). noCodecErr for a code the map does not know, paramErr for a
// malformed handle, memFullErr when extradata cannot be allocated.
OSErr ImageDescriptionToCodecParameters(ImageDescriptionHandle desc, AVCodecParameters *par);

// The code the toolbox uses for a stream of another container, from its
// codec parameters: the row whose code is the stream's own tag, else for
// ProRes the row of its profile, else the first row of the codec whose
// pixel format is the stream's, else the codec's first row. 0 when the map
// has no row for the codec.
OSType CodeOfCodecParameters(const AVCodecParameters *par);
