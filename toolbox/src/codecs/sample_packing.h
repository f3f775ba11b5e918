// What a codec's samples hold beyond FFmpeg's packet or frame: 'yuv2' with
// its chroma as signed bytes, and H.264 samples of length-prefixed NAL
// units described by an AVC decoder configuration record ('avcC').
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct AVFrame;

// 'yuv2' holds its chroma as signed bytes: the chroma bytes of the packed
// 4:2:2 rows of `frame` (w x h pixels) flipped between the two.
void FlipYuv2Chroma(AVFrame *frame, int w, int h);

// The AVC decoder configuration record from the encoder's SPS and PPS, an
// Annex B byte stream (start codes); false when it lacks either or holds
// more than the record can.
bool BuildAvcC(const uint8_t *annexB, size_t n, std::vector<uint8_t> *out);

// An Annex B byte stream's NAL units, each after its 32-bit big-endian
// length, as the file format's samples hold them.
std::vector<uint8_t> AnnexBToLengthPrefixed(const uint8_t *annexB, size_t n);
