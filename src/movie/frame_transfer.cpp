// Frame transfer between the toolbox and RGB24 buffers: capturing the
// source frame at a movie time, and compressing a rebuilt frame into one
// sample of the output video media.
#include <cstdio>
#include <initializer_list>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/console.h"
#include "runstate/runstate.h"
#include "movie/movie.h"
#include "kernels/pixel_pack.h"
#include "kernels/plane_ops.h"
#include "toolbox/compression.h"
#include "toolbox/native_frames.h"

namespace {

// A movie time of the source for a failure line: "movie time 3003 (5.010 s)".
std::string timetext(const sourcemovie &src, int time) {
    char text[64];
    std::snprintf(text, sizeof text, "movie time %d (%.3f s)", time,
                  src.gsmo_time_scale > 0 ? double(time) / src.gsmo_time_scale : 0.0);
    return text;
}

// A frame the source's codec cannot be compressed into: the source and its
// codec named, and the cause.
[[noreturn]] void cannotwrite(const sourcemovie &src, OSErr err) {
    failsource(src, "cannot write %s: %s; the analysis file is kept",
               codecname(src.gscodecType).c_str(), MoviesErrorText(err));
}

// The description handed to the compressor: empty, or with the source's
// 'colr' atom, which the compressor then encodes with (its matrix is the
// one the source's frames were decoded with).
ImageDescriptionHandle colourdescription(const sourcemovie &src, const outputmovie &out) {
    if (src.gscolrsize == 0)
        return reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
    Handle h = NewHandleClear(kImageDescriptionFixedSize);
    Handle colr = NewHandle(src.gscolrsize);
    if (!h || !colr)
        failoutput(out, "out of memory for a sample description of %ld bytes",
                   kImageDescriptionFixedSize + src.gscolrsize);
    auto desc = reinterpret_cast<ImageDescriptionHandle>(h);
    (*desc)->idSize = int32_t(kImageDescriptionFixedSize);
    std::memcpy(*colr, src.gscolr, size_t(src.gscolrsize));
    const OSErr err = AddImageDescriptionExtension(desc, colr, FOUR_CHAR_CODE("colr"));
    DisposeHandle(colr);
    if (err != noErr)
        failoutput(out, "cannot make a sample description: %s", MoviesErrorText(err));
    return desc;
}

// A sample flag: the sample needs others before it to be decoded.
constexpr short kSampleNotSync = 1;

// The flags of the sample just compressed into the output's media: not a
// sync sample where the media encodes with a GOP and the sample is no
// keyframe.
short compressedflags(const outputmovie &out) {
    return CompressedMediaSampleIsSync(out.gsomedia) ? 0 : kSampleNotSync;
}

// Appends the sample just compressed into the output's media (`size` bytes
// of `data`, described by `desc` unless the source's description serves):
// its flags and, for an encoder with B-frames, the time it is shown after
// its decode time.
OSErr addcompressed(outputmovie &out, Handle data, long size, TimeValue duration,
                    ImageDescriptionHandle desc) {
    return AddMediaSampleShownAfter(
        out.gsomedia, data, 0, static_cast<unsigned long>(size), duration,
        CompressedMediaSampleDisplayOffset(out.gsomedia),
        out.sourcedesc ? out.sourcedesc : reinterpret_cast<SampleDescriptionHandle>(desc), 1,
        compressedflags(out), nullptr);
}

} // namespace

void mcheckwritable(const sourcemovie &src) {
    char code[5];
    for (int i = 0; i < 4; i++) {
        const char c = char((src.gscodecType >> (24 - 8 * i)) & 0xFF);
        code[i] = (c < ' ' || c == 127) ? '.' : c;
    }
    code[4] = '\0';
    if (!CodecTypeWritten(src.gscodecType))
        failsource(src, "cannot write '%s' (%s): the codecs written are %s", code,
                   GetCodecTypeName(src.gscodecType), GetWrittenCodecsText());
    const OSErr err = CanCompressLikeMovie(src.gsmo, short(src.gsmoxsize), short(src.gsmoysize));
    if (err != noErr)
        failsource(src, "cannot write %s: %s", codecname(src.gscodecType).c_str(),
                   MoviesErrorText(err));
}

