// The analysis pass on movies made by ffmpeg: one record per video sample,
// record 0 empty and record 1 without a comparison, progress marks, the
// parameter warning and the length line.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "e2e/movie_check.h"

namespace {

struct Pass {
    CommandResult r;
    std::vector<std::string> lines; // the analysis file
};

Pass analyse(const std::string &movie, const std::string &name) {
    std::string dir = scratchdir(name);
    Pass p;
    p.r = runcommand(cadenzocommand() + " " + shellquote(movie) + " " +
                     shellquote(dir + "/a.tcvtxt"));
    std::ifstream f(dir + "/a.tcvtxt");
    std::string line;
    while (std::getline(f, line))
        p.lines.push_back(line);
    return p;
}

TEST(AnalysisPass, ThirtySamplesGiveThirtyRecordsAndTheProgressMarks) {
    std::string m = makeonce("thirty.mov", "-f lavfi -i testsrc2=size=720x486:rate=30000/1001 "
                                           "-frames:v 30 -c:v rawvideo -pix_fmt uyvy422 "
                                           "-tag:v 2vuy");
    ASSERT_FALSE(m.empty());
    Pass p = analyse(m, "thirty");
    ASSERT_EQ(p.r.status, 0) << p.r.out;
    EXPECT_NE(p.r.out.find("INFO: total length found: 1.001000 \n"), std::string::npos);
    EXPECT_NE(p.r.out.find("analysing" + std::string(29, '.') + "1 done analyzing\n"),
              std::string::npos)
        << p.r.out;
    EXPECT_EQ(p.r.out.find("WARNING: movie has odd parameters"), std::string::npos);
    ASSERT_EQ(p.lines.size(), 32u); // version, movie name, records 0 to 29
    EXPECT_EQ(p.lines[2], "f:0 v:0 r1:0.000000 r2:0.000000 mt:0 xtoy: 0.000000 avg: 0.000000");
    // Record 1 has its own weave's comb, and no capture before it to weave
    // with or to differ from.
    EXPECT_EQ(p.lines[3].rfind("f:1 v:0 mo:", 0), 0u) << p.lines[3];
    EXPECT_NE(p.lines[3].find(" m1:0.000000 m2:0.000000 r1:0.000000 r2:0.000000 mt:"),
              std::string::npos)
        << p.lines[3];
    EXPECT_EQ(p.lines[4].rfind("f:2 v:1 ", 0), 0u) << p.lines[4];
    EXPECT_EQ(p.lines[31].rfind("f:29 v:1 ", 0), 0u) << p.lines[31];
    // Record k holds the sample shown from k x 1001 / 30000 s, in movie
    // time: ffmpeg's movies count it in 1/1000 s (29 x 1001 / 30 = 967.7).
    EXPECT_NE(p.lines[31].find(" mt:968 "), std::string::npos) << p.lines[31];
    EXPECT_NE(p.lines[4].find(" mt:67 "), std::string::npos) << p.lines[4];
}

// The warning names what is unusual, in words; NTSC at 720 x 486 and DV's
// 720 x 480 draw none. The run goes on in every case.
TEST(AnalysisPass, OddParametersAreWarnedAboutInWordsAndTheRunGoesOn) {
    struct Case {
        const char *name;
        const char *movie;   // ffmpeg's input and encoding
        const char *warning; // "" for none
    } cases[] = {
        {"ntsc_dv",
         "-f lavfi -i testsrc2=size=720x480:rate=30000/1001 -c:v dvvideo "
         "-pix_fmt yuv411p",
         ""},
        {"ntsc_486",
         "-f lavfi -i testsrc2=size=720x486:rate=30000/1001 -c:v rawvideo "
         "-pix_fmt uyvy422 -tag:v 2vuy",
         ""},
        {"size",
         "-f lavfi -i testsrc2=size=640x480:rate=30000/1001 -c:v rawvideo "
         "-pix_fmt uyvy422 -tag:v 2vuy",
         "WARNING: movie has odd parameters: the picture is 640 x 480, not NTSC's 720 x 486 "
         "(or 720 x 480 in DV); the cadence is looked for all the same\n"},
        {"rate",
         "-f lavfi -i testsrc2=size=720x486:rate=25 -c:v rawvideo -pix_fmt uyvy422 "
         "-tag:v 2vuy",
         "WARNING: movie has odd parameters: the video runs at 25.000 frames per second, not "
         "NTSC's 29.97; the cadence is looked for all the same\n"},
        {"both",
         "-f lavfi -i testsrc2=size=720x576:rate=25 -c:v rawvideo -pix_fmt uyvy422 "
         "-tag:v 2vuy",
         "WARNING: movie has odd parameters: the picture is 720 x 576, not NTSC's 720 x 486 (or "
         "720 x 480 in DV); the video runs at 25.000 frames per second, not NTSC's 29.97; the "
         "cadence is looked for all the same\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string m =
            makeonce(std::string("odd_") + c.name + ".mov", std::string(c.movie) + " -frames:v 6");
        ASSERT_FALSE(m.empty());
        Pass p = analyse(m, std::string("odd_") + c.name);
        ASSERT_EQ(p.r.status, 0) << p.r.out;
        EXPECT_EQ(p.lines.size(), 8u);
        size_t at = p.r.out.find("WARNING: movie has odd parameters");
        if (*c.warning == 0) {
            EXPECT_EQ(at, std::string::npos) << p.r.out;
        } else {
            ASSERT_NE(at, std::string::npos) << p.r.out;
            EXPECT_EQ(p.r.out.substr(at, p.r.out.find('\n', at) + 1 - at), c.warning);
        }
    }
}

} // namespace
