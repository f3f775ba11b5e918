// The manual page: man renders it without a warning, it holds what a reader
// looks for, and cmake --install puts it and the program where man and the
// shell find them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/run_command.h"

namespace {

const std::string kPage = std::string(CADENZO_SOURCE_DIR) + "/doc/Cadenzo.1";

std::string parentOf(const std::string &path) {
    return path.substr(0, path.find_last_of('/'));
}

std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(Manual, RendersWithoutAWarningAndCoversTheRuns) {
    // man-db and groff come with the set-up; without them this test cannot
    // tell anything, and fails.
    ASSERT_EQ(runcommand("command -v man && command -v groff").status, 0)
        << "man (man-db) and groff (groff-base) are needed";
    CommandResult r = runsplit("MANWIDTH=80 man --warnings -l " + shellquote(kPage));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "") << "warnings of man or groff";
    const std::string &text = r.out;
    for (const char *s : {"NAME",
                          "SYNOPSIS",
                          "DESCRIPTION",
                          "OPTIONS",
                          "FILES",
                          "RESULT CODES",
                          "EXIT STATUS",
                          "EXAMPLES",
                          "Cadenzo [option...]  in.mov out.mov",
                          "in.mov out.tcvtxt",
                          "file.tcvtxt",
                          "-h, --help",
                          "--version",
                          "-q, --quiet",
                          "--field-order=order",
                          "--threads=n",
                          "--plot=page.html",
                          "out.mov.code.vtctxt",
                          "temp_pid_seconds.mov",
                          "SIGINT",
                          "128+n",
                          "255"})
        EXPECT_NE(text.find(s), std::string::npos) << s;
    for (const char *code : {"0      A 3:2 cadence", "-1     No 3:2 cadence", "25     A 25-in-30",
                             "100    No stretch", "101    An internal"})
        EXPECT_NE(text.find(std::string("\n       ") + code), std::string::npos) << code;
    // No line wider than the 80 columns asked for (in characters: a
    // hyphen that groff adds is three bytes of UTF-8).
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        size_t chars = 0;
        for (unsigned char c : line)
            chars += (c & 0xC0) != 0x80;
        EXPECT_LE(chars, 80u) << line;
    }
}

TEST(Manual, InstalledWithTheProgram) {
    std::string buildDir = parentOf(parentOf(CADENZO_TEST_TMP));
    std::string prefix = scratchdir("install") + "/prefix";
    CommandResult r = runcommand("cmake --install " + shellquote(buildDir) + " --prefix " +
                                 shellquote(prefix) + " 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    CommandResult v = runcommand(shellquote(prefix + "/bin/Cadenzo") + " --version");
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.rfind("Cadenzo ", 0), 0u) << v.out;
    EXPECT_EQ(slurp(prefix + "/share/man/man1/Cadenzo.1"), slurp(kPage));
    // man finds it by name in the installed tree.
    CommandResult m =
        runsplit("MANWIDTH=80 man -M " + shellquote(prefix + "/share/man") + " Cadenzo");
    EXPECT_EQ(m.status, 0) << m.err;
    EXPECT_NE(m.out.find("Cadenzo - take 3:2 pulldown out"), std::string::npos) << m.out;
}

} // namespace
