/*
 * Encodes a picture as two halves that share its buffers and joins the two packets into one frame.
 * Whole pictures and gathered lines both pass through encodeSplit, which takes two encoders from a
 * small cache, hands the bottom half to the worker loop in run, encodes the top half itself,
 * waits, and joins. encode then uses the measured times to place the next picture's split. The job
 * fields, busy_ and stop_ pass between the threads under lock_; the cache, split and time stamps
 * belong to the caller, so calls on one object must not overlap.
 */
#include "codecs/prores_halves.h"

#include "codecs/prores_frame.h"

#include <cstring>
#include <chrono>
#include <system_error>

extern "C" {
#include <libavutil/intreadwrite.h>
#include <libavutil/pixdesc.h>
}

int ProresTopLines(int height) {
    // 1080 lines are 68 rows, so the top gets 34 rows or 544 lines and the bottom 536. An odd row
    // goes to the top.
    const int rows = (height + 15) / 16;
    return rows < 2 ? 0 : 16 * ((rows + 1) / 2);
}

bool JoinProresHalves(const uint8_t *top, size_t topSize, const uint8_t *bottom, size_t bottomSize,
                      int height, std::vector<uint8_t> *out) {
    ProresFrameParts a, b;
    if (!ParseProresFrame(top, topSize, &a) || !ParseProresFrame(bottom, bottomSize, &b))
        return false;
    // The same frame header but for the height, and the same slice shape.
    if (!ProresHeadersEqualButHeight(top, a, bottom, b))
        return false;
    const std::vector<size_t> at = ProresSliceOffsets(top, a), bt = ProresSliceOffsets(bottom, b);
    // These entries point into the two input frames, which must stay alive and apart from *out
    // until the frame is assembled.
    std::vector<ProresSliceBytes> slices;
    slices.reserve(size_t(a.slices) + b.slices);
    for (uint32_t i = 0; i < a.slices; i++)
        slices.push_back({top + at[i], at[i + 1] - at[i]});
    for (uint32_t i = 0; i < b.slices; i++)
        slices.push_back({bottom + bt[i], bt[i + 1] - bt[i]});
    return AssembleProresFrame(top, a, height, slices, out);
}

namespace {

// The frame of two halves' packets, `lines` high.
OSErr join(const AVPacket *top, const AVPacket *bottom, int lines, std::vector<uint8_t> *out) {
    return JoinProresHalves(top->data, size_t(top->size), bottom->data, size_t(bottom->size), lines,
                            out)
               ? noErr
               : codecErr;
}

} // namespace

std::chrono::nanoseconds SteadyClockNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

// The worker is not started here but by the first threaded split. A height of 16 or less makes
// topRows_ 0, so open and encode need a taller picture.
ProresHalves::ProresHalves(int width, int height, int64_t bitsPerMb, OpenHalfEncoder open,
                           HalvesClock clock, bool threaded)
    : width_(width), height_(height), bitsPerMb_(bitsPerMb), rows_((height + 15) / 16),
      topRows_(ProresTopLines(height) / 16), open_(std::move(open)), clock_(std::move(clock)),
      threaded_(threaded) {}

OSErr ProresHalves::open() {
    AVCodecContext *top = nullptr, *bottom = nullptr;
    // The pointers are dropped because the encoders stay in the cache, where the first picture
    // finds them by the same keys.
    OSErr err = encoderFor(16 * topRows_, false, bitsPerMb_, &top);
    return err == noErr ? encoderFor(height_ - 16 * topRows_, true, bitsPerMb_, &bottom) : err;
}

OSErr ProresHalves::encoderFor(int lines, bool bottom, int64_t bitsPerMb, AVCodecContext **out) {
    // The half is part of the key because halves of equal height are encoded at once and need a
    // context each.
    const auto key = std::make_tuple(lines, bottom, bitsPerMb);
    auto it = encoders_.find(key);
    if (it == encoders_.end()) {
        // Each encoder keeps buffers of its own (a packet's worth and more):
        // only the ones used last stay open, so that a split that wanders
        // over a long movie does not gather encoders. The one used just
        // before (the other half's) is the newest and stays.
        while (encoders_.size() >= kEncodersKept) {
            auto oldest = encoders_.begin();
            for (auto e = encoders_.begin(); e != encoders_.end(); ++e)
                if (e->second.used < oldest->second.used)
                    oldest = e;
            encoders_.erase(oldest);
        }
        // The entry joins the map after its encoder has opened, so a failure leaves no empty entry
        // to be found later.
        Kept k;
        OSErr err = open_(lines, bitsPerMb, &k.encoder);
        if (err != noErr)
            return err;
        it = encoders_.emplace(key, std::move(k)).first;
    }
    // The count rises with each use, so no two entries tie and the smallest is the oldest.
    it->second.used = ++uses_;
    *out = it->second.encoder.get();
    return noErr;
}

