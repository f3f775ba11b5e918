// Compressing a 32-bit ARGB pixel map into one sample of a codec: the
// inverse colour conversion into the encoder's pixel format, one encoded
// picture, and the image description with the codec's set-up data.
#include <cstring>
#include <new>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "codecs/codec_map.h"
#include "codecs/prores_halves.h"
#include "codecs/prores_reuse.h"
#include "colour/argb_to_yuv422.h"
#include "common/ffmpeg_ptr.h"
#include "common/native_frame.h"
#include "draw/gworld_internal.h"
#include "toolbox/compression.h"
#include "toolbox/memory.h"
#include "toolbox/movies.h"
#include "toolbox/native_frames.h"

namespace {

// Encoding threads: FFmpeg's slice threads on the two cores. Frame threads
// would hold each picture back until the next one arrives, while every call
// needs its sample at once: the encoder would be drained and opened again
// (with new threads) for every picture. x264 keeps its own threading.
constexpr int kEncodeThreads = 2;
// Accurate rounding; the chroma subsampling of swscale's own RGB input
// stage (not SWS_FULL_CHR_H_INP), which takes back the chroma that the
// decoding side's full chroma interpolation spread: a 4:2:2 frame captured
// and compressed again keeps above 50 dB in every plane (measured on a
// blurred test pattern with grain, made in RGB).
constexpr int kSwsFlags = SWS_BICUBIC | SWS_ACCURATE_RND;
// Conversion threads: swscale's own slice threads on the two cores.
constexpr int kConvertThreads = 2;
// ProRes halves: the bottom half on a thread of its own beside the caller.
constexpr int kHalvesThreads = 2;
constexpr long kSizeHeadroom = 1L << 20; // bytes above six per pixel

// One encoder kept open between calls for the same code and size, as
// compressing a movie calls with the same ones every frame.
// The colour description a picture is encoded with and described by: the
// H.273 code points of the 'colr' atom.
struct Colour {
    uint8_t primaries;
    uint8_t transfer;
    uint8_t matrix;
    bool operator==(const Colour &) const = default;
};

// The matrices both colour conversions carry (the toolbox's own 4:2:2
// loops and the swscale set-up): BT.709, and BT.601 as BT.470 BG and SMPTE
// 170M name it.
constexpr uint8_t kMatrixBt709 = 1;
constexpr uint8_t kMatrixBt470bg = 5;
constexpr uint8_t kMatrixSmpte170m = 6;

struct EncoderCache {
    OSType code = 0;
    int width = 0, height = 0;
    Colour colour{};
    CodecPtr ctx;
    std::unique_ptr<ProresHalves> halves; // ProRes: the picture's halves at once
    ProresHead head;                      // ProRes: the header the halves write
    std::vector<uint8_t> joined;          // the halves' frame
    SwsPtr sws;
    // Presentation time of the next picture: encoders that check their input
    // (MPEG-style ones such as MJPEG) refuse a time that does not grow, also
    // when frame threads finish a picture before the next one comes.
    int64_t nextPts = 0;
};
EncoderCache g_encoder;

void noFree(void *, uint8_t *) {}

// noCodecErr for a code the map has no encoder for (`e` its entry, or
// nullptr), or whose encoder this FFmpeg lacks: that cause noted.
OSErr noEncoder(const CodecMapEntry *e) {
    if (e && e->encoder) {
        const std::string cause = std::string("FFmpeg has no encoder ") + e->encoder;
        NoteMoviesErrorCauseInternal(noCodecErr, cause.c_str());
    }
    return noCodecErr;
}

// `err` for FFmpeg's error `ret`, FFmpeg's own text of it noted as its cause.
OSErr avFailure(OSErr err, int ret) {
    char text[AV_ERROR_MAX_STRING_SIZE] = "";
    if (av_strerror(ret, text, sizeof text) == 0)
        NoteMoviesErrorCauseInternal(err, text);
    return err;
}

bool rectSize(PixMapHandle src, const Rect *r, int *w, int *h) {
    if (!src || !*src || !r)
        return false;
    *w = r->right - r->left;
    *h = r->bottom - r->top;
    const Rect &b = (*src)->bounds;
    return *w > 0 && *h > 0 && r->left >= b.left && r->top >= b.top && r->right <= b.right &&
           r->bottom <= b.bottom;
}

long maxSize(int w, int h) {
    return long(w) * h * 6 + kSizeHeadroom;
}

bool standardDefinition(int h) {
    return h <= 576;
}

uint32_t bigEndian32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The colour a picture of h lines is encoded with: the 'colr' atom the
// caller put in the description, when it names a matrix both conversions
// carry, so that a picture decoded with the source's matrix is encoded with
// the same one; else SMPTE 170M up to 576 lines and BT.709 above, with the
// BT.709 transfer function.
Colour chooseColour(ImageDescriptionHandle desc, int h) {
    const bool sd = standardDefinition(h);
    const Colour byDefault = sd ? Colour{6, 1, kMatrixSmpte170m} : Colour{1, 1, kMatrixBt709};
    if (!desc || !*desc ||
        GetHandleSize(reinterpret_cast<Handle>(desc)) < kImageDescriptionFixedSize)
        return byDefault;
    std::vector<uint8_t> colr;
    if (!FindImageDescriptionExtension(desc, FOUR_CHAR_CODE("colr"), &colr) || colr.size() < 10 ||
        (bigEndian32(colr.data()) != FOUR_CHAR_CODE("nclc") &&
         bigEndian32(colr.data()) != FOUR_CHAR_CODE("nclx")))
        return byDefault;
    // Code points above 255 are none that H.273 defines.
    if (colr[4] != 0 || colr[6] != 0 || colr[8] != 0)
        return byDefault;
    const Colour given{colr[5], colr[7], colr[9]};
    if (given.matrix != kMatrixBt709 && given.matrix != kMatrixBt470bg &&
        given.matrix != kMatrixSmpte170m)
        return byDefault;
    return given;
}

bool isBt709(const Colour &c) {
    return c.matrix == kMatrixBt709;
}

// An encoder for the code's normal quality at w x h, with `threads` slice
// threads (x264 keeps its own threading) and any further options.
OSErr openContext(const CodecMapEntry &e, int w, int h, const Colour &colour, int threads,
                  const std::string &more, CodecPtr *out) {
    const AVCodec *enc = avcodec_find_encoder_by_name(e.encoder);
    if (!enc)
        return noEncoder(&e);
    CodecPtr ctx(avcodec_alloc_context3(enc));
    if (!ctx)
        return memFullErr;
    ctx->width = w;
    ctx->height = h;
    ctx->pix_fmt = e.pixFmt;
    ctx->time_base = AVRational{1001, 30000};
    ctx->framerate = AVRational{30000, 1001};
    ctx->sample_aspect_ratio = AVRational{1, 1};
    ctx->thread_count = threads;
    if (e.codecId != AV_CODEC_ID_H264)
        ctx->thread_type = FF_THREAD_SLICE;
    ctx->field_order = AV_FIELD_PROGRESSIVE;
    ctx->colorspace = AVColorSpace(colour.matrix);
    ctx->color_primaries = AVColorPrimaries(colour.primaries);
    ctx->color_trc = AVColorTransferCharacteristic(colour.transfer);
    ctx->color_range = e.codecId == AV_CODEC_ID_MJPEG ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    if (e.codecId == AV_CODEC_ID_H264)
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER; // SPS and PPS go to 'avcC'
    if (e.globalQuality > 0) {
        ctx->flags |= AV_CODEC_FLAG_QSCALE;
        ctx->global_quality = FF_QP2LAMBDA * e.globalQuality;
        ctx->gop_size = 0; // intra only
    }
    if (e.codecId == AV_CODEC_ID_RAWVIDEO)
        ctx->codec_tag = 0;
    AVDictionary *raw = nullptr;
    if ((e.options[0] && av_dict_parse_string(&raw, e.options, "=", ":", 0) < 0) ||
        (!more.empty() && av_dict_parse_string(&raw, more.c_str(), "=", ":", 0) < 0)) {
        av_dict_free(&raw);
        return codecErr;
    }
    DictPtr opts(raw);
    raw = opts.release();
    int ret = avcodec_open2(ctx.get(), enc, &raw);
    opts.reset(raw);
    if (ret < 0) // DV: no encoder for such a size
        return avFailure(e.codecId == AV_CODEC_ID_DVVIDEO ? noCodecErr : codecErr, ret);
    *out = std::move(ctx);
    return noErr;
}

// ProRes from the encoder that picks its quantisers itself: two encoders
// for the picture's halves, each with the whole picture's bits per
// macroblock (the encoder would pick its rate from the picture's size),
// the bottom one on a thread of its own when two may run. The frames do not
// depend on that. nullptr when the picture is too low to split or an
// encoder cannot open; the whole picture's encoder is used then.
std::unique_ptr<ProresHalves> openHalves(const CodecMapEntry &e, const AVCodecContext *whole, int w,
                                         int h, const Colour &colour) {
    int64_t bitsPerMb = 0;
    if (e.codecId != AV_CODEC_ID_PRORES || std::strcmp(e.encoder, "prores_ks") != 0 ||
        ProresTopLines(h) <= 0 ||
        av_opt_get_int(whole->priv_data, "bits_per_mb", 0, &bitsPerMb) < 0 || bitsPerMb <= 0)
        return nullptr;
    const CodecMapEntry *entry = &e;
    auto open = [entry, w, colour](int lines, int64_t bits, CodecPtr *out) {
        return openContext(*entry, w, lines, colour, 1, "bits_per_mb=" + std::to_string(bits), out);
    };
    // When the first split's encoders cannot open, the whole picture's
    // encoder is used.
    std::unique_ptr<ProresHalves> halves;
    try {
        halves =
            std::make_unique<ProresHalves>(w, h, bitsPerMb, open, SteadyClockNow,
                                           MoviesThreadsInternal(kHalvesThreads) >= kHalvesThreads);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    return halves->open() == noErr ? std::move(halves) : nullptr;
}

OSErr openEncoder(const CodecMapEntry &e, int w, int h, const Colour &colour) {
    if (g_encoder.ctx && g_encoder.code == e.code && g_encoder.width == w &&
        g_encoder.height == h && g_encoder.colour == colour)
        return noErr;
    g_encoder = EncoderCache{};
    CodecPtr ctx;
    OSErr err = openContext(e, w, h, colour, MoviesThreadsInternal(kEncodeThreads), "", &ctx);
    if (err != noErr)
        return err;
    g_encoder.halves = openHalves(e, ctx.get(), w, h, colour);
    g_encoder.code = e.code;
    g_encoder.width = w;
    g_encoder.height = h;
    g_encoder.colour = colour;
    g_encoder.ctx = std::move(ctx);
    return noErr;
}

// The toolbox's own conversion where it gives swscale's bytes: the 4:2:2
// formats it covers, even widths (for an odd one swscale reads a pixel past
// each row's end), little-endian 10-bit words.
bool ownConversion(const CodecMapEntry &e, int w, const Colour &colour, yuv422::Target *t) {
    if (w % 2 != 0)
        return false;
    switch (e.pixFmt) {
    case AV_PIX_FMT_UYVY422:
        t->layout = yuv422::Layout::Uyvy8;
        break;
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUVJ422P:
        t->layout = yuv422::Layout::Planar8;
        break;
    case AV_PIX_FMT_YUV422P10LE:
        t->layout = yuv422::Layout::Planar10;
        break;
    default:
        return false;
    }
    t->matrix = isBt709(colour) ? yuv422::Matrix::Bt709 : yuv422::Matrix::Bt601;
    t->fullRange = e.codecId == AV_CODEC_ID_MJPEG;
    return true;
}

// ARGB rows of the rectangle into a frame of the encoder's pixel format.
OSErr convertToFrame(PixMapHandle src, const Rect *r, const CodecMapEntry &e, const Colour &colour,
                     AVFrame *frame) {
    const int w = r->right - r->left, h = r->bottom - r->top;
    frame->format = e.pixFmt;
    frame->width = w;
    frame->height = h;
    if (av_frame_get_buffer(frame, 0) < 0)
        return memFullErr;
    const PixMapRecord &pm = **src;
    uint8_t *base = reinterpret_cast<uint8_t *>(pm.baseAddr) +
                    ptrdiff_t(r->top - pm.bounds.top) * pm.rowBytes +
                    ptrdiff_t(r->left - pm.bounds.left) * 4;
    yuv422::Target own;
    if (ownConversion(e, w, colour, &own)) {
        yuv422::Planes out;
        for (int i = 0; i < 3; i++) {
            out.plane[i] = frame->data[i];
            out.stride[i] = frame->linesize[i];
        }
        yuv422::convert(base, pm.rowBytes, w, h, own, out);
        return noErr;
    }
    if (!g_encoder.sws) {
        // Made once per encoder (its code fixes the size and pixel format),
        // with swscale's slice threads: the frames are the same size, so
        // the slices need no lines of each other and the result does not
        // depend on the threads.
        SwsPtr c(sws_alloc_context());
        if (!c || av_opt_set_int(c.get(), "srcw", w, 0) < 0 ||
            av_opt_set_int(c.get(), "srch", h, 0) < 0 ||
            av_opt_set_int(c.get(), "src_format", AV_PIX_FMT_ARGB, 0) < 0 ||
            av_opt_set_int(c.get(), "dstw", w, 0) < 0 ||
            av_opt_set_int(c.get(), "dsth", h, 0) < 0 ||
            av_opt_set_int(c.get(), "dst_format", e.pixFmt, 0) < 0 ||
            av_opt_set_int(c.get(), "sws_flags", kSwsFlags, 0) < 0 ||
            av_opt_set_int(c.get(), "threads", MoviesThreadsInternal(kConvertThreads), 0) < 0 ||
            sws_init_context(c.get(), nullptr, nullptr) < 0)
            return codecErr;
        g_encoder.sws = std::move(c);
    }
    const bool fullRange = e.codecId == AV_CODEC_ID_MJPEG;
    const int *table = sws_getCoefficients(isBt709(colour) ? SWS_CS_ITU709 : SWS_CS_ITU601);
    const AVPixFmtDescriptor *d = av_pix_fmt_desc_get(e.pixFmt);
    if (d && !(d->flags & AV_PIX_FMT_FLAG_RGB) &&
        sws_setColorspaceDetails(g_encoder.sws.get(), table, 1, table, fullRange ? 1 : 0, 0,
                                 1 << 16, 1 << 16) < 0)
        return codecErr;
    // The world's rows as the source frame, without a copy: a reference
    // that frees nothing (swscale's threaded interface wants one).
    FramePtr in(av_frame_alloc());
    if (!in)
        return memFullErr;
    in->format = AV_PIX_FMT_ARGB;
    in->width = w;
    in->height = h;
    in->data[0] = base;
    in->linesize[0] = int(pm.rowBytes);
    in->buf[0] = av_buffer_create(base, size_t(pm.rowBytes) * size_t(h - 1) + size_t(w) * 4, noFree,
                                  nullptr, 0);
    if (!in->buf[0])
        return memFullErr;
    if (sws_scale_frame(g_encoder.sws.get(), frame, in.get()) < 0)
        return codecErr;
    // 'yuv2' holds its chroma as signed bytes.
    if (e.code == FOUR_CHAR_CODE("yuv2"))
        for (int y = 0; y < h; y++) {
            uint8_t *row = frame->data[0] + ptrdiff_t(y) * frame->linesize[0];
            for (int x = 1; x < 2 * w; x += 2)
                row[x] ^= 0x80;
        }
    return noErr;
}

// Annex B byte stream (start codes) into NAL units.
std::vector<std::pair<const uint8_t *, size_t>> splitAnnexB(const uint8_t *p, size_t n) {
    std::vector<std::pair<const uint8_t *, size_t>> nals;
    size_t i = 0, start = SIZE_MAX;
    while (i + 3 <= n) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
            if (start != SIZE_MAX) {
                size_t end = i;
                while (end > start && p[end - 1] == 0)
                    end--;
                nals.emplace_back(p + start, end - start);
            }
            i += 3;
            start = i;
        } else {
            i++;
        }
    }
    if (start != SIZE_MAX && start < n)
        nals.emplace_back(p + start, n - start);
    return nals;
}

