// The analysis file: writing and reading back, the older versions, the
// reader's tolerance of blank lines and a missing last line feed, long
// movies, and its failures.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "analysis_file/analysis_file.h"
#include "runstate/runstate.h"
#include "support/run_command.h"

namespace {

std::string writefile(const std::string &name, const std::string &text) {
    std::string dir = scratchdir("analysis_" + name);
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string readfile(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class AnalysisFile : public ::testing::Test {
  protected:
    records r; // fresh for each test
    detection d;
};

TEST_F(AnalysisFile, WritesTheVersion3Layout) {
    r.allocrecords(10, "");
    r.numrx = 3;
    r.rx[1] = framerec{};
    r.rx[1].mt = 1001;
    r.rx[1].xtoy = 0.75;
    r.rx[1].avg = 100.5;
    r.rx[2].v = 1;
    r.rx[2].mt = 2002;
    r.rx[2].r1 = 1.5;
    r.rx[2].r2 = -0.25;
    r.rx[2].xtoy = 1.0;
    r.rx[2].avg = 0.0000004;
    std::string dir = scratchdir("analysis_write");
    std::string path = dir + "/out.tcvtxt";
    ASSERT_EQ(outres(r, d, path.c_str(), "my movie.mov"), 0);
    EXPECT_EQ(readfile(path),
              "VERSION3\nmy movie.mov\n"
              "f:0 v:0 r1:0.000000 r2:0.000000 mt:0 xtoy: 0.000000 avg: 0.000000\n"
              "f:1 v:0 r1:0.000000 r2:0.000000 mt:1001 xtoy: 0.750000 avg: 100.500000\n"
              "f:2 v:1 r1:1.500000 r2:-0.250000 mt:2002 xtoy: 1.000000 avg: 0.000000\n");
}

// A top-field-first source's file: the field order on the first line only,
// in front of r1:; a bottom-field-first one's has no key at all. Reading
// sets the order back, and a file without the key is bottom field first
// whatever was read before. The values read are the same as without it.
TEST_F(AnalysisFile, FieldOrderKeyOnTheFirstLineOnlyWhenTopFirst) {
    std::string dir = scratchdir("analysis_fieldorder");
    std::string top = dir + "/top.tcvtxt";
    std::string bottom = dir + "/bottom.tcvtxt";
    for (fieldorder order : {topfieldfirst, bottomfieldfirst}) {
        r.allocrecords(4, "");
        r.numrx = 3;
        r.rx[1].mt = 1001;
        r.rx[2].v = 1;
        r.rx[2].r1 = 1.5;
        r.rx[2].r2 = 2.5;
        d.gsfieldorder = order;
        ASSERT_EQ(outres(r, d, (order == topfieldfirst ? top : bottom).c_str(), "m.mov"), 0);
        r = records{};
    }
    d.gsfieldorder = bottomfieldfirst;
    EXPECT_EQ(readfile(top),
              "VERSION3\nm.mov\n"
              "f:0 v:0 fieldorder:tff r1:0.000000 r2:0.000000 mt:0 xtoy: 0.000000 avg: 0.000000\n"
              "f:1 v:0 r1:0.000000 r2:0.000000 mt:1001 xtoy: 0.000000 avg: 0.000000\n"
              "f:2 v:1 r1:1.500000 r2:2.500000 mt:0 xtoy: 0.000000 avg: 0.000000\n");
    EXPECT_EQ(readfile(bottom).find("fieldorder"), std::string::npos);

    ASSERT_EQ(loadmoin(r, d, top.c_str(), 0), 3);
    EXPECT_EQ(d.gsfieldorder, topfieldfirst);
    EXPECT_EQ(r.rx[0].r1, 0.0);
    EXPECT_EQ(r.rx[1].mt, 1001);
    EXPECT_EQ(r.rx[2].r2, 2.5);
    r = records{};
    ASSERT_EQ(loadmoin(r, d, bottom.c_str(), 0), 3);
    EXPECT_EQ(d.gsfieldorder, bottomfieldfirst);
    r = records{};

    // Only the first line's front counts, and only the whole key.
    const char *const others[] = {
        "VERSION3\nm.mov\nf:0 v:0 r1:0 r2:0 mt:0 xtoy: 0 avg: 0\n"
        "f:1 v:0 fieldorder:tff r1:0 r2:0 mt:0 xtoy: 0 avg: 0\n",
        "VERSION3\nm.mov\nf:0 v:0 fieldorder:tffx r1:0 r2:0 mt:0 xtoy: 0 avg: 0\n",
        "VERSION3\nm.mov\nf:0 v:0 fieldorder:bff r1:0 r2:0 mt:0 xtoy: 0 avg: 0\n",
    };
    for (const char *text : others) {
        d.gsfieldorder = topfieldfirst;
        std::string path = dir + "/other.tcvtxt";
        std::ofstream(path, std::ios::binary) << text;
        ASSERT_GE(loadmoin(r, d, path.c_str(), 0), 1) << text;
        EXPECT_EQ(d.gsfieldorder, bottomfieldfirst) << text;
        r = records{};
    }
}

// The cadences go beside the field order, only where they are not 3:2
// alone, and come back as written; a file without the key records 3:2
// whatever was read before, and only the whole key on the first line counts.
TEST_F(AnalysisFile, CadenceKeyBesideTheFieldOrder) {
    struct Case {
        fieldorder order;
        cadencekinds cadences;
        const char *front; // the first line up to r1:
    };
    const Case cases[] = {
        {bottomfieldfirst, cadences32, "f:0 v:0 r1:"},
        {bottomfieldfirst, cadences2332, "f:0 v:0 cadence:2332 r1:"},
        {topfieldfirst, cadences2332, "f:0 v:0 fieldorder:tff cadence:2332 r1:"},
        {bottomfieldfirst, cadencesmixed, "f:0 v:0 cadence:32+2332 r1:"},
        {topfieldfirst, cadencesmixed, "f:0 v:0 fieldorder:tff cadence:32+2332 r1:"},
    };
    std::string dir = scratchdir("analysis_cadence");
    std::string path = dir + "/c.tcvtxt";
    for (const Case &c : cases) {
        r.allocrecords(4, "");
        r.numrx = 2;
        r.rx[1].mt = 1001;
        d.gsfieldorder = c.order;
        d.gscadences = c.cadences;
        ASSERT_EQ(outres(r, d, path.c_str(), "m.mov"), 0);
        r = records{};
        d.gscadences = cadences32;
        d.gsfieldorder = bottomfieldfirst;
        d.gsrecordedcadences = cadences2332;
        const std::string text = readfile(path);
        EXPECT_EQ(text.find("VERSION3\nm.mov\n" + std::string(c.front)), 0u) << text;
        EXPECT_EQ(text.find("cadence:", text.find("\nf:1")), std::string::npos) << text;
        ASSERT_EQ(loadmoin(r, d, path.c_str(), 0), 2);
        EXPECT_EQ(d.gsfieldorder, c.order) << c.front;
        EXPECT_EQ(d.gsrecordedcadences, c.cadences) << c.front;
        EXPECT_EQ(r.rx[1].mt, 1001);
        r = records{};
    }

    const char *const others[] = {
        "VERSION3\nm.mov\nf:0 v:0 r1:0 r2:0 mt:0 xtoy: 0 avg: 0\n"
        "f:1 v:0 cadence:2332 r1:0 r2:0 mt:0 xtoy: 0 avg: 0\n",
        "VERSION3\nm.mov\nf:0 v:0 cadence:23321 r1:0 r2:0 mt:0 xtoy: 0 avg: 0\n",
        "VERSION3\nm.mov\nf:0 v:0 xcadence:2332 r1:0 r2:0 mt:0 xtoy: 0 avg: 0\n",
        "VERSION3\nm.mov\nf:0 v:0 cadence:32 r1:0 r2:0 mt:0 xtoy: 0 avg: 0\n",
    };
    for (const char *text : others) {
        d.gsrecordedcadences = cadencesmixed;
        std::ofstream(path, std::ios::binary) << text;
        ASSERT_GE(loadmoin(r, d, path.c_str(), 0), 1) << text;
        EXPECT_EQ(d.gsrecordedcadences, cadences32) << text;
        r = records{};
    }
}

// Written under a temporary name and renamed: the same bytes under the
// name, the temporary file gone, and an older file of the name replaced.
TEST_F(AnalysisFile, WrittenUnderATemporaryNameThenRenamed) {
    r.allocrecords(4, "");
    r.numrx = 3;
    r.rx[2].v = 1;
    r.rx[2].mt = 2002;
    r.rx[2].r1 = 3.5;
    std::string dir = scratchdir("analysis_temp");
    std::string direct = dir + "/direct.tcvtxt";
    ASSERT_EQ(outres(r, d, direct.c_str(), "m.mov"), 0);
    std::string path = dir + "/out.tcvtxt";
    std::string temp = dir + "/temp_1_2.vtctxt";
    std::ofstream(path) << "an older file\n";
    std::ofstream(temp) << "";
    ASSERT_EQ(outres(r, d, path.c_str(), "m.mov", temp.c_str()), 0);
    EXPECT_EQ(readfile(path), readfile(direct));
    EXPECT_GT(readfile(path).size(), 100u);
    EXPECT_FALSE(std::ifstream(temp).good());
}

TEST_F(AnalysisFile, RoundTripKeepsEveryMeasurementAtItsIndex) {
    const int n = 1234;
    r.allocrecords(n + 1, "");
    r.numrx = n;
    for (int k = 0; k < n; k++) {
        r.rx[k].v = k > 1;
        r.rx[k].mt = k * 1001;
        r.rx[k].r1 = k * 0.125;
        r.rx[k].r2 = 255.0 - k * 0.0625;
        r.rx[k].xtoy = k % 7 * 0.5;
        r.rx[k].avg = k % 256;
    }
    std::string dir = scratchdir("analysis_roundtrip");
    std::string path = dir + "/rt.tcvtxt";
    outres(r, d, path.c_str(), "rt.mov");
    r = records{};

    testing::internal::CaptureStdout();
    EXPECT_EQ(loadmoin(r, d, path.c_str(), 1), n);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "filename: rt.mov\n");
    ASSERT_GT(r.rxcapacity, r.numrx);
    for (int k = 0; k < n; k++) {
        EXPECT_EQ(r.rx[k].v, 0);
        EXPECT_EQ(r.rx[k].mt, k * 1001);
        EXPECT_DOUBLE_EQ(r.rx[k].r1, k * 0.125);
        EXPECT_DOUBLE_EQ(r.rx[k].r2, 255.0 - k * 0.0625);
        EXPECT_DOUBLE_EQ(r.rx[k].xtoy, k % 7 * 0.5);
        EXPECT_DOUBLE_EQ(r.rx[k].avg, k % 256);
    }
    // The spare record past the last frame stays zero.
    EXPECT_EQ(r.rx[n].mt, 0);
    EXPECT_EQ(r.rx[n].r1, 0);
}

// The field match goes in front of r1: on the lines of measured frames,
// beside the first line's field order and cadence keys, and comes back with
// its six decimals; a line without it reads as a frame without the match.
TEST_F(AnalysisFile, FieldMatchRoundTripBesideTheFirstLinesKeys) {
    r.allocrecords(5, "");
    r.numrx = 4;
    for (int k = 0; k < 3; k++) {
        r.rx[k].mt = k * 1001;
        r.rx[k].r1 = 1.5 + k;
        r.rx[k].matched = 1;
        r.rx[k].combown = 0.25 + k;
        r.rx[k].comb1prev = k > 0 ? 12.0000004 * k : 0;
        r.rx[k].comb2prev = k > 0 ? 247.0 / k : 0;
    }
    r.rx[3].r1 = 9.5; // not measured
    d.gsfieldorder = topfieldfirst;
    d.gscadences = cadences2332;
    const std::string path = scratchdir("analysis_match") + "/m.tcvtxt";
    ASSERT_EQ(outres(r, d, path.c_str(), "m.mov"), 0);
    const std::string text = readfile(path);
    EXPECT_EQ(text.rfind("VERSION3\nm.mov\nf:0 v:0 fieldorder:tff cadence:2332 mo:0.250000 "
                         "m1:0.000000 m2:0.000000 r1:1.500000 ",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("\nf:2 v:0 mo:2.250000 m1:24.000001 m2:123.500000 r1:3.500000 "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nf:3 v:0 r1:9.500000 "), std::string::npos) << text;

    r = records{};
    d = detection{};
    ASSERT_EQ(loadmoin(r, d, path.c_str(), 0), 4);
    EXPECT_EQ(d.gsfieldorder, topfieldfirst);
    EXPECT_EQ(d.gsrecordedcadences, cadences2332);
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(r.rx[k].matched, 1);
        EXPECT_EQ(r.rx[k].combown, 0.25 + k);
        EXPECT_EQ(r.rx[k].r1, 1.5 + k);
        EXPECT_EQ(r.rx[k].mt, k * 1001);
    }
    EXPECT_EQ(r.rx[0].comb1prev, 0.0);
    EXPECT_EQ(r.rx[1].comb1prev, 12.0);
    EXPECT_EQ(r.rx[2].comb1prev, 24.000001);
    EXPECT_EQ(r.rx[1].comb2prev, 247.0);
    EXPECT_EQ(r.rx[2].comb2prev, 123.5);
    EXPECT_EQ(r.rx[3].matched, 0);
    EXPECT_EQ(r.rx[3].combown, 0.0);
    EXPECT_EQ(r.rx[3].r1, 9.5);
}

// Some of the three keys only, or a key without a number: the line is
// refused with its number, as a line missing any other key is, and the
// records before it stay read.
TEST_F(AnalysisFile, PartialFieldMatchIsRefusedWithItsLine) {
    struct Case {
        const char *front; // the second data line in front of r1:
        const char *key;   // the key the line names
    };
    const Case cases[] = {
        {"mo:1 m1:2 ", "m2:"},
        {"mo:1 m2:3 ", "m1:"},
        {"m1:2 m2:3 ", "mo:"},
        {"m2:3 ", "m1:"},
        {"mo:1 ", "m2:"},
        {"mo: m1:2 m2:3 ", "mo:"},
        {"mo:1 m1:x m2:3 ", "m1:"},
        {"mo:1 m1:2 m2: ", "m2:"},
        {"fieldorder:tff mo:1 m1:2 m2:", "m2:"},
    };
    const std::string first =
        "VERSION3\nm.mov\nf:0 v:0 mo:1 m1:0 m2:0 r1:0 r2:0 mt:0 xtoy: 0 avg: 0\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.front);
        const std::string path =
            writefile("partial.tcvtxt",
                      first + "f:1 v:0 " + c.front + "r1:1 r2:2 mt:1001 xtoy: 0.5 avg: 16\n");
        FILE *f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::string error;
        EXPECT_EQ(readanalysisfile(f, r, d, path.c_str(), 0, error), -1);
        std::fclose(f);
        EXPECT_EQ(error, path + ": line 4: no value after \"" + c.key + "\"\n");
        EXPECT_EQ(r.numrx, 1);
        EXPECT_EQ(r.rx[0].matched, 1);
        r = records{};
    }
}

struct VersionCase {
    const char *name;
    const char *text;
    int records;
    double r1first; // of record 0
    double r1, r2;
    int mt;
    double xtoy, avg; // of record 1
};

TEST_F(AnalysisFile, ReadsEachVersion) {
    const VersionCase cases[] = {
        {"v3",
         "VERSION3\nm.mov\nf:0 v:0 r1:0.5 r2:0.25 mt:0 xtoy: 1 avg: 2\n"
         "f:1 v:1 r1:1.5 r2:2.5 mt:1001 xtoy: 0.5 avg: 16.25\n",
         2, 0.5, 1.5, 2.5, 1001, 0.5, 16.25},
        {"v2", "VERSION2\nm.mov\nf:0 v:0 r1:0.5 r2:0.25 mt:0\nf:1 v:1 r1:1.5 r2:2.5 mt:1001\n", 2,
         0.5, 1.5, 2.5, 1001, 0, 0},
        {"unversioned", "m.mov\nf:0 r1:0.5 r2:0.25\nf:1 r1:1.5 r2:2.5\n", 2, 0.5, 1.5, 2.5, 0, 0,
         0},
        {"blank lines",
         "VERSION3\n\nm.mov\n\n\nf:0 v:0 r1:0 r2:0 mt:0 xtoy: 0 avg: 0\n\n\n"
         "f:1 v:1 r1:1.5 r2:2.5 mt:1001 xtoy: 0.5 avg: 16.25\n\n",
         2, 0, 1.5, 2.5, 1001, 0.5, 16.25},
        {"no last line feed",
         "VERSION3\nm.mov\nf:0 v:0 r1:0 r2:0 mt:0 xtoy: 0 avg: 0\n"
         "f:1 v:1 r1:1.5 r2:2.5 mt:1001 xtoy: 0.5 avg: 16.25",
         2, 0, 1.5, 2.5, 1001, 0.5, 16.25},
        {"not-a-number value",
         "VERSION3\nm.mov\nf:0 v:0 r1:0 r2:0 mt:0 xtoy: 0 avg: 0\n"
         "f:1 v:1 r1:1.5 r2:2.5 mt:1001 xtoy: nan avg: nan\n",
         2, 0, 1.5, 2.5, 1001, NAN, NAN},
    };
    for (const VersionCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = writefile("version.tcvtxt", c.text);
        testing::internal::CaptureStdout();
        EXPECT_EQ(loadmoin(r, d, path.c_str(), 1), c.records);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "filename: m.mov\n");
        EXPECT_EQ(r.rx[0].r1, c.r1first);
        EXPECT_EQ(r.rx[1].r1, c.r1);
        EXPECT_EQ(r.rx[1].r2, c.r2);
        EXPECT_EQ(r.rx[1].mt, c.mt);
        if (std::isnan(c.xtoy)) {
            EXPECT_TRUE(std::isnan(r.rx[1].xtoy));
            EXPECT_TRUE(std::isnan(r.rx[1].avg));
        } else {
            EXPECT_EQ(r.rx[1].xtoy, c.xtoy);
            EXPECT_EQ(r.rx[1].avg, c.avg);
        }
        EXPECT_EQ(r.rx[1].v, 0);
        // Written before the field match was kept: no frame has it.
        EXPECT_EQ(r.rx[0].matched, 0);
        EXPECT_EQ(r.rx[1].matched, 0);
        r = records{};
    }
}

TEST_F(AnalysisFile, HeaderOnlyGivesNoRecords) {
    std::string path = writefile("empty.tcvtxt", "VERSION3\nm.mov\n");
    EXPECT_EQ(loadmoin(r, d, path.c_str(), 0), 0);
    EXPECT_EQ(r.numrx, 0);
}

TEST_F(AnalysisFile, MovieNameWithBlanksComesBackWhole) {
    std::string path = writefile(
        "blanks.tcvtxt", "VERSION3\nmy clip 2.mov\nf:0 v:0 r1:1 r2:2 mt:0 xtoy: 0 avg: 0\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(loadmoin(r, d, path.c_str(), 1), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "filename: my clip 2.mov\n");
}

// Names with control characters are written with them as \xNN, on one
// line, and come back in that form on the "filename:" line; other names,
// backslashes and all, are written and read byte for byte.
TEST_F(AnalysisFile, MovieNamesWithControlCharactersStayOnTheirLine) {
    struct NameCase {
        const char *name;
        std::string movie;   // as given
        std::string written; // the name's line in the file
    } cases[] = {
        {"line feed and escape", "clip\nnext\x1b[31mred\x7f.mov",
         "clip\\x0anext\\x1b[31mred\\x7f.mov"},
        {"tab and carriage return", "a\tb\r.mov", "a\\x09b\\x0d.mov"},
        {"plain", "my clip \\ 2 \xc3\xa9t\xc3\xa9.mov", "my clip \\ 2 \xc3\xa9t\xc3\xa9.mov"},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.name);
        r.allocrecords(3, "");
        r.numrx = 2;
        r.rx[1].r1 = 1.5;
        std::string path = scratchdir("analysis_names") + "/out.tcvtxt";
        ASSERT_EQ(outres(r, d, path.c_str(), c.movie.c_str()), 0);
        const std::string text = readfile(path);
        EXPECT_EQ(text.substr(0, text.find("f:0 ")), "VERSION3\n" + c.written + "\n");
        r = records{};
        testing::internal::CaptureStdout();
        EXPECT_EQ(loadmoin(r, d, path.c_str(), 1), 2);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "filename: " + c.written + "\n");
        EXPECT_EQ(r.rx[1].r1, 1.5);
        r = records{};
    }
}

TEST_F(AnalysisFile, LongMoviesLoad) {
    // 50000 frames is about 28 minutes of NTSC video.
    std::string text = "VERSION3\nlong.mov\n";
    for (int k = 0; k < 50000; k++)
        text += "f:" + std::to_string(k) +
                " v:1 r1:1.000000 r2:2.000000 mt:" + std::to_string(k * 1001) +
                " xtoy: 0.500000 avg: 10.000000\n";
    std::string path = writefile("long.tcvtxt", text);
    EXPECT_EQ(loadmoin(r, d, path.c_str(), 0), 50000);
    EXPECT_EQ(r.rx[49999].mt, 49999 * 1001);
    EXPECT_GT(r.rxcapacity, 50000);
    EXPECT_EQ(r.rx[50000].mt, 0);
}

using AnalysisFileDeath = AnalysisFile;

TEST_F(AnalysisFileDeath, MissingFileEndsTheRun) {
    const std::string line =
        "Cadenzo: cannot open the analysis file /nonexistent/none.tcvtxt: No such file or "
        "directory\n";
    EXPECT_EXIT(loadmoin(r, d, "/nonexistent/none.tcvtxt", 1), ::testing::ExitedWithCode(255),
                "^" + line + "$");
    CommandResult r = runsplit(std::string(CADENZO_BIN) + " /nonexistent/none.tcvtxt");
    EXPECT_EQ(r.err, line);
}

// What is not an analysis file is refused after its first lines, each in
// one line, whatever its size: nothing is read past a line's bound.
TEST_F(AnalysisFile, WhatIsNoAnalysisFileIsRefused) {
    const std::string dir = scratchdir("analysis_notours");
    std::string movie("\0\0\0\x14"
                      "ftypqt  \0\0\x02\0qt  \0\0\0\x08wide",
                      28);
    movie += std::string(1000, '\x5a') + "\n" + std::string(200, '\x01');
    struct NotOurs {
        const char *name;
        std::string text;
        const char *says; // after the path; "" for "is not an analysis file"
    } cases[] = {
        {"empty", "", ""},
        {"blank lines", "\n  \n\t\n", ""},
        {"host name", "buildhost\n", ""},
        {"name line only", "m.mov\n\n", ""},
        {"no keys on line 2", "m.mov\nf:0 v:0 mt:0\n", ""},
        {"one key on line 2", "m.mov\nf:0 r1:0.5\n", ""},
        {"zero bytes", std::string(1 << 20, '\0'), ""},
        {"one endless line", std::string(1 << 20, 'r'), ""},
        {"endless second line", "m.mov\nr1: r2:" + std::string(1 << 20, '0'), ""},
        {"movie", movie,
         " is a movie, not an analysis file; a conversion needs an output name: Cadenzo %s "
         "out.mov"},
    };
    for (const NotOurs &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/notours.tcvtxt";
        std::ofstream(path, std::ios::binary) << c.text;
        FILE *f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::string error;
        testing::internal::CaptureStdout();
        EXPECT_EQ(readanalysisfile(f, r, d, path.c_str(), 1, error), -1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        std::fclose(f);
        std::string says = *c.says ? c.says : " is not an analysis file";
        if (says.find("%s") != std::string::npos)
            says.replace(says.find("%s"), 2, path);
        EXPECT_EQ(error, "Cadenzo: " + path + says + "\n");
        EXPECT_EQ(r.numrx, 0);
        r = records{};
    }
}

// Our own files with a line past the bound, and a file that cannot be read.
TEST_F(AnalysisFile, OverlongLinesAndReadFailuresNameTheFile) {
    const std::string dir = scratchdir("analysis_overlong");
    const std::string data = "f:0 v:0 r1:0 r2:0 mt:0 xtoy: 0 avg: 0\n";
    struct Failing {
        const char *name;
        std::string text;
        std::string says;
        int records;
    } cases[] = {
        {"data line", "VERSION3\nm.mov\n" + data + std::string(5000, ' ') + data,
         ": line 4: longer than 4096 bytes", 1},
        {"name line", "VERSION3\n" + std::string(1 << 20, 'n') + "\n" + data,
         ": line 2: longer than", 0},
    };
    for (const Failing &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/long.tcvtxt";
        std::ofstream(path, std::ios::binary) << c.text;
        FILE *f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::string error;
        EXPECT_EQ(readanalysisfile(f, r, d, path.c_str(), 0, error), -1);
        std::fclose(f);
        EXPECT_EQ(error.rfind(path + c.says, 0), 0u) << error;
        EXPECT_EQ(r.numrx, c.records);
        r = records{};
    }
    // A folder opens as a file but gives no bytes.
    FILE *f = std::fopen(dir.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string error;
    EXPECT_EQ(readanalysisfile(f, r, d, dir.c_str(), 0, error), -1);
    std::fclose(f);
    EXPECT_EQ(error, "Cadenzo: cannot read the analysis file " + dir + ": Is a directory\n");
}

TEST_F(AnalysisFileDeath, UnwritablePathEndsTheRun) {
    r.allocrecords(2, "");
    r.numrx = 1;
    EXPECT_EXIT({ outres(r, d, "/nonexistent/dir/out.tcvtxt", "m.mov"); },
                ::testing::ExitedWithCode(255), "^unable to open /nonexistent/dir/out.tcvtxt\n$");
    // A temporary file that cannot be renamed (to a name in a missing
    // folder): the line names the file that was asked for.
    std::string temp = scratchdir("analysis_norename") + "/temp.vtctxt";
    EXPECT_EXIT({ outres(r, d, "/nonexistent/dir/out.tcvtxt", "m.mov", temp.c_str()); },
                ::testing::ExitedWithCode(255), "^unable to write /nonexistent/dir/out.tcvtxt: ");
}

TEST_F(AnalysisFileDeath, LineWithoutAKeyNamesFileAndLine) {
    std::string path =
        writefile("nokey.tcvtxt", "VERSION3\nm.mov\nf:0 v:0 r1:0 r2:0 mt:0 xtoy: 0 avg: 0\n"
                                  "f:1 v:1 r1:1.5 r2:2.5 xtoy: 0.5 avg: 16.25\n");
    EXPECT_EXIT(loadmoin(r, d, path.c_str(), 0), ::testing::ExitedWithCode(255), "no value after");
    CommandResult r = runsplit(std::string(CADENZO_BIN) + " " + shellquote(path));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, path + ": line 4: no value after \"mt:\"\n") << r.out;
}

} // namespace
