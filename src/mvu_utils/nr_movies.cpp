// Entering the movie toolbox once per process.
#include "mvu_utils/mvu_utils.h"

int ever_did_enter = 0;

void nr_enter_movies() {
    if (ever_did_enter)
        return;
    nr_printf(3, "EnterMovies();");
    EnterMovies();
    ever_did_enter = 1;
    SetPort(CreateNewPort());
}

Movie nr_new_movie_from_file_x(const char *path, short *refnum, short *resid) {
    Movie movie = nullptr;
    short ref = -1;
    short id = 0;
    nr_enter_movies();
    FSSpec fileSpec;
    OSErr err = NativePathNameToFSSpec(path, &fileSpec, 0);
    if (err == fnfErr)
        err = noErr;
    if (err < 0) {
        NR_REPORT("NativePathNameToFSSpec", err);
    } else if (OpenMovieFile(&fileSpec, &ref, fsCurPerm) == noErr) {
        err = NewMovieFromFile(&movie, ref, &id, nullptr, short(newMovieActive), nullptr);
        if (err < 0)
            NR_REPORT("NewMovieFromFile", err);
    }
    if (!movie) {
        // The caller gets no reference back to close, so a file opened for a
        // movie that could not be made is closed here rather than leaked;
        // GetMoviesError still says why it could not be made.
        const OSErr why = err < 0 ? err : GetMoviesError();
        if (ref > 0)
            CloseMovieFile(ref);
        SetMoviesErrorInternal(why);
        ref = 0;
        id = 0;
    }
    if (refnum)
        *refnum = ref;
    if (resid)
        *resid = id;
    return movie;
}

Movie nr_new_movie_from_file(const char *path) {
    short ref = -1;
    short id = 0;
    Movie movie = nr_new_movie_from_file_x(path, &ref, &id);
    if (ref != -1 && ref != 0)
        CloseMovieFile(ref);
    return movie;
}
