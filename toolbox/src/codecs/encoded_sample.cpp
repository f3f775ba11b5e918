/*
 * Turns one encoded picture into a movie sample plus the image description that goes with it. The
 * picture goes through either the ProRes halves or the cache's single encoder, H.264 output is
 * repacked, and the size is checked before the description is built and the bytes are copied out.
 * Flushing takes the same path with no picture, once per sample still held. The encoder must
 * already be open in the cache, since its set-up data is read first.
 */
#include "codecs/encoded_sample.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "codecs/colr_atom.h"
#include "codecs/sample_packing.h"
#include "toolbox/memory.h"

namespace {

constexpr long kSizeHeadroom = 1L << 20; // bytes above six per pixel
// The 'fiel' atom of every sample written: one field (progressive), no
// field order.
constexpr uint8_t kFielProgressive[2] = {1, 0};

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
    // A Pascal string: the length byte comes first, then at most 31 characters, with the rest left
    // zero by the memset.
    const size_t len = std::min<size_t>(std::strlen(e.name), 31);
    d->name[0] = uint8_t(len);
    std::memcpy(d->name + 1, e.name, len);
    d->depth = e.depth;
    d->clutID = -1;
}

} // namespace

// Widening w first keeps the product in long. For 640 x 480 this gives 1843200 + 1048576 = 2891776
// bytes.
long MaxCompressedSize(int w, int h) {
    return long(w) * h * 6 + kSizeHeadroom;
}

OSErr CompressEncoderFrame(EncoderCache &cache, const CodecMapEntry &entry, int w, int h,
                           const Colour &colour, AVFrame *frame, const ProresSource *sources,
                           int count, ImageDescriptionHandle desc, Ptr data) {
    const CodecMapEntry *e = &entry;
    OSErr err = noErr;
    // Copied before encoding because EncodePicture may drop cache.ctx after draining it, and the
    // extradata goes with it.
    std::vector<uint8_t> setup(cache.ctx->extradata,
                               cache.ctx->extradata + cache.ctx->extradata_size);
    PacketPtr pkt;
    // The sample's bytes: the encoder's packet as it is, the halves' frame,
    // or for H.264 the packet's NAL units rewritten.
    const uint8_t *bytes = nullptr;
    size_t size = 0;
    if (cache.halves) {
        err = EncodeProresReusing(*cache.halves, frame, sources, count, &cache.head, &cache.joined);
        bytes = cache.joined.data();
        size = cache.joined.size();
    } else {
        pkt.reset(av_packet_alloc());
        if (!pkt)
            return memFullErr;
        err = EncodePicture(cache, frame, pkt.get());
        bytes = pkt->data;
        size = size_t(pkt->size);
    }
    if (err != noErr)
        return err;
    if (!cache.halves && size == 0)
        bytes = nullptr; // held back by the encoder: no sample from this call

    std::vector<uint8_t> avcC;
    std::vector<uint8_t> prefixed;
    if (e->codecId == AV_CODEC_ID_H264) {
        // Samples hold length-prefixed NAL units, as the file format wants.
        if (!BuildAvcC(setup.data(), setup.size(), &avcC))
            return codecErr;
        if (size > 0) {
            prefixed = AnnexBToLengthPrefixed(pkt->data, size_t(pkt->size));
            bytes = prefixed.data();
            size = prefixed.size();
        }
    }
    // Checked before anything is written, as the caller's buffer holds only this many bytes.
    if (long(size) > MaxCompressedSize(w, h))
        return codecErr;

    Handle h0 = reinterpret_cast<Handle>(desc);
    // Shrinking to the fixed part drops extensions left from an earlier call, so the atoms below
    // are not added twice.
    SetHandleSize(h0, kImageDescriptionFixedSize);
    if (MemError() != noErr)
        return memFullErr;
    fillDescription(*desc, *e, w, h, size);
    if (!avcC.empty())
        err = AddImageDescriptionExtension(desc, FOUR_CHAR_CODE("avcC"), avcC.data(), avcC.size());
    else if (!setup.empty())
        err =
            AddImageDescriptionExtension(desc, FOUR_CHAR_CODE("glbl"), setup.data(), setup.size());
    const auto colr = MakeColrPayload({colour.primaries, colour.transfer, colour.matrix});
    if (err == noErr)
        err = AddImageDescriptionExtension(desc, FOUR_CHAR_CODE("colr"), colr.data(), colr.size());
    if (err == noErr)
        err = AddImageDescriptionExtension(desc, FOUR_CHAR_CODE("fiel"), kFielProgressive,
                                           sizeof kFielProgressive);
    if (err != noErr)
        return err;
    // The copy comes last, so an error return leaves data untouched, though desc may already be
    // partly filled.
    if (size > 0)
        std::memcpy(data, bytes, size);
    return noErr;
}

OSErr FlushEncoderFrame(EncoderCache &cache, ImageDescriptionHandle desc, Ptr data) {
    // EncodePicture drops the context once the encoder reports its end, so the call after that one
    // lands here.
    if (!cache.ctx || cache.halves) {
        // Nothing held back: an empty description.
        SetHandleSize(reinterpret_cast<Handle>(desc), 0);
        return MemError() != noErr ? memFullErr : noErr;
    }
    const CodecMapEntry entry = cache.entry;
    return CompressEncoderFrame(cache, entry, cache.width, cache.height, cache.colour, nullptr,
                                nullptr, 0, desc, data);
}
