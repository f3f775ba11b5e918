// Feeds arbitrary bytes to the whole detection as an analysis file.
#include "entries/detection.h"

// The report of every run goes nowhere.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    if (!std::freopen("/dev/null", "w", stdout))
        return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzdetection(data, size);
    return 0;
}