ProresHalves::~ProresHalves() {
    if (!worker_.joinable())
        return;
    {
        // Setting the flag under the lock keeps the worker from missing it between testing its
        // condition and going to sleep. The join must end before the encoders and the mutex are
        // destroyed.
        std::lock_guard<std::mutex> l(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

namespace {

// Sends one picture to a single-threaded encoder and takes its packet.
OSErr encodeOne(AVCodecContext *ctx, AVFrame *frame, AVPacket *pkt) {
    // The packet must be ready straight after its picture; an encoder that held pictures back
    // would report EAGAIN, which ends as codecErr.
    if (avcodec_send_frame(ctx, frame) >= 0 && avcodec_receive_packet(ctx, pkt) >= 0)
        return noErr;
    return codecErr;
}

// Lines [y0, y0 + lines) of `whole` as a frame of its own, sharing its
// buffers (no copy).
FramePtr halfOf(const AVFrame *whole, int y0, int lines) {
    FramePtr f(av_frame_alloc());
    if (!f || av_frame_ref(f.get(), whole) < 0)
        return nullptr;
    const AVPixFmtDescriptor *d = av_pix_fmt_desc_get(AVPixelFormat(whole->format));
    if (!d)
        return nullptr;
    // Only the plane pointers move; the buffer references still cover the whole picture. Planes 1
    // and 2 step by chroma lines: y0 of 544 is 272 lines down in 4:2:0 but 544 in 4:2:2.
    for (int p = 0; p < 4 && f->data[p]; p++) {
        const int shift = (p == 1 || p == 2) ? d->log2_chroma_h : 0;
        f->data[p] += ptrdiff_t(y0 >> shift) * f->linesize[p];
    }
    f->height = lines;
    return f;
}

} // namespace

void ProresHalves::run() {
    std::unique_lock<std::mutex> l(lock_);
    for (;;) {
        // The condition also covers a job handed over before this wait began, and spurious
        // wake-ups.
        wake_.wait(l, [&] { return stop_ || busy_; });
        if (stop_)
            return;
        AVFrame *job = job_;
        AVCodecContext *ctx = jobEncoder_;
        // The lock is free while encoding, so the caller can work on the top half. The job's frame
        // stays valid because encodeSplit does not return before busy_ is cleared.
        l.unlock();
        PacketPtr pkt(av_packet_alloc());
        const OSErr err = pkt ? encodeOne(ctx, job, pkt.get()) : memFullErr;
        // Read before taking the lock again, so waiting for it does not count as encoding time.
        const std::chrono::nanoseconds done = clock_();
        l.lock();
        // Error, time and packet are stored before busy_ clears, under the same lock, so the
        // caller sees them together.
        jobErr_ = err;
        jobDone_ = done;
        jobPacket_ = std::move(pkt);
        busy_ = false;
        done_.notify_all();
    }
}

OSErr ProresHalves::encodeSplit(const AVFrame *frame, int topLines, int64_t bitsPerMb,
                                std::vector<uint8_t> *out, std::chrono::nanoseconds *given,
                                std::chrono::nanoseconds *topDone,
                                std::chrono::nanoseconds *bottomDone) {
    // topLines must be a multiple of 16 below the frame's height, so that the cut falls between
    // slices and both halves have lines.
    const int lines = frame->height;
    AVCodecContext *topEncoder = nullptr, *bottomEncoder = nullptr;
    OSErr err = encoderFor(topLines, false, bitsPerMb, &topEncoder);
    if (err == noErr)
        err = encoderFor(lines - topLines, true, bitsPerMb, &bottomEncoder);
    if (err != noErr)
        return err;
    FramePtr top = halfOf(frame, 0, topLines);
    FramePtr bottom = halfOf(frame, topLines, lines - topLines);
    PacketPtr topPacket(av_packet_alloc());
    if (!top || !bottom || !topPacket)
        return memFullErr;
    // Both halves carry one time stamp, and the counter rises across splits because a cached
    // encoder may come back into use later.
    top->pts = bottom->pts = nextPts_++;
    if (!threaded_) {
        PacketPtr bottomPacket(av_packet_alloc());
        if (!bottomPacket)
            return memFullErr;
        *given = clock_();
        err = encodeOne(topEncoder, top.get(), topPacket.get());
        *topDone = clock_();
        if (err == noErr)
            err = encodeOne(bottomEncoder, bottom.get(), bottomPacket.get());
        *bottomDone = clock_();
        return err != noErr ? err : join(topPacket.get(), bottomPacket.get(), lines, out);
    }
    if (!worker_.joinable()) {
        try {
            worker_ = std::thread(&ProresHalves::run, this);
        } catch (const std::system_error &) {
            // worker_ is still not joinable after a failed start, so the next picture tries again.
            return memFullErr;
        }
    }
    *given = clock_();
    {
        // From here until the wait below nothing may return early: the worker is using `bottom`,
        // which this function owns.
        std::lock_guard<std::mutex> l(lock_);
        job_ = bottom.get();
        jobEncoder_ = bottomEncoder;
        busy_ = true;
    }
    wake_.notify_one();
    err = encodeOne(topEncoder, top.get(), topPacket.get());
    *topDone = clock_();
    std::unique_lock<std::mutex> l(lock_);
    // This wait is needed even when the top half failed. The top half's error then takes
    // precedence over the bottom's.
    done_.wait(l, [&] { return !busy_; });
    job_ = nullptr;
    *bottomDone = jobDone_;
    if (err == noErr)
        err = jobErr_;
    return err != noErr ? err : join(topPacket.get(), jobPacket_.get(), lines, out);
}

OSErr ProresHalves::encode(const AVFrame *frame, std::vector<uint8_t> *out) {
    if (frame->height != height_ || frame->width != width_)
        return paramErr;
    std::chrono::nanoseconds given{0}, topDone{0}, bottomDone{0};
    OSErr err = encodeSplit(frame, 16 * topRows_, bitsPerMb_, out, &given, &topDone, &bottomDone);
    if (err != noErr)
        return err;
    // Move the split a row when one half has been done clearly later of late
    // (a running mean over about eight pictures, so that one busy picture
    // does not make it swing). Both are timed from when the bottom half was
    // given, so the time its thread takes to get a core counts against it.
    const double topSeconds = std::chrono::duration<double>(topDone - given).count();
    const double bottomSeconds = std::chrono::duration<double>(bottomDone - given).count();
    const double sum = topSeconds + bottomSeconds;
    // Equal clock readings would make the sum 0, hence the test. Times of 5.2 and 4.8 ms give
    // 0.04, and the mean goes 0.005, 0.0094, 0.0132, 0.0166.
    if (sum > 0)
        lean_ += ((topSeconds - bottomSeconds) / sum - lean_) / 8;
    // Moving one row shifts the balance by about two row shares if rows cost the same, so one
    // share is half a step. With 68 rows it is 0.0147, which the example above passes at the
    // fourth picture.
    const double rowShare = 1.0 / rows_;
    // Each half keeps at least one row. The mean restarts after a move, as the old times describe
    // another split.
    if (lean_ > rowShare && topRows_ > 1) {
        topRows_--;
        lean_ = 0;
    } else if (lean_ < -rowShare && topRows_ < rows_ - 1) {
        topRows_++;
        lean_ = 0;
    }
    return noErr;
}

OSErr ProresHalves::encodeLines(const AVFrame *frame, int64_t bitsPerMb,
                                std::vector<uint8_t> *out) {
    if (frame->width != width_ || frame->height <= 0 || frame->height > height_)
        return paramErr;
    const int topLines = ProresTopLines(frame->height);
    if (topLines > 0) {
        std::chrono::nanoseconds given{0}, topDone{0}, bottomDone{0};
        return encodeSplit(frame, topLines, bitsPerMb, out, &given, &topDone, &bottomDone);
    }
    AVCodecContext *encoder = nullptr;
    // A single row uses the top-half key, so it can share an encoder with a 16-line top half at
    // the same rate; hence the common time stamp counter.
    OSErr err = encoderFor(frame->height, false, bitsPerMb, &encoder);
    if (err != noErr)
        return err;
    // A reference of its own lets the time stamp be set without touching the caller's frame.
    FramePtr own(av_frame_alloc());
    PacketPtr pkt(av_packet_alloc());
    if (!own || !pkt || av_frame_ref(own.get(), frame) < 0)
        return memFullErr;
    own->pts = nextPts_++;
    err = encodeOne(encoder, own.get(), pkt.get());
    if (err != noErr)
        return err;
    // The bytes are copied because the packet is freed on return.
    out->assign(pkt->data, pkt->data + pkt->size);
    return noErr;
}