void mcheckcanwrite(const sourcemovie &src) {
    const OSErr err = CanCompressLikeMovie(src.gsmo, short(src.gsmoxsize), short(src.gsmoysize));
    if (err != noErr)
        cannotwrite(src, err);
}

bool mbeginframecopies(const sourcemovie &src, outputmovie &out) {
    // The frames compressed anew follow the source: its chroma format, rate,
    // GOP and profile, where its codec has them.
    Boolean shares = false;
    const OSErr like =
        SetMediaCompressionLikeMovie(out.gsomedia, src.gsmo, moutframeduration(out), &shares);
    if (like != noErr && like != noCodecErr)
        cannotwrite(src, like);
    if (!shares || !MovieVideoSamplesStandAlone(src.gsmo))
        return false;
    Track track = GetMovieIndTrackType(src.gsmo, 1, VideoMediaType, movieTrackMediaType);
    if (!track)
        return false;
    SampleDescriptionHandle desc = reinterpret_cast<SampleDescriptionHandle>(NewHandle(0));
    if (!desc)
        failsource(src, "out of memory for the sample description of the frames taken over");
    GetMediaSampleDescription(GetTrackMedia(track), 1, desc);
    // Only the codec the new frames are compressed with: one description
    // serves both.
    if (GetMoviesError() != noErr || !*desc || (*desc)->dataFormat != src.gscodecType) {
        DisposeHandle(reinterpret_cast<Handle>(desc));
        return false;
    }
    out.sourcedesc = desc;
    return true;
}

void copyframe(const sourcemovie &src, outputmovie &out, int time, double duration) {
    // The sample's bytes go from the source's file straight into the new
    // movie's when it is written; they are not read here.
    OSErr err = AddMediaSampleFromMovie(out.gsomedia, src.gsmo, time,
                                        static_cast<TimeValue>(duration), out.sourcedesc, 0);
    if (err != noErr) {
        const std::string what =
            "cannot take over the frame at " + timetext(src, time) + " of " + src.gssourcename;
        failoutputwrite(out, what.c_str(), err);
    }
}

void loadframeintomem(const sourcemovie &src, int time, PixMapHandle pixmap, Rect rect,
                      unsigned char *dest) {
    PicHandle pict = GetMoviePict(src.gsmo, time);
    if (!pict)
        failsource(src, "cannot decode the frame at %s: %s", timetext(src, time).c_str(),
                   MoviesErrorText(GetMoviesError()));
    // A picture of the movie's own size is read where it is: drawing it
    // into the world first would copy every pixel once more.
    long picrowbytes = 0;
    const unsigned char *pixels = GetPicturePixels(pict, &picrowbytes);
    const Rect frame = (*pict)->picFrame;
    if (pixels && frame.right - frame.left == src.gsmoxsize &&
        frame.bottom - frame.top == src.gsmoysize && rect.right - rect.left == src.gsmoxsize &&
        rect.bottom - rect.top == src.gsmoysize) {
        argbtorgb(pixels, picrowbytes, src.gsmoxsize, src.gsmoysize, dest);
        DisposeHandle(reinterpret_cast<Handle>(pict));
        return;
    }
    DrawPicture(pict, &rect);
    if (!pixmap)
        failsource(src, "no picture buffer to draw the frame at %s into",
                   timetext(src, time).c_str());
    LockPixels(pixmap);
    const long rowbytes = GetPixRowBytes(pixmap);
    const unsigned char *base = reinterpret_cast<const unsigned char *>(GetPixBaseAddr(pixmap));
    argbtorgb(base, rowbytes, src.gsmoxsize, src.gsmoysize, dest);
    UnlockPixels(pixmap);
    DisposeHandle(reinterpret_cast<Handle>(pict));
}

