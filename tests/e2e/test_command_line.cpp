// The command line around the runs, on movies made by ffmpeg: the source is
// never harmed, an output place that cannot take the files fails before the
// analysis, a stopped run leaves no temporary file, the progress on a
// terminal and through a pipe, and the thread limit.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <sys/stat.h>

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
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CommandResult r =
            runsplit("timeout 60 " + kBin + " " + shellquote(src) + " " + shellquote(c.out));
        EXPECT_EQ(r.status, 255) << r.out << r.err;
        EXPECT_EQ(lines(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Before the analysis: not a frame was read.
        EXPECT_EQ(r.out.find("analysing"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("INFO: total length"), std::string::npos) << r.out;
        EXPECT_TRUE(contents(dir) == before) << "a file of the folder changed";
        EXPECT_TRUE(listfolder(dir + "/folder.mov").empty());
    }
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
                      StopCase{"int_reconstruction", SIGINT, "processing", "done processing"},
                      StopCase{"term_reconstruction", SIGTERM, "processing", "done processing"}),
    [](const auto &info) { return std::string(info.param.name); });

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
