// The command line around the runs, on movies made by ffmpeg: the source is
// never harmed, nor any file that is not the run's to replace; an output
// place that cannot take the files fails before the analysis, a stopped run
// leaves no temporary file and a later run removes what a killed one left;
// the progress on a terminal and through a pipe, and the thread limit.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include "e2e/movie_check.h"
#include "support/child_process.h"

namespace {

const std::string kBin = CADENZO_BIN;

// Telecined Photo-JPEG, bottom field first: `seconds` of film frames at
// 24000/1001 through 3:2 pulldown (2 s: 60 frames, 5 s: 150). A quarter of
// NTSC's size, which none of these tests depends on, keeps them quick
// (under the sanitizers too).
std::string telecinedjpeg(int seconds) {
    return makeonce(
        "tc_jpeg_352x240_" + std::to_string(seconds) + ".mov",
        "-f lavfi -i testsrc2=size=352x240:rate=24000/1001:duration=" + std::to_string(seconds) +
            " -vf telecine=first_field=bottom,setfield=bff -c:v mjpeg -q:v 4");
}

std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool writefile(const std::string &path, const std::string &data) {
    std::ofstream f(path, std::ios::binary);
    f << data;
    return bool(f.flush());
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> contents(const std::string &dir) {
    std::map<std::string, std::string> m;
    for (const std::string &n : listfolder(dir)) {
        struct stat st {};
        lstat((dir + "/" + n).c_str(), &st);
        m[n] = S_ISREG(st.st_mode) ? slurp(dir + "/" + n) : "(not a file)";
    }
    return m;
}

size_t lines(const std::string &s) {
    return size_t(std::count(s.begin(), s.end(), '\n'));
}

TEST(SourceNeverHarmed, AnOutputThatIsTheSourceIsRefusedBeforeAnyWork) {
    std::string src = telecinedjpeg(2);
    ASSERT_FALSE(src.empty());
    std::string dir = scratchdir("same_file");
    std::string in = dir + "/in.mov";
    ASSERT_TRUE(writefile(in, slurp(src)));
    ASSERT_EQ(link(in.c_str(), (dir + "/hard.mov").c_str()), 0);
    ASSERT_EQ(symlink("in.mov", (dir + "/sym.mov").c_str()), 0);
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    // Sources whose names an output can reach: an analysis-only run's name,
    // and the analysis file a conversion to "clip.mov" would write.
    ASSERT_TRUE(writefile(dir + "/in.tcvtxt", slurp(src)));
    ASSERT_TRUE(writefile(dir + "/clip.mov.-1.vtctxt", slurp(src)));
    const std::map<std::string, std::string> before = contents(dir);

    struct Case {
        const char *name;
        std::string args;
    } cases[] = {
        {"by name", "in.mov in.mov"},
        {"by a ./ path", "in.mov ./in.mov"},
        {"through another folder", "in.mov sub/../in.mov"},
        {"by its full path", "in.mov " + shellquote(in)},
        {"by a hard link", "in.mov hard.mov"},
        {"by a symbolic link", "in.mov sym.mov"},
        {"a symbolic link as the source", "sym.mov in.mov"},
        {"with an option", "-q in.mov ./in.mov"},
        {"analysis only", "in.tcvtxt ./in.tcvtxt"},
        {"the conversion's analysis file", "clip.mov.-1.vtctxt clip.mov"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CommandResult r =
            runsplit("cd " + shellquote(dir) + " && timeout 60 " + kBin + " " + c.args);
        EXPECT_EQ(r.status, 255) << r.out << r.err;
        EXPECT_EQ(lines(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find("source"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("analysing"), std::string::npos) << r.out;
        EXPECT_TRUE(contents(dir) == before) << "a file of the folder changed";
    }
}

TEST(FailFast, AnOutputPlaceThatCannotTakeTheFilesFailsBeforeTheAnalysis) {
    std::string src = telecinedjpeg(2);
    ASSERT_FALSE(src.empty());
    std::string dir = scratchdir("fail_fast");
    ASSERT_TRUE(writefile(dir + "/file.txt", "x"));
    ASSERT_EQ(mkdir((dir + "/folder.mov").c_str(), 0755), 0);
    const std::map<std::string, std::string> before = contents(dir);

    struct Case {
        const char *name;
        std::string out;
        const char *says; // in the failure line
    } cases[] = {
        {"a missing folder", dir + "/none/out.mov", "No such file or directory"},
        {"a missing folder, analysis only", dir + "/none/out.tcvtxt", "No such file or directory"},
        {"a file as the folder", dir + "/file.txt/out.mov", "not a folder"},
        // No file can be made in /proc, whoever runs the test.
        {"a folder that takes no files", "/proc/cadenzo_out.mov", "cannot make"},
        {"an output that is a folder", dir + "/folder.mov", "is a folder"},
        // 254 characters fit a name, not with ".101.vtctxt" after them.
        {"a name too long for the analysis file", dir + "/" + std::string(250, 'n') + ".mov",
         "too long"},
        // 246 characters take ".0.vtctxt" after them, not ".-1.vtctxt": the
        // name's own line, not the failed look-up of an analysis file's.
        {"a name too long for some analysis files", dir + "/" + std::string(242, 'b') + ".mov",
         "too long for its folder"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CommandResult r =
            runsplit("timeout 60 " + kBin + " " + shellquote(src) + " " + shellquote(c.out));
        EXPECT_EQ(r.status, 255) << r.out << r.err;
        EXPECT_EQ(lines(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // None of these outputs is there to stay as it is.
        EXPECT_EQ(r.err.find("stays as it is"), std::string::npos) << r.err;
        // Before the analysis: not a frame was read.
        EXPECT_EQ(r.out.find("analysing"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("INFO: total length"), std::string::npos) << r.out;
        EXPECT_TRUE(contents(dir) == before) << "a file of the folder changed";
        EXPECT_TRUE(listfolder(dir + "/folder.mov").empty());
    }
}

// A one-frame analysis file a report run reads.
const char *const kTinyAnalysis =
    "VERSION3\nclip.mov\nf:0 v:0 r1:0.000000 r2:0.000000 mt:0 xtoy: 0.000000 avg: 0.000000\n";

// Makes a listening-free Unix socket file at `path`; true when it is there.
bool makesocket(const std::string &path) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    bool made = bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    close(fd);
    return made;
}

// What a run must never replace, and command lines that are a mistake:
// refused before any work with one line, and not a file of the folder
// changes (a device, FIFO, socket or link replaced by a file shows).
TEST(OutputsSafe, WhatTheRunMayNotReplaceIsRefusedBeforeAnyWork) {
    std::string src = telecinedjpeg(2);
    ASSERT_FALSE(src.empty());
    std::string dir = scratchdir("outputs_safe");
    ASSERT_TRUE(writefile(dir + "/in.mov", slurp(src)));
    ASSERT_TRUE(writefile(dir + "/ep.tcvtxt", kTinyAnalysis));
    ASSERT_TRUE(writefile(dir + "/notes.html", "<html><body>my notes</body></html>\n"));
    ASSERT_TRUE(writefile(dir + "/notes.mov.-1.vtctxt", "my notes\n"));
    ASSERT_EQ(mkfifo((dir + "/fifo.mov").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((dir + "/fifo.tcvtxt").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((dir + "/fifo.html").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((dir + "/clip.mov.0.vtctxt").c_str(), 0644), 0);
    ASSERT_TRUE(makesocket(dir + "/sock.mov"));
    ASSERT_EQ(symlink("fifo.mov", (dir + "/tofifo.mov").c_str()), 0);
    ASSERT_EQ(symlink("none.mov", (dir + "/dangling.mov").c_str()), 0);
    ASSERT_EQ(symlink("ep.tcvtxt", (dir + "/toanalysis.tcvtxt").c_str()), 0);
    ASSERT_EQ(symlink("ep.tcvtxt", (dir + "/linked.mov.-1.vtctxt").c_str()), 0);
    // A device of the folder's own where the test may make one (as root);
    // elsewhere /dev/null, which such a user cannot replace anyway.
    std::string device = "null.mov";
    if (mknod((dir + "/null.mov").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        device = "/dev/null";
    const std::string devicepath = device[0] == '/' ? device : dir + "/" + device;
    const std::map<std::string, std::string> before = contents(dir);

    struct Case {
        const char *name;
        std::string args;
        const char *says;           // in the failure line
        const char *feed = nullptr; // a file piped to the run's standard input
    } cases[] = {
        {"a FIFO as the movie", "in.mov fifo.mov", "not a regular file"},
        {"a socket as the movie", "in.mov sock.mov", "not a regular file"},
        {"a device as the movie", "in.mov " + device, "not a regular file"},
        // The final rename would put the file in a link's place, whatever it
        // leads to.
        {"a link to a FIFO as the movie", "in.mov tofifo.mov", "is a symbolic link"},
        {"a link that leads nowhere", "in.mov dangling.mov", "is a symbolic link"},
        {"a link to a file as the analysis-only file", "in.mov toanalysis.tcvtxt",
         "is a symbolic link"},
        {"a link at the analysis file's name", "in.mov linked.mov", "is a symbolic link"},
        {"a FIFO as the analysis-only file", "in.mov fifo.tcvtxt", "not a regular file"},
        {"a FIFO at the analysis file's name", "in.mov clip.mov", "not a regular file"},
        {"a file not ours at the analysis file's name", "in.mov notes.mov",
         "not an analysis file of Cadenzo"},
        {"a FIFO as the page", "--plot=fifo.html in.mov out.tcvtxt", "not a regular file"},
        {"a file not ours as the page", "--plot=notes.html in.mov out.tcvtxt",
         "not a cadence page"},
        {"a file not ours as the report's page", "--plot=notes.html ep.tcvtxt",
         "not a cadence page"},
        {"the page's name forgotten", "--plot in.mov ep.tcvtxt", "--plot takes the page's name"},
        {"an empty output name", "in.mov ''", "empty file name"},
        {"an empty source name", "'' out.mov", "empty file name"},
        {"a third file name", "in.mov out.mov third.mov", "more file names"},
        {"an option after the names", "in.mov out.mov --plot=p.html",
         "options come before the file names"},
        {"an option between the names", "in.mov --plot=p.html out.mov",
         "options come before the file names"},
        {"the page's folder missing", "--plot=nodir/p.html in.mov out.tcvtxt",
         "nodir cannot be used: No such file or directory"},
        // "-" is standard output or input, never a file of that name.
        {"- as the movie", "in.mov -",
         "output - names standard output, where a movie cannot be written; refused (a file "
         "named - is ./-)"},
        {"- as the analysis-only file's page", "--plot=- in.mov out.tcvtxt",
         "page - names standard output"},
        {"- as the report's page", "--plot=- ep.tcvtxt", "page - names standard output"},
        {"- as the source", "- out.mov",
         "source - names standard input, which cannot be read twice; refused (a file named - is "
         "./-)",
         "in.mov"},
        {"- as the report's analysis file", "-", "analysis file - names standard input",
         "ep.tcvtxt"},
        // A run reads its input twice: only a regular file gives it again.
        {"a folder as the source", ". out.mov", "source . is a folder"},
        {"a FIFO as the source", "fifo.mov out.mov",
         "source fifo.mov is not a regular file: a pipe or device cannot be read twice"},
        {"a device as the source", device + " out.mov", "a pipe or device cannot be read twice"},
        {"a pipe as the source", "/dev/stdin out.mov", "a pipe or device cannot be read twice",
         "in.mov"},
        {"a folder as the report's analysis file", ".", "analysis file . is a folder"},
        {"a FIFO as the report's analysis file", "fifo.tcvtxt",
         "a pipe or device cannot be read twice"},
        {"a pipe as the report's analysis file", "/dev/stdin",
         "a pipe or device cannot be read twice", "ep.tcvtxt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string feed = c.feed ? "cat " + std::string(c.feed) + " | " : "";
        CommandResult r =
            runsplit("cd " + shellquote(dir) + " && " + feed + "timeout 60 " + kBin + " " + c.args);
        EXPECT_EQ(r.status, 255) << r.out << r.err;
        EXPECT_EQ(lines(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("analysing"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("analysis of"), std::string::npos) << r.out;
        EXPECT_TRUE(contents(dir) == before) << "a file of the folder changed";
        struct stat st {};
        ASSERT_EQ(lstat(devicepath.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << devicepath << " is no longer a device";
    }
}

// A symbolic link to a regular file reads as the file: a source and a
// report's analysis file may be one.
TEST(OutputsSafe, ALinkToAFileIsASourceAndAnAnalysisFile) {
    std::string src = telecinedjpeg(2);
    ASSERT_FALSE(src.empty());
    std::string dir = scratchdir("linked_inputs");
    ASSERT_EQ(symlink(src.c_str(), (dir + "/movie.mov").c_str()), 0);
    const std::string in = "cd " + shellquote(dir) + " && timeout 60 " + kBin + " -q ";
    CommandResult analyse = runsplit(in + "movie.mov out.tcvtxt");
    ASSERT_EQ(analyse.status, 0) << analyse.err;
    ASSERT_EQ(symlink("out.tcvtxt", (dir + "/linked.tcvtxt").c_str()), 0);
    CommandResult report = runsplit(in + "linked.tcvtxt");
    EXPECT_EQ(report.status, 0) << report.err;
    EXPECT_NE(report.out.find("analysis of linked.tcvtxt"), std::string::npos) << report.out;
}

// What an earlier run wrote is the run's to replace: its page, its analysis
// files; those that name another outcome go once the conversion is
// complete.
TEST(OutputsSafe, AConversionReplacesWhatEarlierRunsWroteAndRemovesTheirOtherOutcomes) {
    std::string src = telecinedjpeg(2);
    ASSERT_FALSE(src.empty());
    std::string dir = scratchdir("outputs_replaced");
    const std::string in = "cd " + shellquote(dir) + " && timeout 60 " + kBin + " -q ";
    ASSERT_TRUE(writefile(dir + "/in.mov", slurp(src)));
    // An earlier analysis-only run's page and analysis file.
    ASSERT_EQ(runsplit(in + "--plot=page.html in.mov first.tcvtxt").status, 0);
    const std::string page = slurp(dir + "/page.html");
    const std::string analysis = slurp(dir + "/first.tcvtxt");
    ASSERT_TRUE(writefile(dir + "/page.html", page + "<!-- an older page -->\n"));
    ASSERT_TRUE(writefile(dir + "/out.mov.-1.vtctxt", analysis));
    ASSERT_TRUE(writefile(dir + "/out.mov.101.vtctxt", "VERSION2\r\nold.mov\r\n"));
    ASSERT_TRUE(writefile(dir + "/out.mov.0.vtctxt", "VERSION3\nold.mov\n"));
    ASSERT_TRUE(writefile(dir + "/out.mov", "an older movie"));

    CommandResult r = runsplit(in + "--plot=page.html in.mov out.mov");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(slurp(dir + "/page.html") == page);
    EXPECT_EQ(slurp(dir + "/out.mov.0.vtctxt"), analysis);
    EXPECT_EQ(slurp(dir + "/first.tcvtxt"), analysis);
    EXPECT_GT(slurp(dir + "/out.mov").size(), 100000u);
    // The other outcomes' files of ours are gone.
    EXPECT_EQ(listfolder(dir), (std::vector<std::string>{"first.tcvtxt", "in.mov", "out.mov",
                                                         "out.mov.0.vtctxt", "page.html"}));
}

// A stopping signal during a pass. The child's progress shows where it
// is; the signal goes when the pass has begun its frames.
struct StopCase {
    const char *name;
    int signal;
    const char *pass; // the progress word after which the signal goes
    const char *end;  // the end of that pass, which must never show
};

void PrintTo(const StopCase &c, std::ostream *os) {
    *os << c.name;
}

class Stopped : public ::testing::TestWithParam<StopCase> {};

TEST_P(Stopped, LeavesNoTemporaryMovieAndNoPartialAnalysisFile) {
    const StopCase &c = GetParam();
    std::string src = telecinedjpeg(5);
    ASSERT_FALSE(src.empty());
    std::string dir = scratchdir(std::string("stopped_") + c.name);
    Child child = startchild(kBin, {src, dir + "/out.mov"});
    ASSERT_GT(child.pid, 0);
    const std::string pass = c.pass;
    bool inpass = readuntil(child, [&](const std::string &got) {
        size_t at = got.find(pass);
        return at != std::string::npos && got.size() > at + pass.size();
    });
    std::vector<std::string> during = listfolder(dir);
    kill(child.pid, c.signal);
    waitchild(child);
    ASSERT_TRUE(inpass) << child.got;
    EXPECT_EQ(child.got.find(c.end), std::string::npos) << "the pass ended before the signal";

    // The run's temporary files were there, and are gone.
    auto temps = [](const std::vector<std::string> &names) {
        std::vector<std::string> t;
        for (const std::string &n : names)
            if (n.rfind("temp_", 0) == 0)
                t.push_back(n);
        return t;
    };
    EXPECT_FALSE(temps(during).empty()) << "no temporary file to remove";
    std::vector<std::string> after = listfolder(dir);
    EXPECT_TRUE(temps(after).empty()) << temps(after)[0];
    EXPECT_EQ(std::count(after.begin(), after.end(), "out.mov"), 0);
    // Ended by the signal itself, as the shell expects (128 + its number).
    EXPECT_TRUE(WIFSIGNALED(child.waitstatus)) << child.waitstatus;
    EXPECT_EQ(WTERMSIG(child.waitstatus), c.signal);

    if (pass == "analysing") {
        EXPECT_TRUE(after.empty()) << after[0];
    } else {
        // The analysis file was complete before the reconstruction began: a
        // version line, the movie's name and 150 records.
        ASSERT_EQ(after, std::vector<std::string>{"out.mov.0.vtctxt"});
        std::string a = slurp(dir + "/out.mov.0.vtctxt");
        EXPECT_EQ(lines(a), 152u);
        EXPECT_NE(a.find("\nf:149 v:1 "), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, Stopped,
    ::testing::Values(StopCase{"int_analysis", SIGINT, "analysing", "done analyzing"},
                      StopCase{"term_analysis", SIGTERM, "analysing", "done analyzing"},
                      StopCase{"hup_analysis", SIGHUP, "analysing", "done analyzing"},
                      StopCase{"usr1_analysis", SIGUSR1, "analysing", "done analyzing"},
                      StopCase{"usr2_analysis", SIGUSR2, "analysing", "done analyzing"},
                      StopCase{"alrm_reconstruction", SIGALRM, "processing", "done processing"},
                      StopCase{"int_reconstruction", SIGINT, "processing", "done processing"},
                      StopCase{"term_reconstruction", SIGTERM, "processing", "done processing"}),
    [](const auto &info) { return std::string(info.param.name); });

// A run killed outright (SIGKILL) cannot remove its temporary files; a
// later run in the same folders removes them, and only those: the exact
// names of a run's temporary files whose process is not running, regular
// files, not links.
TEST(Leftovers, ALaterRunRemovesWhatAKilledRunLeft) {
    std::string src = telecinedjpeg(5);
    ASSERT_FALSE(src.empty());
    std::string dir = scratchdir("leftovers");
    ASSERT_EQ(mkdir((dir + "/pages").c_str(), 0755), 0);
    Child child = startchild(kBin, {"--plot=" + dir + "/pages/p.html", src, dir + "/out.mov"});
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(readuntil(
        child, [](const std::string &got) { return got.find("analysing.") != std::string::npos; }));
    kill(child.pid, SIGKILL);
    waitchild(child);
    const std::vector<std::string> killed = listfolder(dir);
    ASSERT_EQ(killed.size(), 3u); // pages and the two temporary files
    ASSERT_EQ(listfolder(dir + "/pages").size(), 1u);

    // A process id no process can have, and one that runs (this test's).
    std::ifstream pidmax("/proc/sys/kernel/pid_max");
    long most = 0;
    ASSERT_TRUE(pidmax >> most);
    const std::string dead = std::to_string(most + 1), alive = std::to_string(getpid());
    const struct {
        std::string name;
        bool removed;
    } cases[] = {
        {"temp_" + dead + "_1700000000.mov", true},
        {"temp_" + dead + "_1.vtctxt", true},
        {"temp_" + dead + "_1.html", true},
        {"temp_" + alive + "_1.mov", false},
        {"temp_" + dead + "_1.txt", false},
        {"temp_" + dead + "_1.mov.bak", false},
        {"temp_" + dead + "_1x.mov", false},
        {"temp_" + dead + ".mov", false},
        {"temp__1.mov", false},
        {"Temp_" + dead + "_1.mov", false},
        {"my_temp_" + dead + "_1.mov", false},
    };
    for (const auto &c : cases)
        ASSERT_TRUE(writefile(dir + "/" + c.name, "x"));
    ASSERT_TRUE(writefile(dir + "/kept.txt", "the file a link leads to"));
    ASSERT_EQ(symlink("kept.txt", (dir + "/temp_" + dead + "_2.mov").c_str()), 0);
    ASSERT_EQ(mkdir((dir + "/temp_" + dead + "_3.html").c_str(), 0755), 0);

    CommandResult r =
        runsplit("timeout 60 " + kBin + " -q --plot=" + shellquote(dir + "/pages/p.html") + " " +
                 shellquote(telecinedjpeg(2)) + " " + shellquote(dir + "/out.tcvtxt"));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> after = listfolder(dir);
    for (const std::string &name : killed)
        EXPECT_EQ(std::count(after.begin(), after.end(), name), name == "pages" ? 1 : 0) << name;
    EXPECT_EQ(listfolder(dir + "/pages"), std::vector<std::string>{"p.html"});
    for (const auto &c : cases)
        EXPECT_EQ(std::count(after.begin(), after.end(), c.name), c.removed ? 0 : 1) << c.name;
    EXPECT_EQ(std::count(after.begin(), after.end(), "temp_" + dead + "_2.mov"), 1);
    EXPECT_EQ(std::count(after.begin(), after.end(), "temp_" + dead + "_3.html"), 1);
    EXPECT_EQ(slurp(dir + "/kept.txt"), "the file a link leads to");
}

// Runs `args` on a pseudo-terminal (script gives the run one); what the
// terminal showed, in which the terminal turns each "\n" into "\r\n".
CommandResult onterminal(const std::string &args) {
    return runcommand("script -qec " + shellquote("timeout 120 " + kBin + " " + args) +
                      " /dev/null");
}

TEST(Progress, AStatusLineOnATerminalAndTheMarksThroughAPipe) {
    ASSERT_EQ(runcommand("command -v script").status, 0) << "script (bsdutils) is needed";
    std::string src = telecinedjpeg(2);
    ASSERT_FALSE(src.empty());
    std::string dir = scratchdir("progress");
    const std::string q = shellquote(src) + " " + shellquote(dir);

    // Through a pipe: the marks as they always were. 60 frames: a number
    // every 30; entries of the pull list: a number every 24.
    CommandResult pipe = runsplit(kBin + " " + q + "/pipe.mov");
    ASSERT_EQ(pipe.status, 0) << pipe.err;
    EXPECT_NE(pipe.out.find("analysing" + std::string(29, '.') + "1" + std::string(29, '.') +
                            "2 done analyzing\n"),
              std::string::npos)
        << pipe.out;
    EXPECT_TRUE(std::regex_search(pipe.out, std::regex("\nprocessing[.0-9]{40,}done processing\n")))
        << pipe.out;
    EXPECT_EQ(pipe.out.find('\r'), std::string::npos);

    // On a terminal: one status line per pass, rewritten in place.
    auto start = std::chrono::steady_clock::now();
    CommandResult tty = onterminal(q + "/tty.mov");
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(tty.status, 0) << tty.out;
    EXPECT_EQ(tty.out.find("analysing."), std::string::npos) << tty.out;
    EXPECT_EQ(tty.out.find("processing."), std::string::npos) << tty.out;
    EXPECT_NE(tty.out.find("\ranalysis:   0% (0 of 60 frames)"), std::string::npos) << tty.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        tty.out, m,
        std::regex("\ranalysis: 100% \\(60 of 60 frames\\), [0-9.]+ fps, done in 0:0[0-9] *\r\n")))
        << tty.out;
    ASSERT_TRUE(std::regex_search(tty.out, m,
                                  std::regex("\rreconstruction: 100% \\(([0-9]+) of ([0-9]+) "
                                             "frames\\), [0-9.]+ fps, done in 0:0[0-9] *\r\n")))
        << tty.out;
    EXPECT_EQ(m[1], m[2]);
    EXPECT_GE(std::stoi(m[1]), 40);
    // At most kStatusUpdatesPerSecond a second, besides the first and the
    // last of each pass: far fewer than the frames.
    size_t shown = 0;
    for (size_t at = 0; (at = tty.out.find("\r", at)) != std::string::npos; at++)
        if (tty.out.compare(at, 2, "\r\n") != 0)
            shown++;
    EXPECT_LE(double(shown), 4 + 4 * seconds) << tty.out;

    // The movie does not depend on where the progress goes.
    std::string movie = slurp(dir + "/pipe.mov");
    EXPECT_GT(movie.size(), 100000u);
    EXPECT_TRUE(slurp(dir + "/tty.mov") == movie);

    // Quiet: no progress in either place, everything else as before (shown
    // on the analysis, which is the same pass as in a conversion).
    CommandResult quiet = onterminal("-q " + q + "/quiet.tcvtxt");
    ASSERT_EQ(quiet.status, 0) << quiet.out;
    CommandResult quietpipe = runsplit(kBin + " --quiet " + q + "/quietpipe.tcvtxt");
    ASSERT_EQ(quietpipe.status, 0) << quietpipe.err;
    for (const std::string &out : {quiet.out, quietpipe.out}) {
        EXPECT_EQ(out.find("analys"), std::string::npos) << out;
        EXPECT_EQ(out.find("%"), std::string::npos) << out;
        EXPECT_NE(out.find("INFO: total length found: 2.002000"), std::string::npos) << out;
        EXPECT_NE(out.find("writing result to "), std::string::npos) << out;
    }
    EXPECT_EQ(slurp(dir + "/quiet.tcvtxt"), slurp(dir + "/pipe.mov.0.vtctxt"));
}

// Largest number of threads the child had at any one time, sampled until
// it ends.
int mostthreads(Child &c) {
    int most = 0;
    for (;;) {
        most = std::max(most, threadcount(c.pid));
        pid_t done = waitpid(c.pid, &c.waitstatus, WNOHANG);
        if (done == c.pid)
            return most;
        usleep(1000);
    }
}

TEST(Threads, OneThreadDoesAllTheWorkOnTheMainThreadAndWritesTheSameFiles) {
    // ProRes: decoded with FFmpeg's frame threads, encoded in halves on two
    // threads by default.
    std::string src = makeonce("tc_prores_352x240.mov",
                               "-f lavfi -i testsrc2=size=352x240:rate=24000/1001:duration=1 "
                               "-vf telecine=first_field=bottom,setfield=bff -c:v prores_ks "
                               "-profile:v 2 -pix_fmt yuv422p10le");
    ASSERT_FALSE(src.empty());
    std::string dir = scratchdir("threads");
    Child two = startchild(kBin, {src, dir + "/two.mov"}, "", false);
    int mosttwo = mostthreads(two);
    Child one = startchild(kBin, {"--threads=1", src, dir + "/one.mov"}, "", false);
    int mostone = mostthreads(one);
    ASSERT_TRUE(WIFEXITED(two.waitstatus) && WEXITSTATUS(two.waitstatus) == 0);
    ASSERT_TRUE(WIFEXITED(one.waitstatus) && WEXITSTATUS(one.waitstatus) == 0);
    EXPECT_GT(mosttwo, 2); // the sampling sees the threads of a default run
    EXPECT_EQ(mostone, 1);
    std::string movie = slurp(dir + "/two.mov");
    EXPECT_GT(movie.size(), 100000u);
    EXPECT_TRUE(slurp(dir + "/one.mov") == movie);
    EXPECT_EQ(slurp(dir + "/one.mov.0.vtctxt"), slurp(dir + "/two.mov.0.vtctxt"));
}

} // namespace
