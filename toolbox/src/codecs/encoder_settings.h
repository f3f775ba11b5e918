// What a new movie's samples are encoded with when they follow a source
// movie of the same codec: the source's chroma format, data rate, GOP length
// and profile, so that a converted master keeps what it was made with.
// Codes without such settings (ProRes, DV, JPEG, the uncompressed ones, and
// H.264 whose every sample is a sync sample) keep the codec map's normal
// quality.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "codecs/codec_map.h"
#include "toolbox/types.h"

struct EncoderSettings {
    AVPixelFormat pixFmt = AV_PIX_FMT_NONE; // the source's decoded format; none: the entry's
    int64_t bitRate = 0;                    // bits per second; 0: the entry's normal quality
    int gopSize = 0;     // pictures from one sync sample to the next; 0: the entry's
    int bFrames = 0;     // most pictures in a row shown before one decoded ahead of them
    std::string options; // further encoder options, "key=value:..."
    // Pictures a second of the new movie, which a rate is spent over; 0/0:
    // the encoder's 30000/1001.
    AVRational frameRate{0, 0};
    // The encoder's set-up data is the source's (or neither has any), so
    // that the source's sample description serves its samples too: false
    // for FFV1 whose settings were not found, and MPEG-2 with set-up data.
    bool sameSetup = false;
    bool operator==(const EncoderSettings &) const = default;
};

// The source's video stream as its samples give it.
struct SourceStream {
    const AVCodecParameters *par = nullptr; // the demuxer's view (codec, profile, format)
    int64_t bytes = 0;                      // all the samples' bytes
    double seconds = 0;                     // all the samples' duration
    int gopSize = 1;     // samples from the first sync sample to the next (all of them
                         // when there is one); 1 when every sample is a sync sample
    bool allSync = true; // every sample a sync sample, shown in the order stored
    // The most samples in a row, in display order, that are decoded after a
    // sample shown later (B-frames between their references); 0 when every
    // sample is shown in the order stored.
    int bFrames = 0;
    std::vector<uint8_t> firstSample; // the first sample's bytes (DNxHD's header)
    // MPEG-2: the coding type (1 I, 2 P, 3 B) of the first samples' first
    // pictures, for a GOP that the sync samples do not show (an open GOP's
    // I-pictures are partial sync samples).
    std::vector<int> pictureTypes;
};

// The settings that follow `s` for the code `e` (the source's own). noErr
// with default settings for a code that has none; codecErr when no encoder
// setting gives the source's DNxHD compression ID.
OSErr SettingsForSource(const CodecMapEntry &e, const SourceStream &s, EncoderSettings *out);

// The B-frames of a sample order: `decodeOfDisplay` gives each picture's
// place in decode order, in display order; the most pictures in a row that
// are decoded after a picture shown later than them.
int BFramesInOrder(const std::vector<int32_t> &decodeOfDisplay);

// MPEG-2: the coding type of the first picture of a sample (1 I, 2 P, 3 B),
// 0 when it holds no picture header.
int Mpeg2PictureType(const uint8_t *data, size_t size);

// Whether the codec's encoder can take frames of `fmt` as they are.
bool EncoderTakesFormat(const CodecMapEntry &e, AVPixelFormat fmt);

// Codecs whose encoder follows the source's pixel format (FFV1, DNxHD,
// MPEG-2, HEVC); the others take the entry's one.
bool FollowsSourceFormat(const CodecMapEntry &e);
