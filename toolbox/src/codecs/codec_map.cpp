// The codec map: four-character codes to FFmpeg's codecs and encoders, with
// what "normal quality" (codecNormalQuality, 512 of 1024) means for each:
//
// - '2vuy', 'yuv2', 'v210', 'raw ', 'rle ': uncompressed or lossless, the
//   quality does not apply ('2vuy' 8-bit 4:2:2 UYVY, 'yuv2' 8-bit 4:2:2 YUYV
//   with signed chroma, 'v210' 10-bit 4:2:2, 'raw ' 24-bit RGB, 'rle '
//   QuickTime Animation on 24-bit RGB).
// - ProRes ('apco' Proxy, 'apcs' LT, 'apcn' 422, 'apch' HQ, 'ap4h' 4444):
//   prores_ks with the profile of the code and its own default quantiser
//   matrix and rate control, i.e. the profile's nominal data rate.
// - 'dvc ' (NTSC, 720 x 480, 4:1:1) and 'dvcp' (PAL, 720 x 576, 4:2:0): DV
//   has one fixed data rate (25 Mbit/s); other sizes have no encoder.
// - 'jpeg' (Photo-JPEG) and 'mjpa' (Motion-JPEG A): baseline JPEG, 4:2:2
//   full range, fixed quantiser scale 3 (about JPEG quality 90). 'mjpa'
//   samples are single-field JPEG pictures without the Motion-JPEG A marker
//   segment, which decoders do not need to show them.
// - 'avc1': libx264 4:2:0, preset medium, constant rate factor 20, every
//   sample an intra (IDR) picture since each sample is a sync sample, no
//   look-ahead (one picture in, one sample out).
// - 'mp4v': MPEG-4 part 2, intra only, fixed quantiser scale 3.
// - MPEG-2 under every code FFmpeg's QuickTime reader knows for it ('m2v1',
//   'mp2v', 'AVmp', IMX 'mx3n'..'mx5p', XDCAM 'xd5*', 'xdv*', 'xdhd', 'xdh2',
//   HDV 'hdv1'..'hdva'): on its own intra only at quantiser scale 3; written
//   for a source, at the source's bit rate, GOP length and chroma format
//   (codecs/encoder_settings.h).
// - 'FFV1': lossless; for a source, at its pixel format and its version,
//   coder, context model and slices.
// - 'AVdn' (DNxHD) and 'AVdh' (DNxHR, SQ on its own): for a source, at the
//   source's profile (DNxHR) or compression ID (DNxHD).
// - 'hvc1', 'hev1': libx265, preset medium, constant rate factor 22, intra
//   only on its own; for a source, long-GOP at the source's bit rate.
#include "codecs/codec_map.h"

#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
}

#include "codecs/colr_atom.h"
#include "common/big_endian.h"
#include "toolbox/compression.h"
#include "toolbox/memory.h"

