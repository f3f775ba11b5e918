// Relocatable blocks. Each handle owns one heap record holding the master
// pointer first, so the handle (address of the master pointer) is also the
// record's address.
#include "toolbox/memory.h"

#include "memory/handle_internal.h"

#include <cstdlib>
#include <cstring>

namespace {

struct HandleBlock {
    char *ptr; // master pointer: must stay the first member
    Size size;
    int locked;
    // Called when the handle is disposed: a block that refers to storage
    // kept elsewhere lets go of it.
    void (*release)(void *);
    void *releaseData;
};

// The last call's result, per thread: calls on one thread see their own.
thread_local OSErr g_memError = noErr;

HandleBlock *blockOf(Handle h) {
    return reinterpret_cast<HandleBlock *>(h);
}

Handle makeHandle(Size byteCount, bool clear) {
    if (byteCount < 0) {
        g_memError = paramErr;
        return nullptr;
    }
    auto *b = static_cast<HandleBlock *>(std::malloc(sizeof(HandleBlock)));
    if (!b) {
        g_memError = memFullErr;
        return nullptr;
    }
    // One spare byte so that an empty handle still has a valid block.
    b->ptr = static_cast<char *>(clear ? std::calloc(size_t(byteCount) + 1, 1)
                                       : std::malloc(size_t(byteCount) + 1));
    if (!b->ptr) {
        std::free(b);
        g_memError = memFullErr;
        return nullptr;
    }
    b->size = byteCount;
    b->locked = 0;
    b->release = nullptr;
    b->releaseData = nullptr;
    g_memError = noErr;
    return &b->ptr;
}

} // namespace

Handle NewHandle(Size byteCount) {
    return makeHandle(byteCount, false);
}

Handle NewHandleClear(Size byteCount) {
    return makeHandle(byteCount, true);
}

void DisposeHandle(Handle h) {
    g_memError = noErr;
    if (!h)
        return;
    HandleBlock *b = blockOf(h);
    if (b->release)
        b->release(b->releaseData);
    std::free(b->ptr);
    std::free(b);
}

void AttachHandleRelease(Handle h, void (*release)(void *), void *data) {
    if (!h)
        return;
    blockOf(h)->release = release;
    blockOf(h)->releaseData = data;
}

Size GetHandleSize(Handle h) {
    if (!h) {
        g_memError = nilHandleErr;
        return 0;
    }
    g_memError = noErr;
    return blockOf(h)->size;
}

void SetHandleSize(Handle h, Size newSize) {
    if (!h) {
        g_memError = nilHandleErr;
        return;
    }
    if (newSize < 0) {
        g_memError = paramErr;
        return;
    }
    HandleBlock *b = blockOf(h);
    char *p = static_cast<char *>(std::realloc(b->ptr, size_t(newSize) + 1));
    if (!p) {
        g_memError = memFullErr;
        return;
    }
    if (newSize > b->size)
        std::memset(p + b->size, 0, size_t(newSize - b->size));
    b->ptr = p;
    b->size = newSize;
    g_memError = noErr;
}

void HLock(Handle h) {
    g_memError = h ? noErr : nilHandleErr;
    if (h)
        blockOf(h)->locked = 1;
}

void HLockHi(Handle h) {
    HLock(h);
}

void HUnlock(Handle h) {
    g_memError = h ? noErr : nilHandleErr;
    if (h)
        blockOf(h)->locked = 0;
}

OSErr MemError() {
    return g_memError;
}
