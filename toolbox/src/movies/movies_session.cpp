// Entering and leaving the movie toolbox, and the error of the last call.
#include <atomic>
#include <malloc.h>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswscale/swscale.h>
}

#include "toolbox/movies.h"

namespace {
OSErr g_moviesError = noErr;
int g_entered = 0;
std::atomic<int> g_threadLimit{0}; // 0: no limit

std::string versionText(const char *name, unsigned v) {
    return std::string(name) + " " + std::to_string(AV_VERSION_MAJOR(v)) + "." +
           std::to_string(AV_VERSION_MINOR(v)) + "." + std::to_string(AV_VERSION_MICRO(v));
}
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
    ForgetMoviesErrorCauseInternal(err);
}

void SetMoviesThreadLimit(int threads) {
    g_threadLimit = threads > 0 ? threads : 0;
}

int MoviesThreadsInternal(int wanted) {
    const int limit = g_threadLimit;
    return limit > 0 && limit < wanted ? limit : wanted;
}

const char *GetMoviesLibraryVersions() {
    static const std::string text = versionText("libavformat", avformat_version()) + ", " +
                                    versionText("libavcodec", avcodec_version()) + ", " +
                                    versionText("libavutil", avutil_version()) + ", " +
                                    versionText("libswscale", swscale_version());
    return text.c_str();
}
