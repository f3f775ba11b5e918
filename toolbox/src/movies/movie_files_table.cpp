// The table of open movie files behind the 16-bit file references.
#include <map>

#include "movies/movie_internal.h"

namespace {
std::map<short, MovieFileRecord> g_files;
short g_next = 1;
} // namespace

short RegisterMovieFileInternal(const std::string &path, bool writable) {
    // 32767 tries visit each possible reference once, so reaching the end means that all are
    // taken.
    for (int tries = 0; tries < 32767; tries++) {
        short ref = g_next;
        // Wrapping from 32767 to 1 keeps references positive and leaves 0 to mean a full table.
        g_next = g_next == 32767 ? 1 : short(g_next + 1);
        if (!g_files.count(ref)) {
            g_files[ref] = MovieFileRecord{path, writable, nullptr};
            return ref;
        }
    }
    return 0;
}

// The pointer stays valid while other files are registered or forgotten, until this reference is
// erased.
MovieFileRecord *LookupMovieFileInternal(short refNum) {
    auto it = g_files.find(refNum);
    return it == g_files.end() ? nullptr : &it->second;
}

void ForgetMovieFileInternal(short refNum) {
    g_files.erase(refNum);
}
