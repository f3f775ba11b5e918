// QT atom containers: the file-format layout of what is built, the tree
// operations, and refusal of malformed bytes without reading past them.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "toolbox/atoms.h"
#include "toolbox/memory.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytesOf(QTAtomContainer c) {
    auto *p = reinterpret_cast<unsigned char *>(*c);
    return Bytes(p, p + GetHandleSize(c));
}

QTAtomContainer handleOf(const Bytes &b) {
    Handle h = NewHandle(Size(b.size()));
    if (!b.empty())
        std::memcpy(*h, b.data(), b.size());
    return h;
}

void be32(Bytes &b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}

// An atom header: size, type, id, reserved (2), child count, reserved (4).
void header(Bytes &b, uint32_t size, const char *type, uint32_t id, uint16_t children) {
    be32(b, size);
    be32(b, FOUR_CHAR_CODE(*reinterpret_cast<const char(*)[5]>(type)));
    be32(b, id);
    b.push_back(0);
    b.push_back(0);
    b.push_back(uint8_t(children >> 8));
    b.push_back(uint8_t(children));
    be32(b, 0);
}

Bytes containerHeader() {
    return Bytes(12, 0);
}

// The container of the tests below: sean{ moov[1]{ mvhd[1]="abcd" }, free[5]="" }.
Bytes sampleBytes() {
    Bytes b = containerHeader();
    header(b, 20 + 44 + 20, "sean", 1, 2);
    header(b, 44, "moov", 1, 1);
    header(b, 24, "mvhd", 1, 0);
    for (char c : std::string("abcd"))
        b.push_back(uint8_t(c));
    header(b, 20, "free", 5, 0);
    return b;
}

TEST(ToolboxAtoms, NewContainerLayout) {
    QTAtomContainer c = nullptr;
    ASSERT_EQ(QTNewAtomContainer(&c), noErr);
    Bytes want = containerHeader();
    header(want, 20, "sean", 1, 0);
    EXPECT_EQ(bytesOf(c), want);
    EXPECT_EQ(QTCountChildren(c, kParentAtomIsContainer), 0);
    QTAtomType type = 0;
    QTAtomID id = 0;
    ASSERT_EQ(QTGetAtomTypeAndID(c, kParentAtomIsContainer, &type, &id), noErr);
    EXPECT_EQ(type, kQTAtomRootType);
    EXPECT_EQ(id, 1);
    QTDisposeAtomContainer(c);
}

TEST(ToolboxAtoms, BuiltTreeHasTheFileLayout) {
    QTAtomContainer c = nullptr;
    ASSERT_EQ(QTNewAtomContainer(&c), noErr);
    QTAtom moov = 0, mvhd = 0, fr = 0;
    ASSERT_EQ(QTInsertChild(c, 0, FOUR_CHAR_CODE("free"), 5, 1, 0, nullptr, &fr), noErr);
    ASSERT_EQ(QTInsertChild(c, 0, FOUR_CHAR_CODE("moov"), 1, 1, 0, nullptr, &moov), noErr);
    // moov went in after free (index 1 of its own type), so free kept its place.
    EXPECT_EQ(fr, 12 + 20);
    EXPECT_EQ(moov, 12 + 20 + 20);
    ASSERT_EQ(QTInsertChild(c, moov, FOUR_CHAR_CODE("mvhd"), 1, 1, 4, "abcd", &mvhd), noErr);
    // Move free behind moov to get the sample layout: remove it, append it again.
    fr = QTFindChildByIndex(c, 0, FOUR_CHAR_CODE("free"), 1, nullptr);
    ASSERT_EQ(QTRemoveAtom(c, fr), noErr);
    ASSERT_EQ(QTInsertChild(c, 0, FOUR_CHAR_CODE("free"), 5, 1, 0, nullptr, &fr), noErr);
    EXPECT_EQ(bytesOf(c), sampleBytes());
    QTDisposeAtomContainer(c);
}

