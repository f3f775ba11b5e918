// Pictures of a movie at a movie time, and drawing them into the current
// offscreen world.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "draw/gworld_internal.h"
#include "memory/handle_internal.h"
#include "read/movie_reader.h"
#include "toolbox/memory.h"
#include "toolbox/movies.h"
#include "toolbox/pictures.h"

namespace {

// The block of a picture handle: the public header, the pixel size and the
// ARGB rows of 4 x width bytes, held in the movie's picture cache and
// shared with it (the handle keeps them alive after the cache moves on or
// the movie goes, and lets go of them when disposed).
struct PictureBlock {
    Picture header;
    int32_t width;
    int32_t height;
    const uint8_t *pixels;
};
constexpr long kBlockSize = 32;
static_assert(sizeof(PictureBlock) <= size_t(kBlockSize));

void releasePixels(void *data) {
    ReleasePictureShare(static_cast<SharedPixels *>(data));
}

} // namespace

PicHandle GetMoviePict(Movie theMovie, TimeValue time) {
    if (!theMovie) {
        SetMoviesErrorInternal(invalidMovie);
        return nullptr;
    }
    VideoDecoder *v = MovieVideoDecoder(theMovie);
    if (!v)
        return nullptr;
    const int width = theMovie->box.right - theMovie->box.left;
    const int height = theMovie->box.bottom - theMovie->box.top;
    if (width <= 0 || height <= 0) {
        SetMoviesErrorInternal(badFileFormat);
        return nullptr;
    }
    const int64_t d = DisplayIndexShownAt(v, time);
    CachedPicture pic;
    if (!DecodePicture(theMovie, v, d, width, height, &pic))
        return nullptr;
    SharedPixels *held = new (std::nothrow) SharedPixels(std::move(pic.argb));
    Handle h = held ? NewHandleClear(kBlockSize) : nullptr;
    if (!h) {
        ReleasePictureShare(held);
        SetMoviesErrorInternal(memFullErr);
        return nullptr;
    }
    AttachHandleRelease(h, releasePixels, held);
    auto *block = reinterpret_cast<PictureBlock *>(*h);
    block->header.picSize = 0;
    block->header.picFrame = Rect{0, 0, short(height), short(width)};
    block->width = width;
    block->height = height;
    block->pixels = (*held)->data();
    // The next picture is decoded while the caller draws and uses this one.
    StartReadAhead(theMovie, v, d, width, height);
    SetMoviesErrorInternal(noErr);
    return reinterpret_cast<PicHandle>(h);
}

namespace {

// The picture block of a handle GetMoviePict made, or nullptr for a handle
// that holds none (too small, or without pixels).
const PictureBlock *pictureBlock(PicHandle myPicture) {
    if (!myPicture || !*myPicture)
        return nullptr;
    Handle h = reinterpret_cast<Handle>(myPicture);
    if (GetHandleSize(h) < kBlockSize)
        return nullptr;
    const auto *block = reinterpret_cast<const PictureBlock *>(*h);
    return block->width > 0 && block->height > 0 && block->pixels ? block : nullptr;
}

} // namespace

const unsigned char *GetPicturePixels(PicHandle myPicture, long *rowBytes) {
    if (rowBytes)
        *rowBytes = 0;
    const PictureBlock *block = pictureBlock(myPicture);
    if (!block || !rowBytes)
        return nullptr;
    *rowBytes = long(block->width) * 4;
    return block->pixels;
}

void DrawPicture(PicHandle myPicture, const Rect *dstRect) {
    GWorldRecord *world = CurrentGWorldInternal();
    const PictureBlock *block = pictureBlock(myPicture);
    if (!block || !dstRect || !world)
        return;
    const int pw = block->width, ph = block->height;
    const uint8_t *src = block->pixels;
    const PixMapRecord &pm = world->pixMap;
    const int dw = dstRect->right - dstRect->left, dh = dstRect->bottom - dstRect->top;
    if (dw <= 0 || dh <= 0)
        return;
    // Rows and columns of the destination inside the world; a different size
    // is scaled by nearest pixel.
    for (int y = std::max<int>(dstRect->top, pm.bounds.top);
         y < std::min<int>(dstRect->bottom, pm.bounds.bottom); y++) {
        const int sy = int(int64_t(y - dstRect->top) * ph / dh);
        uint8_t *row =
            reinterpret_cast<uint8_t *>(pm.baseAddr) + ptrdiff_t(y - pm.bounds.top) * pm.rowBytes;
        const uint8_t *srow = src + ptrdiff_t(sy) * pw * 4;
        const int x0 = std::max<int>(dstRect->left, pm.bounds.left);
        const int x1 = std::min<int>(dstRect->right, pm.bounds.right);
        if (x1 <= x0)
            continue;
        if (dw == pw) {
            std::memcpy(row + ptrdiff_t(x0 - pm.bounds.left) * 4,
                        srow + ptrdiff_t(x0 - dstRect->left) * 4, size_t(x1 - x0) * 4);
            continue;
        }
        for (int x = x0; x < x1; x++) {
            const int sx = int(int64_t(x - dstRect->left) * pw / dw);
            std::memcpy(row + ptrdiff_t(x - pm.bounds.left) * 4, srow + ptrdiff_t(sx) * 4, 4);
        }
    }
}