void put32(std::vector<uint8_t> &v, uint32_t x) {
    for (int i = 3; i >= 0; i--)
        v.push_back(uint8_t(x >> (8 * i)));
}
void put16(std::vector<uint8_t> &v, uint32_t x) {
    v.push_back(uint8_t(x >> 8));
    v.push_back(uint8_t(x));
}

// The AVC decoder configuration record from the encoder's SPS and PPS.
bool buildAvcC(const uint8_t *extra, size_t n, std::vector<uint8_t> *out) {
    std::vector<std::pair<const uint8_t *, size_t>> sps, pps;
    for (const auto &nal : splitAnnexB(extra, n)) {
        if (nal.second == 0 || nal.second > 0xFFFF)
            continue;
        const int type = nal.first[0] & 0x1F;
        if (type == 7)
            sps.push_back(nal);
        else if (type == 8)
            pps.push_back(nal);
    }
    if (sps.empty() || pps.empty() || sps[0].second < 4 || sps.size() > 31 || pps.size() > 255)
        return false;
    out->clear();
    out->push_back(1);
    out->push_back(sps[0].first[1]); // profile
    out->push_back(sps[0].first[2]); // compatibility
    out->push_back(sps[0].first[3]); // level
    out->push_back(0xFF);            // 4-byte NAL lengths
    out->push_back(uint8_t(0xE0 | sps.size()));
    for (const auto &s : sps) {
        put16(*out, uint32_t(s.second));
        out->insert(out->end(), s.first, s.first + s.second);
    }
    out->push_back(uint8_t(pps.size()));
    for (const auto &s : pps) {
        put16(*out, uint32_t(s.second));
        out->insert(out->end(), s.first, s.first + s.second);
    }
    return true;
}

