// ProRes pictures encoded as a top and a bottom half at the same time, on
// two threads, then joined into one frame. The ProRes encoder picks each
// slice's quantiser from that slice's own macroblock row and codes every
// slice on its own, so the halves' slices are the whole picture's slices
// byte for byte: the joined frame is the frame the encoder gives for the
// whole picture. Encoding the whole picture at once runs its slice coding
// on one thread; two halves keep both cores busy throughout.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "common/ffmpeg_ptr.h"
#include "toolbox/types.h"

// Lines of the top half of a picture `height` lines high: whole macroblock
// rows (16 lines), the larger share. 0 when the picture is too low to split
// (under two rows).
int ProresTopLines(int height);

// Joins two ProRes frames (each one progressive picture: the frame box,
// frame header and picture) into one frame `height` lines high: the top
// half's headers, its slices and then the bottom half's. false when either
// frame is not laid out so (then nothing is written).
bool JoinProresHalves(const uint8_t *top, size_t topSize, const uint8_t *bottom, size_t bottomSize,
                      int height, std::vector<uint8_t> *out);

// Opens a single-threaded encoder for `lines` lines of the picture, with the
// settings of the whole picture's encoder and `bitsPerMb` bits per
// macroblock.
using OpenHalfEncoder = std::function<OSErr(int lines, int64_t bitsPerMb, CodecPtr *out)>;

// The clock the halves are timed by: the time now, in nanoseconds from any
// fixed origin, never going back. It is called on both halves' threads, at
// the same time, so it must be safe to call from two threads.
using HalvesClock = std::function<std::chrono::nanoseconds()>;
// The steady clock, which compressing a movie times its halves by.
std::chrono::nanoseconds SteadyClockNow();

// Two encoders, one a half, the bottom one driven by a thread of its own
// (or, with one thread, by the caller after the top one).
// Where the halves meet moves by whole macroblock rows towards the split
// at which both halves take the same time by `clock`: detail costs the
// encoder more than flat areas, so equal line counts are not equal work,
// and the decoder's threads take their turns on either core. The frame does
// not depend on the split.
class ProresHalves {
  public:
    // bitsPerMb: the whole picture's encoder's bits per macroblock.
    ProresHalves(int width, int height, int64_t bitsPerMb, OpenHalfEncoder open, HalvesClock clock,
                 bool threaded = true);
    // Opens the first split's encoders; an error when they cannot open.
    OSErr open();
    ~ProresHalves();
    ProresHalves(const ProresHalves &) = delete;
    ProresHalves &operator=(const ProresHalves &) = delete;

    // Encodes `frame` (the whole picture, reference-counted) into *out.
    OSErr encode(const AVFrame *frame, std::vector<uint8_t> *out);
    // Encodes a picture of the same width and fewer lines (slices of the
    // picture gathered into rows) with `bitsPerMb` bits per macroblock into
    // *out: its halves split at ProresTopLines of its height, one encoder
    // for a single row. Its times do not move the whole picture's split.
    OSErr encodeLines(const AVFrame *frame, int64_t bitsPerMb, std::vector<uint8_t> *out);
    int64_t bitsPerMb() const { return bitsPerMb_; }
    // Lines of the top half at the split the next picture is encoded with
    // (whole macroblock rows).
    int topLines() const { return 16 * topRows_; }

  private:
    void run();
    // The encoder of pictures `lines` high at `bitsPerMb`, opened when not
    // open: one for top halves and one for bottom ones, which are encoded
    // at once.
    OSErr encoderFor(int lines, bool bottom, int64_t bitsPerMb, AVCodecContext **out);
    // Encodes `frame` as `topLines` lines on top and the rest below, joined
    // into *out; the times each half was done by clock_, from `given`.
    OSErr encodeSplit(const AVFrame *frame, int topLines, int64_t bitsPerMb,
                      std::vector<uint8_t> *out, std::chrono::nanoseconds *given,
                      std::chrono::nanoseconds *topDone, std::chrono::nanoseconds *bottomDone);

    int width_, height_;
    int64_t bitsPerMb_;
    int rows_;        // macroblock rows of the picture
    int topRows_;     // of the current split
    double lean_ = 0; // running mean of (top - bottom) / (top + bottom) time
    OpenHalfEncoder open_;
    HalvesClock clock_;
    bool threaded_;
    // The encoders used last, by the lines of their pictures, the half and
    // the bits per macroblock: the split's two, the ones beside it when it
    // moves, and those of gathered slices.
    struct Kept {
        CodecPtr encoder;
        uint64_t used = 0; // when last used, counted in halves
    };
    static constexpr size_t kEncodersKept = 8;
    std::map<std::tuple<int, bool, int64_t>, Kept> encoders_;
    uint64_t uses_ = 0;
    int64_t nextPts_ = 0;
    std::chrono::nanoseconds jobDone_{0}; // when the bottom half was done, by clock_
    std::thread worker_;
    std::mutex lock_;
    std::condition_variable wake_, done_;
    bool stop_ = false;
    AVFrame *job_ = nullptr; // the bottom half to encode
    AVCodecContext *jobEncoder_ = nullptr;
    bool busy_ = false;
    OSErr jobErr_ = noErr;
    PacketPtr jobPacket_;
};
