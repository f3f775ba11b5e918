// Information lines and their value texts, r_d2s, the version banner and
// the drawing-colour setters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <unistd.h>

#include "mvu_utils/mvu_utils.h"
#include "mvu_utils/nr_print.h"

namespace {

// Runs f with stdout redirected by GoogleTest and gives back the text it printed. GoogleTest
// allows one stdout capture at a time, so f must not start another. The flush moves what stdio
// still buffers into the capture before it is read.
std::string captured(const std::function<void()> &f) {
    testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// Builds the expected information line: the label right-aligned in 26 columns, so "x" gets 25
// spaces before it. The size test comes before the subtraction because both are unsigned: 26 - 30
// would wrap to a huge count instead of giving no padding.
std::string line(const std::string &label, const std::string &value) {
    std::string padded = std::string(label.size() < 26 ? 26 - label.size() : 0, ' ') + label;
    return "+ " + padded + " : " + value + " \n";
}

TEST(MvuPrint, InfoLineHas26Columns) {
    // Spelled out rather than built with line(), which fixes the format independently of that
    // helper: one space after the plus and 21 of padding for the five letters of "depth" make 22.
    EXPECT_EQ(captured([] { nr_print_info("depth", "3"); }),
              "+" + std::string(22, ' ') + "depth : 3 \n");
    std::string longLabel(30, 'L'); // wider than the column: printed whole
    EXPECT_EQ(captured([&] { nr_print_info(longLabel.c_str(), "v"); }),
              "+ " + longLabel + " : v \n");
    // The bare line has no space after the plus, unlike the information lines, which end in one.
    EXPECT_EQ(captured([] { nr_print_cr(); }), "+\n");
    // A value longer than 1024 bytes is printed whole, not cut.
    std::string big(3000, 'x');
    EXPECT_EQ(captured([&] { nr_print_info("big", big.c_str()); }), line("big", big));
}

TEST(MvuPrint, DoubleToText) {
    // A whole number that fits a 32-bit int prints without decimals, anything else with two. The
    // int's limits are tried on both sides: 2147483647 stays plain, while 2147483648 gets ".00".
    // Negative zero loses its sign.
    struct {
        double v;
        const char *text;
    } cases[] = {{2.0, "2"},
                 {2.5, "2.50"},
                 {-1.5, "-1.50"},
                 {0.0, "0"},
                 {-0.0, "0"},
                 {29.97, "29.97"},
                 {3e9, "3000000000.00"},
                 {-3e9, "-3000000000.00"},
                 {2147483647.0, "2147483647"},
                 {-2147483648.0, "-2147483648"},
                 {2147483648.0, "2147483648.00"},
                 {std::nan(""), "nan"},
                 {INFINITY, "inf"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.v);
        // The text is allocated for the caller, who has to free it.
        char *s = r_d2s(c.v);
        EXPECT_STREQ(s, c.text);
        std::free(s);
    }
}

TEST(MvuPrint, ValueTexts) {
    // Pascal strings: the first byte holds the length, 5 for both words and 0 for the empty one.
    static const unsigned char hello[] = "\x05hello";
    static const unsigned char maker[] = "\x05Maker";
    static const unsigned char empty[] = "\x00";
    // The fields are stored vertical first but printed horizontal first, so this rectangle reads
    // (20,10,40,30).
    Rect r{10, 20, 30, 40}; // top, left, bottom, right
    struct Case {
        const char *what;
        // Each printer is wrapped in a closure because their parameter lists differ; the loop
        // below can then capture them all alike.
        std::function<void()> print;
        // Dimensions are 16.16 fixed point rounded down: 240.5 prints as 240 and -0.5 as -1. Rates
        // are cut after six decimals, not rounded: 0xFFFF / 65536 is 0.9999847 and prints as
        // 0.999984. INT32_MIN is tried because its magnitude does not fit a 32-bit int. A time
        // range whose end is 0 prints "all" even when a start is given.
        const char *value;
    } cases[] = {
        {"int", [] { nr_print_int("x", -7); }, "-7"},
        {"int of int", [] { nr_print_int_of_int("x", 1, 2); }, "1 of 2"},
        {"int2", [] { nr_print_int2("x", 1, 2); }, "1 / 2"},
        {"int3", [] { nr_print_int3("x", 1, 2, 3); }, "1 / 2 / 3"},
        {"dims", [] { nr_print_dims("x", 720, 486); }, "720 x 486"},
        {"times", [] { nr_print_createmodtime("x", 4000000000u, 5u); }, "4000000000 / 5"},
        {"double", [] { nr_print_double("x", 2.5); }, "2.50"},
        {"frame rate 0", [] { nr_print_d_frame_rate("x", 0); }, "movie"},
        {"frame rate", [] { nr_print_d_frame_rate("x", 29.97); }, "29.97"},
        {"frame rate nan", [] { nr_print_d_frame_rate("x", std::nan("")); }, "nan"},
        {"data rate 0", [] { nr_print_d_data_rate("x", 0); }, "whatever"},
        {"data rate", [] { nr_print_d_data_rate("x", 1000); }, "1000"},
        {"audio mono", [] { nr_print_d_audio_format("x", 48000, 16, 1); }, "48000 / 16 / mono"},
        {"audio stereo", [] { nr_print_d_audio_format("x", 44100.5, 24, 2); },
         "44100.50 / 24 / stereo"},
        {"audio 6", [] { nr_print_d_audio_format("x", 48000, 16, 6); }, "48000 / 16 / 6"},
        {"range all", [] { nr_print_d_time_range("x", 0, 0); }, "all"},
        {"range end", [] { nr_print_d_time_range("x", 0, 2.5); }, "2.500000"},
        {"range both", [] { nr_print_d_time_range("x", 1, 2.5); }, "1.0000 to 2.5000"},
        {"range start only", [] { nr_print_d_time_range("x", 1, 0); }, "all"},
        {"yes", [] { nr_print_yesno("x", 5); }, "yes"},
        {"no", [] { nr_print_yesno("x", 0); }, "no"},
        {"string", [] { nr_print_string("x", hello); }, "hello"},
        {"empty string", [] { nr_print_string("x", empty); }, ""},
        {"ostype", [] { nr_print_ostype("x", FOUR_CHAR_CODE("vide")); }, "vide"},
        {"ostype odd bytes", [] { nr_print_ostype("x", 0x61000A7Fu); }, "a..."},
        {"dimensions", [] { nr_print_dimensions("x", 320 << 16, (240 << 16) | 0x8000); },
         "(320,240)"},
        {"dimensions negative", [] { nr_print_dimensions("x", -(1 << 16), -(1 << 15)); },
         "(-1,-1)"},
        {"time", [] { nr_print_time("x", 1001, 1000); }, "1.001 (1001/1000)"},
        {"rate 1.25", [] { nr_print_rate("x", 0x14000); }, "1.250000"},
        {"rate 1", [] { nr_print_rate("x", 0x10000); }, "1.000000"},
        {"rate 0.5", [] { nr_print_rate("x", 0x8000); }, "0.500000"},
        {"rate 21475/65536", [] { nr_print_rate("x", 21475); }, "0.327682"},
        {"rate largest fraction", [] { nr_print_rate("x", 0xFFFF); }, "0.999984"},
        {"rate -1.25", [] { nr_print_rate("x", -0x14000); }, "-1.250000"},
        {"rate most negative", [] { nr_print_rate("x", INT32_MIN); }, "-32768.000000"},
        {"volume", [] { nr_print_volume("x", -256); }, "-256"},
        {"rect", [&] { nr_print_rect("x", &r); }, "(20,10,40,30)"},
        {"handler",
         [] { nr_print_handler("x", FOUR_CHAR_CODE("mhlr"), FOUR_CHAR_CODE("vide"), maker); },
         "mhlr/vide Maker"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(captured(c.print), line("x", c.value));
    }
}

TEST(MvuPrint, Regions) {
    RgnHandle a = NewRgn();
    RgnHandle b = NewRgn();
    RgnHandle u = NewRgn();
    EXPECT_EQ(captured([] { nr_print_rgn("r", nullptr); }), line("r", "(null)"));
    EXPECT_EQ(captured([&] { nr_print_rgn("r", a); }), line("r", "(empty)"));
    SetRectRgn(a, 1, 2, 3, 4); // left, top, right, bottom
    EXPECT_EQ(captured([&] { nr_print_rgn("r", a); }), line("r", "rectangular (1,2,3,4)"));
    SetRectRgn(b, 3, 2, 5, 4); // beside a: together a rectangle again
    // The two squares share the edge at 3, so the union has no gap and counts as rectangular.
    UnionRgn(a, b, u);
    EXPECT_EQ(captured([&] { nr_print_rgn("r", u); }), line("r", "rectangular (1,2,5,4)"));
    SetRectRgn(b, 3, 4, 5, 6); // diagonal to a: an L-less pair with gaps
    // UnionRgn replaces what u held, so only b has to be moved. The squares now touch just at the
    // corner (3,4), and the printed numbers are the bounds of both.
    UnionRgn(a, b, u);
    EXPECT_EQ(captured([&] { nr_print_rgn("r", u); }), line("r", "nonrectangular (1,2,5,6)"));
    DisposeRgn(a);
    DisposeRgn(b);
    DisposeRgn(u);
}

TEST(MvuPrint, VersionBanner) {
    std::string out = captured([] { nr_print_version("tool.c"); });
    // The last two characters of the name are dropped whatever they are, so "tool.c" appears as
    // "tool". Numbers and dates are matched by shape, since they vary between builds.
    std::regex form("\n:\n:  tool version [0-9]+\\.[0-9]+-\\[[0-9]+\\] "
                    "[0-9]{4}\\.[0-9]{2}\\.[0-9]{2}-[0-9]{2}:[0-9]{2}:[0-9]{2}\n"
                    ":  built on [^\n]+\n:  [^\n]+\n:\n");
    EXPECT_TRUE(std::regex_match(out, form)) << out;
    // Not the name of the machine that built the library (these tests run
    // where it was built): two builds of one commit give the same banner.
    char host[256] = {};
    // One byte less than the zeroed buffer is offered, which keeps the name terminated even if it
    // is cut.
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    std::smatch built;
    // The match refers into out, which therefore has to stay alive and unchanged while built is
    // used.
    ASSERT_TRUE(std::regex_search(out, built, std::regex(":  built on ([^\n]+)\n")));
    EXPECT_NE(built[1].str(), std::string(host));
    // Names shorter than two characters leave nothing; long names stay whole.
    EXPECT_NE(captured([] { nr_print_version("x"); }).find(":   version "), std::string::npos);
    std::string longName(2000, 'n');
    std::string longOut = captured([&] { nr_print_version((longName + ".c").c_str()); });
    EXPECT_NE(longOut.find(":  " + longName + " version "), std::string::npos);
}

TEST(MvuPrint, Colours) {
    RGBColor c{};
    // A level is limited to 0..255 and multiplied by 256: 128 gives 32768, and both 255 and 300
    // give 65280, a little short of full white.
    struct {
        int level;
        unsigned short want;
    } greys[] = {{0, 0}, {1, 256}, {128, 32768}, {255, 65280}, {300, 65280}, {-5, 0}};
    for (const auto &g : greys) {
        GoGrey(g.level);
        GetForeColor(&c);
        EXPECT_EQ(c.red, g.want) << g.level;
        EXPECT_EQ(c.green, g.want);
        EXPECT_EQ(c.blue, g.want);
    }
    RGBColor red{0xFFFF, 0, 0};
    // A red background first, so that the white found below must come from GoBW.
    RGBBackColor(&red);
    GoBW();
    GetForeColor(&c);
    EXPECT_EQ(c.red + c.green + c.blue, 0);
    GetBackColor(&c);
    // The bitwise AND is 0xFFFF only if all three components are, which is full white rather than
    // the 65280 of the brightest grey.
    EXPECT_EQ(c.red & c.green & c.blue, 0xFFFF);
}

} // namespace
