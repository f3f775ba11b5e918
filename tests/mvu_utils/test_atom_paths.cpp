// Atoms by type path: finding and creating, typed data, replacing, removing,
// the settings records, and container files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mvu_utils/mvu_utils.h"
#include "mvu_utils/nr_atoms.h"
#include "support/run_command.h"
#include "toolbox/files.h"
#include "toolbox/memory.h"

namespace {

struct Container {
    QTAtomContainer c = nullptr;
    Container() { QTNewAtomContainer(&c); }
    ~Container() { QTDisposeAtomContainer(c); }
};

std::vector<unsigned char> bytesOf(QTAtomContainer c) {
    auto *p = reinterpret_cast<unsigned char *>(*c);
    return std::vector<unsigned char>(p, p + GetHandleSize(c));
}

TEST(MvuAtomPaths, FindTable) {
    Container k;
    ASSERT_EQ(nr_insert_deep_atom_long(k.c, "moovmvhd", 7), 0);
    struct {
        const char *path;
        int create;
        int result;
        bool found;
    } cases[] = {
        {"", 0, 0, false},          // the top level: atom 0
        {"moov", 0, 0, true},       // an existing level
        {"moovmvhd", 0, 0, true},   // two levels
        {"moovtrak", 0, -1, false}, // missing without create
        {"moovmv", 0, -1, false},   // six characters: not 4n
        {"moovmv", 1, -1, false},   // not 4n even with create
        {"abc", 0, -1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        auto before = bytesOf(k.c);
        QTAtom atom = 12345;
        EXPECT_EQ(nr_find_deep_atom(k.c, c.path, &atom, c.create), c.result);
        EXPECT_EQ(atom != 0, c.found);
        EXPECT_EQ(bytesOf(k.c), before); // lookups change nothing
    }
}

TEST(MvuAtomPaths, CreateAsWeGo) {
    Container k;
    QTAtom deepest = 0;
    ASSERT_EQ(nr_find_deep_atom(k.c, "udtaname....", &deepest, 1), 0);
    ASSERT_NE(deepest, 0);
    // Three levels, each the only child of its parent, id 1, no data.
    QTAtom parent = 0;
    const OSType types[] = {FOUR_CHAR_CODE("udta"), FOUR_CHAR_CODE("name"), 0};
    for (OSType t : types) {
        EXPECT_EQ(QTCountChildren(k.c, parent), 1);
        QTAtomID id = 0;
        QTAtom a = QTFindChildByIndex(k.c, parent, t, 1, &id);
        ASSERT_NE(a, 0);
        EXPECT_EQ(id, 1);
        parent = a;
    }
    EXPECT_EQ(parent, deepest);
    long size = -1;
    Ptr data = nullptr;
    ASSERT_EQ(QTGetAtomDataPtr(k.c, deepest, &size, &data), noErr);
    EXPECT_EQ(size, 0);
    QTAtomType type = 1;
    QTGetAtomTypeAndID(k.c, deepest, &type, nullptr);
    EXPECT_EQ(type, 0u); // "...." is type 0
    // Found again, not made twice.
    QTAtom again = 0;
    ASSERT_EQ(nr_find_deep_atom(k.c, "udtaname....", &again, 1), 0);
    EXPECT_EQ(again, deepest);
    EXPECT_EQ(QTCountChildren(k.c, 0), 1);
}

TEST(MvuAtomPaths, TypedRoundTripsAndReplaceBySize) {
    Container k;
    ASSERT_EQ(nr_insert_deep_atom_short(k.c, "prefshrt", 0x0180), 0);
    ASSERT_EQ(nr_insert_deep_atom_long(k.c, "preflong", int32_t(0x12C480FFu)), 0);
    ASSERT_EQ(nr_insert_deep_atom_ostype(k.c, "prefcode", FOUR_CHAR_CODE("avc1")), 0);
    ASSERT_EQ(nr_insert_deep_atom_byte(k.c, "prefbyte", 0x1FF), 0);
    ASSERT_EQ(nr_insert_deep_atom_short(k.c, "prefneg ", -2), 0);
    short s = 0;
    int32_t l = 0;
    uint32_t u = 0;
    OSType o = 0;
    unsigned char b = 0;
    EXPECT_EQ(nr_get_deep_atom_short(k.c, "prefshrt", &s), 0);
    EXPECT_EQ(s, 0x0180);
    EXPECT_EQ(nr_get_deep_atom_long(k.c, "preflong", &l), 0);
    EXPECT_EQ(uint32_t(l), 0x12C480FFu);
    EXPECT_EQ(nr_get_deep_atom_ulong(k.c, "preflong", &u), 0);
    EXPECT_EQ(u, 0x12C480FFu);
    EXPECT_EQ(nr_get_deep_atom_ostype(k.c, "prefcode", &o), 0);
    EXPECT_EQ(o, FOUR_CHAR_CODE("avc1"));
    EXPECT_EQ(nr_get_deep_atom_data(k.c, "prefbyte", 1, &b), 0);
    EXPECT_EQ(b, 0xFF); // the low byte only
    EXPECT_EQ(nr_get_deep_atom_short(k.c, "prefneg ", &s), 0);
    EXPECT_EQ(s, -2);
    // Stored big-endian whatever the host.
    unsigned char raw[4];
    ASSERT_EQ(nr_get_deep_atom_data(k.c, "preflong", 4, raw), 0);
    EXPECT_EQ(raw[0], 0x12);
    EXPECT_EQ(raw[3], 0xFF);

    // 2 bytes over a 4-byte atom of that type replace it; as a long it is
    // then the wrong size, and the value asked for is left alone.
    ASSERT_EQ(nr_insert_deep_atom_short(k.c, "preflong", 5), 0);
    EXPECT_EQ(QTCountChildrenOfType(k.c,
                                    QTFindChildByIndex(k.c, 0, FOUR_CHAR_CODE("pref"), 1, nullptr),
                                    FOUR_CHAR_CODE("long")),
              1);
    l = 99;
    EXPECT_EQ(nr_get_deep_atom_long(k.c, "preflong", &l), -1);
    EXPECT_EQ(l, 99);
    EXPECT_EQ(nr_get_deep_atom_short(k.c, "preflong", &s), 0);
    EXPECT_EQ(s, 5);
    EXPECT_EQ(nr_get_deep_atom_short(k.c, "prefnone", &s), -1);         // missing
    EXPECT_EQ(nr_get_deep_atom_short(k.c, "pref", &s), notLeafAtomErr); // has children
}

TEST(MvuAtomPaths, DeleteAndShortOrLongPaths) {
    Container k;
    EXPECT_EQ(nr_delete_deep_atom(k.c, "nonethere"), 0); // not 4n: nothing to remove
    EXPECT_EQ(nr_delete_deep_atom(k.c, "none"), 0);      // missing: no failure
    EXPECT_EQ(nr_delete_deep_atom(k.c, ""), 0);          // the top level is never removed
    ASSERT_EQ(nr_insert_deep_atom_long(k.c, "aaaabbbb", 1), 0);
    ASSERT_EQ(nr_insert_deep_atom_long(k.c, "aaaacccc", 2), 0);
    EXPECT_EQ(nr_delete_deep_atom(k.c, "aaaabbbb"), 0);
    int32_t v = 0;
    EXPECT_EQ(nr_get_deep_atom_long(k.c, "aaaabbbb", &v), -1);
    EXPECT_EQ(nr_get_deep_atom_long(k.c, "aaaacccc", &v), 0);
    EXPECT_EQ(v, 2);

    // Paths without a last level are refused and change nothing.
    auto before = bytesOf(k.c);
    for (const char *p : {"", "a", "abc"})
        EXPECT_EQ(nr_insert_deep_atom_long(k.c, p, 1), -1) << p;
    EXPECT_EQ(bytesOf(k.c), before);
    EXPECT_EQ(nr_last_four_chars("abc"), 0u);
    EXPECT_EQ(nr_last_four_chars("moovtrak"), FOUR_CHAR_CODE("trak"));
    EXPECT_EQ(nr_last_four_chars("xx,y"), FOUR_CHAR_CODE("xx  "));

    // Paths are taken whole, never cut: 50 levels (200 characters) work;
    // a path of 300 levels (1200 characters, a parent path beyond 1023) goes
    // deeper than a container may nest and is refused with an error code
    // instead of landing on a shortened path (the levels made before the
    // limit stay, as with any failed creation).
    std::string deep = "zzzz";
    for (int i = 1; i < 300; ++i)
        deep += (i % 2) ? "odd_" : "even";
    std::string fifty = "yyyy" + deep.substr(4, 4 * 49);
    ASSERT_EQ(nr_insert_deep_atom_long(k.c, fifty.c_str(), 77), 0);
    EXPECT_EQ(nr_get_deep_atom_long(k.c, fifty.c_str(), &v), 0);
    EXPECT_EQ(v, 77);
    EXPECT_EQ(nr_insert_deep_atom_long(k.c, deep.c_str(), 1), paramErr);
    EXPECT_EQ(nr_get_deep_atom_long(k.c, deep.substr(0, 1020).c_str(), &v), -1);
    EXPECT_EQ(QTCheckAtomContainer(k.c), noErr);
}

TEST(MvuAtomPaths, SettingsRecordsRoundTrip) {
    Container k;
    SCSpatialSettings sp{FOUR_CHAR_CODE("apcn"), 0x01020304u, 24, 1023};
    SCTemporalSettings tm{512, 0x001DF853, 30};
    SCDataRateSettings dr{1000000, 33, 256, 512};
    const SCSpatialSettings sp0 = sp;
    const SCTemporalSettings tm0 = tm;
    const SCDataRateSettings dr0 = dr;
    ASSERT_EQ(nr_insert_deep_atom_SCSpatialSettings(k.c, "scsespat", &sp), 0);
    ASSERT_EQ(nr_insert_deep_atom_SCTemporalSettings(k.c, "scsetemp", &tm), 0);
    ASSERT_EQ(nr_insert_deep_atom_SCDataRateSettings(k.c, "scsedrat", &dr), 0);
    // The caller's records are unchanged.
    EXPECT_EQ(std::memcmp(&sp, &sp0, sizeof sp), 0);
    EXPECT_EQ(std::memcmp(&tm, &tm0, sizeof tm), 0);
    EXPECT_EQ(std::memcmp(&dr, &dr0, sizeof dr), 0);

    // Stored big-endian and packed; the codec component as it is in memory.
    unsigned char raw[14];
    ASSERT_EQ(nr_get_deep_atom_data(k.c, "scsespat", 14, raw), 0);
    const unsigned char codeBytes[4] = {'a', 'p', 'c', 'n'};
    EXPECT_EQ(std::memcmp(raw, codeBytes, 4), 0);
    EXPECT_EQ(std::memcmp(raw + 4, &sp0.codec, 4), 0);
    EXPECT_EQ(raw[8], 0);
    EXPECT_EQ(raw[9], 24);
    EXPECT_EQ(raw[12], 0x03);
    EXPECT_EQ(raw[13], 0xFF);

    SCSpatialSettings sp2{};
    SCTemporalSettings tm2{};
    SCDataRateSettings dr2{};
    ASSERT_EQ(nr_get_deep_atom_SCSpatialSettings(k.c, "scsespat", &sp2), 0);
    ASSERT_EQ(nr_get_deep_atom_SCTemporalSettings(k.c, "scsetemp", &tm2), 0);
    ASSERT_EQ(nr_get_deep_atom_SCDataRateSettings(k.c, "scsedrat", &dr2), 0);
    EXPECT_EQ(std::memcmp(&sp2, &sp0, sizeof sp), 0);
    EXPECT_EQ(std::memcmp(&tm2, &tm0, sizeof tm), 0);
    EXPECT_EQ(std::memcmp(&dr2, &dr0, sizeof dr), 0);
    // A failed get (wrong size) leaves the record as it was.
    SCDataRateSettings untouched = dr0;
    EXPECT_EQ(nr_get_deep_atom_SCDataRateSettings(k.c, "scsespat", &untouched), -1);
    EXPECT_EQ(std::memcmp(&untouched, &dr0, sizeof dr), 0);
}

TEST(MvuAtomPaths, ContainerFiles) {
    std::string dir = scratchdir("files");
    std::string path = dir + "/settings.qtac";
    Container k;
    ASSERT_EQ(nr_insert_deep_atom_long(k.c, "moovmvhd", 600), 0);
    ASSERT_EQ(nr_insert_deep_atom_data(k.c, "moovname", 5, "hello"), 0);

    // A file already there is replaced.
    FILE *f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(std::string(5000, 'x').c_str(), f);
    std::fclose(f);
    ASSERT_EQ(nr_atom_container_to_file(k.c, path.c_str()), 0);
    QTAtomContainer back = nullptr;
    ASSERT_EQ(nr_file_to_atom_container(path.c_str(), &back), 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(bytesOf(back), bytesOf(k.c));
    int32_t v = 0;
    EXPECT_EQ(nr_get_deep_atom_long(back, "moovmvhd", &v), 0);
    EXPECT_EQ(v, 600);
    QTDisposeAtomContainer(back);

    FSSpec fileSpec;
    ASSERT_EQ(NativePathNameToFSSpec(path.c_str(), &fileSpec, 0), noErr);
    FInfo info{};
    ASSERT_EQ(FSpGetFInfo(&fileSpec, &info), noErr);
    if (info.fdType != 0) { // where the file system keeps the type
        EXPECT_EQ(info.fdType, FOUR_CHAR_CODE("data"));
        EXPECT_EQ(info.fdCreator, FOUR_CHAR_CODE("qlmz"));
    }

    back = reinterpret_cast<QTAtomContainer>(1);
    EXPECT_EQ(nr_file_to_atom_container((dir + "/missing").c_str(), &back), fnfErr);
    EXPECT_EQ(back, nullptr);
}

TEST(MvuAtomPaths, DamagedContainerFilesAreRefused) {
    std::string dir = scratchdir("damaged");
    std::string path = dir + "/good.qtac";
    Container k;
    ASSERT_EQ(nr_insert_deep_atom_long(k.c, "moovmvhd", 600), 0);
    ASSERT_EQ(nr_atom_container_to_file(k.c, path.c_str()), 0);
    std::vector<unsigned char> good = bytesOf(k.c);

    struct {
        const char *what;
        size_t keep; // bytes kept from the start
        long flipAt; // a byte changed, or -1
    } cases[] = {
        {"empty file", 0, -1},
        {"header only", 12, -1},
        {"cut in the leaf's data", good.size() - 1, -1},
        {"cut in a header", 40, -1},
        {"leaf size grown", good.size(), 12 + 20 + 20 + 3},
        {"child count grown", good.size(), 12 + 20 + 15},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> b(good.begin(), good.begin() + long(c.keep));
        if (c.flipAt >= 0)
            b[size_t(c.flipAt)] += 1;
        std::string bad = dir + "/bad.qtac";
        FILE *f = std::fopen(bad.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (!b.empty())
            std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
        QTAtomContainer back = reinterpret_cast<QTAtomContainer>(1);
        EXPECT_EQ(nr_file_to_atom_container(bad.c_str(), &back), invalidAtomContainerErr);
        EXPECT_EQ(back, nullptr);
    }
}

} // namespace
