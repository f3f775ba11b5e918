// Movie input and output: the source movie, frame transfer between the
// toolbox and RGB24 buffers, and the output movie.
#pragma once

// Opens and checks the source movie and fills the source run state.
void mopenmovie(const char *path);

// Creates the output movie under `path` with the source's content range.
void mopenoutmovie(const char *path);

// Finishes, writes and closes the output movie.
void mcloseoutmovie(const char *path);