TEST(ToolboxAtoms, TreeOperations) {
    QTAtomContainer c = handleOf(sampleBytes());
    ASSERT_EQ(QTCheckAtomContainer(c), noErr);
    QTAtomID id = 0;
    QTAtom moov = QTFindChildByIndex(c, 0, FOUR_CHAR_CODE("moov"), 1, &id);
    EXPECT_EQ(moov, 32);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(QTFindChildByIndex(c, 0, FOUR_CHAR_CODE("moov"), 2, nullptr), 0);
    EXPECT_EQ(QTFindChildByIndex(c, 0, FOUR_CHAR_CODE("mvhd"), 1, nullptr), 0); // not top level
    short index = 0;
    EXPECT_EQ(QTFindChildByID(c, 0, FOUR_CHAR_CODE("free"), 5, &index), 32 + 44);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(QTCountChildrenOfType(c, 0, 0), 2);
    EXPECT_EQ(QTCountChildrenOfType(c, 0, FOUR_CHAR_CODE("free")), 1);

    // Walk the top level in stored order.
    std::vector<QTAtom> walk;
    QTAtom child = 0;
    do {
        ASSERT_EQ(QTNextChildAnyType(c, 0, child, &child), noErr);
        if (child)
            walk.push_back(child);
    } while (child);
    EXPECT_EQ(walk, (std::vector<QTAtom>{32, 76}));
    EXPECT_EQ(QTNextChildAnyType(c, 0, 33, &child), invalidAtomErr); // not a child

    long size = -1;
    Ptr data = nullptr;
    QTAtom mvhd = QTFindChildByIndex(c, moov, FOUR_CHAR_CODE("mvhd"), 1, nullptr);
    ASSERT_EQ(QTGetAtomDataPtr(c, mvhd, &size, &data), noErr);
    EXPECT_EQ(std::string(data, size_t(size)), "abcd");
    EXPECT_EQ(QTGetAtomDataPtr(c, moov, &size, &data), notLeafAtomErr);
    EXPECT_EQ(QTGetAtomDataPtr(c, 40, &size, &data), invalidAtomErr); // inside an atom

    // A leaf holding data cannot take children; ids are unique per type.
    EXPECT_EQ(QTInsertChild(c, mvhd, FOUR_CHAR_CODE("xxxx"), 1, 1, 0, nullptr, nullptr),
              cannotBeLeafAtomErr);
    EXPECT_EQ(QTInsertChild(c, 0, FOUR_CHAR_CODE("free"), 5, 1, 0, nullptr, nullptr),
              duplicateAtomTypeAndIDErr);
    EXPECT_EQ(QTInsertChild(c, 0, FOUR_CHAR_CODE("free"), 0, 3, 0, nullptr, nullptr),
              atomIndexInvalidErr);
    // id 0 takes the next free id; index 1 puts it before the other free.
    QTAtom fresh = 0;
    ASSERT_EQ(QTInsertChild(c, 0, FOUR_CHAR_CODE("free"), 0, 1, 2, "zz", &fresh), noErr);
    EXPECT_EQ(QTFindChildByIndex(c, 0, FOUR_CHAR_CODE("free"), 1, &id), fresh);
    EXPECT_EQ(id, 6);

    // Replacing data resizes the atom and its ancestors.
    mvhd = QTFindChildByIndex(c, moov, FOUR_CHAR_CODE("mvhd"), 1, nullptr);
    ASSERT_EQ(QTSetAtomData(c, mvhd, 7, "longer!"), noErr);
    ASSERT_EQ(QTCheckAtomContainer(c), noErr);
    ASSERT_EQ(QTGetAtomDataPtr(c, mvhd, &size, &data), noErr);
    EXPECT_EQ(std::string(data, size_t(size)), "longer!");
    ASSERT_EQ(QTSetAtomData(c, mvhd, 1, "s"), noErr);
    ASSERT_EQ(QTCheckAtomContainer(c), noErr);

    // Removing moov takes mvhd with it and leaves a well-formed container.
    ASSERT_EQ(QTRemoveAtom(c, moov), noErr);
    ASSERT_EQ(QTCheckAtomContainer(c), noErr);
    EXPECT_EQ(QTCountChildren(c, 0), 2);
    EXPECT_EQ(QTRemoveAtom(c, kParentAtomIsContainer), invalidAtomErr);
    EXPECT_EQ(QTLockContainer(c), noErr);
    EXPECT_EQ(QTUnlockContainer(c), noErr);
    QTDisposeAtomContainer(c);
}