namespace {

constexpr OSType fcc(const char (&s)[5]) {
    return FOUR_CHAR_CODE(s);
}

// MPEG-2 without a source to follow: intra only at quantiser scale 3, as
// 'mp4v'.
constexpr int kMpeg2Qscale = 3;
// HEVC at normal quality: x265's medium preset, constant rate factor 22, no
// look-ahead and no B-frames (one picture in, one sample out), x265's own
// lines on standard error kept to its errors.
constexpr const char *kX265Options =
    "preset=medium:crf=22:tune=zerolatency:g=1:x265-params=log-level=error";

const CodecMapEntry kCodecs[] = {
    {fcc("2vuy"), AV_CODEC_ID_RAWVIDEO, "rawvideo", AV_PIX_FMT_UYVY422, "", 0,
     "Component Y'CbCr 8-bit 4:2:2", 24, true, 1024, 1024},
    {fcc("yuv2"), AV_CODEC_ID_RAWVIDEO, "rawvideo", AV_PIX_FMT_YUYV422, "", 0, "Component Video",
     24, true, 1024, 1024},
    {fcc("v210"), AV_CODEC_ID_V210, "v210", AV_PIX_FMT_YUV422P10, "", 0, "10-bit YUV 4:2:2", 24,
     true, 1024, 1024},
    {fcc("raw "), AV_CODEC_ID_RAWVIDEO, "rawvideo", AV_PIX_FMT_RGB24, "", 0, "None", 24, true, 1024,
     1024},
    {fcc("rle "), AV_CODEC_ID_QTRLE, "qtrle", AV_PIX_FMT_RGB24, "", 0, "Animation", 24, true, 1024,
     1024},
    {fcc("apco"), AV_CODEC_ID_PRORES, "prores_ks", AV_PIX_FMT_YUV422P10, "profile=0", 0,
     "Apple ProRes 422 (Proxy)", 24, false, 0, 512},
    {fcc("apcs"), AV_CODEC_ID_PRORES, "prores_ks", AV_PIX_FMT_YUV422P10, "profile=1", 0,
     "Apple ProRes 422 (LT)", 24, false, 0, 512},
    {fcc("apcn"), AV_CODEC_ID_PRORES, "prores_ks", AV_PIX_FMT_YUV422P10, "profile=2", 0,
     "Apple ProRes 422", 24, false, 0, 512},
    {fcc("apch"), AV_CODEC_ID_PRORES, "prores_ks", AV_PIX_FMT_YUV422P10, "profile=3", 0,
     "Apple ProRes 422 (HQ)", 24, false, 0, 512},
    {fcc("ap4h"), AV_CODEC_ID_PRORES, "prores_ks", AV_PIX_FMT_YUV444P10, "profile=4", 0,
     "Apple ProRes 4444", 24, false, 0, 512},
    {fcc("dvc "), AV_CODEC_ID_DVVIDEO, "dvvideo", AV_PIX_FMT_YUV411P, "", 0, "DV - NTSC", 24, false,
     0, 512},
    {fcc("dvcp"), AV_CODEC_ID_DVVIDEO, "dvvideo", AV_PIX_FMT_YUV420P, "", 0, "DV - PAL", 24, false,
     0, 512},
    {fcc("jpeg"), AV_CODEC_ID_MJPEG, "mjpeg", AV_PIX_FMT_YUVJ422P, "", 3, "Photo - JPEG", 24, false,
     0, 512},
    {fcc("mjpa"), AV_CODEC_ID_MJPEG, "mjpeg", AV_PIX_FMT_YUVJ422P, "", 3, "Motion JPEG A", 24,
     false, 0, 512},
    {fcc("avc1"), AV_CODEC_ID_H264, "libx264", AV_PIX_FMT_YUV420P,
     "preset=medium:crf=20:tune=zerolatency:g=1:bf=0", 0, "H.264", 24, false, 0, 512},
    {fcc("mp4v"), AV_CODEC_ID_MPEG4, "mpeg4", AV_PIX_FMT_YUV420P, "", 3, "MPEG-4 Video", 24, false,
     0, 512},
    {fcc("m2v1"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV420P, "", kMpeg2Qscale,
     "MPEG-2 Video", 24, false, 0, 512},
    {fcc("mp2v"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV420P, "", kMpeg2Qscale,
     "MPEG-2 Video", 24, false, 0, 512},
    {fcc("AVmp"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV422P, "", kMpeg2Qscale,
     "Avid MPEG-2 (IMX)", 24, false, 0, 512},
    {fcc("mx5n"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV422P, "", kMpeg2Qscale,
     "MPEG IMX", 24, false, 0, 512},
    {fcc("mx5p"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV422P, "", kMpeg2Qscale,
     "MPEG IMX", 24, false, 0, 512},
    {fcc("mx4n"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV422P, "", kMpeg2Qscale,
     "MPEG IMX", 24, false, 0, 512},
    {fcc("mx4p"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV422P, "", kMpeg2Qscale,
     "MPEG IMX", 24, false, 0, 512},
    {fcc("mx3n"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV422P, "", kMpeg2Qscale,
     "MPEG IMX", 24, false, 0, 512},
    {fcc("mx3p"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV422P, "", kMpeg2Qscale,
     "MPEG IMX", 24, false, 0, 512},
    {fcc("xd51"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV422P, "", kMpeg2Qscale,
     "XDCAM HD422", 24, false, 0, 512},
    {fcc("xd54"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV422P, "", kMpeg2Qscale,
     "XDCAM HD422", 24, false, 0, 512},
    {fcc("xd55"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV422P, "", kMpeg2Qscale,
     "XDCAM HD422", 24, false, 0, 512},
    {fcc("xd59"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV422P, "", kMpeg2Qscale,
     "XDCAM HD422", 24, false, 0, 512},
    {fcc("xd5a"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV422P, "", kMpeg2Qscale,
     "XDCAM HD422", 24, false, 0, 512},
    {fcc("xd5b"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV422P, "", kMpeg2Qscale,
     "XDCAM HD422", 24, false, 0, 512},
    {fcc("xd5c"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV422P, "", kMpeg2Qscale,
     "XDCAM HD422", 24, false, 0, 512},
    {fcc("xd5d"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV422P, "", kMpeg2Qscale,
     "XDCAM HD422", 24, false, 0, 512},
    {fcc("xd5e"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV422P, "", kMpeg2Qscale,
     "XDCAM HD422", 24, false, 0, 512},
    {fcc("xd5f"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV422P, "", kMpeg2Qscale,
     "XDCAM HD422", 24, false, 0, 512},
    {fcc("xdv1"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV420P, "", kMpeg2Qscale,
     "XDCAM HD", 24, false, 0, 512},
    {fcc("xdv2"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV420P, "", kMpeg2Qscale,
     "XDCAM HD", 24, false, 0, 512},
    {fcc("xdv3"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV420P, "", kMpeg2Qscale,
     "XDCAM HD", 24, false, 0, 512},
    {fcc("xdv4"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV420P, "", kMpeg2Qscale,
     "XDCAM HD", 24, false, 0, 512},
    {fcc("xdv5"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV420P, "", kMpeg2Qscale,
     "XDCAM HD", 24, false, 0, 512},
    {fcc("xdv6"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV420P, "", kMpeg2Qscale,
     "XDCAM HD", 24, false, 0, 512},
    {fcc("xdv7"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV420P, "", kMpeg2Qscale,
     "XDCAM HD", 24, false, 0, 512},
    {fcc("xdv8"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV420P, "", kMpeg2Qscale,
     "XDCAM HD", 24, false, 0, 512},
    {fcc("xdv9"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV420P, "", kMpeg2Qscale,
     "XDCAM HD", 24, false, 0, 512},
    {fcc("xdva"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV420P, "", kMpeg2Qscale,
     "XDCAM HD", 24, false, 0, 512},
    {fcc("xdvb"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV420P, "", kMpeg2Qscale,
     "XDCAM HD", 24, false, 0, 512},
    {fcc("xdvc"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV420P, "", kMpeg2Qscale,
     "XDCAM HD", 24, false, 0, 512},
    {fcc("xdvd"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV420P, "", kMpeg2Qscale,
     "XDCAM HD", 24, false, 0, 512},
    {fcc("xdve"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV420P, "", kMpeg2Qscale,
     "XDCAM HD", 24, false, 0, 512},
    {fcc("xdvf"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV420P, "", kMpeg2Qscale,
     "XDCAM HD", 24, false, 0, 512},
    {fcc("xdhd"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV420P, "", kMpeg2Qscale,
     "XDCAM HD", 24, false, 0, 512},
    {fcc("xdh2"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV420P, "", kMpeg2Qscale,
     "XDCAM HD", 24, false, 0, 512},
    {fcc("hdv1"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV420P, "", kMpeg2Qscale, "HDV",
     24, false, 0, 512},
    {fcc("hdv2"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV420P, "", kMpeg2Qscale, "HDV",
     24, false, 0, 512},
    {fcc("hdv3"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV420P, "", kMpeg2Qscale, "HDV",
     24, false, 0, 512},
    {fcc("hdv4"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV420P, "", kMpeg2Qscale, "HDV",
     24, false, 0, 512},
    {fcc("hdv5"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV420P, "", kMpeg2Qscale, "HDV",
     24, false, 0, 512},
    {fcc("hdv6"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV420P, "", kMpeg2Qscale, "HDV",
     24, false, 0, 512},
    {fcc("hdv7"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV420P, "", kMpeg2Qscale, "HDV",
     24, false, 0, 512},
    {fcc("hdv8"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV420P, "", kMpeg2Qscale, "HDV",
     24, false, 0, 512},
    {fcc("hdv9"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV420P, "", kMpeg2Qscale, "HDV",
     24, false, 0, 512},
    {fcc("hdva"), AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", AV_PIX_FMT_YUV420P, "", kMpeg2Qscale, "HDV",
     24, false, 0, 512},
    {fcc("FFV1"), AV_CODEC_ID_FFV1, "ffv1", AV_PIX_FMT_YUV422P, "", 0, "FFV1", 24, true, 1024,
     1024},
    {fcc("AVdn"), AV_CODEC_ID_DNXHD, "dnxhd", AV_PIX_FMT_YUV422P, "", 0, "Avid DNxHD", 24, false, 0,
     512},
    {fcc("AVdh"), AV_CODEC_ID_DNXHD, "dnxhd", AV_PIX_FMT_YUV422P, "profile=dnxhr_sq", 0,
     "Avid DNxHR", 24, false, 0, 512},
    {fcc("hvc1"), AV_CODEC_ID_HEVC, "libx265", AV_PIX_FMT_YUV420P, kX265Options, 0, "HEVC", 24,
     false, 0, 512},
    {fcc("hev1"), AV_CODEC_ID_HEVC, "libx265", AV_PIX_FMT_YUV420P, kX265Options, 0, "HEVC", 24,
     false, 0, 512},
    // Decode only: codes that the reading side meets but nothing writes.
    {fcc("ap4x"), AV_CODEC_ID_PRORES, nullptr, AV_PIX_FMT_NONE, "", 0, "Apple ProRes 4444 XQ", 24,
     false, 0, 512},
    {fcc("dv5n"), AV_CODEC_ID_DVVIDEO, nullptr, AV_PIX_FMT_NONE, "", 0, "DVCPRO50 - NTSC", 24,
     false, 0, 512},
    {fcc("mjpb"), AV_CODEC_ID_MJPEGB, nullptr, AV_PIX_FMT_NONE, "", 0, "Motion JPEG B", 24, false,
     0, 512},
};

} // namespace

const CodecMapEntry *FindCodecEntry(OSType code) {
    for (const auto &e : kCodecs)
        if (e.code == code)
            return &e;
    return nullptr;
}

const char *GetCodecTypeName(CodecType code) {
    if (const CodecMapEntry *e = FindCodecEntry(code))
        return e->name;
    // FFmpeg's name of the codec its mov demuxer reads under the code; the
    // tags there are little-endian.
    const unsigned tag = FourCharCodeToTag(code);
    const AVCodecTag *const tables[] = {avformat_get_mov_video_tags(), nullptr};
    const AVCodecDescriptor *d = avcodec_descriptor_get(av_codec_get_id(tables, tag));
    return d && d->long_name ? d->long_name : "an unknown codec";
}

Boolean CodecTypeWritten(CodecType cType) {
    const CodecMapEntry *e = FindCodecEntry(cType);
    return e && e->encoder && avcodec_find_encoder_by_name(e->encoder);
}

const char *GetWrittenCodecsText() {
    // The map's written rows by family, in the order of the table above.
    return "uncompressed 4:2:2 ('2vuy', 'yuv2', 'v210') and RGB ('raw '), Animation, ProRes 422 "
           "and 4444, DV, Photo-JPEG, Motion JPEG A, H.264, MPEG-4, MPEG-2, FFV1, DNxHD, DNxHR, "
           "HEVC";
}

void CodeToText(OSType code, char out[5]) {
    for (int i = 0; i < 4; i++) {
        char c = char((code >> (24 - 8 * i)) & 0xFF);
        out[i] = (c < 32 || c == 127) ? '.' : c;
    }
    out[4] = '\0';
}

namespace {

// The `index`-th (from 1) extension atom of `type` after the description's
// fixed part: its payload's start and size. false when there is none, or
// when the atoms stop making sense (a size under a header's or past the
// description's end) before it.
bool extensionAt(ImageDescriptionHandle desc, uint32_t type, long index, const uint8_t **payload,
                 size_t *size) {
    if (!desc || !*desc || index < 1)
        return false;
    Size handleSize = GetHandleSize(reinterpret_cast<Handle>(desc));
    long total = (*desc)->idSize;
    if (total > handleSize)
        total = handleSize;
    const auto *base = reinterpret_cast<const uint8_t *>(*desc);
    long pos = kImageDescriptionFixedSize;
    long seen = 0;
    while (total - pos >= 8) {
        uint32_t atomSize = ReadBigEndian32(base + pos);
        uint32_t kind = ReadBigEndian32(base + pos + 4);
        if (atomSize < 8 || atomSize > uint32_t(total - pos))
            return false;
        if (kind == type && ++seen == index) {
            *payload = base + pos + 8;
            *size = atomSize - 8;
            return true;
        }
        pos += long(atomSize);
    }
    return false;
}

} // namespace

bool FindImageDescriptionExtension(ImageDescriptionHandle desc, OSType type,
                                   std::vector<uint8_t> *payload) {
    const uint8_t *data = nullptr;
    size_t size = 0;
    if (!extensionAt(desc, type, 1, &data, &size))
        return false;
    payload->assign(data, data + size);
    return true;
}

OSErr GetImageDescriptionExtension(ImageDescriptionHandle desc, Handle *extension, long idType,
                                   long index) {
    if (!extension)
        return paramErr;
    *extension = nullptr;
    if (!desc || !*desc || index < 1)
        return paramErr;
    const uint8_t *data = nullptr;
    size_t size = 0;
    if (!extensionAt(desc, uint32_t(idType), index, &data, &size))
        return noErr;
    Handle h = NewHandle(Size(size));
    if (!h)
        return memFullErr;
    std::memcpy(*h, data, size);
    *extension = h;
    return noErr;
}

OSErr AddImageDescriptionExtension(ImageDescriptionHandle desc, OSType type, const uint8_t *data,
                                   size_t size) {
    if (!desc || !*desc || size > 0x7FFFFFF0u - 8)
        return paramErr;
    long at = (*desc)->idSize;
    if (at < kImageDescriptionFixedSize)
        at = kImageDescriptionFixedSize;
    Handle h = reinterpret_cast<Handle>(desc);
    SetHandleSize(h, at + long(size) + 8);
    if (MemError() != noErr)
        return memFullErr;
    auto *p = reinterpret_cast<uint8_t *>(*h) + at;
    WriteBigEndian32(p, uint32_t(size + 8));
    WriteBigEndian32(p + 4, type);
    if (size)
        std::memcpy(p + 8, data, size);
    (*desc)->idSize = int32_t(at + long(size) + 8);
    return noErr;
}

OSErr AddImageDescriptionExtension(ImageDescriptionHandle desc, Handle extension, long idType) {
    if (!extension || !*extension)
        return paramErr;
    const Size size = GetHandleSize(extension);
    if (size < 0)
        return paramErr;
    // The payload is copied out first: growing the description may move
    // memory, and `extension` could be the description itself.
    const std::vector<uint8_t> payload(reinterpret_cast<const uint8_t *>(*extension),
                                       reinterpret_cast<const uint8_t *>(*extension) + size);
    return AddImageDescriptionExtension(desc, OSType(idType), payload.data(), payload.size());
}

OSErr ImageDescriptionToCodecParameters(ImageDescriptionHandle desc, AVCodecParameters *par) {
    if (!desc || !*desc || !par)
        return paramErr;
    if (GetHandleSize(reinterpret_cast<Handle>(desc)) < kImageDescriptionFixedSize ||
        (*desc)->idSize < kImageDescriptionFixedSize)
        return paramErr;
    const ImageDescription &d = **desc;
    const CodecMapEntry *e = FindCodecEntry(d.cType);
    if (!e)
        return noCodecErr;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = e->codecId;
    par->codec_tag = FourCharCodeToTag(d.cType);
    par->width = d.width;
    par->height = d.height;
    par->bits_per_coded_sample = d.depth;
    if (e->codecId == AV_CODEC_ID_RAWVIDEO)
        par->format = e->pixFmt;
    else if (e->codecId == AV_CODEC_ID_V210)
        par->bits_per_coded_sample = 20;

    std::vector<uint8_t> extra;
    if (!FindImageDescriptionExtension(desc, fcc("avcC"), &extra) &&
        !FindImageDescriptionExtension(desc, fcc("hvcC"), &extra))
        FindImageDescriptionExtension(desc, fcc("glbl"), &extra);
    av_freep(&par->extradata);
    par->extradata_size = 0;
    if (!extra.empty()) {
        par->extradata =
            static_cast<uint8_t *>(av_mallocz(extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!par->extradata)
            return memFullErr;
        std::memcpy(par->extradata, extra.data(), extra.size());
        par->extradata_size = int(extra.size());
    }

    std::vector<uint8_t> colr;
    ColrCodePoints codePoints;
    if (FindImageDescriptionExtension(desc, fcc("colr"), &colr) &&
        ReadColrPayload(colr, &codePoints)) {
        par->color_primaries = AVColorPrimaries(codePoints.primaries);
        par->color_trc = AVColorTransferCharacteristic(codePoints.transfer);
        par->color_space = AVColorSpace(codePoints.matrix);
    }
    par->color_range = e->codecId == AV_CODEC_ID_MJPEG ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    // 'AVdh' is DNxHR, which the muxer tells from DNxHD ('AVdn') by the
    // profile.
    if (d.cType == fcc("AVdh"))
        par->profile = FF_PROFILE_DNXHR_LB;
    std::vector<uint8_t> fiel;
    if (FindImageDescriptionExtension(desc, fcc("fiel"), &fiel) && fiel.size() >= 2) {
        if (fiel[0] == 1)
            par->field_order = AV_FIELD_PROGRESSIVE;
        else if (fiel[1] == 1)
            par->field_order = AV_FIELD_TT;
        else if (fiel[1] == 6)
            par->field_order = AV_FIELD_BB;
        else if (fiel[1] == 9)
            par->field_order = AV_FIELD_TB;
        else if (fiel[1] == 14)
            par->field_order = AV_FIELD_BT;
    }
    return noErr;
}

namespace {

// ProRes profiles as FFmpeg numbers them (0 Proxy ... 5 4444 XQ) and their
// codes, for streams that carry no tag of their own.
constexpr OSType kProResCodes[] = {fcc("apco"), fcc("apcs"), fcc("apcn"),
                                   fcc("apch"), fcc("ap4h"), fcc("ap4x")};

} // namespace

OSType CodeOfCodecParameters(const AVCodecParameters *par) {
    if (!par || par->codec_id == AV_CODEC_ID_NONE)
        return 0;
    if (par->codec_tag != 0) {
        const CodecMapEntry *e = FindCodecEntry(TagToFourCharCode(par->codec_tag));
        if (e && e->codecId == par->codec_id)
            return e->code;
    }
    if (par->codec_id == AV_CODEC_ID_PRORES && par->profile >= 0 &&
        size_t(par->profile) < sizeof kProResCodes / sizeof kProResCodes[0])
        return kProResCodes[par->profile];
    const CodecMapEntry *first = nullptr;
    for (const auto &e : kCodecs) {
        if (e.codecId != par->codec_id)
            continue;
        if (e.pixFmt != AV_PIX_FMT_NONE && e.pixFmt == AVPixelFormat(par->format))
            return e.code;
        if (!first)
            first = &e;
    }
    return first ? first->code : 0;
}
