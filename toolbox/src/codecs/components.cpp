// The component registry, made once from FFmpeg's video codecs: every
// encoder or decoder with a QuickTime four-character code becomes a
// compressor or decompressor component of that code. An instance holds a
// codec context of its codec, ready to be set up by its user.
#include "toolbox/components.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/big_endian.h"
#include "common/ffmpeg_ptr.h"
#include "toolbox/memory.h"

namespace {

struct RegisteredComponent {
    ComponentDescription desc;
    const AVCodec *codec;
};

// FFmpeg tags are packed first character lowest; four-character codes here
// have the first character highest.
OSType tagToOSType(unsigned tag) {
    return OSType(TagToFourCharCode(tag));
}

// Codes of QuickTime video formats that FFmpeg reads under a codec whose
// own first code differs (the ProRes, DV and uncompressed families), listed
// besides the first code of every codec.
constexpr const char *kFurtherCodes[] = {"apch", "apcn", "apcs", "apco", "ap4h", "ap4x", "2vuy",
                                         "yuv2", "v210", "raw ", "jpeg", "mjpa", "dvc ", "dvcp",
                                         "dv5n", "dv5p", "avc1", "hvc1", "hev1", "mp4v", "png "};

void addComponent(std::vector<RegisteredComponent> &out, OSType kind, OSType sub,
                  const AVCodec *codec) {
    for (const auto &r : out)
        if (r.desc.componentType == kind && r.desc.componentSubType == sub)
            return; // the first codec FFmpeg offers for a code serves it
    out.push_back({{kind, sub, kToolboxCodecManufacturer, 0, 0}, codec});
}

const std::vector<RegisteredComponent> &registry() {
    static const std::vector<RegisteredComponent> list = [] {
        std::vector<RegisteredComponent> out;
        const AVCodecTag *movTags = avformat_get_mov_video_tags();
        if (!movTags)
            return out;
        const AVCodecTag *const tables[] = {movTags, nullptr};
        void *it = nullptr;
        while (const AVCodec *c = av_codec_iterate(&it)) {
            if (c->type != AVMEDIA_TYPE_VIDEO)
                continue;
            unsigned tag = av_codec_get_tag(tables, c->id);
            if (tag == 0)
                continue;
            addComponent(
                out, av_codec_is_encoder(c) ? compressorComponentType : decompressorComponentType,
                tagToOSType(tag), c);
        }
        for (const char *code : kFurtherCodes) {
            const unsigned tag =
                FourCharCodeToTag(ReadBigEndian32(reinterpret_cast<const uint8_t *>(code)));
            AVCodecID id = av_codec_get_id(tables, tag);
            if (id == AV_CODEC_ID_NONE)
                continue;
            if (const AVCodec *enc = avcodec_find_encoder(id))
                addComponent(out, compressorComponentType, tagToOSType(tag), enc);
            if (const AVCodec *dec = avcodec_find_decoder(id))
                addComponent(out, decompressorComponentType, tagToOSType(tag), dec);
        }
        return out;
    }();
    return list;
}

const RegisteredComponent *lookup(Component c) {
    const auto &list = registry();
    if (c == 0 || c > list.size())
        return nullptr;
    return &list[c - 1];
}

bool matches(const ComponentDescription &have, const ComponentDescription &want) {
    return (want.componentType == 0 || want.componentType == have.componentType) &&
           (want.componentSubType == 0 || want.componentSubType == have.componentSubType) &&
           (want.componentManufacturer == 0 ||
            want.componentManufacturer == have.componentManufacturer) &&
           ((have.componentFlags ^ want.componentFlags) & want.componentFlagsMask) == 0;
}

// Puts a length-prefixed copy of text (up to 255 characters) into h.
OSErr putPascal(Handle h, const char *text) {
    if (!h)
        return noErr;
    size_t n = text ? std::strlen(text) : 0;
    if (n > 255)
        n = 255;
    SetHandleSize(h, Size(n + 1));
    if (OSErr err = MemError())
        return err;
    (*h)[0] = char(n);
    if (n)
        std::memcpy(*h + 1, text, n);
    return noErr;
}

} // namespace

struct ComponentInstanceRecord {
    Component component;
    CodecPtr context;
};

Component FindNextComponent(Component aComponent, const ComponentDescription *looking) {
    const auto &list = registry();
    ComponentDescription any{};
    const ComponentDescription &want = looking ? *looking : any;
    for (size_t i = aComponent; i < list.size(); ++i)
        if (matches(list[i].desc, want))
            return Component(i + 1);
    return 0;
}

long CountComponents(const ComponentDescription *looking) {
    long n = 0;
    for (Component c = FindNextComponent(0, looking); c; c = FindNextComponent(c, looking))
        ++n;
    return n;
}

OSErr GetComponentInfo(Component aComponent, ComponentDescription *cd, Handle componentName,
                       Handle componentInfo, Handle componentIcon) {
    const RegisteredComponent *r = lookup(aComponent);
    if (!r)
        return invalidComponentID;
    if (cd)
        *cd = r->desc;
    if (OSErr err =
            putPascal(componentName, r->codec->long_name ? r->codec->long_name : r->codec->name))
        return err;
    if (OSErr err = putPascal(componentInfo, r->codec->name))
        return err;
    if (componentIcon) {
        SetHandleSize(componentIcon, 0);
        if (OSErr err = MemError())
            return err;
    }
    return noErr;
}

OSErr OpenAComponent(Component aComponent, ComponentInstance *ci) {
    if (!ci)
        return paramErr;
    *ci = nullptr;
    const RegisteredComponent *r = lookup(aComponent);
    if (!r)
        return invalidComponentID;
    CodecPtr ctx(avcodec_alloc_context3(r->codec));
    if (!ctx)
        return memFullErr;
    auto *inst = new (std::nothrow) ComponentInstanceRecord{aComponent, std::move(ctx)};
    if (!inst)
        return memFullErr;
    *ci = inst;
    return noErr;
}

OSErr CloseComponent(ComponentInstance aComponentInstance) {
    if (!aComponentInstance)
        return paramErr;
    delete aComponentInstance;
    return noErr;
}

Component GetComponentOfInstance(ComponentInstance aComponentInstance) {
    return aComponentInstance ? aComponentInstance->component : 0;
}
