// The detection report: the whole text for a small analysis file, the
// layout of single frame lines, and the report run of the executable.
#include "detect_support.h"

#include <fstream>
#include <sstream>

#include "analysis_file/analysis_file.h"
#include "support/run_command.h"

namespace {

std::string writefile(const std::string &dir, const std::string &name, const std::string &text) {
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The lines of an analysis file, frame k described by its fields.
std::string dataline(int k, double r1, double r2, double xtoy, double avg) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "f:%d v:%d r1:%f r2:%f mt:%d xtoy: %f avg: %f\n", k,
                  k >= 2 ? 1 : 0, r1, r2, k * 1001, xtoy, avg);
    return buf;
}

// 20 frames of phase 0: field 2 repeats at frames 1, 6, 11, 16 and field 1
// at 3, 8, 13, 18 (difference 0.5 against 8); frame 0 empty as an analysis
// leaves it; a cut of ratio 3.27 at frame 7 (position 2, so its picture is
// made from its own field) and one of 6.53 at frame 12; the last frame black.
// The frames at positions 1 and 2 have a higher xtoy.
std::string smallfile() {
    std::string text = "VERSION3\nsmall.mov\n";
    text += dataline(0, 0, 0, 0, 0);
    for (int k = 1; k < 20; k++) {
        double r1 = k % 5 == 3 ? 0.5 : 8;
        double r2 = k % 5 == 1 ? 0.5 : 8;
        if (k == 7)
            r1 = r2 = 20;
        if (k == 12)
            r1 = r2 = 40;
        double xtoy = (k % 5 == 1 || k % 5 == 2) ? 1.5 : 1;
        text += dataline(k, r1, r2, xtoy, k == 19 ? 0.02 : 100);
    }
    return text;
}

