// Movie-file helpers for programs built on the library: writing a movie
// into a file of its own, setting a movie's time scale, opening a codec
// component, and asking whether a file exists.
#pragma once

#include "toolbox/components.h"
#include "toolbox/types.h"

// Writes a self-contained copy of the movie to the path (creator 'TVOD'),
// replacing a file there. The toolbox's error code, 0 on success.
OSErr nr_flatten_movie_to_file(Movie movie, const char *path);
// Sets the time scale of the movie and of the media of every track.
void nr_set_movie_time_scale(Movie movie, TimeScale scale);
// Opens the component of the type whose subtype and manufacturer are
// exactly those given (0 is no wildcard); nullptr when there is none.
ComponentInstance nr_open_component(OSType type, OSType subtype, OSType manufacturer);
// 0 when the file exists, else the file error (-43 for a missing file).
OSErr nr_file_exists(const char *path);