// Applies a change to the sample bytes.
struct Malformed {
    const char *what;
    void (*change)(Bytes &);
};

TEST(ToolboxAtoms, MalformedContainersAreRefused) {
    const Malformed cases[] = {
        {"root size one too big", [](Bytes &b) { b[15] += 1; }},
        {"root size one too small", [](Bytes &b) { b[15] -= 1; }},
        {"root not sean", [](Bytes &b) { b[16] = 'S'; }},
        {"child size beyond its parent", [](Bytes &b) { b[32 + 3] = 45; }},
        {"child size below a header", [](Bytes &b) { b[32 + 3] = 19; }},
        {"child size huge", [](Bytes &b) { b[32] = 0xFF; }},
        {"leaf size zero", [](Bytes &b) { std::memset(&b[52], 0, 4); }},
        {"child count too high", [](Bytes &b) { b[32 + 15] = 2; }},
        {"root child count too low", [](Bytes &b) { b[12 + 15] = 1; }},
        {"root child count huge", [](Bytes &b) { b[12 + 14] = 0xFF; }},
        {"trailing byte", [](Bytes &b) { b.push_back(0); }},
        {"root holding data",
         [](Bytes &b) {
             b = containerHeader();
             header(b, 24, "sean", 1, 0);
             be32(b, 0);
         }},
    };
    for (const Malformed &m : cases) {
        SCOPED_TRACE(m.what);
        Bytes b = sampleBytes();
        m.change(b);
        QTAtomContainer c = handleOf(b);
        EXPECT_EQ(QTCheckAtomContainer(c), invalidAtomContainerErr);
        EXPECT_EQ(QTFindChildByIndex(c, 0, FOUR_CHAR_CODE("moov"), 1, nullptr), 0);
        EXPECT_EQ(QTCountChildren(c, 0), 0);
        QTAtom next = 0;
        EXPECT_EQ(QTNextChildAnyType(c, 0, 0, &next), invalidAtomContainerErr);
        EXPECT_EQ(QTInsertChild(c, 0, FOUR_CHAR_CODE("more"), 1, 1, 0, nullptr, nullptr),
                  invalidAtomContainerErr);
        EXPECT_EQ(QTLockContainer(c), invalidAtomContainerErr);
        EXPECT_EQ(bytesOf(c), b); // refused calls change nothing
        DisposeHandle(c);
    }
}

TEST(ToolboxAtoms, BytesChangedByTheirOwnerAreReadAfresh) {
    // Calls on unchanged bytes may reuse what was read before; a change
    // made straight into the block must still be seen by the next call.
    QTAtomContainer c = handleOf(sampleBytes());
    ASSERT_EQ(QTCheckAtomContainer(c), noErr);
    EXPECT_EQ(QTCountChildren(c, 0), 2);
    (*c)[32 + 15] = 2; // moov claims two children
    EXPECT_EQ(QTCheckAtomContainer(c), invalidAtomContainerErr);
    EXPECT_EQ(QTCountChildren(c, 0), 0);
    (*c)[32 + 15] = 1;
    EXPECT_EQ(QTCountChildren(c, 0), 2);
    (*c)[76 + 7] = 'E'; // free becomes freE
    EXPECT_EQ(QTFindChildByIndex(c, 0, FOUR_CHAR_CODE("free"), 1, nullptr), 0);
    EXPECT_EQ(QTFindChildByIndex(c, 0, FOUR_CHAR_CODE("freE"), 1, nullptr), 76);
    DisposeHandle(c);
    // Another container of the same size at the same place is read as itself.
    Bytes other = sampleBytes();
    other[16] = 'X'; // root type no longer sean
    QTAtomContainer d = handleOf(other);
    EXPECT_EQ(QTCheckAtomContainer(d), invalidAtomContainerErr);
    DisposeHandle(d);
}

