#include "movie/movie.h"

#include <cstdio>
#include <cstdlib>

void mopenoutmovie(const char *) {
    std::printf("movie output is not built in this version\n");
    std::fflush(stdout);
    std::exit(-1);
}

void mcloseoutmovie(const char *) {
    std::printf("movie output is not built in this version\n");
    std::fflush(stdout);
    std::exit(-1);
}
