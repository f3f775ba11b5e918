// Decoding the video track: one decoder kept open per movie, fed with the
// samples' bytes read straight from the file, a few decoded frames and
// converted pictures kept for re-reading. Reading at increasing times
// decodes each sample once; going back (or far ahead) starts again at the
// sync sample at or before the one wanted.
#include <algorithm>
#include <new>
#include <system_error>

#include "colour/color_convert.h"
#include "read/movie_reader.h"
#include "toolbox/movies.h"

namespace {

// The parameters of the decoder's stream (its colour description when the
// frames carry none), or nullptr.
const AVCodecParameters *streamParameters(const VideoDecoder *v) {
    if (v->track && v->track->movie && v->track->movie->reader && v->streamIndex >= 0)
        return v->track->movie->reader->format->streams[v->streamIndex]->codecpar;
    return nullptr;
}

// Decoding threads: FFmpeg's own frame and slice threads on the two cores.
constexpr int kDecodeThreads = 2;
// Samples a decoder may hold back before giving their frames (reordering
// and frame threads); a sample sent longer ago than this and not seen is
// decoded again from its sync sample.
constexpr int64_t kMaxDecoderDelay = 64;
// The read-ahead worker runs beside the caller: two threads at once.
constexpr int kReadAheadThreads = 2;
// sendSample: the decoder wants its frames taken before the next sample.
constexpr OSErr kDecoderFull = 1;

// Picture handles letting go of their pixels, and the picture caches
// deciding whether a buffer is theirs alone to reuse (every decoder's
// cache: a handle may outlive its movie).
std::mutex g_sharesLock;

OSErr openDecoder(MovieReader &r, VideoDecoder *v) {
    if (v->codec)
        return noErr;
    if (v->streamIndex < 0 || unsigned(v->streamIndex) >= r.format->nb_streams)
        return badFileFormat;
    const AVCodecParameters *par = r.format->streams[v->streamIndex]->codecpar;
    const AVCodec *dec = avcodec_find_decoder(par->codec_id);
    if (!dec)
        return noCodecErr;
    CodecPtr ctx(avcodec_alloc_context3(dec));
    if (!ctx)
        return memFullErr;
    if (avcodec_parameters_to_context(ctx.get(), par) < 0)
        return codecErr;
    ctx->thread_count = MoviesThreadsInternal(kDecodeThreads);
    ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    // Frame threads give a frame only once the samples after it were sent:
    // a frame asked for alone (as the rebuild asks for the ones it builds
    // from) costs the decoding of a sample nobody wants. Intra-only codecs
    // whose decoder splits a frame into slices lose nothing by slices alone.
    const AVCodecDescriptor *d = avcodec_descriptor_get(par->codec_id);
    if (d && (d->props & AV_CODEC_PROP_INTRA_ONLY) &&
        (dec->capabilities & AV_CODEC_CAP_SLICE_THREADS))
        ctx->thread_type = FF_THREAD_SLICE;
    // Timestamps here are display indices, one unit per sample.
    ctx->pkt_timebase = AVRational{1, 1};
    if (avcodec_open2(ctx.get(), dec, nullptr) < 0)
        return codecErr;
    v->codec = std::move(ctx);
    return noErr;
}

AVFrame *cachedFrame(VideoDecoder *v, int64_t displayIndex) {
    for (auto &f : v->frames)
        if (f.first == displayIndex)
            return f.second.get();
    return nullptr;
}

// Takes every frame the decoder has ready into the frame cache.
OSErr receiveFrames(VideoDecoder *v) {
    for (;;) {
        FramePtr frame(av_frame_alloc());
        if (!frame)
            return memFullErr;
        int ret = avcodec_receive_frame(v->codec.get(), frame.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return noErr;
        if (ret < 0)
            return codecErr;
        int64_t d = frame->pts;
        if (d == AV_NOPTS_VALUE)
            d = frame->best_effort_timestamp;
        if (d < 0 || d >= int64_t(v->samples.size()))
            continue; // a frame that names no sample
        v->seen[size_t(d)] = 1;
        if (!cachedFrame(v, d)) {
            v->frames.emplace_back(d, std::move(frame));
            if (v->frames.size() > kDecodedFramesKept)
                v->frames.pop_front();
        }
    }
}

// Gives the decoder sample `k` (decode order), read from the file.
OSErr sendSample(MovieReader &r, VideoDecoder *v, int64_t k) {
    const SampleEntry &s = v->samples[size_t(k)];
    PacketPtr pkt(av_packet_alloc());
    if (!pkt || av_new_packet(pkt.get(), int(s.size)) < 0)
        return memFullErr;
    if (fseeko(r.file.get(), s.offset, SEEK_SET) != 0 ||
        std::fread(pkt->data, 1, s.size, r.file.get()) != s.size)
        return ioErr;
    pkt->pts = v->displayOfDecode[size_t(k)];
    pkt->dts = AV_NOPTS_VALUE;
    pkt->duration = 1;
    if (s.sync)
        pkt->flags |= AV_PKT_FLAG_KEY;
    int ret = avcodec_send_packet(v->codec.get(), pkt.get());
    if (ret == AVERROR(EAGAIN))
        return kDecoderFull;
    return ret < 0 ? codecErr : noErr;
}

int64_t syncAtOrBefore(const VideoDecoder *v, int64_t k) {
    while (k > 0 && !v->samples[size_t(k)].sync)
        k--;
    return k;
}

// Makes the frame of display sample `d` available in the frame cache.
OSErr decodeFrame(MovieReader &r, VideoDecoder *v, int64_t d) {
    if (cachedFrame(v, d))
        return noErr;
    OSErr err = openDecoder(r, v);
    if (err != noErr)
        return err;
    const int64_t n = int64_t(v->samples.size());
    const int64_t k = v->decodeOfDisplay[size_t(d)];
    const int64_t sync = syncAtOrBefore(v, k);
    if (v->seen.size() != size_t(n))
        v->seen.assign(size_t(n), 0);
    // Start again at the sync sample when the decoder was given its end, when
    // the wanted frame already came out and left the cache, when it comes
    // before the sample the decoder started at (going back), when a sync
    // sample lies between what was sent and what is wanted (skipping ahead),
    // or when the wanted sample was sent longer ago than any decoder delays.
    if (v->drained || v->seen[size_t(d)] || k < v->firstSent || sync > v->nextToSend ||
        k + kMaxDecoderDelay < v->nextToSend) {
        avcodec_flush_buffers(v->codec.get());
        v->drained = false;
        v->nextToSend = sync;
        v->firstSent = sync;
        v->seen.assign(size_t(n), 0);
    }
    while (!cachedFrame(v, d)) {
        if (v->seen[size_t(d)])
            return codecErr; // came out but could not be kept
        if (v->nextToSend < n) {
            err = sendSample(r, v, v->nextToSend);
            if (err == kDecoderFull) {
                err = receiveFrames(v);
                if (err != noErr)
                    return err;
                continue;
            }
            if (err != noErr)
                return err;
            v->nextToSend++;
        } else if (!v->drained) {
            if (avcodec_send_packet(v->codec.get(), nullptr) < 0)
                return codecErr;
            v->drained = true;
        } else {
            return codecErr; // the decoder gave no frame for the sample
        }
        err = receiveFrames(v);
        if (err != noErr)
            return err;
    }
    return noErr;
}

} // namespace

namespace {

// The cached picture of `displayIndex`, or nullptr; under the lock.
const CachedPicture *cachedPicture(const VideoDecoder *v, int64_t displayIndex, int width,
                                   int height) {
    for (const auto &p : v->pictures)
        if (p.displayIndex == displayIndex && p.width == width && p.height == height)
            return &p;
    return nullptr;
}

// Decodes and converts the picture of `displayIndex` into the cache. Only
// the decoder's owner calls it; it touches no process-wide state, so that
// the worker can.
OSErr convertPicture(Movie m, VideoDecoder *v, int64_t displayIndex, int outWidth, int outHeight) {
    OSErr err = decodeFrame(*m->reader, v, displayIndex);
    if (err != noErr)
        return err;
    ReadAhead &a = v->ahead;
    CachedPicture pic;
    {
        // The oldest picture's buffer is reused when no picture handle holds
        // it: no new allocation (and no page faults) per frame once the
        // cache is full. Handles never take a buffer (only the cache hands
        // them out, under its lock), so a count of 1 stays 1; they let go
        // under g_sharesLock, so that their reads come before the reuse.
        std::lock_guard<std::mutex> l(a.lock);
        if (v->pictures.size() >= kPicturesKept) {
            std::lock_guard<std::mutex> shares(g_sharesLock);
            if (v->pictures.front().argb && v->pictures.front().argb.use_count() == 1)
                pic.argb.swap(v->pictures.front().argb);
            v->pictures.pop_front();
        }
    }
    try {
        if (!pic.argb)
            pic.argb = std::make_shared<std::vector<uint8_t>>();
        pic.argb->resize(size_t(outWidth) * size_t(outHeight) * 4);
    } catch (const std::bad_alloc &) {
        return memFullErr;
    }
    pic.displayIndex = displayIndex;
    pic.width = outWidth;
    pic.height = outHeight;
    err = ConvertFrameToARGB(&v->conversion, cachedFrame(v, displayIndex), streamParameters(v),
                             outWidth, outHeight, pic.argb->data());
    if (err != noErr)
        return err;
    std::lock_guard<std::mutex> l(a.lock);
    v->pictures.push_back(std::move(pic));
    return noErr;
}

void readAheadLoop(VideoDecoder *v) {
    ReadAhead &a = v->ahead;
    std::unique_lock<std::mutex> l(a.lock);
    for (;;) {
        a.wake.wait(l, [&] { return a.stop || (a.next <= a.last && !a.callerWants); });
        if (a.stop)
            return;
        const int64_t d = a.next++;
        const Movie m = a.movie;
        const int width = a.width, height = a.height;
        if (cachedPicture(v, d, width, height))
            continue;
        a.busy = true;
        l.unlock();
        OSErr err = convertPicture(m, v, d, width, height);
        l.lock();
        a.busy = false;
        if (err != noErr)
            a.last = -1; // the caller decodes it again when it asks
        a.idle.notify_all();
    }
}

} // namespace

void ReleasePictureShare(SharedPixels *share) {
    std::lock_guard<std::mutex> l(g_sharesLock);
    delete share;
}

VideoDecoder::~VideoDecoder() {
    if (!ahead.worker.joinable())
        return;
    {
        std::lock_guard<std::mutex> l(ahead.lock);
        ahead.stop = true;
    }
    ahead.wake.notify_all();
    ahead.worker.join();
}

void WaitReadAhead(VideoDecoder *v) {
    if (!v || !v->ahead.worker.joinable())
        return;
    std::unique_lock<std::mutex> l(v->ahead.lock);
    v->ahead.last = -1;
    v->ahead.idle.wait(l, [&] { return !v->ahead.busy; });
}

void StartReadAhead(Movie m, VideoDecoder *v, int64_t displayIndex, int outWidth, int outHeight) {
    if (!m || !v)
        return;
    const bool inOrder = displayIndex == v->lastAsked + 1 || displayIndex == v->lastAsked;
    v->lastAsked = displayIndex;
    const int64_t last = std::min(displayIndex + kPicturesAhead, int64_t(v->samples.size()) - 1);
    ReadAhead &a = v->ahead;
    if (!inOrder || last <= displayIndex) {
        WaitReadAhead(v);
        return;
    }
    if (!a.worker.joinable()) {
        if (MoviesThreadsInternal(kReadAheadThreads) < kReadAheadThreads)
            return; // no thread of ours: each picture is decoded when asked for
        try {
            a.worker = std::thread(readAheadLoop, v);
        } catch (const std::system_error &) {
            return; // no thread: each picture is decoded when asked for
        }
    }
    {
        std::lock_guard<std::mutex> l(a.lock);
        // Pictures already taken in hand stay; a new size or a jump starts
        // again past the one asked for.
        if (a.width != outWidth || a.height != outHeight || a.next <= displayIndex ||
            a.next > last + 1)
            a.next = displayIndex + 1;
        a.movie = m;
        a.width = outWidth;
        a.height = outHeight;
        a.last = last;
    }
    a.wake.notify_one();
}

void ReleaseDecoding(VideoDecoder *v) {
    if (!v)
        return;
    WaitReadAhead(v);
    {
        std::lock_guard<std::mutex> l(v->ahead.lock);
        v->pictures.clear();
    }
    v->frames.clear();
    v->codec.reset();
    v->conversion.sws.reset();
    v->conversion.swsField.reset();
    v->nextToSend = 0;
    v->firstSent = 0;
    v->drained = false;
    v->seen.clear();
    v->lastAsked = -2;
}

bool DecodePicture(Movie m, VideoDecoder *v, int64_t displayIndex, int outWidth, int outHeight,
                   CachedPicture *out) {
    ReadAhead &a = v->ahead;
    OSErr err = noErr;
    std::unique_lock<std::mutex> l(a.lock);
    a.callerWants = true;
    for (;;) {
        if (const CachedPicture *p = cachedPicture(v, displayIndex, outWidth, outHeight)) {
            *out = *p;
            break;
        }
        if (a.busy) {
            // The worker may be at work on this very picture.
            a.idle.wait(l);
            continue;
        }
        // The worker is idle and starts nothing while callerWants is set:
        // the decoder is the caller's.
        l.unlock();
        err = convertPicture(m, v, displayIndex, outWidth, outHeight);
        l.lock();
        if (err != noErr)
            break;
    }
    a.callerWants = false;
    l.unlock();
    a.wake.notify_one();
    SetMoviesErrorInternal(err);
    return err == noErr;
}

bool DecodeNativeFrame(Movie m, VideoDecoder *v, int64_t displayIndex, AVFrame *out) {
    ReadAhead &a = v->ahead;
    std::unique_lock<std::mutex> l(a.lock);
    a.callerWants = true;
    // The worker starts nothing while callerWants is set; once it is idle
    // the decoder is the caller's.
    a.idle.wait(l, [&a] { return !a.busy; });
    l.unlock();
    OSErr err = decodeFrame(*m->reader, v, displayIndex);
    if (err == noErr) {
        AVFrame *f = cachedFrame(v, displayIndex);
        if (!f || av_frame_ref(out, f) < 0)
            err = f ? memFullErr : codecErr;
    }
    l.lock();
    a.callerWants = false;
    l.unlock();
    a.wake.notify_one();
    SetMoviesErrorInternal(err);
    return err == noErr;
}
