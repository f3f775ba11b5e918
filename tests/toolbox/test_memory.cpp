// Handles: sizes, clearing, resizing keeps the contents, and the errors.
#include <gtest/gtest.h>

#include <cstring>

#include "toolbox/memory.h"

// Checks the handle calls in two tests: growing and shrinking a block with its contents kept, then
// empty, nil and negative requests. MemError reports on the latest call, so it is read straight
// after the call it judges.
TEST(ToolboxMemory, NewHandleClearIsZeroAndResizeKeepsContents) {
    Handle h = NewHandleClear(16);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(GetHandleSize(h), 16);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ((*h)[i], 0);
    std::memcpy(*h, "0123456789abcdef", 16);
    // Growing may move the block, so the checks below go through *h again and keep no older
    // pointer.
    SetHandleSize(h, 1 << 20);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(GetHandleSize(h), 1 << 20);
    EXPECT_EQ(std::memcmp(*h, "0123456789abcdef", 16), 0);
    // Byte 16 is the first one added by growing, and it must read as zero.
    EXPECT_EQ((*h)[16], 0);
    SetHandleSize(h, 4);
    EXPECT_EQ(std::memcmp(*h, "0123", 4), 0);
    HLockHi(h);
    HUnlock(h);
    DisposeHandle(h);
}

TEST(ToolboxMemory, EmptyAndMissingHandles) {
    Handle h = NewHandle(0);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(*h, nullptr);
    EXPECT_EQ(GetHandleSize(h), 0);
    DisposeHandle(h);
    EXPECT_EQ(GetHandleSize(nullptr), 0);
    EXPECT_EQ(MemError(), nilHandleErr);
    EXPECT_EQ(NewHandle(-1), nullptr);
    EXPECT_EQ(MemError(), paramErr);
    DisposeHandle(nullptr);
    EXPECT_EQ(MemError(), noErr);
}
