// Compressing the samples of a new media with the encoder the media keeps:
// opened by the first call, kept between calls of the same code, size and
// colour, and gone with the media's movie; set to follow a source movie of
// the same codec (its chroma format, rate, GOP, profile).
#include <new>

#include "codecs/encoded_sample.h"
#include "codecs/encoder_cache.h"
#include "codecs/encoder_settings.h"
#include "common/native_frame.h"
#include "movies/movie_internal.h"
#include "read/movie_reader.h"
#include "toolbox/compression.h"
#include "toolbox/memory.h"
#include "toolbox/movies.h"
#include "toolbox/native_frames.h"

void EncoderCacheDeleter::operator()(EncoderCache *c) const {
    delete c;
}

namespace {

// The media's encoder, made on its first use; nullptr when there is no
// memory for it.
EncoderCache *encoderOf(Media theMedia) {
    if (!theMedia->encoder) {
        EncoderCache *made = new (std::nothrow) EncoderCache;
        if (!made)
            return nullptr;
        theMedia->encoder.reset(made);
    }
    return theMedia->encoder.get();
}

} // namespace

OSErr CompressMediaImage(Media theMedia, PixMapHandle src, const Rect *srcRect, CodecQ,
                         CodecType cType, ImageDescriptionHandle desc, Ptr data) {
    if (!theMedia)
        return paramErr;
    EncoderCache *cache = encoderOf(theMedia);
    if (!cache)
        return memFullErr;
    return CompressImageWith(*cache, src, srcRect, cType, desc, data);
}

OSErr CompressMediaNativeFrameFrom(Media theMedia, NativeFrame frame, const NativeFrame *sources,
                                   int count, CodecType cType, ImageDescriptionHandle desc,
                                   Ptr data) {
    if (!theMedia)
        return paramErr;
    EncoderCache *cache = encoderOf(theMedia);
    if (!cache)
        return memFullErr;
    return CompressNativeFrameWith(*cache, frame, sources, count, cType, desc, data);
}

namespace {

struct ParamsFreer {
    void operator()(AVCodecParameters *p) const { avcodec_parameters_free(&p); }
};
using ParamsPtr = std::unique_ptr<AVCodecParameters, ParamsFreer>;

// Samples whose pictures are looked at for MPEG-2's GOP: longer than any
// GOP in use (15 or 12 in broadcast, up to a few hundred in consumer
// movies).
constexpr size_t kGopSamples = 600;

// The source's video stream as its sample table and first frame give it:
// the samples' bytes and duration, the GOP, the decoded pixel format.
OSErr sourceStream(Movie source, SourceStream *s, AVCodecParameters *par, OSType *code) {
    VideoDecoder *v = MovieVideoDecoder(source);
    if (!v)
        return GetMoviesError();
    const MovieReader &r = *source->reader;
    if (v->streamIndex < 0 || unsigned(v->streamIndex) >= r.format->nb_streams ||
        v->samples.empty() || !v->track || !v->track->media)
        return invalidMovie;
    if (avcodec_parameters_copy(par, r.format->streams[v->streamIndex]->codecpar) < 0)
        return memFullErr;
    *code = v->track->media->dataFormat;
    int64_t units = 0;
    int firstSync = -1, nextSync = -1;
    for (size_t i = 0; i < v->samples.size(); i++) {
        const SampleEntry &e = v->samples[i];
        s->bytes += e.size;
        units += e.duration;
        if (!e.sync || v->decodeOfDisplay[i] != int32_t(i))
            s->allSync = false;
        if (e.sync && firstSync < 0)
            firstSync = int(i);
        else if (e.sync && nextSync < 0)
            nextSync = int(i);
    }
    const TimeScale scale = v->track->media->timeScale;
    s->seconds = scale > 0 ? double(units) / scale : 0;
    s->gopSize = s->allSync                               ? 1
                 : nextSync > firstSync && firstSync >= 0 ? nextSync - firstSync
                                                          : int(v->samples.size());
    s->bFrames = BFramesInOrder(v->decodeOfDisplay);
    // MPEG-2: the first pictures' coding types, for its GOP.
    if (par->codec_id == AV_CODEC_ID_MPEG2VIDEO && !s->allSync) {
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < v->samples.size() && i < kGopSamples; i++) {
            bytes.resize(v->samples[i].size);
            if (OSErr err = ReadVideoSample(source, v->samples[i], bytes.data()); err != noErr)
                return err;
            s->pictureTypes.push_back(Mpeg2PictureType(bytes.data(), bytes.size()));
        }
    }
    s->firstSample.resize(v->samples[0].size);
    if (OSErr err = ReadVideoSample(source, v->samples[0], s->firstSample.data()); err != noErr)
        return err;
    // The decoded format: what the decoder gives, not what the header says.
    NativeFrame f = nullptr;
    if (GetMovieNativeFrame(source, TimeValue(v->movieStart.front()), &f) == noErr && f && f->frame)
        par->format = f->frame->format;
    DisposeNativeFrame(f);
    s->par = par;
    return noErr;
}

