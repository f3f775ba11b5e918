// The command line as a user meets it: usage, the report run and how two
// arguments choose between the analysis-only and the conversion run.
#include <gtest/gtest.h>

#include <fstream>

#include "support/run_command.h"

namespace {

const std::string kBin = CADENZO_BIN;

TEST(Driver, NoArgumentPrintsBannerAndUsageAndFails) {
    CommandResult r = runcommand(kBin + " 2>&1");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out.rfind("\nCadenzo", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nTo remove 32 pulldown from a quicktime and save it in a new one:\n\n"),
              std::string::npos);
    EXPECT_NE(r.out.find(kBin + "  inmovie.mov outmovie.mov\n\n"), std::string::npos) << r.out;
}

TEST(Driver, ReportRunLoadsTheFileAndEchoesItsMovieName) {
    std::string dir = scratchdir("driver_report");
    std::string path = dir + "/clip.tcvtxt";
    {
        std::ofstream f(path);
        f << "VERSION3\nclip.mov\n"
          << "f:0 v:0 r1:0.000000 r2:0.000000 mt:0 xtoy: 0.000000 avg: 0.000000\n";
    }
    CommandResult r = runcommand(kBin + " " + shellquote(path));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("analysis of " + path + "\n"), std::string::npos);
    EXPECT_NE(r.out.find("filename: clip.mov\n"), std::string::npos);
}

TEST(Driver, ReportRunOnAMissingFileFails) {
    CommandResult r = runcommand(kBin + " /nonexistent/x.tcvtxt");
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.out.find("unable to file: open /nonexistent/x.tcvtxt\n"), std::string::npos);
}

} // namespace

#include "driver/runkind.h"

namespace {

struct NameCase {
    const char *out;
    bool analysisonly;
};

TEST(Driver, SecondArgumentChoosesTheRun) {
    const NameCase cases[] = {
        {"clip.tcvtxt", true},         {".tcvtxt", true},
        {"dir/x.tcvtxt", true},        {"clip.tcvtxt.mov", false},
        {"clip.tcvtxt.tcvtxt", false}, {"clip.TCVTXT", false},
        {"clip.mov", false},           {"tcvtxt", false},
        {"clip.tcvtx", false},         {"", false},
    };
    for (const NameCase &c : cases)
        EXPECT_EQ(isanalysisname(c.out), c.analysisonly) << c.out;
}

} // namespace
