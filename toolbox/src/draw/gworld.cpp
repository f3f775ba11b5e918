// Offscreen graphics worlds: 32-bit ARGB pixel buffers with their pixel maps.
#include "draw/gworld_internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
GWorldRecord *g_current = nullptr;
constexpr long kRowAlign = 16; // bytes; rows are padded to a multiple of this
} // namespace

void AlignedFree::operator()(uint8_t *p) const {
    std::free(p);
}

GWorldRecord *CurrentGWorldInternal() {
    return g_current;
}

OSErr QTNewGWorld(GWorldPtr *offscreenGWorld, OSType pixelFormat, const Rect *boundsRect,
                  CTabHandle, GDHandle, GWorldFlags) {
    if (!offscreenGWorld)
        return paramErr;
    *offscreenGWorld = nullptr;
    // Rejecting empty bounds here keeps width and height at 1 or more in the arithmetic below.
    if (!boundsRect || boundsRect->right <= boundsRect->left ||
        boundsRect->bottom <= boundsRect->top)
        return paramErr;
    if (pixelFormat != k32ARGBPixelFormat)
        return cDepthErr;
    const long width = long(boundsRect->right) - boundsRect->left;
    const long height = long(boundsRect->bottom) - boundsRect->top;
    // Rounds up to the row alignment: a width of 5 needs 20 bytes and gets 32.
    const long rowBytes = (width * 4 + kRowAlign - 1) / kRowAlign * kRowAlign;
    auto *world = new (std::nothrow) GWorldRecord;
    if (!world)
        return memFullErr;
    // aligned_alloc wants a size that is a multiple of the alignment.
    const size_t bytes = (size_t(rowBytes * height) + 63) / 64 * 64;
    // For a 5 by 3 world, the 96 bytes of rows become an allocation of 128.
    world->pixels.reset(static_cast<uint8_t *>(std::aligned_alloc(64, bytes)));
    if (!world->pixels) {
        delete world;
        return memFullErr;
    }
    std::memset(world->pixels.get(), 0xFF, size_t(rowBytes * height)); // white, alpha 255
    world->pixMap.baseAddr = reinterpret_cast<Ptr>(world->pixels.get());
    world->pixMap.rowBytes = rowBytes;
    world->pixMap.bounds = *boundsRect;
    // GetGWorldPixMap hands out the address of this field as the handle, so the handle is valid
    // only as long as the world.
    world->master = &world->pixMap;
    *offscreenGWorld = world;
    return noErr;
}

void DisposeGWorld(GWorldPtr offscreenWorld) {
    // A disposed world must not stay current, or the next EraseRect would write into freed memory.
    if (g_current == offscreenWorld)
        g_current = nullptr;
    delete offscreenWorld;
}

PixMapHandle GetGWorldPixMap(GWorldPtr offscreenGWorld) {
    return offscreenGWorld ? &offscreenGWorld->master : nullptr;
}

// Locking only counts. The pixels stay where they were allocated, so GetPixBaseAddr gives the same
// address locked or not.
Boolean LockPixels(PixMapHandle pm) {
    if (!pm || !*pm)
        return false;
    (*pm)->lockCount++;
    return true;
}

void UnlockPixels(PixMapHandle pm) {
    // An unlock without a matching lock is ignored, so the count never goes below zero.
    if (pm && *pm && (*pm)->lockCount > 0)
        (*pm)->lockCount--;
}

Ptr GetPixBaseAddr(PixMapHandle pm) {
    return pm && *pm ? (*pm)->baseAddr : nullptr;
}

long GetPixRowBytes(PixMapHandle pm) {
    return pm && *pm ? (*pm)->rowBytes : 0;
}

void GetPixBounds(PixMapHandle pm, Rect *bounds) {
    if (bounds)
        *bounds = pm && *pm ? (*pm)->bounds : Rect{};
}

// Keeps a bare pointer without taking ownership; null leaves no world current, and EraseRect then
// does nothing.
void SetGWorld(GWorldPtr port, GDHandle) {
    g_current = port;
}

void GetGWorld(GWorldPtr *port, GDHandle *gdh) {
    if (port)
        *port = g_current;
    if (gdh)
        *gdh = nullptr;
}

void EraseRect(const Rect *r) {
    if (!r || !g_current)
        return;
    const PixMapRecord &pm = g_current->pixMap;
    // Clips to the world's bounds, then shifts to buffer coordinates: with bounds.top at 10, a top
    // of 4 gives row 0 and a top of 15 gives row 5.
    const int top = std::max<int>(r->top, pm.bounds.top) - pm.bounds.top;
    const int bottom = std::min<int>(r->bottom, pm.bounds.bottom) - pm.bounds.top;
    const int left = std::max<int>(r->left, pm.bounds.left) - pm.bounds.left;
    const int right = std::min<int>(r->right, pm.bounds.right) - pm.bounds.left;
    // A rectangle wholly outside the world ends up with bottom <= top or right <= left, so nothing
    // is written. The fill is opaque white, whatever the background colour is.
    for (int y = top; y < bottom; y++)
        if (right > left)
            std::memset(pm.baseAddr + long(y) * pm.rowBytes + left * 4, 0xFF,
                        size_t(right - left) * 4);
}
