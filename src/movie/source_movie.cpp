#include "movie/movie.h"

#include <cstdio>
#include <cstdlib>

void mopenmovie(const char *path) {
    std::printf("unable to open %s: movie input is not built in this version\n", path);
    std::fflush(stdout);
    std::exit(-1);
}
