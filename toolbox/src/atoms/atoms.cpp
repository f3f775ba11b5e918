// QT atom containers on handles. Every call first reads the whole container
// into a list of atoms (offsets into the handle, checked against their
// parents), then works on that list; changes move the bytes after the
// change and fix the sizes of every ancestor and the parent's child count.
#include "toolbox/atoms.h"

#include <climits>
#include <cstring>
#include <vector>

#include "common/big_endian.h"
#include "toolbox/memory.h"

namespace {

constexpr long kRootOffset = kQTAtomContainerHeaderSize;

// One atom as found in the container; offsets are bytes from the start of
// the handle's block.
struct AtomEntry {
    long offset;
    long size; // header included
    QTAtomType type;
    QTAtomID id;
    int childCount;
    int parent; // index in the list, -1 for the root
    int depth;  // 0 for the root
};

struct AtomList {
    std::vector<AtomEntry> atoms; // in stored order (rising offsets), parents before children
    std::vector<std::vector<int>> children; // per atom, its children's indices in order
    std::vector<int> position;              // per atom, its place among its parent's children
    const unsigned char *bytes = nullptr;
    long length = 0;
};

// The fixed part of an atom at `offset`, which must lie wholly between
// `offset` and `limit` (the end of its parent).
OSErr readAtomHeader(const AtomList &list, long offset, long limit, AtomEntry &out) {
    if (offset < 0 || limit > list.length || offset > limit || limit - offset < kQTAtomHeaderSize)
        return invalidAtomContainerErr;
    const unsigned char *p = list.bytes + offset;
    uint32_t size = ReadBigEndian32(p);
    if (size < uint32_t(kQTAtomHeaderSize) || size > uint32_t(limit - offset))
        return invalidAtomContainerErr;
    out.offset = offset;
    out.size = long(size);
    out.type = ReadBigEndian32(p + 4);
    out.id = QTAtomID(ReadBigEndian32(p + 8));
    out.childCount = ReadBigEndian16(p + 14);
    return noErr;
}

OSErr readAtom(AtomList &list, long offset, long limit, int parent, int depth);

// The children of the atom at `index`: exactly childCount atoms, one after
// the other, filling the parent's body to its last byte.
OSErr readChildren(AtomList &list, int index) {
    const AtomEntry parent = list.atoms[size_t(index)];
    if (parent.depth >= kQTAtomMaxDepth)
        return invalidAtomContainerErr;
    long pos = parent.offset + kQTAtomHeaderSize;
    long end = parent.offset + parent.size;
    for (int i = 0; i < parent.childCount; ++i) {
        long before = long(list.atoms.size());
        OSErr err = readAtom(list, pos, end, index, parent.depth + 1);
        if (err)
            return err;
        pos += list.atoms[size_t(before)].size;
    }
    return pos == end ? noErr : invalidAtomContainerErr;
}

// One atom and, when it has children, everything below it. A leaf's data
// is the rest of its size and needs no further check.
OSErr readAtom(AtomList &list, long offset, long limit, int parent, int depth) {
    AtomEntry e{};
    OSErr err = readAtomHeader(list, offset, limit, e);
    if (err)
        return err;
    e.parent = parent;
    e.depth = depth;
    list.atoms.push_back(e);
    if (e.childCount == 0)
        return noErr;
    return readChildren(list, int(list.atoms.size()) - 1);
}

// The 12-byte container header, then the root atom, which must fill the rest
// of the block, be of type 'sean' and hold children or nothing.
OSErr parseContainer(QTAtomContainer container, AtomList &list) {
    Size length = GetHandleSize(container);
    if (length < kRootOffset + kQTAtomHeaderSize || length > LONG_MAX || length > INT32_MAX)
        return invalidAtomContainerErr;
    list.bytes = reinterpret_cast<const unsigned char *>(*container);
    list.length = long(length);
    list.atoms.clear();
    AtomEntry root{};
    OSErr err = readAtomHeader(list, kRootOffset, list.length, root);
    if (err)
        return err;
    if (root.offset + root.size != list.length || root.type != kQTAtomRootType)
        return invalidAtomContainerErr;
    if (root.childCount == 0 && root.size != kQTAtomHeaderSize)
        return invalidAtomContainerErr;
    if (OSErr err = readAtom(list, kRootOffset, list.length, -1, 0))
        return err;
    list.children.assign(list.atoms.size(), {});
    list.position.assign(list.atoms.size(), 0);
    for (size_t i = 1; i < list.atoms.size(); ++i) {
        auto &siblings = list.children[size_t(list.atoms[i].parent)];
        list.position[i] = int(siblings.size());
        siblings.push_back(int(i));
    }
    return noErr;
}

// The last container read, kept with a copy of its bytes: a call on the
// same unchanged bytes reuses the list instead of reading the container
// again, so that walking a container stays fast. Any change of the bytes
// (by these calls or by their owner) makes it read afresh.
struct ReadCache {
    bool valid = false;
    QTAtomContainer handle = nullptr;
    const char *block = nullptr;
    std::vector<char> copy;
    OSErr result = noErr;
    AtomList list;
};

ReadCache &cache() {
    static ReadCache c;
    return c;
}

void forgetCache() {
    cache().valid = false;
}

OSErr readContainer(QTAtomContainer container, const AtomList *&out) {
    out = nullptr;
    if (!container || !*container)
        return nilHandleErr;
    ReadCache &c = cache();
    Size length = GetHandleSize(container);
    bool same = c.valid && c.handle == container && c.block == *container && length >= 0 &&
                size_t(length) == c.copy.size() &&
                (length == 0 || std::memcmp(c.copy.data(), *container, size_t(length)) == 0);
    if (!same) {
        c.valid = false;
        c.result = parseContainer(container, c.list);
        c.handle = container;
        c.block = *container;
        c.copy.assign(*container, *container + (length > 0 ? length : 0));
        c.valid = true;
    }
    if (c.result)
        return c.result;
    out = &c.list;
    return noErr;
}

// Index in the list of the atom that `atom` names (0 the root), or -1.
int findAtom(const AtomList &list, QTAtom atom) {
    if (atom == kParentAtomIsContainer)
        return 0;
    size_t lo = 1, hi = list.atoms.size();
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (list.atoms[mid].offset < atom)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < list.atoms.size() && list.atoms[lo].offset == atom ? int(lo) : -1;
}

const std::vector<int> &childrenOf(const AtomList &list, int parent) {
    return list.children[size_t(parent)];
}

QTAtom refOf(const AtomList &list, int index) {
    return index == 0 ? kParentAtomIsContainer : QTAtom(list.atoms[size_t(index)].offset);
}

// Adds delta to the size of the atom at `index` and of all its ancestors,
// in the block at `bytes`.
void growAncestors(unsigned char *bytes, const AtomList &list, int index, long delta) {
    for (int i = index; i >= 0; i = list.atoms[size_t(i)].parent) {
        const AtomEntry &e = list.atoms[size_t(i)];
        WriteBigEndian32(bytes + e.offset, uint32_t(e.size + delta));
    }
}

// Makes room for (delta > 0) or drops (delta < 0) bytes at `offset` of the
// block, moving what follows.
OSErr resizeAt(QTAtomContainer container, long length, long offset, long delta) {
    forgetCache();
    if (delta > 0) {
        SetHandleSize(container, length + delta);
        if (OSErr err = MemError())
            return err;
        std::memmove(*container + offset + delta, *container + offset, size_t(length - offset));
    } else if (delta < 0) {
        std::memmove(*container + offset, *container + offset - delta,
                     size_t(length - offset + delta));
        SetHandleSize(container, length + delta);
        if (OSErr err = MemError())
            return err;
    }
    return noErr;
}

} // namespace

