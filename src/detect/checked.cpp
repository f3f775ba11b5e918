// The detection's writes at a computed index, checked against the record
// arrays' allocation, and the mark a refused one leaves.
#include "detect/detect.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Keeps the place of the first refused write in `d`.
void refuse(detection &d, const char *file, int line) {
    if (d.detectfaultat.file)
        return; // the first refused write is the one reported
    const char *slash = std::strrchr(file, '/');
    d.detectfaultat = detectfault{slash ? slash + 1 : file, line};
}

} // namespace

framerec &checkedrecord(records &r, detection &d, int i, const char *file, int line) {
    if (i >= 0 && i < r.rxcapacity)
        return r.rx[i];
    refuse(d, file, line);
    // The spare record is cleared each time it is handed out.
    d.spareframe = framerec{};
    return d.spareframe;
}

pullrec &checkedpull(records &r, detection &d, int j, const char *file, int line) {
    if (j >= 0 && int64_t(j) < int64_t(r.rxcapacity) * pullentriesperrecord)
        return r.pux[j];
    refuse(d, file, line);
    d.sparepull = pullrec{};
    return d.sparepull;
}

bool reportdetectfault(records &r, detection &d) {
    if (!d.detectfaultat.file)
        return false;
    // Whatever the list holds was built around the refused write.
    r.numpux = 0;
    std::printf(resultmessage(resultinternalerror), d.detectfaultat.line, d.detectfaultat.file);
    std::printf("\n");
    return true;
}