// Checked by hand: the scores 5 at the repeats, 2 next to the unscored end
// frames and the cuts; the gaps 4 (x) but for the first repeat of each
// field; every frame of phase 0 with confavg about 2; xtoy means 11 x 1.0 + 0
// over 12 and 8 x 1.5 over 8. The pull list: 18 entries. Both cuts fall on
// position 2 between whole frames, so picture B of each cycle keeps one field
// on each side: the later field of frames 6 and 11 and the earlier field of
// frames 7 and 12 are each rebuilt into a frame. Frame 0 (never captured)
// takes the level of frame 1, so the content starts there and ends at frame
// 17 (frame 18 at position 3 starts no entry, frame 19 is black).
const char *const smallreport =
    "made 20 frames into 18 (rat: 1.111111) should be: 16.000000 \n"
    "000 000 T    |  0|0  0000 20 conf:1.798 confavg:2.004 1:0.00 2:0.00 xtoyrat: 0.000000 "
    "avgval: 0.000000 cutrat: 0.000000 \n"
    "001 000 T =  |  2|5  0000 20 conf:2.351 confavg:2.071 1:8.00 2:0.50 xtoyrat: 1.500000 "
    "avgval: 100.000000 cutrat: 0.000000 \n"
    "002 001 T =  |  0|0  0000 20 conf:1.863 confavg:2.029 1:8.00 2:8.00 xtoyrat: 1.500000 "
    "avgval: 100.000000 cutrat: 0.000000 \n"
    "003 002 T    |  5|0  0000 20 conf:2.272 confavg:2.042 1:0.50 2:8.00 xtoyrat: 1.000000 "
    "avgval: 100.000000 cutrat: 0.693878 \n"
    "004 003 T    |  0|0  0000 20 conf:1.862 confavg:2.020 1:8.00 2:8.00 xtoyrat: 1.000000 "
    "avgval: 100.000000 cutrat: 1.306122 \n"
    "005 004 T    |  0|0  0000 20 conf:1.861 confavg:2.019 1:8.00 2:8.00 xtoyrat: 1.000000 "
    "avgval: 100.000000 cutrat: 1.306122 \n"
    "006 004 T =  |x 2|5  0000 20 conf:2.241 confavg:2.014 1:8.00 2:0.50 xtoyrat: 1.500000 "
    "avgval: 100.000000 cutrat: 0.531250 \n"
    "007 005 T =  |  0|0  0000 20 conf:1.860 confavg:2.013 1:20.00 2:20.00 xtoyrat: 1.500000 "
    "avgval: 100.000000 cutrat: 3.265306 NEWCUT -----------\n"
    "008 006 T   x|  5|2  0000 20 conf:2.244 confavg:2.013 1:0.50 2:8.00 xtoyrat: 1.000000 "
    "avgval: 100.000000 cutrat: 0.350515 \n"
    "009 007 T    |  0|0  0000 20 conf:1.859 confavg:2.013 1:8.00 2:8.00 xtoyrat: 1.000000 "
    "avgval: 100.000000 cutrat: 0.659794 \n"
    "010 008 T    |  0|0  0000 20 conf:1.859 confavg:2.013 1:8.00 2:8.00 xtoyrat: 1.000000 "
    "avgval: 100.000000 cutrat: 1.306122 \n"
    "011 008 T =  |x 2|5  0000 20 conf:2.244 confavg:2.013 1:8.00 2:0.50 xtoyrat: 1.500000 "
    "avgval: 100.000000 cutrat: 0.531250 \n"
    "012 009 T =  |  0|0  0000 20 conf:1.860 confavg:2.013 1:40.00 2:40.00 xtoyrat: 1.500000 "
    "avgval: 100.000000 cutrat: 6.530612 OLDCUT -------------\n"
    "013 010 T   x|  5|2  0000 20 conf:2.241 confavg:2.014 1:0.50 2:8.00 xtoyrat: 1.000000 "
    "avgval: 100.000000 cutrat: 0.192090 \n"
    "014 011 T    |  0|0  0000 20 conf:1.861 confavg:2.019 1:8.00 2:8.00 xtoyrat: 1.000000 "
    "avgval: 100.000000 cutrat: 0.361582 \n"
    "015 012 T    |  0|0  0000 20 conf:1.862 confavg:2.020 1:8.00 2:8.00 xtoyrat: 1.000000 "
    "avgval: 100.000000 cutrat: 1.306122 \n"
    "016 012 T =  |x 0|5  0000 20 conf:2.272 confavg:2.042 1:8.00 2:0.50 xtoyrat: 1.500000 "
    "avgval: 100.000000 cutrat: 0.531250 \n"
    "017 013 T =  |  0|0  0000 20 conf:1.863 confavg:2.029 1:8.00 2:8.00 xtoyrat: 1.500000 "
    "avgval: 100.000000 cutrat: 1.306122 \n"
    "018 014 T   x|  5|2  0000 20 conf:2.351 confavg:2.071 1:0.50 2:8.00 xtoyrat: 1.000000 "
    "avgval: 100.000000 cutrat: 0.693878 \n"
    "019 015 T    |  0|0  0000 20 conf:1.798 confavg:2.004 1:8.00 2:8.00 xtoyrat: 1.000000 "
    "avgval: 0.020000 cutrat: 1.306122 \n"
    "jitsumrat: 0.916667 vs 1.500000\n"
    "content from 0 to 17\n";