// Encodes one picture into `pkt`; for an encoder that holds pictures back,
// drains it (and drops it, so that the next call opens a fresh one).
OSErr encode(AVFrame *frame, AVPacket *pkt) {
    AVCodecContext *ctx = g_encoder.ctx.get();
    frame->pts = g_encoder.nextPts++;
    frame->pict_type = AV_PICTURE_TYPE_I;
    int ret = avcodec_send_frame(ctx, frame);
    if (ret < 0)
        return avFailure(codecErr, ret);
    ret = avcodec_receive_packet(ctx, pkt);
    if (ret == AVERROR(EAGAIN)) {
        if ((ret = avcodec_send_frame(ctx, nullptr)) < 0)
            return avFailure(codecErr, ret);
        ret = avcodec_receive_packet(ctx, pkt);
        g_encoder.ctx.reset();
    }
    return ret < 0 ? avFailure(codecErr, ret) : noErr;
}

void fillDescription(ImageDescription *d, const CodecMapEntry &e, int w, int h, size_t bytes) {
    std::memset(d, 0, sizeof *d);
    d->idSize = int32_t(kImageDescriptionFixedSize);
    d->cType = e.code;
    d->dataRefIndex = 1;
    d->vendor = FOUR_CHAR_CODE("FFMP");
    d->temporalQuality = e.temporalQuality;
    d->spatialQuality = e.spatialQuality;
    d->width = int16_t(w);
    d->height = int16_t(h);
    d->hRes = 72 << 16;
    d->vRes = 72 << 16;
    d->dataSize = int32_t(bytes);
    d->frameCount = 1;
    const size_t len = std::min<size_t>(std::strlen(e.name), 31);
    d->name[0] = uint8_t(len);
    std::memcpy(d->name + 1, e.name, len);
    d->depth = e.depth;
    d->clutID = -1;
}

