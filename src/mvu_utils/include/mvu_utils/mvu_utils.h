// The movie utility library: logging filtered by a level, formatting into a
// new string, entering the movie toolbox once, and opening movies by path.
#pragma once

#include "toolbox/toolbox.h"

extern int g_verbosity;    // log level; messages above it are not shown (1)
extern int ever_did_enter; // 1 once nr_enter_movies has entered the toolbox

// Prints on standard output when level <= g_verbosity, adding a line end
// unless the format ends in a control character or a byte of 128 or more.
void nr_printf(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));

// A new malloc'd string holding the formatted text; never freed by the
// library. At least 1024 bytes; longer text gets a buffer that fits it.
char *nr_sprintf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Enters the movie toolbox and makes a new graphics port current, once.
void nr_enter_movies();

// Opens the movie at a POSIX path: the movie, or nullptr. *refnum and
// *resid (either may be nullptr) get the open file's reference and the
// movie's resource id, or 0 and 0 when no movie was made.
Movie nr_new_movie_from_file_x(const char *path, short *refnum, short *resid);

// Opens the movie at a POSIX path and closes its file again: the movie,
// which stays usable, or nullptr.
Movie nr_new_movie_from_file(const char *path);

// Logs a failed toolbox call as two lines: where it failed (level 3) and
// the operation with its code (level 2).
void nr_report_error(const char *file, int line, const char *operation, long code);
#define NR_REPORT(operation, code) nr_report_error(__FILE__, __LINE__, (operation), (code))
