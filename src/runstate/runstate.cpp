/*
 * Manages the memory behind a run's frame records and pull list, and the hand-over of an opened
 * movie from one value to another. Both arrays are sized from one capacity, allocated afresh or
 * grown in place, and what lies past the used entries is zeroed. Moves take the pointers and leave
 * the source empty, so each array or movie is released once. A failed allocation ends the process,
 * so callers get no error to check.
 */
#include "runstate/runstate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// The records of `capacity` frames could not be allocated.
[[noreturn]] void outofmemory(int capacity, const std::string &sourcename) {
    // Buffered normal output goes out first, so the error line follows it.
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
    // With zero counts beside the null pointers, the emptied value can be allocated or grown
    // again.
    other.numrx = other.rxcapacity = other.numpux = 0;
}

records &records::operator=(records &&other) noexcept {
    // Moving a value onto itself would otherwise free its arrays and then lose them.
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
    // calloc may return null for zero records, which would pass for lack of memory.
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
    // rxcapacity must still be the old one here: growing from 4 to 10 records zeroes records 4 to
    // 9 and entries 8 to 19.
    const size_t oldentries = size_t(rxcapacity) * pullentriesperrecord;
    auto *npux = static_cast<pullrec *>(std::realloc(pux, entries * sizeof(pullrec)));
    if (!npux)
        outofmemory(capacity, sourcename);
    std::memset(npux + oldentries, 0, (entries - oldentries) * sizeof(pullrec));
    pux = npux;
    rxcapacity = capacity;
}

sourcemovie::sourcemovie(sourcemovie &&other) noexcept
    : gsmo(other.gsmo), gsmoxsize(other.gsmoxsize), gsmoysize(other.gsmoysize), gsfps(other.gsfps),
      gsmo_time_scale(other.gsmo_time_scale), gscodecType(other.gscodecType),
      gssampleCount(other.gssampleCount), gsduration(other.gsduration),
      gstimeScale(other.gstimeScale), gsstatedfieldorder(other.gsstatedfieldorder),
      gscolrsize(other.gscolrsize), gssourcename(std::move(other.gssourcename)) {
    std::memcpy(gscolr, other.gscolr, sizeof gscolr);
    // Leaves the movie to the new owner, as the destructor skips a null one.
    other.gsmo = nullptr;
}

sourcemovie::~sourcemovie() {
    if (gsmo)
        DisposeMovie(gsmo);
}