TEST(ToolboxAtoms, EveryTruncationIsRefused) {
    Bytes full = sampleBytes();
    for (size_t n = 0; n < full.size(); ++n) {
        SCOPED_TRACE(n);
        QTAtomContainer c = handleOf(Bytes(full.begin(), full.begin() + long(n)));
        EXPECT_EQ(QTCheckAtomContainer(c), invalidAtomContainerErr);
        DisposeHandle(c);
    }
    EXPECT_EQ(QTCheckAtomContainer(nullptr), nilHandleErr);
}

TEST(ToolboxAtoms, NestingDepthIsBounded) {
    // A chain of n nested atoms under the root, the last one empty.
    auto chain = [](int n) {
        Bytes b = containerHeader();
        uint32_t total = uint32_t(20 * (n + 1));
        header(b, total, "sean", 1, 1);
        for (int i = 0; i < n; ++i)
            header(b, total - uint32_t(20 * (i + 1)), "nest", 1, i + 1 < n ? 1 : 0);
        return b;
    };
    QTAtomContainer ok = handleOf(chain(kQTAtomMaxDepth));
    EXPECT_EQ(QTCheckAtomContainer(ok), noErr);
    QTAtom deepest = 0;
    for (QTAtom a = 0;;) {
        QTAtom next = QTFindChildByIndex(ok, a, FOUR_CHAR_CODE("nest"), 1, nullptr);
        if (!next)
            break;
        deepest = a = next;
    }
    EXPECT_EQ(QTInsertChild(ok, deepest, FOUR_CHAR_CODE("more"), 1, 1, 0, nullptr, nullptr),
              paramErr);
    DisposeHandle(ok);
    QTAtomContainer deep = handleOf(chain(100000 / 20));
    EXPECT_EQ(QTCheckAtomContainer(deep), invalidAtomContainerErr);
    DisposeHandle(deep);
}

TEST(ToolboxAtoms, RandomDamageNeverReadsOutside) {
    // Damaged copies of a bigger tree: each call either works on a
    // well-formed container or refuses it; the sanitizer build checks that
    // no byte outside the block is touched.
    QTAtomContainer base = nullptr;
    ASSERT_EQ(QTNewAtomContainer(&base), noErr);
    QTAtom parent = 0;
    for (int i = 0; i < 6; ++i) {
        QTAtom a = 0;
        ASSERT_EQ(QTInsertChild(base, parent, FOUR_CHAR_CODE("lvl1"), 0, 1, 0, nullptr, &a), noErr);
        ASSERT_EQ(QTInsertChild(base, a, FOUR_CHAR_CODE("data"), 0, 1, 3, "xyz", nullptr), noErr);
        parent = a;
    }
    Bytes good = bytesOf(base);
    QTDisposeAtomContainer(base);
    std::mt19937 rng(12345);
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes b = good;
        int flips = 1 + int(rng() % 3);
        for (int k = 0; k < flips; ++k)
            b[rng() % b.size()] = uint8_t(rng());
        if (rng() % 4 == 0)
            b.resize(rng() % b.size());
        QTAtomContainer c = handleOf(b);
        OSErr err = QTCheckAtomContainer(c);
        if (err)
            ++refused;
        QTAtom a = 0;
        int steps = 0;
        while (QTNextChildAnyType(c, a, 0, &a) == noErr && a && ++steps < 100) {
            long size = 0;
            Ptr data = nullptr;
            if (QTGetAtomDataPtr(c, a, &size, &data) == noErr && size > 0) {
                ASSERT_TRUE(data >= *c && data + size <= *c + GetHandleSize(c));
            }
        }
        DisposeHandle(c);
    }
    EXPECT_GT(refused, 1000);
}

} // namespace
