// Feeds arbitrary bytes to the ProRes frame reader and assembler.
#include "entries/prores_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzproresframe(data, size);
    return 0;
}
