// Feeds arbitrary bytes to the toolbox's header-atom reader.
#include "entries/movie_atom.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzmovieatom(data, size);
    return 0;
}
