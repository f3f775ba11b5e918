// Entering and leaving the movie toolbox, and the error of the last call.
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
