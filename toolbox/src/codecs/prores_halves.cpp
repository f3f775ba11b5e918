#include "codecs/prores_halves.h"

#include <cstring>
#include <chrono>
#include <system_error>

extern "C" {
#include <libavutil/intreadwrite.h>
#include <libavutil/pixdesc.h>
}

namespace {

// A ProRes frame of one picture: frame box (size, 'icpf'), frame header of
// `header` bytes (its first two give its size; the height at byte 10), the
// picture header (8 bytes: its size in bits, picture size, slice count,
// slice shape), the slice size table, the slices.
struct FrameParts {
    size_t header = 0;   // frame header bytes
    size_t picture = 0;  // offset of the picture header
    uint32_t slices = 0; // slice count
    uint8_t shape = 0;   // log2 of the slice width and height
    size_t data = 0;     // offset of the first slice
    size_t end = 0;      // frame size
};

constexpr size_t kBoxBytes = 8;
constexpr size_t kPictureHeaderBytes = 8;
constexpr size_t kHeightAt = 10; // within the frame header

bool parse(const uint8_t *p, size_t n, FrameParts *f) {
    if (n < kBoxBytes + 2 || AV_RB32(p) != n || std::memcmp(p + 4, "icpf", 4) != 0)
        return false;
    f->header = AV_RB16(p + kBoxBytes);
    if (f->header < kHeightAt + 2 || f->header > n - kBoxBytes)
        return false;
    f->picture = kBoxBytes + f->header;
    if (n - f->picture < kPictureHeaderBytes || p[f->picture] != kPictureHeaderBytes * 8)
        return false;
    const uint32_t pictureSize = AV_RB32(p + f->picture + 1);
    // One picture filling the rest of the frame: a progressive frame.
    if (pictureSize != n - f->picture)
        return false;
    f->slices = AV_RB16(p + f->picture + 5);
    f->shape = p[f->picture + 7];
    if (f->slices == 0 || 2 * size_t(f->slices) > pictureSize - kPictureHeaderBytes)
        return false;
    f->data = f->picture + kPictureHeaderBytes + 2 * size_t(f->slices);
    f->end = n;
    // The slice table must add up to the picture's slice bytes.
    size_t sum = 0;
    for (uint32_t i = 0; i < f->slices; i++)
        sum += AV_RB16(p + f->picture + kPictureHeaderBytes + 2 * i);
    return sum == n - f->data;
}

} // namespace

int ProresTopLines(int height) {
    const int rows = (height + 15) / 16;
    return rows < 2 ? 0 : 16 * ((rows + 1) / 2);
}

bool JoinProresHalves(const uint8_t *top, size_t topSize, const uint8_t *bottom, size_t bottomSize,
                      int height, std::vector<uint8_t> *out) {
    FrameParts a, b;
    if (!parse(top, topSize, &a) || !parse(bottom, bottomSize, &b))
        return false;
    // The same frame header but for the height, and the same slice shape.
    if (a.header != b.header || a.shape != b.shape ||
        std::memcmp(top + kBoxBytes, bottom + kBoxBytes, kHeightAt) != 0 ||
        std::memcmp(top + kBoxBytes + kHeightAt + 2, bottom + kBoxBytes + kHeightAt + 2,
                    a.header - kHeightAt - 2) != 0)
        return false;
    const size_t slices = size_t(a.slices) + b.slices;
    if (slices > 0xFFFF || height <= 0 || height > 0xFFFF)
        return false;
    const size_t topData = a.end - a.data, bottomData = b.end - b.data;
    const size_t pictureSize = kPictureHeaderBytes + 2 * slices + topData + bottomData;
    const size_t frameSize = a.picture + pictureSize;
    if (frameSize > 0xFFFFFFFFu)
        return false;
    out->resize(frameSize);
    uint8_t *o = out->data();
    std::memcpy(o, top, a.picture); // box and frame header
    AV_WB32(o, uint32_t(frameSize));
    AV_WB16(o + kBoxBytes + kHeightAt, uint32_t(height));
    uint8_t *pic = o + a.picture;
    pic[0] = uint8_t(kPictureHeaderBytes * 8);
    AV_WB32(pic + 1, uint32_t(pictureSize));
    AV_WB16(pic + 5, uint32_t(slices));
    pic[7] = a.shape;
    uint8_t *table = pic + kPictureHeaderBytes;
    std::memcpy(table, top + a.picture + kPictureHeaderBytes, 2 * size_t(a.slices));
    std::memcpy(table + 2 * size_t(a.slices), bottom + b.picture + kPictureHeaderBytes,
                2 * size_t(b.slices));
    uint8_t *data = table + 2 * slices;
    std::memcpy(data, top + a.data, topData);
    std::memcpy(data + topData, bottom + b.data, bottomData);
    return true;
}

std::chrono::nanoseconds SteadyClockNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

