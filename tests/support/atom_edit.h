// Finding and changing atoms of a QuickTime file in memory, to make broken
// movies from a good one. Test support only: trusts its input.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

inline Bytes readbytes(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    std::string t = s.str();
    return Bytes(t.begin(), t.end());
}

inline void writebytes(const std::string &path, const Bytes &b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), b.size());
}

inline uint32_t be32(const Bytes &b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

inline void putbe32(Bytes &b, size_t at, uint32_t v) {
    b[at] = uint8_t(v >> 24);
    b[at + 1] = uint8_t(v >> 16);
    b[at + 2] = uint8_t(v >> 8);
    b[at + 3] = uint8_t(v);
}

inline void putbe16(Bytes &b, size_t at, uint16_t v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}

struct AtomAt {
    size_t start; // offset of the atom's size field
    size_t size;  // whole atom, header included
    std::string type;
};

// Every atom in [from, to), descending into the usual containers, in file order.
inline void listatoms(const Bytes &b, size_t from, size_t to, std::vector<AtomAt> &out) {
    static const char *containers[] = {"moov", "trak", "mdia", "minf", "stbl", "edts", "dinf"};
    size_t at = from;
    while (at + 8 <= to) {
        size_t size = be32(b, at);
        std::string type(reinterpret_cast<const char *>(&b[at + 4]), 4);
        if (size < 8 || at + size > to)
            return;
        out.push_back({at, size, type});
        for (const char *c : containers)
            if (type == c)
                listatoms(b, at + 8, at + size, out);
        at += size;
    }
}

inline std::vector<AtomAt> atoms(const Bytes &b) {
    std::vector<AtomAt> out;
    listatoms(b, 0, b.size(), out);
    return out;
}

// The n-th atom of `type` (0 first), or an atom of size 0 when there is none.
inline AtomAt findatom(const Bytes &b, const std::string &type, int n = 0) {
    for (const AtomAt &a : atoms(b))
        if (a.type == type && n-- == 0)
            return a;
    return {0, 0, ""};
}
