// Frame transfer between the toolbox and RGB24 buffers: capturing the
// source frame at a movie time, and compressing a rebuilt frame into one
// sample of the output video media.
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "runstate/runstate.h"
#include "movie/movie.h"
#include "kernels/pixel_pack.h"

namespace {

[[noreturn]] void fail(const char *line) {
    failrun("%s", line);
}

// An extension atom's header: its size and its type, big-endian.
constexpr long atomheaderbytes = 8;

void putbigendian32(unsigned char *p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// The description handed to the compressor: empty, or with the source's
// 'colr' atom, which the compressor then encodes with (its matrix is the
// one the source's frames were decoded with).
ImageDescriptionHandle colourdescription() {
    if (gscolrsize == 0)
        return reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
    const long size = kImageDescriptionFixedSize + atomheaderbytes + gscolrsize;
    Handle h = NewHandleClear(size);
    if (!h)
        fail("unable to get memory for the sample description");
    auto *desc = reinterpret_cast<ImageDescription *>(*h);
    desc->idSize = int32_t(size);
    unsigned char *atom = reinterpret_cast<unsigned char *>(*h) + kImageDescriptionFixedSize;
    putbigendian32(atom, uint32_t(atomheaderbytes + gscolrsize));
    putbigendian32(atom + 4, FOUR_CHAR_CODE("colr"));
    std::memcpy(atom + atomheaderbytes, gscolr, size_t(gscolrsize));
    return reinterpret_cast<ImageDescriptionHandle>(h);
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
        failrun("GetMaxCompressionSize failed %ld", long(err));

    Handle data = NewHandle(maxsize);
    if (!data)
        failrun("NewHandle for %ld bytes failed", maxsize);
    HLockHi(data);

    ImageDescriptionHandle desc = colourdescription();
    err = CompressImage(pixmap, &rect, codecNormalQuality, gscodecType, desc, *data);
    if (err != noErr)
        failrun("CompressImage failed %ld", long(err));

    err = AddMediaSample(gsomedia, data, 0, static_cast<unsigned long>((*desc)->dataSize),
                         static_cast<TimeValue>(duration),
                         reinterpret_cast<SampleDescriptionHandle>(desc), 1, 0, nullptr);
    if (err != noErr)
        failrun("AddMediaSample failed %ld", long(err));

    HUnlock(data);
    DisposeHandle(data);
    DisposeHandle(reinterpret_cast<Handle>(desc));
    UnlockPixels(pixmap);
}
