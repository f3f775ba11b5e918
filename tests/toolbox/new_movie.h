// A new movie for the compression tests to compress samples for.
#pragma once

#include <string>
#include <unistd.h>

#include "toolbox/files.h"
#include "toolbox/movie_edit.h"
#include "toolbox/movie_files.h"
#include "toolbox/movie_queries.h"

// A new movie with one video track of width x height and its media, in
// `dir`: the media whose encoder compressing for it keeps.
struct NewMovie {
    short ref = 0;
    Movie movie = nullptr;
    Media media = nullptr;
    NewMovie(const std::string &dir, const std::string &name, int width, int height) {
        FSSpec where;
        const std::string path = dir + "/" + name + std::to_string(getpid()) + ".mov";
        // A file that is not there yet gives fnfErr, and where it would be.
        const OSErr lookup = NativePathNameToFSSpec(path.c_str(), &where, 0);
        if ((lookup != noErr && lookup != fnfErr) ||
            CreateMovieFile(&where, FOUR_CHAR_CODE("TVOD"), smCurrentScript,
                            createMovieFileDeleteCurFile, &ref, &movie) != noErr)
            return;
        Track track = NewMovieTrack(movie, Fixed(width) << 16, Fixed(height) << 16, 0);
        media = NewTrackMedia(track, VideoMediaType, 30000, nullptr, 0);
    }
    ~NewMovie() {
        if (movie) {
            CloseMovieFile(ref);
            DisposeMovie(movie);
        }
    }
};
