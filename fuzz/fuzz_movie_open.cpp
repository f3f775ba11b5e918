// Opens arbitrary bytes as a movie file through the toolbox.
#include "entries/movie_open.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzmovieopen(data, size);
    return 0;
}
