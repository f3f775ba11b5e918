// Components: the toolbox's codecs, listed as image compressor and image
// decompressor components by the four-character code of the format they
// make or read, and the standard compression settings records.
#pragma once

#include "toolbox/types.h"

constexpr OSType compressorComponentType = FOUR_CHAR_CODE("imco");
constexpr OSType decompressorComponentType = FOUR_CHAR_CODE("imdc");
// Maker code of every codec component here: they are FFmpeg's codecs.
constexpr OSType kToolboxCodecManufacturer = FOUR_CHAR_CODE("ffmp");

constexpr OSErr invalidComponentID = -3000;

struct ComponentDescription {
    OSType componentType;         // 0 in a search matches any
    OSType componentSubType;      // 0 in a search matches any
    OSType componentManufacturer; // 0 in a search matches any
    uint32_t componentFlags;
    uint32_t componentFlagsMask; // bits of componentFlags that must match in a search
};

// A registered component: a 32-bit reference, 0 for none.
using Component = uint32_t;
struct ComponentInstanceRecord;
using ComponentInstance = ComponentInstanceRecord *;

// The next component after aComponent (the first for 0) that matches the
// description; 0 when there are no more.
Component FindNextComponent(Component aComponent, const ComponentDescription *looking);
long CountComponents(const ComponentDescription *looking);
// The component's description; its name (length-prefixed) and information
// text (length-prefixed) go into the handles given, which are resized.
OSErr GetComponentInfo(Component aComponent, ComponentDescription *cd, Handle componentName,
                       Handle componentInfo, Handle componentIcon);
// A new instance of the component, set up for its codec.
OSErr OpenAComponent(Component aComponent, ComponentInstance *ci);
OSErr CloseComponent(ComponentInstance aComponentInstance);
// The component an instance was opened from; 0 for none.
Component GetComponentOfInstance(ComponentInstance aComponentInstance);

// Settings records of the standard compression dialog, laid out without
// gaps (2-byte alignment), as the settings atoms store them.
#pragma pack(push, 2)
struct SCSpatialSettings {
    OSType codecType;        // four-character code of the codec
    Component codec;         // a run-time reference, 0 for any of the type
    short depth;             // bits per pixel
    uint32_t spatialQuality; // 0 (lowest) .. 1024 (lossless)
};
struct SCTemporalSettings {
    uint32_t temporalQuality;
    Fixed frameRate;      // 16.16 frames per second, 0 for the source's
    int32_t keyFrameRate; // a key frame every so many frames
};
struct SCDataRateSettings {
    int32_t dataRate;      // bytes per second
    int32_t frameDuration; // milliseconds
    uint32_t minSpatialQuality;
    uint32_t minTemporalQuality;
};
#pragma pack(pop)
static_assert(sizeof(SCSpatialSettings) == 14);
static_assert(sizeof(SCTemporalSettings) == 12);
static_assert(sizeof(SCDataRateSettings) == 16);