OSErr compressFrame(const CodecMapEntry &entry, int w, int h, const Colour &colour, AVFrame *frame,
                    const ProresSource *sources, int count, ImageDescriptionHandle desc, Ptr data);

} // namespace

OSErr GetMaxCompressionSize(PixMapHandle src, const Rect *srcRect, short, CodecQ, CodecType cType,
                            CompressorComponent, long *size) {
    if (size)
        *size = 0;
    int w = 0, h = 0;
    if (!size || !rectSize(src, srcRect, &w, &h))
        return paramErr;
    const CodecMapEntry *e = FindCodecEntry(cType);
    if (!e || !e->encoder || !avcodec_find_encoder_by_name(e->encoder))
        return noEncoder(e);
    *size = maxSize(w, h);
    return noErr;
}

OSErr CanCompressCodecType(CodecType cType, short width, short height) {
    if (width <= 0 || height <= 0)
        return paramErr;
    const CodecMapEntry *e = FindCodecEntry(cType);
    if (!e || !e->encoder)
        return noEncoder(e);
    return openEncoder(*e, width, height, chooseColour(nullptr, height));
}

OSErr CompressImage(PixMapHandle src, const Rect *srcRect, CodecQ, CodecType cType,
                    ImageDescriptionHandle desc, Ptr data) {
    int w = 0, h = 0;
    if (!desc || !data || !rectSize(src, srcRect, &w, &h) || w > 32767 || h > 32767)
        return paramErr;
    const CodecMapEntry *e = FindCodecEntry(cType);
    if (!e || !e->encoder)
        return noEncoder(e);
    // Read before the description is filled in.
    const Colour colour = chooseColour(desc, h);
    OSErr err = openEncoder(*e, w, h, colour);
    if (err != noErr)
        return err;
    FramePtr frame(av_frame_alloc());
    if (!frame)
        return memFullErr;
    err = convertToFrame(src, srcRect, *e, colour, frame.get());
    if (err != noErr)
        return err;
    return compressFrame(*e, w, h, colour, frame.get(), nullptr, 0, desc, data);
}

