// Feeds arbitrary bytes to the library's atom container paths and dump.
#include <cstdio>

#include "entries/atom_container.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The dump prints every atom; only the fuzzer's own report matters.
    return std::freopen("/dev/null", "w", stdout) ? 0 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzatomcontainer(data, size);
    return 0;
}