// The same report before every picture was taken: 16 entries (the old
// scene's lone fields dropped), the content from frame 1 (frame 0 counted
// -1). Its detection columns are the ones above, byte for byte.
const char *const smallreportbefore =
    "made 20 frames into 16 (rat: 1.250000) should be: 16.000000 \n"
    "-01 000 T    |  0|0  0000 20 conf:1.798 confavg:2.004 1:0.00 2:0.00 xtoyrat: 0.000000 "
    "avgval: 0.000000 cutrat: 0.000000 \n"
    "000 000 T =  |  2|5  0000 20 conf:2.351 confavg:2.071 1:8.00 2:0.50 xtoyrat: 1.500000 "
    "avgval: 100.000000 cutrat: 0.000000 \n"
    "001 000 T =  |  0|0  0000 20 conf:1.863 confavg:2.029 1:8.00 2:8.00 xtoyrat: 1.500000 "
    "avgval: 100.000000 cutrat: 0.000000 \n"
    "002 001 T    |  5|0  0000 20 conf:2.272 confavg:2.042 1:0.50 2:8.00 xtoyrat: 1.000000 "
    "avgval: 100.000000 cutrat: 0.693878 \n"
    "003 002 T    |  0|0  0000 20 conf:1.862 confavg:2.020 1:8.00 2:8.00 xtoyrat: 1.000000 "
    "avgval: 100.000000 cutrat: 1.306122 \n"
    "004 003 T    |  0|0  0000 20 conf:1.861 confavg:2.019 1:8.00 2:8.00 xtoyrat: 1.000000 "
    "avgval: 100.000000 cutrat: 1.306122 \n"
    "005 004 T =  |x 2|5  0000 20 conf:2.241 confavg:2.014 1:8.00 2:0.50 xtoyrat: 1.500000 "
    "avgval: 100.000000 cutrat: 0.531250 \n"
    "006 004 T =  |  0|0  0000 20 conf:1.860 confavg:2.013 1:20.00 2:20.00 xtoyrat: 1.500000 "
    "avgval: 100.000000 cutrat: 3.265306 NEWCUT -----------\n"
    "007 005 T   x|  5|2  0000 20 conf:2.244 confavg:2.013 1:0.50 2:8.00 xtoyrat: 1.000000 "
    "avgval: 100.000000 cutrat: 0.350515 \n"
    "008 006 T    |  0|0  0000 20 conf:1.859 confavg:2.013 1:8.00 2:8.00 xtoyrat: 1.000000 "
    "avgval: 100.000000 cutrat: 0.659794 \n"
    "009 007 T    |  0|0  0000 20 conf:1.859 confavg:2.013 1:8.00 2:8.00 xtoyrat: 1.000000 "
    "avgval: 100.000000 cutrat: 1.306122 \n"
    "010 008 T =  |x 2|5  0000 20 conf:2.244 confavg:2.013 1:8.00 2:0.50 xtoyrat: 1.500000 "
    "avgval: 100.000000 cutrat: 0.531250 \n"
    "011 008 T =  |  0|0  0000 20 conf:1.860 confavg:2.013 1:40.00 2:40.00 xtoyrat: 1.500000 "
    "avgval: 100.000000 cutrat: 6.530612 OLDCUT -------------\n"
    "012 009 T   x|  5|2  0000 20 conf:2.241 confavg:2.014 1:0.50 2:8.00 xtoyrat: 1.000000 "
    "avgval: 100.000000 cutrat: 0.192090 \n"
    "013 010 T    |  0|0  0000 20 conf:1.861 confavg:2.019 1:8.00 2:8.00 xtoyrat: 1.000000 "
    "avgval: 100.000000 cutrat: 0.361582 \n"
    "014 011 T    |  0|0  0000 20 conf:1.862 confavg:2.020 1:8.00 2:8.00 xtoyrat: 1.000000 "
    "avgval: 100.000000 cutrat: 1.306122 \n"
    "015 012 T =  |x 0|5  0000 20 conf:2.272 confavg:2.042 1:8.00 2:0.50 xtoyrat: 1.500000 "
    "avgval: 100.000000 cutrat: 0.531250 \n"
    "016 012 T =  |  0|0  0000 20 conf:1.863 confavg:2.029 1:8.00 2:8.00 xtoyrat: 1.500000 "
    "avgval: 100.000000 cutrat: 1.306122 \n"
    "017 013 T   x|  5|2  0000 20 conf:2.351 confavg:2.071 1:0.50 2:8.00 xtoyrat: 1.000000 "
    "avgval: 100.000000 cutrat: 0.693878 \n"
    "018 014 T    |  0|0  0000 20 conf:1.798 confavg:2.004 1:8.00 2:8.00 xtoyrat: 1.000000 "
    "avgval: 0.020000 cutrat: 1.306122 \n"
    "jitsumrat: 0.916667 vs 1.500000\n"
    "content from 1 to 17\n";