OSErr QTNewAtomContainer(QTAtomContainer *atomData) {
    if (!atomData)
        return paramErr;
    *atomData = nullptr;
    Handle h = NewHandleClear(kRootOffset + kQTAtomHeaderSize);
    if (!h)
        return MemError() ? MemError() : memFullErr;
    auto *p = reinterpret_cast<unsigned char *>(*h) + kRootOffset;
    WriteBigEndian32(p, uint32_t(kQTAtomHeaderSize));
    WriteBigEndian32(p + 4, kQTAtomRootType);
    WriteBigEndian32(p + 8, 1);
    *atomData = h;
    return noErr;
}

OSErr QTDisposeAtomContainer(QTAtomContainer atomData) {
    if (!atomData)
        return nilHandleErr;
    forgetCache();
    DisposeHandle(atomData);
    return noErr;
}

OSErr QTCheckAtomContainer(QTAtomContainer container) {
    const AtomList *list = nullptr;
    return readContainer(container, list);
}

OSErr QTInsertChild(QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType, QTAtomID id,
                    short index, long dataSize, const void *data, QTAtom *newAtom) {
    if (newAtom)
        *newAtom = 0;
    const AtomList *lp = nullptr;
    if (OSErr err = readContainer(container, lp))
        return err;
    const AtomList &list = *lp;
    int parent = findAtom(list, parentAtom);
    if (parent < 0)
        return invalidAtomErr;
    const AtomEntry p = list.atoms[size_t(parent)];
    if (dataSize < 0 || id < 0)
        return paramErr;
    if (p.childCount == 0 && p.size > kQTAtomHeaderSize)
        return cannotBeLeafAtomErr;
    if (p.depth >= kQTAtomMaxDepth || p.childCount >= 0xFFFF)
        return paramErr;
    long delta = kQTAtomHeaderSize + dataSize;
    if (dataSize > INT32_MAX - kQTAtomHeaderSize || list.length > INT32_MAX - delta)
        return memFullErr;

    std::vector<int> sameType;
    QTAtomID highest = 0;
    for (int c : childrenOf(list, parent)) {
        const AtomEntry &e = list.atoms[size_t(c)];
        if (e.type != atomType)
            continue;
        sameType.push_back(c);
        if (e.id == id && id != 0)
            return duplicateAtomTypeAndIDErr;
        if (e.id > highest)
            highest = e.id;
    }
    if (index < 1 || size_t(index) > sameType.size() + 1)
        return atomIndexInvalidErr;
    if (id == 0) {
        if (highest == INT32_MAX)
            return duplicateAtomTypeAndIDErr;
        id = highest + 1;
    }
    // Before the index-th atom of the type; as the last one, after the
    // current last of the type, or at the end of the parent without one.
    long at;
    if (size_t(index) <= sameType.size()) {
        at = list.atoms[size_t(sameType[size_t(index) - 1])].offset;
    } else if (!sameType.empty()) {
        const AtomEntry &last = list.atoms[size_t(sameType.back())];
        at = last.offset + last.size;
    } else {
        at = p.offset + p.size;
    }

    if (OSErr err = resizeAt(container, list.length, at, delta))
        return err;
    auto *bytes = reinterpret_cast<unsigned char *>(*container);
    unsigned char *h = bytes + at;
    std::memset(h, 0, size_t(kQTAtomHeaderSize));
    WriteBigEndian32(h, uint32_t(delta));
    WriteBigEndian32(h + 4, atomType);
    WriteBigEndian32(h + 8, uint32_t(id));
    if (dataSize > 0) {
        if (data)
            std::memcpy(h + kQTAtomHeaderSize, data, size_t(dataSize));
        else
            std::memset(h + kQTAtomHeaderSize, 0, size_t(dataSize));
    }
    // The parent and its ancestors all start before `at`, so their offsets
    // are unchanged.
    WriteBigEndian16(bytes + p.offset + 14, uint16_t(p.childCount + 1));
    growAncestors(bytes, list, parent, delta);
    if (newAtom)
        *newAtom = QTAtom(at);
    return noErr;
}

