// Feeds arbitrary names and argument vectors to the library's argument lookup.
#include "entries/args.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzargs(data, size);
    return 0;
}
