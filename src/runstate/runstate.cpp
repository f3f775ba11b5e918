#include "runstate/runstate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

framerec *rx = nullptr;
int numrx = 0;
int rxcapacity = 0;
pullrec *pux = nullptr;
int numpux = 0;

Movie gsmo = nullptr;
int gsmoxsize = 0;
int gsmoysize = 0;
double gsfps = 0;
int gsmo_time_scale = 0;
OSType gscodecType = 0;
int gssampleCount = 0;
int64_t gsduration = 0;
int64_t gstimeScale = 0;
fieldorder gsfieldorder = bottomfieldfirst;
int gsstatedfieldorder = fieldordernotstated;
unsigned char gscolr[colrbytes] = {};
int gscolrsize = 0;

int gsfirst = 0;
int gslast = 0;
int gsfirstpux = 0;
int gslastpux = 0;
cadencekinds gscadences = cadences32;
cadencekinds gsrecordedcadences = cadences32;
int gsremove = 0;

std::string gssourcename;
std::string gsoutname;
std::string gsotempname;

Movie gsomo = nullptr;
Track gsotrack = nullptr;
Media gsomedia = nullptr;
int16_t gssResRefNum = 0;
FSSpec gsfs;

namespace {

// The records of `capacity` frames could not be allocated.
[[noreturn]] void outofmemory(int capacity) {
    std::fflush(stdout);
    const std::string file = gssourcename.empty() ? "" : gssourcename + ": ";
    std::fprintf(stderr, "Cadenzo: %sout of memory for the records of %d frames (%zu bytes each)\n",
                 file.c_str(), capacity, sizeof(framerec) + sizeof(pullrec));
    std::exit(-1);
}

} // namespace

void allocrecords(int capacity) {
    if (capacity < 1)
        capacity = 1;
    rx = static_cast<framerec *>(std::calloc(size_t(capacity), sizeof(framerec)));
    if (!rx)
        outofmemory(capacity);
    pux = static_cast<pullrec *>(
        std::calloc(size_t(capacity) * pullentriesperrecord, sizeof(pullrec)));
    if (!pux)
        outofmemory(capacity);
    rxcapacity = capacity;
}

void growrecords(int capacity) {
    if (capacity <= rxcapacity)
        return;
    auto *nrx = static_cast<framerec *>(std::realloc(rx, size_t(capacity) * sizeof(framerec)));
    if (!nrx)
        outofmemory(capacity);
    std::memset(nrx + rxcapacity, 0, size_t(capacity - rxcapacity) * sizeof(framerec));
    rx = nrx;
    const size_t entries = size_t(capacity) * pullentriesperrecord;
    const size_t oldentries = size_t(rxcapacity) * pullentriesperrecord;
    auto *npux = static_cast<pullrec *>(std::realloc(pux, entries * sizeof(pullrec)));
    if (!npux)
        outofmemory(capacity);
    std::memset(npux + oldentries, 0, (entries - oldentries) * sizeof(pullrec));
    pux = npux;
    rxcapacity = capacity;
}

void freerecords() {
    std::free(rx);
    std::free(pux);
    rx = nullptr;
    pux = nullptr;
    numrx = 0;
    numpux = 0;
    rxcapacity = 0;
}
