// The atom dump: hexadecimal lines, the tree, depths, a container that goes
// through a file and back, and the reports of failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "mvu_utils/mvu_utils.h"
#include "mvu_utils/nr_atoms.h"
#include "mvu_utils/nr_print.h"
#include "support/run_command.h"
#include "toolbox/memory.h"

namespace {

// Runs the dump functions with standard output captured and compares the text with expected
// strings put together by hand. sampleContainer builds a small tree and sampleDump gives the text
// it must print; the tree test and the file round trip share both. Return codes come out of the
// captured calls through variables the lambdas hold by reference. Captures cannot be nested, so
// each one ends before the next begins. The failure test also changes the global g_verbosity and
// has to put it back.
std::string captured(const std::function<void()> &f) {
    testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// Hexadecimal and character columns of the bytes from..to-1 (0, 1, 2 ...).
std::string hexColumns(int from, int to) {
    std::string out;
    char buf[8];
    for (int i = from; i < to; ++i) {
        std::snprintf(buf, sizeof buf, "%02x ", i);
        out += buf;
    }
    out += std::string(size_t(3 * (16 - (to - from))), ' ') + "| " +
           std::string(size_t(to - from), '.');
    return out;
}

TEST(MvuAtomDump, HexDumpOf20BytesWithIndent9) {
    unsigned char bytes[20];
    for (int i = 0; i < 20; ++i)
        bytes[i] = static_cast<unsigned char>(i);
    bytes[17] = 'A';
    int result = -1;
    // The indent applies from the second line on. The first has none, because the dump prints it
    // after the atom's name.
    std::string out = captured([&] { result = r_dump_hex(9, 20, bytes); });
    EXPECT_EQ(result, 0);
    std::string second = "10 11 12 13 " + std::string(12 * 3, ' ') + "| .A..";
    // Byte 17 is the second on its line, so its two digits start at position 3. 'A' is 41 in
    // hexadecimal and also shows in the character column.
    second.replace(3, 2, "41");
    EXPECT_EQ(out, hexColumns(0, 16) + "\n+ " + std::string(9, ' ') + second + "\n");
    // Exactly 16 bytes fill one line and must not start an empty second one. No bytes print
    // nothing, not even a line end.
    EXPECT_EQ(captured([&] { r_dump_hex(9, 16, bytes); }), hexColumns(0, 16) + "\n");
    EXPECT_EQ(captured([&] { r_dump_hex(9, 0, bytes); }), "");
    // 0x7f is a control character and 0xc8 lies outside ASCII, so both show as dots.
    const unsigned char high[2] = {0x7f, 0xc8};
    EXPECT_EQ(captured([&] { r_dump_hex(0, 2, high); }),
              "7f c8 " + std::string(14 * 3, ' ') + "| ..\n");
}

// sean{ moov[1]{ mvhd[1] = 20 bytes 0..19, name[1] no data }, free[5] = "free" }
QTAtomContainer sampleContainer() {
    QTAtomContainer c = nullptr;
    QTNewAtomContainer(&c);
    unsigned char bytes[20];
    for (int i = 0; i < 20; ++i)
        bytes[i] = static_cast<unsigned char>(i);
    nr_insert_deep_atom_data(c, "moovmvhd", 20, bytes);
    nr_insert_deep_atom_data(c, "moovname", 0, nullptr);
    nr_insert_deep_atom_data_id(c, "free", 4, "free", 5);
    return c;
}

std::string sampleDump(long size) {
    std::string hexFree = "66 72 65 65 " + std::string(12 * 3, ' ') + "| free";
    return "+                      depth : 2 \n"
           "+                  file size : " +
           std::to_string(size) +
           " \n"
           "+ sean[1]: (2 children)\n"
           "+ .moov[1]: (2 children)\n"
           "+ ..mvhd[1]: " +
           hexColumns(0, 16) + "\n+ " + std::string(11, ' ') + hexColumns(16, 20) +
           "\n"
           "+ ..name[1]: -\n"
           "+ .free[5]: " +
           hexFree + "\n";
}

TEST(MvuAtomDump, TreeAndDepths) {
    QTAtomContainer c = sampleContainer();
    long size = long(GetHandleSize(c));
    // 12 bytes come before the root, and each atom takes 20 plus its data: sean 20, moov 20, mvhd
    // 40, name 20 and free 24, 136 in all.
    EXPECT_EQ(size, 12 + 20 + 20 + 40 + 20 + 24);
    int result = -1;
    std::string out = captured([&] { result = r_show_atom_contents(c); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, sampleDump(size));

    QTAtom moov = QTFindChildByIndex(c, 0, FOUR_CHAR_CODE("moov"), 1, nullptr);
    QTAtom mvhd = QTFindChildByIndex(c, moov, FOUR_CHAR_CODE("mvhd"), 1, nullptr);
    // The last argument is the depth of the atom given, and the result is the greatest depth found
    // from there, counted from the root as 0.
    EXPECT_EQ(r_find_child_depth(c, 0, 0), 2);
    EXPECT_EQ(r_find_child_depth(c, moov, 1), 2);
    EXPECT_EQ(r_find_child_depth(c, mvhd, 2), 2); // a leaf gives its own depth
    QTAtomContainer flat = nullptr;
    QTNewAtomContainer(&flat);
    EXPECT_EQ(r_find_child_depth(flat, 0, 0), 0);
    EXPECT_EQ(captured([&] { r_show_atom_level(flat, 0, 0); }), "+ sean[1]: -\n");
    nr_insert_deep_atom_long(flat, "aaaa", 1);
    nr_insert_deep_atom_long(flat, "bbbb", 2);
    EXPECT_EQ(r_find_child_depth(flat, 0, 0), 1);
    QTDisposeAtomContainer(flat);
    QTDisposeAtomContainer(c);
}

TEST(MvuAtomDump, FileRoundTripDumpsTheSameTree) {
    std::string dir = scratchdir("roundtrip");
    std::string path = dir + "/tree.qtac";
    QTAtomContainer c = sampleContainer();
    ASSERT_EQ(nr_atom_container_to_file(c, path.c_str()), 0);
    QTAtomContainer back = nullptr;
    ASSERT_EQ(nr_file_to_atom_container(path.c_str(), &back), 0);
    std::string before = captured([&] { r_show_atom_contents(c); });
    std::string after = captured([&] { r_show_atom_contents(back); });
    EXPECT_EQ(after, before);
    // Also checks against the fixed text, since two dumps that were wrong in the same way would
    // still equal each other.
    EXPECT_EQ(after, sampleDump(long(GetHandleSize(c))));
    QTDisposeAtomContainer(back);
    QTDisposeAtomContainer(c);
}

TEST(MvuAtomDump, FailuresAreReportedAndReturned) {
    std::vector<unsigned char> junk(40, 0xAB);
    Handle bad = NewHandle(Size(junk.size()));
    std::copy(junk.begin(), junk.end(), *bad);
    int result = 0;
    // Hidden at the default level...
    EXPECT_EQ(captured([&] { result = r_show_atom_contents(bad); }), "");
    EXPECT_EQ(result, invalidAtomContainerErr);
    // ...and shown at level 3.
    g_verbosity = 3;
    std::string out = captured([&] { result = r_show_atom_contents(bad); });
    EXPECT_NE(out.find("### error: could not lock container -2107\n"), std::string::npos) << out;
    QTAtomContainer c = sampleContainer();
    out = captured([&] { result = r_show_atom_level(c, 13, 0); }); // no atom starts there
    EXPECT_EQ(result, invalidAtomErr);
    EXPECT_NE(out.find("### error: could not get atom type -2106\n"), std::string::npos) << out;
    out = captured([&] { result = r_find_child_depth(c, 13, 0); });
    EXPECT_EQ(result, invalidAtomErr);
    EXPECT_NE(out.find("### error: could not get next child -2106\n"), std::string::npos) << out;
    g_verbosity = 1;
    QTDisposeAtomContainer(c);
    DisposeHandle(bad);
}

} // namespace
