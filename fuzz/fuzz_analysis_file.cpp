// Feeds arbitrary bytes to the analysis file reader as if they were a file.
#include <cstdint>
#include <cstdio>
#include <string>

#include "analysis_file/analysis_file.h"
#include "driver/runstate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    FILE *f = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (!f)
        return 0;
    std::string error;
    readanalysisfile(f, "fuzz.tcvtxt", 0, error);
    std::fclose(f);
    // Every record the reader claims must lie inside its arrays.
    if (numrx < 0 || numrx >= rxcapacity)
        __builtin_trap();
    freerecords();
    return 0;
}