namespace {

OSErr compressFrame(const CodecMapEntry &entry, int w, int h, const Colour &colour, AVFrame *frame,
                    const ProresSource *sources, int count, ImageDescriptionHandle desc, Ptr data) {
    const CodecMapEntry *e = &entry;
    OSErr err = noErr;
    std::vector<uint8_t> setup(g_encoder.ctx->extradata,
                               g_encoder.ctx->extradata + g_encoder.ctx->extradata_size);
    PacketPtr pkt;
    // The sample's bytes: the encoder's packet as it is, the halves' frame,
    // or for H.264 the packet's NAL units rewritten.
    const uint8_t *bytes = nullptr;
    size_t size = 0;
    if (g_encoder.halves) {
        err = EncodeProresReusing(*g_encoder.halves, frame, sources, count, &g_encoder.head,
                                  &g_encoder.joined);
        bytes = g_encoder.joined.data();
        size = g_encoder.joined.size();
    } else {
        pkt.reset(av_packet_alloc());
        if (!pkt)
            return memFullErr;
        err = encode(frame, pkt.get());
        bytes = pkt->data;
        size = size_t(pkt->size);
    }
    if (err != noErr)
        return err;

    std::vector<uint8_t> avcC;
    std::vector<uint8_t> prefixed;
    if (e->codecId == AV_CODEC_ID_H264) {
        // Samples hold length-prefixed NAL units, as the file format wants.
        if (!buildAvcC(setup.data(), setup.size(), &avcC))
            return codecErr;
        for (const auto &nal : splitAnnexB(pkt->data, size_t(pkt->size))) {
            put32(prefixed, uint32_t(nal.second));
            prefixed.insert(prefixed.end(), nal.first, nal.first + nal.second);
        }
        bytes = prefixed.data();
        size = prefixed.size();
    }
    if (long(size) > maxSize(w, h))
        return codecErr;

    Handle h0 = reinterpret_cast<Handle>(desc);
    SetHandleSize(h0, kImageDescriptionFixedSize);
    if (MemError() != noErr)
        return memFullErr;
    fillDescription(*desc, *e, w, h, size);
    if (!avcC.empty())
        err = AddImageDescriptionExtension(desc, FOUR_CHAR_CODE("avcC"), avcC.data(), avcC.size());
    else if (!setup.empty())
        err =
            AddImageDescriptionExtension(desc, FOUR_CHAR_CODE("glbl"), setup.data(), setup.size());
    const uint8_t colr[10] = {'n', 'c',          'l', 'c', 0, colour.primaries, 0, colour.transfer,
                              0,   colour.matrix};
    const uint8_t fiel[2] = {1, 0};
    if (err == noErr)
        err = AddImageDescriptionExtension(desc, FOUR_CHAR_CODE("colr"), colr, sizeof colr);
    if (err == noErr)
        err = AddImageDescriptionExtension(desc, FOUR_CHAR_CODE("fiel"), fiel, sizeof fiel);
    if (err != noErr)
        return err;
    std::memcpy(data, bytes, size);
    return noErr;
}

} // namespace

