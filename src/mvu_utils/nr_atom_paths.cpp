// Finding, reading, inserting and removing atoms by type path.
#include <cstdlib>
#include <cstring>
#include <string>

#include "mvu_utils/mvu_utils.h"
#include "mvu_utils/nr_atoms.h"
#include "mvu_utils/nr_conversions.h"

namespace {

// Logs a four-character code at level 3, as text.
void logType(QTAtomType type) {
    char *text = o2c(type);
    nr_printf(3, "nr_find_deep_atom: ('%s')", text ? text : "");
    std::free(text);
}

} // namespace

// Walks down one level per four characters, the atom found becoming the parent for the next group.
// "moovtrak" looks for 'moov' at the top level, then for 'trak' inside it. For the empty path the
// loop does not run, and the result is the top level itself.
int nr_find_deep_atom(QTAtomContainer container, const char *path, QTAtom *atom, int create) {
    if (atom)
        *atom = 0;
    if (!path)
        return -1;
    nr_printf(3, "nr_find_deep_atom: '%s'%s", path, create ? ", create_as_we_go" : "");
    size_t len = std::strlen(path);
    if (len % 4 != 0) {
        NR_REPORT("nr_find_deep_atom_data: path must be 4n", -1);
        return -1;
    }
    QTAtom parent = kParentAtomIsContainer;
    for (size_t at = 0; at < len; at += 4) {
        QTAtomType type = c2o(path + at);
        logType(type);
        // Index 1 takes the first atom of the type, whatever its id.
        QTAtom child = QTFindChildByIndex(container, parent, type, 1, nullptr);
        if (child == 0) {
            if (!create)
                return -1;
            // The new level gets id 1 and index 1 and holds no data; child then names it, so the
            // walk goes on inside it.
            OSErr err = QTInsertChild(container, parent, type, 1, 1, 0, nullptr, &child);
            if (err) {
                NR_REPORT("QTInsertChild", err);
                return err;
            }
        }
        parent = child;
    }
    nr_printf(3, "nr_find_deep_atom: returning 0x%08x", unsigned(parent));
    if (atom)
        *atom = parent;
    return 0;
}

int nr_get_deep_atom_data(QTAtomContainer container, const char *path, long size,
                          void *destination) {
    QTAtom atom = 0;
    int result = nr_find_deep_atom(container, path, &atom, 0);
    if (result)
        return result;
    long have = 0;
    Ptr data = nullptr;
    OSErr err = QTGetAtomDataPtr(container, atom, &have, &data);
    if (err) {
        NR_REPORT("QTGetAtomDataPtr", err);
        return err;
    }
    // The size must match exactly before anything is copied, so the destination needs room for
    // just the size asked for. A null destination turns the call into a test of presence and size.
    if (have != size)
        return -1;
    if (size > 0 && destination)
        std::memcpy(destination, data, size_t(size));
    return 0;
}

int nr_get_deep_atom_short(QTAtomContainer container, const char *path, short *value) {
    unsigned char b[2];
    int result = nr_get_deep_atom_data(container, path, 2, b);
    // The bytes in b are set only on success, hence the test first. Going through int16_t restores
    // the sign: FF FE is 0xFFFE, which gives -2.
    if (result == 0 && value)
        *value = short(int16_t(uint16_t((b[0] << 8) | b[1])));
    return result;
}

int nr_get_deep_atom_ulong(QTAtomContainer container, const char *path, uint32_t *value) {
    unsigned char b[4];
    int result = nr_get_deep_atom_data(container, path, 4, b);
    if (result == 0 && value)
        *value = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    return result;
}

int nr_get_deep_atom_long(QTAtomContainer container, const char *path, int32_t *value) {
    uint32_t v = 0;
    int result = nr_get_deep_atom_ulong(container, path, &v);
    if (result == 0 && value)
        *value = int32_t(v);
    return result;
}

int nr_get_deep_atom_ostype(QTAtomContainer container, const char *path, OSType *value) {
    return nr_get_deep_atom_ulong(container, path, value);
}

int nr_delete_deep_atom(QTAtomContainer container, const char *path) {
    QTAtom atom = 0;
    // A path that cannot be found counts as already removed. Atom 0 is the top level, which the
    // empty path gives, and it is left alone.
    if (nr_find_deep_atom(container, path, &atom, 0) != 0 || atom == 0)
        return 0;
    OSErr err = QTRemoveAtom(container, atom);
    if (err) {
        NR_REPORT("QTRemoveAtom", err);
        return err;
    }
    return 0;
}

OSType nr_last_four_chars(const char *text) {
    if (!text)
        return 0;
    size_t len = std::strlen(text);
    return len < 4 ? 0 : c2o(text + len - 4);
}

// Splits the path into the parent's path and the last type: "moovtrak" puts a 'trak' under 'moov',
// which is created when missing. A path of just four characters leaves an empty parent path, so
// the atom goes to the top level.
int nr_insert_deep_atom_data_id(QTAtomContainer container, const char *path, long size,
                                const void *data, QTAtomID id) {
    if (!path || std::strlen(path) < 4) {
        NR_REPORT("nr_insert_deep_atom_data: path needs a last four characters", -1);
        return -1;
    }
    // The old atom goes first, together with its children, so that the new one takes its place
    // instead of joining it. Other atoms of the same type under that parent stay.
    nr_delete_deep_atom(container, path);
    // The parent path is kept whole, whatever its length.
    std::string parentPath(path, std::strlen(path) - 4);
    QTAtom parent = 0;
    int result = nr_find_deep_atom(container, parentPath.c_str(), &parent, 1);
    if (result < 0) {
        NR_REPORT("nr_find_deep_atom", result);
        return result;
    }
    // Index 1 makes the new atom the first of its type, the one that a later lookup by path finds,
    // even when its id is not 1.
    OSErr err =
        QTInsertChild(container, parent, nr_last_four_chars(path), id, 1, size, data, nullptr);
    if (err)
        NR_REPORT("QTInsertChild", err);
    return err;
}

int nr_insert_deep_atom_data(QTAtomContainer container, const char *path, long size,
                             const void *data) {
    return nr_insert_deep_atom_data_id(container, path, size, data, 1);
}

int nr_insert_deep_atom_byte(QTAtomContainer container, const char *path, int value) {
    // Only the low 8 bits are stored: -1 becomes FF and 256 becomes 00.
    unsigned char b = static_cast<unsigned char>(value & 0xFF);
    return nr_insert_deep_atom_data(container, path, 1, &b);
}

int nr_insert_deep_atom_short(QTAtomContainer container, const char *path, int value) {
    // Only the low 16 bits are stored, high byte first: 600 becomes 02 58, and 65537 becomes 00
    // 01.
    unsigned char b[2] = {static_cast<unsigned char>((value >> 8) & 0xFF),
                          static_cast<unsigned char>(value & 0xFF)};
    return nr_insert_deep_atom_data(container, path, 2, b);
}

int nr_insert_deep_atom_long(QTAtomContainer container, const char *path, int32_t value) {
    // Shifting an unsigned copy gives the same bytes for negative values on every compiler: -2
    // becomes FF FF FF FE.
    uint32_t v = uint32_t(value);
    unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                          static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    return nr_insert_deep_atom_data(container, path, 4, b);
}

int nr_insert_deep_atom_ostype(QTAtomContainer container, const char *path, OSType value) {
    // The cast keeps all 32 bits, so the characters are stored in reading order: 'trak' becomes 74
    // 72 61 6B.
    return nr_insert_deep_atom_long(container, path, int32_t(value));
}