QTAtom QTFindChildByIndex(QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType,
                          short index, QTAtomID *id) {
    const AtomList *lp = nullptr;
    if (readContainer(container, lp))
        return 0;
    const AtomList &list = *lp;
    int parent = findAtom(list, parentAtom);
    if (parent < 0 || index < 1)
        return 0;
    int seen = 0;
    for (int c : childrenOf(list, parent)) {
        const AtomEntry &e = list.atoms[size_t(c)];
        if (e.type == atomType && ++seen == index) {
            if (id)
                *id = e.id;
            return refOf(list, c);
        }
    }
    return 0;
}

QTAtom QTFindChildByID(QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType,
                       QTAtomID id, short *index) {
    const AtomList *lp = nullptr;
    if (readContainer(container, lp))
        return 0;
    const AtomList &list = *lp;
    int parent = findAtom(list, parentAtom);
    if (parent < 0)
        return 0;
    short seen = 0;
    for (int c : childrenOf(list, parent)) {
        const AtomEntry &e = list.atoms[size_t(c)];
        if (e.type != atomType)
            continue;
        ++seen;
        if (e.id == id) {
            if (index)
                *index = seen;
            return refOf(list, c);
        }
    }
    return 0;
}

short QTCountChildrenOfType(QTAtomContainer container, QTAtom parentAtom, QTAtomType childType) {
    const AtomList *lp = nullptr;
    if (readContainer(container, lp))
        return 0;
    const AtomList &list = *lp;
    int parent = findAtom(list, parentAtom);
    if (parent < 0)
        return 0;
    int n = 0;
    for (int c : childrenOf(list, parent))
        if (childType == 0 || list.atoms[size_t(c)].type == childType)
            ++n;
    return short(n > SHRT_MAX ? SHRT_MAX : n);
}

short QTCountChildren(QTAtomContainer container, QTAtom parentAtom) {
    return QTCountChildrenOfType(container, parentAtom, 0);
}

