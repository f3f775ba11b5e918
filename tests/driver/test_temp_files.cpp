// The writers of the analysis file and the page open the run's temporary
// file again by name, after the driver made it: a link put in its place in
// the meantime must not carry their bytes to the file it leads to.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "analysis_file/analysis_file.h"
#include "driver/runfiles.h"
#include "plot/plot.h"
#include "runstate/runstate.h"
#include "support/run_command.h"

namespace {

std::string readfile(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool exists(const std::string &path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

enum class Writer { Analysis, Page };
enum class Link { Symbolic, Hard };

struct LinkCase {
    const char *name;
    Writer writer;
    Link link;
};

class TempFileReplaced : public ::testing::TestWithParam<LinkCase> {
  protected:
    void SetUp() override {
        r.allocrecords(3, "");
        r.numrx = 2;
        r.rx[1].v = 1;
        r.rx[1].r1 = 2.5;
    }
    records r; // what the writers write: two records of a fresh run
    detection d;
};

TEST_P(TempFileReplaced, LeavesTheLinkedFileAsItIsAndFails) {
    const LinkCase &c = GetParam();
    const bool page = c.writer == Writer::Page;
    std::string dir = scratchdir(std::string("temp_replaced_") + c.name);
    const std::string out = dir + (page ? "/cadence.html" : "/out.tcvtxt");
    const std::string victim = dir + "/victim.txt";
    const std::string precious = "the user's own file\n";
    std::ofstream(victim, std::ios::binary) << precious;

    // The temporary file as the driver makes it, then a link in its place.
    const TempFile which = page ? TempFile::Page : TempFile::Analysis;
    const std::string temp = tempname(out, page ? "html" : "vtctxt");
    ASSERT_EQ(makeowned(which, temp), 0);
    release(which);
    ASSERT_EQ(unlink(temp.c_str()), 0);
    if (c.link == Link::Symbolic)
        ASSERT_EQ(symlink(victim.c_str(), temp.c_str()), 0);
    else
        ASSERT_EQ(link(victim.c_str(), temp.c_str()), 0);

    if (page) {
        std::string error;
        plotheading heading;
        heading.source = "m.mov";
        EXPECT_NE(writeplot(out, temp, r, d, heading, error), 0);
        EXPECT_NE(error.find("cannot write the page " + temp + ": "), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    } else {
        EXPECT_EXIT(outres(r, d, out.c_str(), "m.mov", temp.c_str()),
                    ::testing::ExitedWithCode(255), "^unable to open " + out + "\n$");
    }
    EXPECT_TRUE(readfile(victim) == precious) << "the linked file was written";
    EXPECT_FALSE(exists(out));
}

INSTANTIATE_TEST_SUITE_P(
    Writers, TempFileReplaced,
    ::testing::Values(LinkCase{"analysis_symlink", Writer::Analysis, Link::Symbolic},
                      LinkCase{"analysis_hardlink", Writer::Analysis, Link::Hard},
                      LinkCase{"page_symlink", Writer::Page, Link::Symbolic},
                      LinkCase{"page_hardlink", Writer::Page, Link::Hard}),
    [](const auto &info) { return std::string(info.param.name); });

// Untouched, the temporary file made by the driver takes the writer's bytes,
// the same as a file written directly, and is renamed to the output.
TEST(TempFileKept, TakesTheSameBytesAsADirectWrite) {
    records r;
    detection d;
    r.allocrecords(3, "");
    r.numrx = 2;
    r.rx[1].v = 1;
    r.rx[1].r2 = 7.25;
    std::string dir = scratchdir("temp_kept");
    for (Writer w : {Writer::Analysis, Writer::Page}) {
        const bool page = w == Writer::Page;
        SCOPED_TRACE(page ? "page" : "analysis file");
        const std::string direct = dir + (page ? "/direct.html" : "/direct.tcvtxt");
        const std::string out = dir + (page ? "/out.html" : "/out.tcvtxt");
        const TempFile which = page ? TempFile::Page : TempFile::Analysis;
        const std::string temp = tempname(out, page ? "html" : "vtctxt");
        ASSERT_EQ(makeowned(which, temp), 0);
        release(which);
        plotheading heading;
        heading.source = "m.mov";
        std::string error;
        if (page) {
            ASSERT_EQ(writeplot(direct, "", r, d, heading, error), 0) << error;
            ASSERT_EQ(writeplot(out, temp, r, d, heading, error), 0) << error;
        } else {
            ASSERT_EQ(outres(r, d, direct.c_str(), "m.mov"), 0);
            ASSERT_EQ(outres(r, d, out.c_str(), "m.mov", temp.c_str()), 0);
        }
        EXPECT_EQ(readfile(out), readfile(direct));
        EXPECT_GT(readfile(out).size(), 100u);
        EXPECT_FALSE(exists(temp));
    }
}

} // namespace