Boolean NativeFrameCompressible(NativeFrame frame, CodecType cType) {
    const CodecMapEntry *e = FindCodecEntry(cType);
    // 'yuv2' keeps its chroma signed, unlike the decoder's frames.
    return frame && frame->frame && e && e->encoder && e->code != FOUR_CHAR_CODE("yuv2") &&
           frame->frame->format == e->pixFmt && avcodec_find_encoder_by_name(e->encoder);
}

OSErr CompressNativeFrame(NativeFrame frame, CodecType cType, ImageDescriptionHandle desc,
                          Ptr data) {
    return CompressNativeFrameFrom(frame, nullptr, 0, cType, desc, data);
}

OSErr CompressNativeFrameFrom(NativeFrame frame, const NativeFrame *sources, int count,
                              CodecType cType, ImageDescriptionHandle desc, Ptr data) {
    if (!desc || !data || !frame || !frame->frame)
        return paramErr;
    AVFrame *f = frame->frame.get();
    const int w = f->width, h = f->height;
    if (w <= 0 || h <= 0 || w > 32767 || h > 32767)
        return paramErr;
    if (!NativeFrameCompressible(frame, cType))
        return noCodecErr;
    const CodecMapEntry *e = FindCodecEntry(cType);
    // No conversion: the colour is the one the decoded frame states, where
    // it names a matrix both conversions carry (its code points are
    // H.273's, as the 'colr' atom's are); else the description's or the
    // size's.
    Colour colour = chooseColour(desc, h);
    if (f->colorspace == AVCOL_SPC_BT709 || f->colorspace == AVCOL_SPC_BT470BG ||
        f->colorspace == AVCOL_SPC_SMPTE170M) {
        colour.matrix = uint8_t(f->colorspace);
        if (f->color_primaries != AVCOL_PRI_UNSPECIFIED && f->color_primaries <= 255)
            colour.primaries = uint8_t(f->color_primaries);
        if (f->color_trc != AVCOL_TRC_UNSPECIFIED && f->color_trc <= 255)
            colour.transfer = uint8_t(f->color_trc);
    }
    OSErr err = openEncoder(*e, w, h, colour);
    if (err != noErr)
        return err;
    // A frame of its own for the encoder: the source's frame keeps its
    // properties (interlacing, times), which are not this picture's.
    FramePtr own(av_frame_alloc());
    if (!own || av_frame_ref(own.get(), f) < 0)
        return memFullErr;
    own->interlaced_frame = 0;
    own->top_field_first = 0;
    own->pts = AV_NOPTS_VALUE;
    own->color_range = e->codecId == AV_CODEC_ID_MJPEG ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    // The sources that kept their samples (ProRes ones).
    std::vector<ProresSource> from;
    for (int k = 0; sources && k < count; k++)
        if (sources[k] && sources[k]->frame && !sources[k]->sample.empty())
            from.push_back(
                {sources[k]->frame.get(), sources[k]->sample.data(), sources[k]->sample.size()});
    return compressFrame(*e, w, h, colour, own.get(), from.data(), int(from.size()), desc, data);
}
