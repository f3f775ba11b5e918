// Writing a movie into a file of its own, setting time scales, and asking
// whether a file exists.
#include "mvu_utils/mvu_utils.h"
#include "mvu_utils/nr_movie_tools.h"
#include "toolbox/files.h"
#include "toolbox/movie_edit.h"
#include "toolbox/movie_queries.h"
#include "toolbox/movies.h"

// Resolves native paths to file specs before handing them to the toolbox, and passes toolbox error
// codes back to the caller. Flattening enters the toolbox itself, so it needs no earlier call for
// that.
OSErr nr_flatten_movie_to_file(Movie movie, const char *path) {
    nr_enter_movies();
    FSSpec fileSpec;
    OSErr err = NativePathNameToFSSpec(path, &fileSpec, 0);
    // A missing file is no error here, since the flattening creates it.
    if (err == fnfErr)
        err = noErr;
    if (err < 0) {
        NR_REPORT("NativePathNameToFSSpec", err);
        return err;
    }
    FlattenMovie(movie, flattenAddMovieToDataFork, &fileSpec, FOUR_CHAR_CODE("TVOD"), 0,
                 createMovieFileDeleteCurFile, nullptr, nullptr);
    // FlattenMovie returns nothing, so its outcome is fetched separately.
    err = GetMoviesError();
    if (err < 0)
        NR_REPORT("FlattenMovie", err);
    return err;
}

void nr_set_movie_time_scale(Movie movie, TimeScale scale) {
    SetMovieTimeScale(movie, scale);
    long count = GetMovieTrackCount(movie);
    // Track indexes start at 1.
    for (long i = 1; i <= count; ++i)
        SetMediaTimeScale(GetTrackMedia(GetMovieIndTrack(movie, i)), scale);
}

// Returns noErr, which is 0, when the file exists, so the result must not be tested as a boolean.
OSErr nr_file_exists(const char *path) {
    FSSpec fileSpec;
    OSErr err = NativePathNameToFSSpec(path, &fileSpec, 0);
    if (err == noErr) {
        FInfo info{};
        err = FSpGetFInfo(&fileSpec, &info);
    }
    return err;
}