OSErr QTNextChildAnyType(QTAtomContainer container, QTAtom parentAtom, QTAtom currentChild,
                         QTAtom *nextChild) {
    if (!nextChild)
        return paramErr;
    *nextChild = 0;
    const AtomList *lp = nullptr;
    if (OSErr err = readContainer(container, lp))
        return err;
    const AtomList &list = *lp;
    int parent = findAtom(list, parentAtom);
    if (parent < 0)
        return invalidAtomErr;
    const std::vector<int> &children = childrenOf(list, parent);
    if (currentChild == 0) {
        if (!children.empty())
            *nextChild = refOf(list, children.front());
        return noErr;
    }
    int current = findAtom(list, currentChild);
    if (current <= 0 || list.atoms[size_t(current)].parent != parent)
        return invalidAtomErr;
    size_t next = size_t(list.position[size_t(current)]) + 1;
    if (next < children.size())
        *nextChild = refOf(list, children[next]);
    return noErr;
}

OSErr QTGetAtomDataPtr(QTAtomContainer container, QTAtom atom, long *dataSize, Ptr *atomData) {
    if (dataSize)
        *dataSize = 0;
    if (atomData)
        *atomData = nullptr;
    const AtomList *lp = nullptr;
    if (OSErr err = readContainer(container, lp))
        return err;
    const AtomList &list = *lp;
    int i = findAtom(list, atom);
    if (i < 0)
        return invalidAtomErr;
    const AtomEntry &e = list.atoms[size_t(i)];
    if (e.childCount > 0)
        return notLeafAtomErr;
    if (dataSize)
        *dataSize = e.size - kQTAtomHeaderSize;
    if (atomData)
        *atomData = *container + e.offset + kQTAtomHeaderSize;
    return noErr;
}

OSErr QTGetAtomTypeAndID(QTAtomContainer container, QTAtom atom, QTAtomType *atomType,
                         QTAtomID *id) {
    const AtomList *lp = nullptr;
    if (OSErr err = readContainer(container, lp))
        return err;
    const AtomList &list = *lp;
    int i = findAtom(list, atom);
    if (i < 0)
        return invalidAtomErr;
    if (atomType)
        *atomType = list.atoms[size_t(i)].type;
    if (id)
        *id = list.atoms[size_t(i)].id;
    return noErr;
}

OSErr QTSetAtomData(QTAtomContainer container, QTAtom atom, long dataSize, const void *atomData) {
    const AtomList *lp = nullptr;
    if (OSErr err = readContainer(container, lp))
        return err;
    const AtomList &list = *lp;
    int i = findAtom(list, atom);
    if (i <= 0)
        return i == 0 ? notLeafAtomErr : invalidAtomErr;
    const AtomEntry e = list.atoms[size_t(i)];
    if (e.childCount > 0)
        return notLeafAtomErr;
    if (dataSize < 0 || dataSize > INT32_MAX - kQTAtomHeaderSize)
        return paramErr;
    long delta = dataSize - (e.size - kQTAtomHeaderSize);
    if (delta > 0 && list.length > INT32_MAX - delta)
        return memFullErr;
    if (OSErr err =
            resizeAt(container, list.length, e.offset + e.size + (delta < 0 ? delta : 0), delta))
        return err;
    auto *bytes = reinterpret_cast<unsigned char *>(*container);
    if (dataSize > 0) {
        if (atomData)
            std::memmove(bytes + e.offset + kQTAtomHeaderSize, atomData, size_t(dataSize));
        else
            std::memset(bytes + e.offset + kQTAtomHeaderSize, 0, size_t(dataSize));
    }
    growAncestors(bytes, list, i, delta);
    return noErr;
}

OSErr QTRemoveAtom(QTAtomContainer container, QTAtom atom) {
    const AtomList *lp = nullptr;
    if (OSErr err = readContainer(container, lp))
        return err;
    const AtomList &list = *lp;
    if (atom == kParentAtomIsContainer)
        return invalidAtomErr;
    int i = findAtom(list, atom);
    if (i <= 0)
        return invalidAtomErr;
    const AtomEntry e = list.atoms[size_t(i)];
    const AtomEntry p = list.atoms[size_t(e.parent)];
    if (OSErr err = resizeAt(container, list.length, e.offset, -e.size))
        return err;
    auto *bytes = reinterpret_cast<unsigned char *>(*container);
    WriteBigEndian16(bytes + p.offset + 14, uint16_t(p.childCount - 1));
    growAncestors(bytes, list, e.parent, -e.size);
    return noErr;
}

OSErr QTLockContainer(QTAtomContainer container) {
    if (OSErr err = QTCheckAtomContainer(container))
        return err;
    HLock(container);
    return MemError();
}

OSErr QTUnlockContainer(QTAtomContainer container) {
    if (!container)
        return nilHandleErr;
    HUnlock(container);
    return MemError();
}
