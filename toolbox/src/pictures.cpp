// Pictures of a movie at a movie time, and drawing them into the current
// offscreen world.
#include <algorithm>
#include <cstring>

#include "gworld_internal.h"
#include "movie_reader.h"
#include "toolbox/memory.h"
#include "toolbox/movies.h"
#include "toolbox/pictures.h"

namespace {

// The block of a picture handle: the public header, the pixel size, then
// ARGB rows of 4 x width bytes from kPixelsOffset.
struct PictureBlock {
    Picture header;
    int32_t width;
    int32_t height;
};
constexpr long kPixelsOffset = 32;
static_assert(sizeof(PictureBlock) <= size_t(kPixelsOffset));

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
    // The sample shown at `time`: the last one starting at or before it.
    auto it = std::upper_bound(v->movieStart.begin(), v->movieStart.end(), int64_t(time));
    const int64_t d = it == v->movieStart.begin() ? 0 : (it - v->movieStart.begin()) - 1;
    const CachedPicture *pic = DecodePicture(theMovie, v, d, width, height);
    if (!pic)
        return nullptr;
    const size_t bytes = pic->argb.size();
    Handle h = NewHandle(kPixelsOffset + Size(bytes));
    if (!h) {
        SetMoviesErrorInternal(memFullErr);
        return nullptr;
    }
    auto *block = reinterpret_cast<PictureBlock *>(*h);
    block->header.picSize = 0;
    block->header.picFrame = Rect{0, 0, short(height), short(width)};
    block->width = width;
    block->height = height;
    std::memcpy(*h + kPixelsOffset, pic->argb.data(), bytes);
    // The next picture is decoded while the caller draws and uses this one.
    StartReadAhead(theMovie, v, d, width, height);
    SetMoviesErrorInternal(noErr);
    return reinterpret_cast<PicHandle>(h);
}

void DrawPicture(PicHandle myPicture, const Rect *dstRect) {
    GWorldRecord *world = CurrentGWorldInternal();
    if (!myPicture || !*myPicture || !dstRect || !world)
        return;
    Handle h = reinterpret_cast<Handle>(myPicture);
    if (GetHandleSize(h) < kPixelsOffset)
        return;
    const auto *block = reinterpret_cast<const PictureBlock *>(*h);
    const int pw = block->width, ph = block->height;
    if (pw <= 0 || ph <= 0 || GetHandleSize(h) < kPixelsOffset + Size(pw) * ph * 4)
        return;
    const auto *src = reinterpret_cast<const uint8_t *>(*h + kPixelsOffset);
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