// What the report run prints after the banner: its two header lines, then
// the detection's output.
std::string afterheader(const std::string &out, const std::string &path) {
    std::string header = "analysis of " + path + "\nfilename: small.mov\n";
    size_t at = out.find(header);
    if (at == std::string::npos)
        return "(no header) " + out;
    return out.substr(at + header.size());
}

TEST_F(FreshRecords, GoldenReportOfASmallFile) {
    std::string dir = scratchdir("golden");
    std::string path = writefile(dir, "small.tcvtxt", smallfile());

    CommandResult res = runcommand(std::string(CADENZO_BIN) + " " + shellquote(path));
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(afterheader(res.out, path), smallreport);

    testing::internal::CaptureStdout();
    loadmoin(r, d, path.c_str(), 0);
    int code = moin(r, d, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), smallreport);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(d.gsremove, 24);
    EXPECT_EQ(d.gsfirstpux, 0); // frame 0 whole at position 0
    EXPECT_EQ(d.gslastpux, r.rx[17].pullidx);
    // Before: the only rebuilt entry was 5, frame 7's earlier field.
    std::vector<std::pair<int, int>> rebuilt;
    for (int j = 0; j < r.numpux; j++)
        if (r.pux[j].kind == 3)
            rebuilt.emplace_back(r.pux[j].first, r.pux[j].laterfield);
    const std::vector<std::pair<int, int>> want = {{6, 1}, {7, 0}, {11, 1}, {12, 0}};
    EXPECT_EQ(rebuilt, want);
}

// Two report runs of two different analysis files in one process (A, then
// B, then A again), each on values of its own, print what a process of its
// own prints for each: nothing of one run reaches the next. B is the other
// field order and another movie length.
TEST(ReportRuns, TwoFilesInOneProcessReportAsSeparateProcesses) {
    const std::string dir = scratchdir("two_reports");
    const std::string a = writefile(dir, "small.tcvtxt", smallfile());
    std::string text = "VERSION3\ntop.mov\n";
    for (int k = 0; k < 60; k++) {
        std::string line =
            dataline(k, k % 5 == 1 ? 0.03 : 8 - (k % 4), k % 5 == 3 ? 0.02 : 7 + (k % 3), 1, 90);
        if (k == 0)
            line.insert(line.find("r1:"),
                        std::string(analysisfieldorderkey) + analysistopfirst + " ");
        text += line;
    }
    const std::string b = writefile(dir, "top.tcvtxt", text);

    for (const std::string &path : {a, b, a}) {
        const CommandResult program = runcommand(std::string(CADENZO_BIN) + " " + shellquote(path));
        ASSERT_EQ(program.status, 0);
        const std::string header = "analysis of " + path + "\n";
        const size_t at = program.out.find(header);
        ASSERT_NE(at, std::string::npos) << program.out;

        records r;
        detection d;
        testing::internal::CaptureStdout();
        loadmoin(r, d, path.c_str(), 1);
        moin(r, d, 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), program.out.substr(at + header.size()))
            << path;
    }
}

// The detection's own columns of a per-frame line: from the scores on (the
// two numbers before them count from the content's start).
std::vector<std::string> detectioncolumns(const std::string &report) {
    std::vector<std::string> cols;
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line))
        if (line.find("conf:") != std::string::npos)
            cols.push_back(line.substr(8));
    return cols;
}

TEST(GoldenReport, DetectionColumnsAreThoseOfTheReportBefore) {
    const auto now = detectioncolumns(smallreport);
    EXPECT_EQ(now.size(), 20u);
    EXPECT_EQ(now, detectioncolumns(smallreportbefore));
}

