// The library's atom container paths and dump on arbitrary bytes. The first
// byte gives the length of a type path taken from the bytes after it; the
// rest are the bytes of a container, as read from a container file.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "mvu_utils/nr_atoms.h"
#include "mvu_utils/nr_print.h"
#include "toolbox/atoms.h"
#include "toolbox/memory.h"

inline void fuzzatomcontainer(const uint8_t *data, size_t size) {
    if (size == 0)
        return;
    size_t pathlength = data[0];
    if (pathlength > size - 1)
        pathlength = size - 1;
    std::string path(reinterpret_cast<const char *>(data + 1), pathlength);
    path = path.c_str(); // the text ends at its first zero byte, as a C string does
    const uint8_t *bytes = data + 1 + pathlength;
    const size_t count = size - 1 - pathlength;

    QTAtomContainer container = NewHandle(Size(count));
    if (!container)
        return;
    if (count > 0)
        std::memcpy(*container, bytes, count);
    r_show_atom_contents(container);
    r_find_child_depth(container, kParentAtomIsContainer, 0);

    QTAtom atom = 0;
    nr_find_deep_atom(container, path.c_str(), &atom, 0);
    int32_t value = 0;
    nr_get_deep_atom_long(container, path.c_str(), &value);
    unsigned char buf[16];
    nr_get_deep_atom_data(container, path.c_str(), sizeof buf, buf);
    SCTemporalSettings temporal;
    nr_get_deep_atom_SCTemporalSettings(container, path.c_str(), &temporal);
    // Changes on a container that may be malformed, then the dump again.
    nr_insert_deep_atom_long(container, path.c_str(), 0x12345678);
    nr_find_deep_atom(container, path.c_str(), &atom, 1);
    r_show_atom_contents(container);
    nr_delete_deep_atom(container, path.c_str());
    r_show_atom_contents(container);
    DisposeHandle(container);
}
