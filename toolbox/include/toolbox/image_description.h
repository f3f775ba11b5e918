// Sample descriptions: what a media's samples are and how to decode them.
// An image description has the layout of a video sample description of the
// QuickTime file format (big-endian on disk, native here), and may be
// followed in its handle by extension atoms (size, type, payload, as in the
// file: e.g. 'avcC', 'colr', 'fiel', 'pasp'); idSize counts them too.
//
// In a handle the extension atoms start at byte kImageDescriptionFixedSize
// (sizeof(ImageDescription), 88: the file's 86-byte fixed part plus 2 bytes
// of padding that the file does not hold); idSize is that offset plus their
// bytes. Atom sizes and types are big-endian, as in the file.
//
// What CompressImage puts there for the codec's set-up data:
// - 'avcC' for 'avc1': the AVC decoder configuration (version 1, profile,
//   level, length size 4, SPS and PPS); samples are length-prefixed NALs.
// - 'glbl' for any other code whose encoder has global set-up data: the
//   encoder's extradata, raw.
// - 'colr' (type 'nclc': primaries, transfer function, matrix, 16-bit
//   each, the ITU-T H.273 code points: the colour encoded with, see
//   CompressImage) and 'fiel' (field count 1, detail 0: progressive) for
//   every code.
#pragma once

#include "toolbox/types.h"

struct SampleDescription {
    int32_t descSize;  // bytes of the description, extensions included
    OSType dataFormat; // the codec's or sound format's four-character code
    int32_t resvd1;
    int16_t resvd2;
    int16_t dataRefIndex;
};
using SampleDescriptionPtr = SampleDescription *;
using SampleDescriptionHandle = SampleDescription **;

struct ImageDescription {
    int32_t idSize; // bytes of the description, extensions included
    OSType cType;   // codec type, e.g. '2vuy', 'apcn', 'avc1'
    int32_t resvd1;
    int16_t resvd2;
    int16_t dataRefIndex;
    int16_t version;
    int16_t revisionLevel;
    OSType vendor;
    uint32_t temporalQuality; // 0 (lossy) .. 1024 (lossless)
    uint32_t spatialQuality;
    int16_t width; // pixels
    int16_t height;
    Fixed hRes; // pixels per inch, 72.0 usually
    Fixed vRes;
    int32_t dataSize;       // bytes of the compressed frame
    int16_t frameCount;     // frames per sample, 1
    unsigned char name[32]; // codec name, length-prefixed
    int16_t depth;          // bits per pixel, 24 or 32
    int16_t clutID;         // -1: no colour table
};
using ImageDescriptionPtr = ImageDescription *;
using ImageDescriptionHandle = ImageDescription **;

constexpr long kImageDescriptionFixedSize = long(sizeof(ImageDescription));