// The codec of `source`'s video and the settings its new frames are encoded
// with; an error where its codec has no encoder.
OSErr settingsLikeSource(Movie source, const CodecMapEntry **entry, EncoderSettings *settings) {
    ParamsPtr par(avcodec_parameters_alloc());
    if (!par)
        return memFullErr;
    SourceStream s;
    OSType code = 0;
    if (OSErr err = sourceStream(source, &s, par.get(), &code); err != noErr)
        return err;
    const CodecMapEntry *e = FindCodecEntry(code);
    if (!e || !e->encoder)
        return NoEncoderFor(e);
    *entry = e;
    return SettingsForSource(*e, s, settings);
}

} // namespace

OSErr SetMediaCompressionLikeMovie(Media theMedia, Movie source, TimeValue sampleDuration,
                                   Boolean *sharesDescription) {
    if (sharesDescription)
        *sharesDescription = false;
    if (!theMedia || !source)
        return paramErr;
    EncoderCache *cache = encoderOf(theMedia);
    if (!cache)
        return memFullErr;
    const CodecMapEntry *e = nullptr;
    EncoderSettings settings;
    if (OSErr err = settingsLikeSource(source, &e, &settings); err != noErr)
        return err;
    if (sampleDuration > 0 && theMedia->timeScale > 0)
        settings.frameRate = AVRational{int(theMedia->timeScale), int(sampleDuration)};
    cache->ctx.reset();
    cache->settings = settings;
    if (sharesDescription)
        *sharesDescription = settings.sameSetup;
    return noErr;
}

OSErr CanCompressLikeMovie(Movie source, short width, short height) {
    if (width <= 0 || height <= 0 || !source)
        return paramErr;
    const CodecMapEntry *e = nullptr;
    EncoderCache cache;
    if (OSErr err = settingsLikeSource(source, &e, &cache.settings); err != noErr)
        return err;
    return OpenEncoder(cache, *e, width, height, ChooseColour(nullptr, height));
}

OSErr CompressMediaHeldBack(Media theMedia, ImageDescriptionHandle desc, Handle data) {
    if (!theMedia || !desc || !data)
        return paramErr;
    EncoderCache *cache = theMedia->encoder.get();
    if (!cache || !cache->ctx) {
        SetHandleSize(reinterpret_cast<Handle>(desc), 0);
        return noErr;
    }
    SetHandleSize(data, MaxCompressedSize(cache->width, cache->height));
    if (MemError() != noErr)
        return memFullErr;
    return FlushEncoderFrame(*cache, desc, *data);
}

Boolean CompressedMediaSampleIsSync(Media theMedia) {
    return !theMedia || !theMedia->encoder || theMedia->encoder->lastSync;
}

TimeValue CompressedMediaSampleDisplayOffset(Media theMedia) {
    if (!theMedia || !theMedia->encoder || theMedia->timeScale <= 0)
        return 0;
    const EncoderCache &c = *theMedia->encoder;
    return TimeValue(
        av_rescale_q(c.lastDisplayOffset, c.timeBase, AVRational{1, theMedia->timeScale}));
}
