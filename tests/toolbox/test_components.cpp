// The component registry lists FFmpeg's video codecs as compressors and
// decompressors by four-character code, and opens instances of them.
#include <gtest/gtest.h>

#include <string>

#include "toolbox/components.h"
#include "toolbox/memory.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// Manufacturer 0 and zero flags act as wildcards in a component search, so just kind and code
// decide. Starting from component 0 gives the first match, or 0 when there is none.
Component findCodec(OSType kind, OSType code) {
    ComponentDescription want{kind, code, 0, 0, 0};
    return FindNextComponent(0, &want);
}

TEST(ToolboxComponents, CodecsAreListedByCode) {
    // Codecs that FFmpeg has in every build used here, by their QuickTime codes.
    struct {
        OSType kind;
        OSType code;
        // Filled by asking the linked libavcodec, so a build without a codec expects the registry
        // to lack it too; 'zzzz' has a fixed answer.
        bool present;
    } cases[] = {
        {decompressorComponentType, FOUR_CHAR_CODE("avc1"),
         avcodec_find_decoder(AV_CODEC_ID_H264) != nullptr},
        {decompressorComponentType, FOUR_CHAR_CODE("jpeg"),
         avcodec_find_decoder(AV_CODEC_ID_MJPEG) != nullptr},
        {compressorComponentType, FOUR_CHAR_CODE("jpeg"),
         avcodec_find_encoder(AV_CODEC_ID_MJPEG) != nullptr},
        {decompressorComponentType, FOUR_CHAR_CODE("apcn"),
         avcodec_find_decoder(AV_CODEC_ID_PRORES) != nullptr},
        {compressorComponentType, FOUR_CHAR_CODE("zzzz"), false},
    };
    for (const auto &c : cases) {
        Component comp = findCodec(c.kind, c.code);
        EXPECT_EQ(comp != 0, c.present) << std::hex << c.code;
        if (!comp)
            continue;
        ComponentDescription cd{};
        Handle name = NewHandle(0);
        ASSERT_EQ(GetComponentInfo(comp, &cd, name, nullptr, nullptr), noErr);
        EXPECT_EQ(cd.componentType, c.kind);
        EXPECT_EQ(cd.componentSubType, c.code);
        EXPECT_EQ(cd.componentManufacturer, kToolboxCodecManufacturer);
        ASSERT_GT(GetHandleSize(name), 1);
        // The name is a Pascal string, a length byte and then the text, so a 5-character name
        // fills 6 bytes. The unsigned cast keeps a length above 127 from turning negative.
        EXPECT_EQ(GetHandleSize(name), 1 + static_cast<unsigned char>((*name)[0]));
        DisposeHandle(name);
    }
}

TEST(ToolboxComponents, SearchWalksEveryMatchOnce) {
    ComponentDescription any{decompressorComponentType, 0, 0, 0, 0};
    long n = 0;
    // Passing the last match back resumes the search after it, and 0 ends the walk. A component
    // met twice would make n differ from CountComponents below.
    for (Component c = FindNextComponent(0, &any); c; c = FindNextComponent(c, &any)) {
        ComponentDescription cd{};
        ASSERT_EQ(GetComponentInfo(c, &cd, nullptr, nullptr, nullptr), noErr);
        EXPECT_EQ(cd.componentType, decompressorComponentType);
        ++n;
    }
    EXPECT_GT(n, 5);
    EXPECT_EQ(CountComponents(&any), n);
    ComponentDescription none{FOUR_CHAR_CODE("nope"), 0, 0, 0, 0};
    EXPECT_EQ(FindNextComponent(0, &none), 0u);
}

TEST(ToolboxComponents, InstancesOpenAndClose) {
    Component c = findCodec(decompressorComponentType, FOUR_CHAR_CODE("avc1"));
    ASSERT_NE(c, 0u);
    ComponentInstance ci = nullptr;
    ASSERT_EQ(OpenAComponent(c, &ci), noErr);
    ASSERT_NE(ci, nullptr);
    EXPECT_EQ(GetComponentOfInstance(ci), c);
    EXPECT_EQ(CloseComponent(ci), noErr);
    EXPECT_EQ(OpenAComponent(0xFFFFFFu, &ci), invalidComponentID);
    // ci still held the closed instance before this failed open, so the null shows that a failure
    // clears the output.
    EXPECT_EQ(ci, nullptr);
    EXPECT_EQ(GetComponentInfo(0, nullptr, nullptr, nullptr, nullptr), invalidComponentID);
}

} // namespace
