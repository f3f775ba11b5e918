// The command line as a user meets it: usage, the report run and how two
// arguments choose between the analysis-only and the conversion run.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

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

TEST(Driver, ReportRunOnAMissingFileFailsWithItsLineOnStandardError) {
    CommandResult r = runsplit(kBin + " /nonexistent/x.tcvtxt");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "Cadenzo: cannot open the analysis file /nonexistent/x.tcvtxt: No such file "
                     "or directory\n");
    EXPECT_EQ(r.out.find("cannot open"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.rfind("\nCadenzo", 0), 0u) << r.out; // the banner
}

// --help and --version answer on standard output with status 0, before
// and without anything else (no banner, no movie); the same whatever
// follows them.
TEST(Driver, HelpAndVersion) {
    for (const char *args : {"--help", "-h", "-h in.mov out.mov", "--he"}) {
        SCOPED_TRACE(args);
        CommandResult r = runsplit(kBin + " " + args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind("Usage: Cadenzo [OPTION]... IN.mov OUT.mov", 0), 0u) << r.out;
        for (const char *s : {"--quiet", "--field-order", "--threads", "--version", "FILE.tcvtxt",
                              "IN.mov OUT.tcvtxt", "\n  101  ", "\n  255  "})
            EXPECT_NE(r.out.find(s), std::string::npos) << s;
    }
    CommandResult v = runsplit(kBin + " --version");
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.err, "");
    // The version, then the FFmpeg libraries loaded, each with three numbers.
    EXPECT_TRUE(std::regex_match(v.out, std::regex("Cadenzo [0-9]+\\.[0-9]+\\.[0-9]+\n"
                                                   "movie toolbox on FFmpeg: libavformat [0-9.]+, "
                                                   "libavcodec [0-9.]+, libavutil [0-9.]+, "
                                                   "libswscale [0-9.]+\n")))
        << v.out;
}

// What the options refuse: one line on standard error, status 255, and
// nothing read or written.
TEST(Driver, RefusedOptionsEndWithOneLineAnd255) {
    std::string dir = scratchdir("driver_refused");
    struct Case {
        const char *args;
        const char *line;
    } cases[] = {
        {"--frobnicate in.mov out.mov",
         "Cadenzo: unknown option '--frobnicate' (Cadenzo --help lists the options)\n"},
        {"-x", "Cadenzo: unknown option '-x' (Cadenzo --help lists the options)\n"},
        {"--threads=0 in.mov out.mov", "Cadenzo: --threads takes a whole number from 1 to 64, "
                                       "not '0' (Cadenzo --help lists the options)\n"},
        {"--field-order=top in.mov out.mov",
         "Cadenzo: --field-order takes auto, bff or tff, not 'top' (Cadenzo --help lists the "
         "options)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        CommandResult r = runsplit("cd " + shellquote(dir) + " && " + kBin + " " + c.args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, c.line);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(runcommand("ls -A " + shellquote(dir)).out, "");
}

// "--" ends the options: a report run on a file whose name starts with a
// dash; without it the name is taken for an option.
TEST(Driver, DoubleDashEndsTheOptions) {
    std::string dir = scratchdir("driver_dashes");
    {
        std::ofstream f(dir + "/-clip.tcvtxt");
        f << "VERSION3\nclip.mov\n"
          << "f:0 v:0 r1:0.000000 r2:0.000000 mt:0 xtoy: 0.000000 avg: 0.000000\n";
    }
    CommandResult r = runsplit("cd " + shellquote(dir) + " && " + kBin + " -q -- -clip.tcvtxt");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("analysis of -clip.tcvtxt\nfilename: clip.mov\n"), std::string::npos)
        << r.out;
    CommandResult o = runsplit("cd " + shellquote(dir) + " && " + kBin + " -clip.tcvtxt");
    EXPECT_EQ(o.status, 255);
    EXPECT_NE(o.err.find("unknown option '-c'"), std::string::npos) << o.err;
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