ProresHalves::ProresHalves(int width, int height, OpenHalfEncoder open, HalvesClock clock)
    : width_(width), height_(height), rows_((height + 15) / 16),
      topRows_(ProresTopLines(height) / 16), open_(std::move(open)), clock_(std::move(clock)) {}

OSErr ProresHalves::open() {
    AVCodecContext *top = nullptr, *bottom = nullptr;
    return encodersFor(topRows_, &top, &bottom);
}

OSErr ProresHalves::encodersFor(int rows, AVCodecContext **top, AVCodecContext **bottom) {
    auto it = encoders_.find(rows);
    if (it == encoders_.end()) {
        // Each encoder keeps buffers of its own (a packet's worth and more):
        // only the splits used last stay open, so that a split that wanders
        // over a long movie does not gather encoders.
        while (encoders_.size() >= kSplitsKept) {
            auto oldest = encoders_.begin();
            for (auto e = encoders_.begin(); e != encoders_.end(); ++e)
                if (e->second.used < oldest->second.used)
                    oldest = e;
            encoders_.erase(oldest);
        }
        Split s;
        OSErr err = open_(16 * rows, &s.top);
        if (err == noErr)
            err = open_(height_ - 16 * rows, &s.bottom);
        if (err != noErr)
            return err;
        it = encoders_.emplace(rows, std::move(s)).first;
    }
    it->second.used = ++uses_;
    *top = it->second.top.get();
    *bottom = it->second.bottom.get();
    return noErr;
}

ProresHalves::~ProresHalves() {
    if (!worker_.joinable())
        return;
    {
        std::lock_guard<std::mutex> l(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

namespace {

// Sends one picture to a single-threaded encoder and takes its packet.
OSErr encodeOne(AVCodecContext *ctx, AVFrame *frame, AVPacket *pkt) {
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
        wake_.wait(l, [&] { return stop_ || busy_; });
        if (stop_)
            return;
        AVFrame *job = job_;
        AVCodecContext *ctx = jobEncoder_;
        l.unlock();
        PacketPtr pkt(av_packet_alloc());
        const OSErr err = pkt ? encodeOne(ctx, job, pkt.get()) : memFullErr;
        const std::chrono::nanoseconds done = clock_();
        l.lock();
        jobErr_ = err;
        jobDone_ = done;
        jobPacket_ = std::move(pkt);
        busy_ = false;
        done_.notify_all();
    }
}

OSErr ProresHalves::encode(const AVFrame *frame, std::vector<uint8_t> *out) {
    if (frame->height != height_ || frame->width != width_)
        return paramErr;
    AVCodecContext *topEncoder = nullptr, *bottomEncoder = nullptr;
    OSErr err = encodersFor(topRows_, &topEncoder, &bottomEncoder);
    if (err != noErr)
        return err;
    const int topLines = 16 * topRows_;
    FramePtr top = halfOf(frame, 0, topLines);
    FramePtr bottom = halfOf(frame, topLines, height_ - topLines);
    PacketPtr topPacket(av_packet_alloc());
    if (!top || !bottom || !topPacket)
        return memFullErr;
    top->pts = bottom->pts = nextPts_++;
    if (!worker_.joinable()) {
        try {
            worker_ = std::thread(&ProresHalves::run, this);
        } catch (const std::system_error &) {
            return memFullErr;
        }
    }
    const std::chrono::nanoseconds given = clock_();
    {
        std::lock_guard<std::mutex> l(lock_);
        job_ = bottom.get();
        jobEncoder_ = bottomEncoder;
        busy_ = true;
    }
    wake_.notify_one();
    err = encodeOne(topEncoder, top.get(), topPacket.get());
    const std::chrono::nanoseconds topDone = clock_();
    std::unique_lock<std::mutex> l(lock_);
    done_.wait(l, [&] { return !busy_; });
    job_ = nullptr;
    if (err == noErr)
        err = jobErr_;
    if (err != noErr)
        return err;
    if (!JoinProresHalves(topPacket->data, size_t(topPacket->size), jobPacket_->data,
                          size_t(jobPacket_->size), height_, out))
        return codecErr;
    // Move the split a row when one half has been done clearly later of late
    // (a running mean over about eight pictures, so that one busy picture
    // does not make it swing). Both are timed from when the bottom half was
    // given, so the time its thread takes to get a core counts against it.
    const double topSeconds = std::chrono::duration<double>(topDone - given).count();
    const double bottomSeconds = std::chrono::duration<double>(jobDone_ - given).count();
    const double sum = topSeconds + bottomSeconds;
    if (sum > 0)
        lean_ += ((topSeconds - bottomSeconds) / sum - lean_) / 8;
    const double rowShare = 1.0 / rows_;
    if (lean_ > rowShare && topRows_ > 1) {
        topRows_--;
        lean_ = 0;
    } else if (lean_ < -rowShare && topRows_ < rows_ - 1) {
        topRows_++;
        lean_ = 0;
    }
    return noErr;
}
