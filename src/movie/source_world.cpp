// The offscreen world of the source's picture size, which the analysis and
// the reconstruction draw captured frames into and compress frames from,
// and the RGB frames they copy them into.
#include "movie/movie.h"

sourceworld mnewsourceworld(const sourcemovie &src, const char *what) {
    sourceworld w;
    w.rect = Rect{0, 0, short(src.gsmoysize), short(src.gsmoxsize)};
    if (const OSErr err = QTNewGWorld(&w.world, k32ARGBPixelFormat, &w.rect, nullptr, nullptr, 0);
        err != noErr)
        failsource(src, "cannot make a picture buffer of %d x %d for the %s: %s", src.gsmoxsize,
                   src.gsmoysize, what, MoviesErrorText(err));
    w.pixmap = GetGWorldPixMap(w.world);
    LockPixels(w.pixmap);
    SetGWorld(w.world, nullptr);
    EraseRect(&w.rect);
    return w;
}

size_t framebufferbytes(const sourcemovie &src) {
    return size_t(src.gsmoxsize) * size_t(src.gsmoysize) * 3;
}

framebuffer newframebuffer(const sourcemovie &src) {
    return framebuffer(static_cast<unsigned char *>(std::malloc(framebufferbytes(src))),
                       &std::free);
}
