#include "runstate/runstate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

Movie gsmo = nullptr;
int gsmoxsize = 0;
int gsmoysize = 0;
double gsfps = 0;
int gsmo_time_scale = 0;
OSType gscodecType = 0;
int gssampleCount = 0;
int64_t gsduration = 0;
int64_t gstimeScale = 0;
int gsstatedfieldorder = fieldordernotstated;
unsigned char gscolr[colrbytes] = {};
int gscolrsize = 0;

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
[[noreturn]] void outofmemory(int capacity, const std::string &sourcename) {
    std::fflush(stdout);
    const std::string file = sourcename.empty() ? "" : sourcename + ": ";
    std::fprintf(stderr, "Cadenzo: %sout of memory for the records of %d frames (%zu bytes each)\n",
                 file.c_str(), capacity, sizeof(framerec) + sizeof(pullrec));
    std::exit(-1);
}

} // namespace

records::records(records &&other) noexcept
    : rx(other.rx), numrx(other.numrx), rxcapacity(other.rxcapacity), pux(other.pux),
      numpux(other.numpux) {
    other.rx = nullptr;
    other.pux = nullptr;
    other.numrx = other.rxcapacity = other.numpux = 0;
}

records &records::operator=(records &&other) noexcept {
    if (this != &other) {
        std::free(rx);
        std::free(pux);
        rx = other.rx;
        numrx = other.numrx;
        rxcapacity = other.rxcapacity;
        pux = other.pux;
        numpux = other.numpux;
        other.rx = nullptr;
        other.pux = nullptr;
        other.numrx = other.rxcapacity = other.numpux = 0;
    }
    return *this;
}

records::~records() {
    std::free(rx);
    std::free(pux);
}

void records::allocrecords(int capacity, const std::string &sourcename) {
    if (capacity < 1)
        capacity = 1;
    std::free(rx);
    std::free(pux);
    pux = nullptr;
    numrx = numpux = rxcapacity = 0;
    rx = static_cast<framerec *>(std::calloc(size_t(capacity), sizeof(framerec)));
    if (!rx)
        outofmemory(capacity, sourcename);
    pux = static_cast<pullrec *>(
        std::calloc(size_t(capacity) * pullentriesperrecord, sizeof(pullrec)));
    if (!pux)
        outofmemory(capacity, sourcename);
    rxcapacity = capacity;
}

void records::growrecords(int capacity, const std::string &sourcename) {
    if (capacity <= rxcapacity)
        return;
    auto *nrx = static_cast<framerec *>(std::realloc(rx, size_t(capacity) * sizeof(framerec)));
    if (!nrx)
        outofmemory(capacity, sourcename);
    std::memset(nrx + rxcapacity, 0, size_t(capacity - rxcapacity) * sizeof(framerec));
    rx = nrx;
    const size_t entries = size_t(capacity) * pullentriesperrecord;
    const size_t oldentries = size_t(rxcapacity) * pullentriesperrecord;
    auto *npux = static_cast<pullrec *>(std::realloc(pux, entries * sizeof(pullrec)));
    if (!npux)
        outofmemory(capacity, sourcename);
    std::memset(npux + oldentries, 0, (entries - oldentries) * sizeof(pullrec));
    pux = npux;
    rxcapacity = capacity;
}
