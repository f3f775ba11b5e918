// Inputs that only look like something else, run through the tool: source
// names that look like URLs are files, files that are no analysis file are
// refused in one line and in bounded memory, and names with control
// characters never reach the terminal raw; a run out of memory ends in one
// line. CADENZO_UNDER_TEST runs these on another build.
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "e2e/movie_check.h"
#include "support/child_process.h"

namespace {

// Telecined Photo-JPEG, bottom field first, with a sound track that the
// conversion copies from the source file: a quarter of NTSC's size keeps
// the runs quick.
std::string telecinedwithsound() {
    return makeonce("tc_jpeg_sound.mov",
                    "-f lavfi -i testsrc2=size=352x240:rate=24000/1001:duration=1 "
                    "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 "
                    "-vf telecine=first_field=bottom,setfield=bff -c:v mjpeg -q:v 4 "
                    "-c:a pcm_s16le -shortest");
}

bool copyfile(const std::string &from, const std::string &to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    return bool(out.flush());
}

// The bytes of `text` below 0x20 other than the line feed, and 0x7f.
std::string controlsin(const std::string &text) {
    std::string found;
    for (char c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == '\x7f')
            found += c;
    return found;
}

// A name with a prefix that libavformat would take as a protocol is the
// name of a file in the working folder: it is converted, sound and all,
// and no other file and not standard input is read. The files the
// protocols would reach ("a.mov", "x.mov") are not there.
TEST(SourceNames, NamesThatLookLikeUrlsAreFiles) {
    const std::string movie = telecinedwithsound();
    ASSERT_FALSE(movie.empty());
    const std::string dir = testdir();
    ASSERT_EQ(mkdir((dir + "/http:").c_str(), 0755), 0);
    for (const char *name : {"concat:a.mov", "concat:a.mov|x.mov", "pipe:0.mov", "file:x.mov",
                             "http://x.mov", "data:x.mov", "subfile:x.mov"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(copyfile(movie, dir + "/" + name));
        const std::string out = dir + "/out.mov";
        std::remove(out.c_str());
        CommandResult r = runsplit("cd " + shellquote(dir) + " && " + cadenzocommand() + " " +
                                   shellquote(name) + " out.mov </dev/null");
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string streams = probe(out, "stream=codec_type");
        EXPECT_NE(streams.find("codec_type=video\n"), std::string::npos) << streams;
        EXPECT_NE(streams.find("codec_type=audio\n"), std::string::npos) << streams;
    }
}

// Each of these is refused before any work in one line on standard error
// with status 255, within a bound on memory: /dev/zero has no end, and a
// movie given alone is the forgotten output of a conversion.
TEST(AnalysisFiles, WhatIsNoAnalysisFileIsRefusedInOneLine) {
    const std::string movie = telecinedwithsound();
    ASSERT_FALSE(movie.empty());
    const std::string dir = testdir();
    const std::string hostname = dir + "/hostname";
    std::ofstream(hostname) << "buildhost\n";
    struct Case {
        std::string path;
        std::string line;
    } cases[] = {
        {"/dev/zero", "Cadenzo: the analysis file /dev/zero is not a regular file: a pipe or "
                      "device cannot be read twice"},
        {hostname, "Cadenzo: " + hostname + " is not an analysis file"},
        {dir, "Cadenzo: the analysis file " + dir + " is a folder"},
        {movie, "Cadenzo: " + movie +
                    " is a movie, not an analysis file; a conversion needs an output name: "
                    "Cadenzo " +
                    movie + " out.mov"},
    };
#if defined(__SANITIZE_ADDRESS__)
    const std::string limit = ""; // the sanitizer reserves a huge address space
#else
    const std::string limit = "prlimit --as=2000000000 ";
#endif
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const std::string page = dir + "/page.html";
        CommandResult r = runsplit("cd " + shellquote(dir) + " && " + limit + cadenzocommand() +
                                   " --plot " + shellquote(page) + " " + shellquote(c.path));
        EXPECT_EQ(r.status, 255) << r.out;
        EXPECT_EQ(r.err, c.line + "\n");
        EXPECT_EQ(r.out.find("analysis of"), std::string::npos) << r.out;
        // No page and no temporary file of one.
        EXPECT_EQ(listfolder(dir), std::vector<std::string>{"hostname"});
    }
}

// A movie whose name holds a line feed and a terminal's escape sequence is
// converted, and a report run reads its analysis file back; neither run
// prints a control character raw.
TEST(MovieNames, ControlCharactersAreWrittenAndPrintedEscaped) {
    const std::string movie = telecinedwithsound();
    ASSERT_FALSE(movie.empty());
    const std::string dir = testdir();
    const std::string name = "clip\nnext \x1b[31mred\x1b]0;title\x07.mov";
    const std::string escaped = "clip\\x0anext \\x1b[31mred\\x1b]0;title\\x07.mov";
    ASSERT_TRUE(copyfile(movie, dir + "/" + name));
    CommandResult convert = runsplit("cd " + shellquote(dir) + " && " + cadenzocommand() + " " +
                                     shellquote(name) + " out.mov");
    ASSERT_EQ(convert.status, 0) << convert.err;
    EXPECT_EQ(controlsin(convert.out + convert.err), "");

    std::string analysis;
    for (const std::string &f : listfolder(dir))
        if (f.size() > 7 && f.compare(f.size() - 7, 7, ".vtctxt") == 0)
            analysis = f;
    ASSERT_FALSE(analysis.empty());
    CommandResult report =
        runsplit("cd " + shellquote(dir) + " && " + cadenzocommand() + " " + shellquote(analysis));
    ASSERT_EQ(report.status, 0) << report.err;
    EXPECT_NE(report.out.find("\nfilename: " + escaped + "\n"), std::string::npos) << report.out;
    EXPECT_EQ(controlsin(report.out + report.err), "");

    // Failure lines that name such files show them escaped too: a report on
    // a missing file, the conversion of a missing movie, an output in a
    // missing folder.
    const std::string missing = shellquote(dir + "/" + name + "x");
    for (const std::string &args :
         {missing, missing + " out.mov", shellquote(analysis) + " " + missing + "/out.mov"}) {
        SCOPED_TRACE(args);
        CommandResult r =
            runsplit("cd " + shellquote(dir) + " && " + cadenzocommand() + " " + args);
        EXPECT_EQ(r.status, 255);
        EXPECT_NE(r.err.find("\\x0a"), std::string::npos) << r.err;
        EXPECT_EQ(controlsin(r.out + r.err), "");
    }
}

// A run whose memory runs out where the standard library allocates ends
// like any other failure: one line, status 255, and neither its page nor
// the page's temporary file left behind. The preloaded operator new fails
// every request of 64 kB or more; the report of 20000 frames makes such
// requests after the temporary page is made.
TEST(OutOfMemory, ARunEndsInOneLineAndLeavesNoTemporaryFile) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's own operator new cannot be replaced by a preloaded one";
#endif
    const std::string dir = testdir();
    {
        std::ofstream f(dir + "/long.tcvtxt");
        f << "VERSION3\nlong.mov\n";
        for (int k = 0; k < 20000; k++)
            f << "f:" << k << " v:1 r1:" << (k % 5 == 2 ? 0.5 : 9.0)
              << " r2:9.000000 mt:" << k * 1001 << " xtoy: 1.000000 avg: 100.000000\n";
    }
    CommandResult r =
        runsplit("cd " + shellquote(dir) + " && LD_PRELOAD=" + shellquote(CADENZO_FAIL_LARGE_NEW) +
                 " CADENZO_NEW_LIMIT=65536 " + cadenzocommand() + " --plot page.html long.tcvtxt");
    EXPECT_EQ(r.status, 255) << r.out;
    EXPECT_EQ(r.err, "Cadenzo: out of memory\n");
    EXPECT_EQ(listfolder(dir), std::vector<std::string>{"long.tcvtxt"});
}

} // namespace
