// Entering and leaving the movie toolbox, and the error of the last call.
#include <malloc.h>

#include "toolbox/movies.h"

namespace {
OSErr g_moviesError = noErr;
int g_entered = 0;
} // namespace

OSErr EnterMovies() {
    // FFmpeg's libraries need no global set-up since version 4; entering only
    // marks the session so that the calls that need it can tell.
    g_entered = 1;
    g_moviesError = noErr;
    // Every frame takes and frees blocks of one to a few megabytes (pictures,
    // compressed data, packets, frames). Kept in the heap and not handed
    // back to the system, they are reused at once instead of being mapped
    // and faulted in afresh for every frame; the heap stays as large as one
    // frame's blocks, whatever the movie's length. Up to 64 MB a block; a
    // refused setting only leaves glibc's default (slower, same results).
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    return noErr;
}

void ExitMovies() {
    g_entered = 0;
    g_moviesError = noErr;
}

OSErr GetMoviesError() {
    return g_moviesError;
}

int ToolboxEntered() {
    return g_entered;
}

void SetMoviesErrorInternal(OSErr err) {
    g_moviesError = err;
}