void saveframefrommem(const sourcemovie &src, outputmovie &out, double duration,
                      const unsigned char *pixels, Rect rect, PixMapHandle pixmap) {
    LockPixels(pixmap);
    const long rowbytes = GetPixRowBytes(pixmap);
    unsigned char *base = reinterpret_cast<unsigned char *>(GetPixBaseAddr(pixmap));
    rgbtoargb(pixels, src.gsmoxsize, src.gsmoysize, base, rowbytes);

    long maxsize = 0;
    OSErr err = GetMaxCompressionSize(pixmap, &rect, 0, codecNormalQuality, src.gscodecType,
                                      anyCodec, &maxsize);
    if (err != noErr)
        cannotwrite(src, err);

    Handle data = NewHandle(maxsize);
    if (!data)
        failoutput(out, "out of memory for a compressed frame of %ld bytes", maxsize);
    HLockHi(data);

    ImageDescriptionHandle desc = colourdescription(src, out);
    err = CompressMediaImage(out.gsomedia, pixmap, &rect, codecNormalQuality, src.gscodecType, desc,
                             *data);
    if (err != noErr)
        cannotwrite(src, err);

    // An encoder with a GOP may give this picture's sample with a later one.
    if ((*desc)->dataSize > 0)
        err = addcompressed(out, data, (*desc)->dataSize, static_cast<TimeValue>(duration), desc);
    if (err != noErr)
        failoutputwrite(out, "cannot write a frame of the movie", err);

    HUnlock(data);
    DisposeHandle(data);
    DisposeHandle(reinterpret_cast<Handle>(desc));
    UnlockPixels(pixmap);
}

namespace {

NativeFrame nativeat(const sourcemovie &src, int time) {
    NativeFrame f = nullptr;
    OSErr err = GetMovieNativeFrame(src.gsmo, time, &f);
    if (err != noErr)
        failsource(src, "cannot decode the frame at %s: %s", timetext(src, time).c_str(),
                   MoviesErrorText(err));
    return f;
}

// Compresses `frame` (built from the `count` frames `sources`, whose parts
// the compressor may take over where the frame does not change them) and
// appends it as one sync sample of `duration` units.
void savenative(const sourcemovie &src, outputmovie &out, NativeFrame frame,
                const NativeFrame *sources, int count, double duration) {
    ImageDescriptionHandle desc = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
    if (!desc)
        failoutput(out, "out of memory for a sample description");
    OSErr err = CompressMediaNativeFrameFrom(out.gsomedia, frame, sources, count, src.gscodecType,
                                             desc, *out.nativedata);
    if (err != noErr)
        cannotwrite(src, err);
    // An encoder with a GOP may give this picture's sample with a later one.
    if ((*desc)->dataSize > 0)
        err = addcompressed(out, out.nativedata, (*desc)->dataSize,
                            static_cast<TimeValue>(duration), desc);
    if (err != noErr)
        failoutputwrite(out, "cannot write a frame of the movie", err);
    DisposeHandle(reinterpret_cast<Handle>(desc));
}

} // namespace

void mflushframes(const sourcemovie &src, outputmovie &out) {
    if (!out.gsomedia)
        return;
    Handle data = NewHandle(0);
    ImageDescriptionHandle desc = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
    if (!data || !desc)
        failoutput(out, "out of memory for the frames the encoder holds back");
    // Every output sample lasts one output frame.
    const TimeValue duration = moutframeduration(out);
    for (;;) {
        OSErr err = CompressMediaHeldBack(out.gsomedia, desc, data);
        if (err != noErr)
            cannotwrite(src, err);
        if (GetHandleSize(reinterpret_cast<Handle>(desc)) < kImageDescriptionFixedSize ||
            (*desc)->dataSize <= 0)
            break;
        err = addcompressed(out, data, (*desc)->dataSize, duration, desc);
        if (err != noErr)
            failoutputwrite(out, "cannot write a frame of the movie", err);
    }
    DisposeHandle(reinterpret_cast<Handle>(desc));
    DisposeHandle(data);
}