TEST_F(FreshRecords, HundredFramesOfCleanCadence) {
    std::string text = "VERSION3\nclean.mov\n";
    for (int k = 0; k < 100; k++)
        text +=
            dataline(k, k % 5 == 3 ? 0.02 : 7 + (k % 3), k % 5 == 1 ? 0.03 : 8 - (k % 4), 1, 90);
    std::string dir = scratchdir("hundred");
    std::string path = writefile(dir, "clean.tcvtxt", text);
    CommandResult res = runcommand(std::string(CADENZO_BIN) + " " + shellquote(path));
    EXPECT_EQ(res.status, 0);
    EXPECT_NE(res.out.find("filename: clean.mov\n"
                           "made 100 frames into 80 (rat: 1.250000) should be: 80.000000 \n"),
              std::string::npos)
        << res.out;
    EXPECT_NE(res.out.find("\ncontent from 0 to 99\n"), std::string::npos) << res.out;

    loadmoin(r, d, path.c_str(), 0);
    std::string out;
    EXPECT_EQ(runmoin(r, d, 0, out), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(r.numpux, 80);
}

// Runs that end without a pull list print their line and no report, and the
// report run still exits with 0.
TEST_F(FreshRecords, ReportRunWithoutPullListPrintsOnlyTheMessage) {
    struct Case {
        int period;  // a field repeats every this many frames, 0 none
        int segment; // the phase moves on by 2 every this many frames, 0 never
        const char *message;
    } cases[] = {
        {0, 0, "will keep movie as it is, since no 3:2 could be found\n"},
        {6, 0, "found 25 in 30, not implemented yet, will keep movie as it is\n"},
        {5, 8, "not a single patch of 10 frames matching 3/2 found!\n"},
    };
    std::string dir = scratchdir("nopulllist");
    for (const Case &c : cases) {
        std::string text = "VERSION3\nsmall.mov\n";
        int shift = 0;
        for (int k = 0; k < 120; k++) {
            if (c.segment && k % c.segment == 0)
                shift += 2;
            int pos = c.period ? (k + shift) % c.period : -1;
            text += dataline(k, pos == 3 ? 0.02 : 8, pos == 1 ? 0.02 : 8, 1, 50);
        }
        std::string name = "p" + std::to_string(c.period) + "s" + std::to_string(c.segment);
        std::string path = writefile(dir, name + ".tcvtxt", text);
        CommandResult r = runcommand(std::string(CADENZO_BIN) + " " + shellquote(path));
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(afterheader(r.out, path), c.message) << name;
    }
}

// Frame lines for records set by hand.
struct LineCase {
    const char *name;
    int frame, gsfirst;
    double confavg;
    int jitter, gap1, gap2, score1, score2;
    int phases[4];
    int runlen;
    int cut;
    double cutrat;
    const char *start; // the line's beginning
    const char *end;   // the line's end
    int video = videonone;
};

const LineCase linecases[] = {
    {"marks",
     5,
     0,
     1.8,
     1,
     4,
     3,
     5,
     2,
     {1, 1, 1, 1},
     50,
     0,
     0.5,
     "005 004 T = x|  5|2  1111 50 ",
     "cutrat: 0.500000 \n"},
    {"before the content",
     0,
     3,
     1.7,
     0,
     0,
     0,
     0,
     0,
     {6, 0, 2, 2},
     12,
     0,
     0,
     "-03 -02      |  0|0  6022 12 ",
     "cutrat: 0.000000 \n"},
    {"output frame dropping the fraction",
     10,
     3,
     2,
     0,
     0,
     4,
     0,
     5,
     {0, 0, 0, 0},
     99,
     0,
     0,
     "007 005 T    |x 0|5  0000 99 ",
     "\n"},
    {"phase -1 takes two characters",
     4,
     0,
     1,
     0,
     0,
     0,
     1,
     1,
     {3, 3, -1, -1},
     12,
     0,
     0,
     "004 003      |  1|1  33-1-1 12 conf:",
     "\n"},
    {"new cut",
     4,
     0,
     1,
     0,
     0,
     0,
     0,
     0,
     {0, 0, 0, 0},
     9,
     1,
     3.2,
     "004 003 ",
     "cutrat: 3.200000 NEWCUT -----------\n"},
    {"old cut from 4.5 on",
     4,
     0,
     1,
     0,
     0,
     0,
     0,
     0,
     {0, 0, 0, 0},
     9,
     1,
     4.5,
     "004 003 ",
     "cutrat: 4.500000 OLDCUT -------------\n"},
    {"old cut after still frames",
     4,
     0,
     1,
     0,
     0,
     0,
     0,
     0,
     {0, 0, 0, 0},
     9,
     1,
     8000,
     "004 003 ",
     "cutrat: 8000.000000 OLDCUT -------------\n"},
    {"video rebuilt from fields",
     4,
     0,
     1,
     0,
     0,
     0,
     0,
     0,
     {6, 6, 6, 6},
     9,
     0,
     0.5,
     "004 003 ",
     "cutrat: 0.500000 VIDEO fields\n",
     videofields},
    {"video kept whole after a cut",
     4,
     0,
     1,
     0,
     0,
     0,
     0,
     0,
     {6, 6, 6, 6},
     9,
     1,
     9,
     "004 003 ",
     "cutrat: 9.000000 OLDCUT ------------- VIDEO frames\n",
     videoframes},
};

class FrameLine : public FreshRecords, public testing::WithParamInterface<LineCase> {};

TEST_P(FrameLine, Layout) {
    const LineCase &c = GetParam();
    freshrecords(r, d, c.frame + 1);
    r.numpux = 1;
    d.gsfirst = c.gsfirst;
    framerec &f = r.rx[c.frame];
    f.confavg = c.confavg;
    f.jitter = c.jitter;
    f.gap1 = c.gap1;
    f.gap2 = c.gap2;
    f.score1 = c.score1;
    f.score2 = c.score2;
    f.bestphase = c.phases[0];
    f.smoothphase = c.phases[1];
    f.runphase = c.phases[2];
    f.cutphase = c.phases[3];
    f.runlen = c.runlen;
    f.cut = c.cut;
    f.cutrat = c.cutrat;
    f.video = c.video;
    testing::internal::CaptureStdout();
    detectionreport(r, d, 4);
    std::string out = testing::internal::GetCapturedStdout();
    // The summary line, the frames before, then the frame's line.
    std::istringstream in(out);
    std::string line;
    for (int i = 0; i <= c.frame + 1; i++)
        std::getline(in, line);
    line += "\n";
    EXPECT_EQ(line.substr(0, std::string(c.start).size()), c.start) << line;
    ASSERT_GE(line.size(), std::string(c.end).size());
    EXPECT_EQ(line.substr(line.size() - std::string(c.end).size()), c.end) << line;
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameLine, testing::ValuesIn(linecases), CaseName());

// The field match at a frame line's end, from records set by hand: the
// pairing's token, its checked mark, the changed mark, after the cut and
// video marks; nothing for a frame without match measurements, whatever
// else its record holds.
struct MatchCase {
    const char *name;
    int matched, pairing, checked, changed;
    int cut;         // 1: an old cut
    int video;       // a videotreatment
    const char *end; // the line's end
    int rowpairing;  // reportrow::pairing
};

const MatchCase matchcases[] = {
    {"no measurements", 0, pairingown, 1, 1, 0, videonone, "cutrat: 0.500000 \n", pairingnone},
    {"own, checked", 1, pairingown, 1, 0, 0, videonone, "cutrat: 0.500000 pair:own+\n", pairingown},
    {"next, not checked", 1, pairingnext, 0, 0, 0, videonone, "cutrat: 0.500000 pair:next\n",
     pairingnext},
    {"alone, checked, changed", 1, pairingalone, 1, 1, 0, videonone,
     "cutrat: 0.500000 pair:alone+ CHANGED\n", pairingalone},
    {"no pairing, changed", 1, pairingnone, 0, 1, 0, videonone, "cutrat: 0.500000 CHANGED\n",
     pairingnone},
    {"no pairing: a checked mark has nothing to mark", 1, pairingnone, 1, 0, 0, videonone,
     "cutrat: 0.500000 \n", pairingnone},
    {"a pairing out of range shows none", 1, 7, 1, 0, 0, videonone, "cutrat: 0.500000 \n",
     pairingnone},
    {"after the cut and video marks", 1, pairingnext, 1, 1, 1, videofields,
     "cutrat: 9.000000 OLDCUT ------------- VIDEO fields pair:next+ CHANGED\n", pairingnext},
    {"after the cut mark", 1, pairingown, 0, 0, 1, videonone,
     "cutrat: 9.000000 OLDCUT ------------- pair:own\n", pairingown},
};

class MatchMarks : public FreshRecords, public testing::WithParamInterface<MatchCase> {};

TEST_P(MatchMarks, AtTheLineEnd) {
    const MatchCase &c = GetParam();
    freshrecords(r, d, 3);
    r.numpux = 2;
    framerec &f = r.rx[1];
    f.cutrat = c.cut ? 9 : 0.5;
    f.cut = c.cut;
    f.video = c.video;
    f.matched = c.matched;
    f.pairing = c.pairing;
    f.matchchecked = c.checked;
    f.matchchanged = c.changed;
    const reportrow row = makereportrow(r, d, 1, 4);
    EXPECT_EQ(row.matched, c.matched != 0);
    EXPECT_EQ(row.pairing, c.rowpairing);
    EXPECT_EQ(row.matchchanged, c.matched && c.changed);
    testing::internal::CaptureStdout();
    detectionreport(r, d, 4);
    std::istringstream in(testing::internal::GetCapturedStdout());
    std::string line;
    for (int i = 0; i <= 2; i++)
        std::getline(in, line);
    line += "\n";
    ASSERT_GE(line.size(), std::string(c.end).size());
    EXPECT_EQ(line.substr(line.size() - std::string(c.end).size()), c.end) << line;
    // Its neighbours, without measurements, end as before.
    std::getline(in, line);
    EXPECT_EQ(line.substr(line.size() - 9), "0.000000 ") << line;
}

INSTANTIATE_TEST_SUITE_P(Cases, MatchMarks, testing::ValuesIn(matchcases), CaseName());

// The summary counts the frames the match changed once any record has
// match measurements, and is as before without.
TEST_F(FreshRecords, SummaryCountsTheFramesTheMatchChanged) {
    for (int matched : {0, 1}) {
        freshrecords(r, d, 5);
        r.numpux = 4;
        d.matchchanges = 2;
        r.rx[3].matched = matched;
        testing::internal::CaptureStdout();
        detectionreport(r, d, 4);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.substr(0, out.find('\n') + 1),
                  matched ? "made 5 frames into 4 (rat: 1.250000) should be: 4.000000 match "
                            "changed: 2\n"
                          : "made 5 frames into 4 (rat: 1.250000) should be: 4.000000 \n");
    }
}

TEST_F(FreshRecords, JitterLineAndSummary) {
    freshrecords(r, d, 5);
    r.numpux = 4;
    d.gsfirst = 1;
    d.gslast = 3;
    const double xtoy[5] = {1, 2, 4, 8, 16};
    for (int i = 0; i < 5; i++) {
        r.rx[i].xtoy = xtoy[i];
        r.rx[i].jitter = i == 1 || i == 2;
    }
    testing::internal::CaptureStdout();
    detectionreport(r, d, 4);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.substr(0, out.find('\n') + 1),
              "made 5 frames into 4 (rat: 1.250000) should be: 4.000000 \n");
    EXPECT_NE(out.find("\njitsumrat: 8.333333 vs 3.000000\ncontent from 1 to 3\n"),
              std::string::npos)
        << out;
}

} // namespace
