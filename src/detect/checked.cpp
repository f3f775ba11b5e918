// The detection's writes at a computed index, checked against the record
// arrays' allocation, and the mark a refused one leaves.
#include "detect/detect.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

detectfault detectfaultat = {nullptr, 0};

namespace {

// Where a refused write goes instead: records no stage reads, cleared each
// time one is handed out.
framerec spareframe;
pullrec sparepull;

void refuse(const char *file, int line) {
    if (detectfaultat.file)
        return; // the first refused write is the one reported
    const char *slash = std::strrchr(file, '/');
    detectfaultat = detectfault{slash ? slash + 1 : file, line};
}

} // namespace

framerec &checkedrecord(int i, const char *file, int line) {
    if (i >= 0 && i < rxcapacity)
        return rx[i];
    refuse(file, line);
    spareframe = framerec{};
    return spareframe;
}

pullrec &checkedpull(int j, const char *file, int line) {
    if (j >= 0 && int64_t(j) < int64_t(rxcapacity) * pullentriesperrecord)
        return pux[j];
    refuse(file, line);
    sparepull = pullrec{};
    return sparepull;
}

bool reportdetectfault() {
    if (!detectfaultat.file)
        return false;
    // Whatever the list holds was built around the refused write.
    numpux = 0;
    std::printf(resultmessage(resultinternalerror), detectfaultat.line, detectfaultat.file);
    std::printf("\n");
    return true;
}