bool mbeginnativeframes(const sourcemovie &src, outputmovie &out, int time, Rect rect,
                        PixMapHandle pixmap) {
    NativeFrame f = nullptr;
    if (GetMovieNativeFrame(src.gsmo, time, &f) != noErr)
        return false;
    const bool ok = NativeFrameCompressible(f, src.gscodecType);
    DisposeNativeFrame(f);
    if (!ok)
        return false;
    long maxsize = 0;
    if (GetMaxCompressionSize(pixmap, &rect, 0, codecNormalQuality, src.gscodecType, anyCodec,
                              &maxsize) != noErr)
        return false;
    out.nativedata = NewHandle(maxsize);
    if (!out.nativedata)
        failoutput(out, "out of memory for a compressed frame of %ld bytes", maxsize);
    return true;
}

void savenativeframe(const sourcemovie &src, outputmovie &out, int time, double duration) {
    NativeFrame f = nativeat(src, time);
    savenative(src, out, f, nullptr, 0, duration);
    DisposeNativeFrame(f);
}

namespace {

// The planes of `frame`, or the run's end when it has none the native
// operations know (count 0) or not as many as `want` (when not 0).
int nativeplanes(const sourcemovie &src, NativeFrame frame, NativePlane planes[kNativeMaxPlanes],
                 int want) {
    const int n = GetNativeFramePlanes(frame, planes);
    if (n == 0 || (want != 0 && n != want))
        failsource(src, "the decoded frames change their pixel format within the movie");
    return n;
}

samplebytes samplesize(const NativePlane &p) {
    return p.sampleBytes == 2 ? twobytes : onebyte;
}

// The source frames at `times` (one or two movie times): a new frame whose
// every plane `build` makes from the sources' planes (the first's twice for
// one source), compressed and appended.
template <class Build>
void buildnative(const sourcemovie &src, outputmovie &out, std::initializer_list<int> times,
                 Build build, double duration) {
    NativeFrame in[2] = {};
    int count = 0;
    for (int t : times)
        in[count++] = nativeat(src, t);
    NativeFrame built = nullptr;
    if (const OSErr err = NewNativeFrameLike(in[0], &built); err != noErr)
        failoutput(out, "cannot make a frame of the movie: %s", MoviesErrorText(err));
    NativePlane pin[2][kNativeMaxPlanes], po[kNativeMaxPlanes];
    const int n = nativeplanes(src, in[0], pin[0], 0);
    for (int k = 1; k < count; k++)
        nativeplanes(src, in[k], pin[k], n);
    nativeplanes(src, built, po, n);
    for (int i = 0; i < n; i++)
        build(pin[0][i], pin[count - 1][i], po[i]);
    savenative(src, out, built, in, count, duration);
    DisposeNativeFrame(built);
    for (int k = count - 1; k >= 0; k--)
        DisposeNativeFrame(in[k]);
}

} // namespace

void savenativefield(const sourcemovie &src, outputmovie &out, int time, fieldorder order,
                     double duration) {
    buildnative(
        src, out, {time},
        [order](const NativePlane &a, const NativePlane &, const NativePlane &o) {
            expandfieldplane({a.data, a.stride}, {o.data, o.stride}, o.rowBytes, o.rows,
                             samplesize(o), order);
        },
        duration);
}

void savenativeblend(const sourcemovie &src, outputmovie &out, int firsttime, int secondtime,
                     double weight, double duration) {
    buildnative(
        src, out, {firsttime, secondtime},
        [weight](const NativePlane &a, const NativePlane &b, const NativePlane &o) {
            blendplanes(weight, {a.data, a.stride}, {b.data, b.stride}, {o.data, o.stride},
                        o.rowBytes, o.rows, samplesize(o));
        },
        duration);
}

void savenativeweave(const sourcemovie &src, outputmovie &out, int firsttime, int secondtime,
                     fieldorder order, double duration) {
    buildnative(
        src, out, {firsttime, secondtime},
        [order](const NativePlane &a, const NativePlane &b, const NativePlane &o) {
            mergefieldplane({a.data, a.stride}, {b.data, b.stride}, {o.data, o.stride}, o.rowBytes,
                            o.rows, order);
        },
        duration);
}
