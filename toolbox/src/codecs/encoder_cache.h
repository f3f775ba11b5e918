// The encoder of a movie's samples: one FFmpeg encoder (for ProRes, the
// two encoders of the picture's halves beside it) and the conversion into
// its pixel format, kept open between calls for the same code, size and
// colour, as compressing a movie calls with the same ones every frame.
// Each media being written keeps its own (MediaRecord::encoder), so that
// two movies written at once share none; a call without a media uses one
// of its own for that call alone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codecs/codec_map.h"
#include "codecs/colour_choice.h"
#include "codecs/encoder_settings.h"
#include "codecs/prores_halves.h"
#include "codecs/prores_reuse.h"
#include "common/ffmpeg_ptr.h"
#include "toolbox/types.h"

struct EncoderCache {
    // What the media's samples follow (a source's settings); kept when the
    // encoder is opened again.
    EncoderSettings settings;
    CodecMapEntry entry{}; // the open encoder's entry, in the pixel format it takes
    OSType code = 0;
    int width = 0, height = 0;
    Colour colour{};
    CodecPtr ctx;
    std::unique_ptr<ProresHalves> halves; // ProRes: the picture's halves at once
    ProresHead head;                      // ProRes: the header the halves write
    std::vector<uint8_t> joined;          // the halves' frame
    SwsPtr sws;                           // ARGB into the encoder's pixel format
    // Presentation time of the next picture: encoders that check their input
    // (MPEG-style ones such as MJPEG) refuse a time that does not grow, also
    // when frame threads finish a picture before the next one comes.
    int64_t nextPts = 0;
    // The last picture encoded came out as a sync sample (a keyframe).
    bool lastSync = true;
    // How long after its decode time the last sample is shown, in units of
    // timeBase (> 0 for a sample decoded ahead of pictures shown before it,
    // as B-frames' references are); the open encoder's time base (seconds),
    // kept when a drained encoder is dropped.
    int64_t lastDisplayOffset = 0;
    AVRational timeBase{1, 1};
    // The encoder was told that the pictures have ended.
    bool draining = false;
};

// noCodecErr for a code the map has no encoder for (`e` its entry, or
// nullptr), or whose encoder this FFmpeg lacks: that cause noted.
OSErr NoEncoderFor(const CodecMapEntry *e);

// Makes `cache` hold an open encoder of the code's normal quality (or of
// the cache's settings) at w x h in `colour`, taking `pixFmt` (none: the
// settings' or the entry's): the one it holds when that is the same, else a
// new one (the old one and its conversion dropped).
OSErr OpenEncoder(EncoderCache &cache, const CodecMapEntry &e, int w, int h, const Colour &colour,
                  AVPixelFormat pixFmt = AV_PIX_FMT_NONE);

// Encodes one picture into `pkt` (an intra picture unless the settings ask
// for a GOP); for an encoder that holds pictures back, drains it (and drops
// it, so that the next call opens a fresh one), unless it encodes with a
// GOP: then `pkt` may stay empty, the sample coming with a later call.
// `frame` null: the next sample the encoder still holds at the end of the
// pictures, `pkt` empty when none is left. Sets cache.lastSync.
OSErr EncodePicture(EncoderCache &cache, AVFrame *frame, AVPacket *pkt);
