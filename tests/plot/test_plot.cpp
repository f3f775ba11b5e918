// The cadence page: the printed decimals it carries, the page's data for odd
// values, the page of the demo's analysis opened in headless Chromium (no
// error, traces drawn, the phase band's colour changing at a cut, the
// report's line on hover, every frame's line as the report prints it, the
// screenshot), and --plot on each run, with its refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "detect/detect.h"
#include "plot/plot.h"
#include "runstate/runstate.h"
#include "support/ffmpeg_movies.h"
#include "support/run_command.h"

namespace {

constexpr const char *kChromium = "/usr/bin/chromium";

bool exists(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> splitlines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The report's frame lines: those between the summary and the jitter line.
std::vector<std::string> reportlines(const std::string &out) {
    std::vector<std::string> lines;
    bool inside = false;
    for (const std::string &line : splitlines(out)) {
        if (line.rfind("jitsumrat:", 0) == 0)
            break;
        if (inside)
            lines.push_back(line);
        if (line.rfind("made ", 0) == 0)
            inside = true;
    }
    return lines;
}

// The page's copy of every frame's line against the report's: the first
// frame whose lines differ, with both.
::testing::AssertionResult samelines(const std::vector<std::string> &page,
                                     const std::vector<std::string> &report) {
    if (page.size() != report.size())
        return ::testing::AssertionFailure()
               << "the page has " << page.size() << " lines, the report " << report.size();
    for (size_t i = 0; i < report.size(); i++)
        if (page[i] != report[i])
            return ::testing::AssertionFailure() << "frame " << i << ": the page has\n"
                                                 << page[i] << "\nthe report\n"
                                                 << report[i];
    return ::testing::AssertionSuccess();
}

// The page's self-test findings: key=value lines, and the "line=" ones in
// order.
struct SelfTest {
    std::map<std::string, std::string> values;
    std::vector<std::string> lines;
};

SelfTest selftest(const std::string &dom) {
    SelfTest t;
    size_t at = dom.find("<pre id=\"selftest\">");
    size_t end = dom.find("</pre>", at);
    if (at == std::string::npos || end == std::string::npos)
        return t;
    at += sizeof "<pre id=\"selftest\">" - 1;
    for (const std::string &line : splitlines(dom.substr(at, end - at))) {
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        if (line.compare(0, eq, "line") == 0)
            t.lines.push_back(line.substr(eq + 1));
        else
            t.values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return t;
}

std::string chromium(const std::string &profile, const std::string &args) {
    return std::string("timeout 120 ") + kChromium +
           " --headless --no-sandbox --disable-gpu --no-first-run --hide-scrollbars"
           " --user-data-dir=" +
           shellquote(profile) + " " + args + " 2>/dev/null";
}

#define NEED_CHROMIUM()                                                                            \
    if (access(kChromium, X_OK) != 0)                                                              \
    GTEST_SKIP() << kChromium                                                                      \
                 << " is missing: install Debian's chromium package (scripts/setup.sh) to open "   \
                    "the cadence page in a browser"

} // namespace

// The digits the page carries must give back what printf prints, or
// refuse, so that the page's line is the report's.
TEST(PlotDecimal, GivesPrintfsDigitsOrRefuses) {
    struct Case {
        double value;
        int decimals;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {2.1734, 3},      {0.125, 2},        {0.135, 2},     {2.5e-7, 6}, {-3.14159, 2},
        {255.0, 6},       {0.0, 2},          {1e-9, 6},      {-0.001, 2}, {-1e-9, 6},
        {2147.483647, 6}, {999.9999996, 6},  {1234.5678, 6}, {1e12, 2},   {inf, 6},
        {-inf, 3},        {std::nan(""), 6}, {97.268192, 6}, {60.0, 2},   {0.0049999, 2},
    };
    for (const Case &c : cases) {
        char text[512];
        std::snprintf(text, sizeof text, "%.*f", c.decimals, c.value);
        std::string digits = text;
        digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
        // A plain number: an optional sign and at most nine digits, and no
        // negative zero (whose sign the digits would lose).
        const bool negative = digits[0] == '-';
        const std::string unsigned_ = digits.substr(negative ? 1 : 0);
        const bool plain = unsigned_.find_first_not_of("0123456789") == std::string::npos &&
                           unsigned_.size() <= 9 &&
                           !(negative && unsigned_.find_first_not_of('0') == std::string::npos);
        int32_t got = -1;
        bool ok = plotdecimal(c.value, c.decimals, got);
        EXPECT_EQ(ok, plain) << text;
        if (ok && plain) {
            char back[64];
            std::snprintf(back, sizeof back, "%d", got);
            EXPECT_EQ(std::stoll(digits), std::stoll(back)) << text;
        }
    }
}

// The same over many values of the measurements' ranges, near halves of
// the last printed place too, for every precision the report uses.
TEST(PlotDecimal, AgreesWithPrintfOverTheMeasurementsRanges) {
    unsigned seed = 1;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return double(seed >> 8) / double(1u << 24);
    };
    for (int k = 0; k < 200000; k++) {
        const int decimals = k % 3 == 0 ? 2 : k % 3 == 1 ? 3 : 6;
        double v = next() * std::pow(10.0, int(next() * 8) - 3) * (next() < 0.1 ? -1 : 1);
        if (k % 4 == 0) // a half of the last place, give or take the doubles' spacing
            v = (std::floor(v * std::pow(10.0, decimals)) + 0.5) / std::pow(10.0, decimals);
        char text[512];
        std::snprintf(text, sizeof text, "%.*f", decimals, v);
        int32_t got = 0;
        if (!plotdecimal(v, decimals, got))
            continue; // the text travels as it is
        char back[64];
        std::snprintf(back, sizeof back, "%s%0*d", got < 0 ? "-" : "", decimals + 1,
                      got < 0 ? -got : got);
        std::string expect = back;
        expect.insert(expect.size() - size_t(decimals), ".");
        ASSERT_EQ(expect, text) << "value " << v;
    }
}

// A value printed as no plain number reaches the page as its text.
TEST(PlotPage, CarriesOddValuesAsTextAndNoExternalReference) {
    records r;
    detection d;
    r.allocrecords(4, "");
    r.numrx = 3;
    r.numpux = 0;
    r.rx[1].cutrat = std::numeric_limits<double>::infinity();
    r.rx[2].r1 = -0.001;
    plotheading h;
    h.source = "a \"quoted\" </script> name";
    h.code = -1;
    const std::string page = plotpage(r, d, h);
    EXPECT_NE(page.find("\"r1\":{\"2\":\"-0.00\"}"), std::string::npos);
    EXPECT_NE(page.find("\"cutrat\":{\"1\":\"inf\"}"), std::string::npos);
    EXPECT_NE(page.find("code:-1,"), std::string::npos);
    // The name cannot end the script it sits in.
    EXPECT_EQ(page.find("</script> name"), std::string::npos);
    EXPECT_EQ(page.find("/*@CADENZO_DATA@*/"), std::string::npos);
    for (const char *external : {"http://", "https://", "src=", "@import", "url("})
        EXPECT_EQ(page.find(external), std::string::npos) << external;
}

// The demo's analysis (cuts at frames 200 and 410) through the report run
// with --plot, and its page opened in Chromium.
struct DemoPage : testing::Test {
    static void SetUpTestSuite() {
        // Each test runs in a process of its own, two at a time: a folder
        // of its own, so that one test's set-up does not empty another's.
        dir = scratchdir("demo" + std::to_string(getpid()));
        analysis = dir + "/sample.tcvtxt";
        page = dir + "/sample.html";
        std::system((std::string(CADENZO_SOURCE_DIR) + "/scripts/sample-analysis.sh > " +
                     shellquote(analysis))
                        .c_str());
        report = runcommand(std::string(CADENZO_BIN) + " --plot " + shellquote(page) + " " +
                            shellquote(analysis));
    }
    static std::string dir, analysis, page;
    static CommandResult report;
};
std::string DemoPage::dir, DemoPage::analysis, DemoPage::page;
CommandResult DemoPage::report;

TEST_F(DemoPage, ReportRunWritesThePageBesideTheSameReport) {
    ASSERT_EQ(report.status, 0) << report.out;
    CommandResult plain = runcommand(std::string(CADENZO_BIN) + " " + shellquote(analysis));
    EXPECT_EQ(reportlines(report.out), reportlines(plain.out));
    EXPECT_EQ(reportlines(report.out).size(), 600u);
    const std::string html = readfile(page);
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(html.find("code:0,"), std::string::npos);
    EXPECT_NE(html.find("frames:600,"), std::string::npos);
}

TEST_F(DemoPage, OpensInChromiumDrawsAndShowsTheReportLines) {
    NEED_CHROMIUM();
    ASSERT_EQ(report.status, 0);
    // Hover frame 300; the cut at frame 200 changes the phase from 2 to 4.
    const int hovered = 300, cut = 200;
    CommandResult dom = runcommand(chromium(
        dir + "/profile-dom", "--virtual-time-budget=20000 --window-size=1400,900 "
                              "--dump-dom " +
                                  shellquote("file://" + page + "#selftest=" +
                                             std::to_string(hovered) + "," + std::to_string(cut))));
    ASSERT_EQ(dom.status, 0);
    SelfTest t = selftest(dom.out);
    ASSERT_EQ(t.values.count("hover.line"), 1u) << dom.out.substr(0, 4000);
    EXPECT_EQ(t.values["errors"], "0");
    for (const char *lane : {"overview.r1", "overview.r2", "detail.r1", "detail.r2"})
        EXPECT_GT(std::stoi(t.values[lane]), 1000) << lane;
    EXPECT_NE(t.values["band.before"], t.values["band.after"]);
    EXPECT_NE(t.values["band.before"], t.values["background"]);
    EXPECT_NE(t.values["band.after"], t.values["background"]);
    const std::vector<std::string> lines = reportlines(report.out);
    ASSERT_EQ(lines.size(), 600u);
    EXPECT_EQ(t.values["hover.visible"], "true");
    EXPECT_EQ(t.values["hover.line"], lines[hovered]);
    EXPECT_NE(t.values["hover.output"].find("output frame"), std::string::npos);
    for (const char *key : {"wheel.zoomsin", "wheel.keepsframe", "key.pans", "key.zoomsout"})
        EXPECT_EQ(t.values[key], "true") << key;
    // Every frame's line on the page is the report's.
    EXPECT_TRUE(samelines(t.lines, lines));
}

// An analysis of film, 60 frames of interlaced video from frame 200 (no
// field repeats, combed), and film again from frame 260: the page marks the
// video frames in their colour and prints their lines as the report does.
TEST(MixedPage, ColoursTheFramesTreatedAsVideo) {
    NEED_CHROMIUM();
    const std::string dir = scratchdir("mixed" + std::to_string(getpid()));
    std::string text = "VERSION3\nmixed.mov\n";
    for (int k = 0; k < 460; k++) {
        const bool video = k >= 200 && k < 260;
        double r1 = video ? 6 + (k * 7 % 5) * 0.3 : k % 5 == 3 ? 0.03 : 7 + k % 3;
        double r2 = video ? 6 + (k * 3 % 5) * 0.3 : k % 5 == 1 ? 0.02 : 8 - k % 4;
        if (k == 200 || k == 260)
            r1 = r2 = 60; // the cuts
        if (k == 0)
            r1 = r2 = 0;
        char line[160];
        std::snprintf(line, sizeof line, "f:%d v:%d r1:%f r2:%f mt:%d xtoy: %f avg: %f\n", k,
                      k >= 2 ? 1 : 0, r1, r2, k * 1001, video ? 1.2 : 1.0, video ? 120.0 : 90.0);
        text += line;
    }
    const std::string analysis = dir + "/mixed.tcvtxt", page = dir + "/mixed.html";
    { std::ofstream(analysis) << text; }
    CommandResult report = runcommand(std::string(CADENZO_BIN) + " --plot " + shellquote(page) +
                                      " " + shellquote(analysis));
    ASSERT_EQ(report.status, 0) << report.out;
    const std::vector<std::string> lines = reportlines(report.out);
    ASSERT_EQ(lines.size(), 460u);
    EXPECT_EQ(lines[199].find("VIDEO"), std::string::npos) << lines[199];
    EXPECT_NE(lines[200].find("OLDCUT ------------- VIDEO fields"), std::string::npos)
        << lines[200];
    EXPECT_NE(lines[259].find(" VIDEO fields"), std::string::npos) << lines[259];
    EXPECT_EQ(lines[260].find("VIDEO"), std::string::npos) << lines[260];

    CommandResult dom = runcommand(chromium(
        dir + "/profile", "--virtual-time-budget=20000 --window-size=1400,900 --dump-dom " +
                              shellquote("file://" + page + "#selftest=230,200")));
    ASSERT_EQ(dom.status, 0);
    SelfTest t = selftest(dom.out);
    EXPECT_EQ(t.values["errors"], "0");
    EXPECT_EQ(t.values["video.before"], t.values["background"]);
    EXPECT_EQ(t.values["video.after"], "252,196,25");
    EXPECT_TRUE(samelines(t.lines, lines));
}

// The field match on the page, from records filled by hand: frame i's later
// field goes with pairing i mod 4 (none, its own frame's earlier field, the
// next frame's, neither), checked against the match but where i is a
// multiple of 3, changed by the match where i is a multiple of 5. The lane
// shows each frame's pairing in its colour, pale where it was not checked,
// the changed mark above; the summary gives the count and every line is the
// report's. Records without match measurements get no lane.
TEST(MatchPage, DrawsTheMatchLaneWithTheReportsLines) {
    NEED_CHROMIUM();
    const std::string dir = scratchdir("match" + std::to_string(getpid()));
    const int n = 120, hovered = 60;
    for (int matched : {1, 0}) {
        records r;
        detection d;
        r.allocrecords(n + 1, "");
        r.numrx = n;
        d.gsfirst = 0;
        d.gslast = n - 1;
        for (int i = 0; i < n; i++) {
            framerec &f = r.rx[i];
            f.r1 = i % 5 == 3 ? 0.03 : 7 + i % 3;
            f.r2 = i % 5 == 1 ? 0.02 : 8 - i % 4;
            f.avg = 100;
            f.xtoy = 1;
            f.matched = matched;
            f.pairing = i % 4;
            f.matchchecked = i % 3 != 0 && f.pairing != pairingnone;
            f.matchchanged = i % 5 == 0;
            d.matchchanges += f.matchchanged;
        }
        plotheading h;
        h.source = "match.mov";
        const std::string page = dir + "/match" + std::to_string(matched) + ".html";
        { std::ofstream(page, std::ios::binary) << plotpage(r, d, h); }
        testing::internal::CaptureStdout();
        detectionreport(r, d, h.bestgap);
        const std::vector<std::string> lines = reportlines(testing::internal::GetCapturedStdout());
        ASSERT_EQ(lines.size(), size_t(n));

        CommandResult dom = runcommand(chromium(
            dir + "/profile" + std::to_string(matched),
            "--virtual-time-budget=20000 --window-size=1400,900 --dump-dom " +
                shellquote("file://" + page + "#selftest=" + std::to_string(hovered) + ",30")));
        ASSERT_EQ(dom.status, 0);
        SelfTest t = selftest(dom.out);
        ASSERT_EQ(t.values.count("match.lane"), 1u) << dom.out.substr(0, 4000);
        EXPECT_EQ(t.values["errors"], "0");
        EXPECT_TRUE(samelines(t.lines, lines));
        if (!matched) {
            EXPECT_EQ(t.values["match.lane"], "no");
            EXPECT_EQ(t.values["summary"].find("match"), std::string::npos) << t.values["summary"];
            continue;
        }
        EXPECT_EQ(t.values["match.lane"], "yes");
        EXPECT_NE(t.values["summary"].find("the field match changed 24 frames"), std::string::npos)
            << t.values["summary"];
        EXPECT_NE(lines[hovered + 1].find("pair:own"), std::string::npos) << lines[hovered + 1];

        const std::string lane = "244,246,250";
        const char *const colours[4] = {"", "28,126,214", "247,103,7", "174,62,201"};
        const std::string changed = "33,37,41";
        for (int i = hovered - 4; i <= hovered + 4; i++) {
            const std::string v = t.values["match." + std::to_string(i)];
            const std::string below = v.substr(0, v.find('/')), above = v.substr(v.find('/') + 1);
            const int p = i % 4;
            if (p == pairingnone)
                EXPECT_EQ(below, lane) << "frame " << i;
            else if (i % 3 != 0)
                EXPECT_EQ(below, colours[p]) << "frame " << i;
            else
                EXPECT_TRUE(below != colours[p] && below != lane) << "frame " << i << ": " << below;
            EXPECT_EQ(above, i % 5 == 0 ? changed : lane) << "frame " << i;
        }
    }
}

TEST_F(DemoPage, ScreenshotForTheReadme) {
    NEED_CHROMIUM();
    ASSERT_EQ(report.status, 0);
    const std::string shot = dir + "/cadence-page.png";
    std::remove(shot.c_str());
    CommandResult r = runcommand(
        chromium(dir + "/profile-shot", "--virtual-time-budget=20000 --window-size=1400,860 "
                                        "--screenshot=" +
                                            shellquote(shot) + " " + shellquote("file://" + page)));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(readfile(shot).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

// --plot on a conversion and on an analysis-only run of a telecined movie.
struct MoviePage : testing::Test {
    static std::string movie() {
        return makemovie("plot_tc.mov",
                         "-f lavfi -i testsrc2=s=320x240:r=24000/1001:d=2 -vf "
                         "telecine=first_field=bottom,setfield=bff -c:v rawvideo -pix_fmt uyvy422 "
                         "-tag:v 2vuy");
    }
};

TEST_F(MoviePage, ConversionAndAnalysisOnlyWriteTheSamePage) {
    const std::string src = movie();
    ASSERT_FALSE(src.empty());
    const std::string dir = scratchdir("movie");
    const std::string bin = std::string(CADENZO_BIN) + " -q --plot ";
    CommandResult conv = runcommand(bin + shellquote(dir + "/conv.html") + " " + shellquote(src) +
                                    " " + shellquote(dir + "/out.mov"));
    ASSERT_EQ(conv.status, 0) << conv.out;
    CommandResult only = runcommand(bin + shellquote(dir + "/only.html") + " " + shellquote(src) +
                                    " " + shellquote(dir + "/out.tcvtxt"));
    ASSERT_EQ(only.status, 0) << only.out;
    EXPECT_TRUE(exists(dir + "/out.mov"));
    EXPECT_TRUE(exists(dir + "/out.mov.0.vtctxt"));
    const std::string page = readfile(dir + "/conv.html");
    EXPECT_NE(page.find("code:0,"), std::string::npos);
    EXPECT_NE(page.find("frames:60,"), std::string::npos) << page.substr(0, 200);
    EXPECT_EQ(page, readfile(dir + "/only.html"));
    // No temporary file stays behind.
    CommandResult ls = runcommand("ls " + shellquote(dir));
    EXPECT_EQ(ls.out.find("temp_"), std::string::npos) << ls.out;
}

TEST_F(MoviePage, RefusesABadPageBeforeAnyWork) {
    const std::string src = movie();
    ASSERT_FALSE(src.empty());
    const std::string dir = scratchdir("refused");
    struct Case {
        std::string page;
        std::string line;
    };
    const Case cases[] = {
        {src, "is the input"},
        {dir + "/none/page.html", "page's folder"},
        {dir, "is a folder"},
        {dir + "/out.mov", "would replace the run's output"},
        {dir + "/out.mov.0.vtctxt", "would replace the run's output"},
    };
    for (const Case &c : cases) {
        CommandResult r = runsplit(std::string(CADENZO_BIN) + " -q --plot=" + shellquote(c.page) +
                                   " " + shellquote(src) + " " + shellquote(dir + "/out.mov"));
        EXPECT_EQ(r.status, 255) << c.page;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
        EXPECT_FALSE(exists(dir + "/out.mov")) << c.page;
        CommandResult ls = runcommand("ls " + shellquote(dir));
        EXPECT_EQ(ls.out, "") << c.page;
    }
}
