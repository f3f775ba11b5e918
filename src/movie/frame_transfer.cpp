// Frame transfer between the toolbox and RGB24 buffers: capturing the
// source frame at a movie time, and compressing a rebuilt frame into one
// sample of the output video media.
#include <cstdio>
#include <cstdlib>

#include "runstate/runstate.h"
#include "movie/movie.h"
#include "kernels/pixel_pack.h"

namespace {

[[noreturn]] void fail(const char *line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
    std::exit(-1);
}

[[noreturn]] void failcode(const char *format, long code) {
    std::printf(format, code);
    std::fflush(stdout);
    std::exit(-1);
}

} // namespace

void loadframeintomem(int time, PixMapHandle pixmap, Rect rect, unsigned char *dest) {
    PicHandle pict = GetMoviePict(gsmo, time);
    if (!pict)
        fail("failed to get PicHandle");
    DrawPicture(pict, &rect);
    if (!pixmap)
        fail("failed to get PicMapHandle");
    LockPixels(pixmap);
    const long rowbytes = GetPixRowBytes(pixmap);
    const unsigned char *base = reinterpret_cast<const unsigned char *>(GetPixBaseAddr(pixmap));
    argbtorgb(base, rowbytes, gsmoxsize, gsmoysize, dest);
    UnlockPixels(pixmap);
    DisposeHandle(reinterpret_cast<Handle>(pict));
}

void saveframefrommem(double duration, const unsigned char *src, Rect rect, PixMapHandle pixmap) {
    LockPixels(pixmap);
    const long rowbytes = GetPixRowBytes(pixmap);
    unsigned char *base = reinterpret_cast<unsigned char *>(GetPixBaseAddr(pixmap));
    rgbtoargb(src, gsmoxsize, gsmoysize, base, rowbytes);

    long maxsize = 0;
    OSErr err = GetMaxCompressionSize(pixmap, &rect, 0, codecNormalQuality, gscodecType, anyCodec,
                                      &maxsize);
    if (err != noErr)
        failcode("GetMaxCompressionSize failed %ld\n", err);

    Handle data = NewHandle(maxsize);
    if (!data)
        failcode("NewHandle for %ld bytes failed\n", maxsize);
    HLockHi(data);

    ImageDescriptionHandle desc = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
    err = CompressImage(pixmap, &rect, codecNormalQuality, gscodecType, desc, *data);
    if (err != noErr)
        failcode("CompressImage failed %ld\n", err);

    err = AddMediaSample(gsomedia, data, 0, static_cast<unsigned long>((*desc)->dataSize),
                         static_cast<TimeValue>(duration),
                         reinterpret_cast<SampleDescriptionHandle>(desc), 1, 0, nullptr);
    if (err != noErr)
        failcode("AddMediaSample failed %ld\n", err);

    HUnlock(data);
    DisposeHandle(data);
    DisposeHandle(reinterpret_cast<Handle>(desc));
    UnlockPixels(pixmap);
}
