// Feeds arbitrary bytes to the analysis file reader as if they were a file.
#include "entries/analysis_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzanalysisfile(data, size);
    return 0;
}
