// The option parser on its own: GNU forms, where the options end, values,
// and the lines it gives for what it does not take.
#include <gtest/gtest.h>

#include <initializer_list>

#include "driver/options.h"

namespace {

// What one parse leaves behind: the verdict, the options as filled in, and the text of the
// refusal. The tests read opts only after ok came back true; on a refusal they look at error
// alone.
struct Parsed {
    bool ok;
    Options opts;
    std::string error;
};

// Runs the parser as main would, on a count and an array of C strings. The result is returned
// after argv is gone, so what the tests read from it must not depend on that array.
Parsed parse(std::initializer_list<const char *> args) {
    // Slot 0 holds the program's name, which is not an argument: with an empty list the count is 1
    // and the positional names are expected to stay empty. The array has no null pointer at its
    // end, so the parser has to stop at the count.
    std::vector<const char *> argv{"Cadenzo"};
    argv.insert(argv.end(), args.begin(), args.end());
    Parsed p;
    p.ok = parseoptions(int(argv.size()), argv.data(), p.opts, p.error);
    return p;
}

// Flattens a list of names into one string that still shows where each name ends: {"a", "b"} gives
// "[a][b]" but {"ab"} gives "[ab]". An empty list gives "", while a list holding one empty name
// would give "[]".
std::string joined(const std::vector<std::string> &v) {
    std::string s;
    for (const std::string &a : v)
        s += "[" + a + "]";
    return s;
}

// One accepted command line and all it should set. The rows are filled by position, so a new field
// has to go into every row in the same order. The argument lists live as long as the table that is
// initialised with them in place; a copy of a row does not keep its list alive.
struct GoodCase {
    std::initializer_list<const char *> args;
    bool help, version, quiet;
    std::optional<fieldorder> order; // none: auto
    // 0 stands for no --threads given. It cannot be confused with a given value, since those run
    // from 1 to 64.
    int threads;
    const char *positional; // joined as [a][b]
};

TEST(Options, AcceptedForms) {
    // A is left empty on purpose. "--field-order=auto" and no option at all both expect it, so the
    // parsed options do not tell the two apart.
    const std::optional<fieldorder> A, B = bottomfieldfirst, T = topfieldfirst;
    const GoodCase cases[] = {
        // No options: the arguments as they were.
        {{"in.mov", "out.mov"}, false, false, false, A, 0, "[in.mov][out.mov]"},
        {{}, false, false, false, A, 0, ""},
        {{"in.mov", "out.mov", "third"}, false, false, false, A, 0, "[in.mov][out.mov][third]"},
        // Short, bundled, long and abbreviated forms.
        {{"-h"}, true, false, false, A, 0, ""},
        {{"--help"}, true, false, false, A, 0, ""},
        {{"--he"}, true, false, false, A, 0, ""},
        {{"--version"}, false, true, false, A, 0, ""},
        {{"--v"}, false, true, false, A, 0, ""},
        {{"-q", "a.mov", "b.mov"}, false, false, true, A, 0, "[a.mov][b.mov]"},
        {{"--quiet", "a.tcvtxt"}, false, false, true, A, 0, "[a.tcvtxt]"},
        {{"-qh"}, true, false, true, A, 0, ""},
        // Values after "=" or as the next argument.
        {{"--field-order=bff", "a"}, false, false, false, B, 0, "[a]"},
        {{"--field-order", "tff", "a"}, false, false, false, T, 0, "[a]"},
        {{"--field-order=auto"}, false, false, false, A, 0, ""},
        {{"--fie=bff"}, false, false, false, B, 0, ""},
        {{"--threads=1", "a", "b"}, false, false, false, A, 1, "[a][b]"},
        {{"--threads", "64"}, false, false, false, A, 64, ""},
        {{"--th", "3"}, false, false, false, A, 3, ""},
        // A value may look like an option.
        {{"--field-order", "bff", "--threads", "2", "-q", "x"}, false, false, true, B, 2, "[x]"},
        // The options end at the first file name, at "--", and "-" alone is
        // a file name; a "--" after a file name lets names with a dash
        // follow.
        {{"--", "-q", "--help"}, false, false, false, A, 0, "[-q][--help]"},
        {{"a.mov", "--", "-q"}, false, false, false, A, 0, "[a.mov][-q]"},
        {{"a.mov", "-"}, false, false, false, A, 0, "[a.mov][-]"},
        {{"-q", "--", "--", "b"}, false, false, true, A, 0, "[--][b]"},
        {{"-", "out.mov"}, false, false, false, A, 0, "[-][out.mov]"},
    };
    for (const GoodCase &c : cases) {
        std::string args;
        for (const char *a : c.args)
            args += std::string(" ") + a;
        // Names the row in each failure below, as the checks themselves are the same for all rows.
        SCOPED_TRACE(args);
        Parsed p = parse(c.args);
        // A refused row ends the whole test here, because the options of a failed parse say
        // nothing worth comparing.
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.opts.help, c.help);
        EXPECT_EQ(p.opts.version, c.version);
        EXPECT_EQ(p.opts.quiet, c.quiet);
        EXPECT_EQ(p.opts.fieldorder, c.order);
        EXPECT_EQ(p.opts.threads, c.threads);
        EXPECT_EQ(joined(p.opts.positional), c.positional);
    }
}

TEST(Options, PlotTakesThePagesName) {
    const struct {
        std::initializer_list<const char *> args;
        const char *plot;
        const char *positional;
    } cases[] = {
        {{"--plot=page.html", "a.tcvtxt"}, "page.html", "[a.tcvtxt]"},
        {{"--plot", "-odd.html", "-q", "a.mov", "b.mov"}, "-odd.html", "[a.mov][b.mov]"},
        {{"--pl", "p.html", "--", "-a.mov"}, "p.html", "[-a.mov]"},
        {{"a.tcvtxt"}, "", "[a.tcvtxt]"},
        // With "=" any name is the page's; the run refuses it at an
        // existing file that is not one of its pages.
        {{"--plot=in.mov", "a.tcvtxt"}, "in.mov", "[a.tcvtxt]"},
        {{"--plot", "movie.html", "a.tcvtxt"}, "movie.html", "[a.tcvtxt]"},
        {{"--plot", "page.mov.html", "a.tcvtxt"}, "page.mov.html", "[a.tcvtxt]"},
    };
    for (const auto &c : cases) {
        Parsed p = parse(c.args);
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.opts.plot, c.plot);
        EXPECT_EQ(joined(p.opts.positional), c.positional);
    }
}

// A refused command line and the whole text of its refusal. The text has no "Cadenzo: " in front,
// no hint at --help and no newline; those belong to the line the program prints.
struct BadCase {
    std::initializer_list<const char *> args;
    const char *error;
};

// Errors are compared whole, so a change of wording has to be made here too. They quote the part
// at fault: "-qx" is refused for '-x' alone, since q is a known letter. "--threads -1" takes -1 as
// the value and fails on its range, not as an unknown option. The twenty nines exceed even 64 bits
// and must be refused, not wrapped into a number that might fit.
TEST(Options, RefusedWithOneLineNamingTheProblem) {
    const BadCase cases[] = {
        {{"--frobnicate", "a", "b"}, "unknown option '--frobnicate'"},
        {{"-x"}, "unknown option '-x'"},
        {{"-qx"}, "unknown option '-x'"},
        {{"--help=yes"}, "option '--help' takes no value"},
        {{"--field-order"}, "option '--field-order' needs a value"},
        {{"--field-order=top"}, "--field-order takes auto, bff or tff, not 'top'"},
        {{"--field-order="}, "--field-order takes auto, bff or tff, not ''"},
        {{"--threads=0"}, "--threads takes a whole number from 1 to 64, not '0'"},
        {{"--threads=65"}, "--threads takes a whole number from 1 to 64, not '65'"},
        {{"--threads", "-1"}, "--threads takes a whole number from 1 to 64, not '-1'"},
        {{"--threads=2x"}, "--threads takes a whole number from 1 to 64, not '2x'"},
        {{"--threads=99999999999999999999"},
         "--threads takes a whole number from 1 to 64, not '99999999999999999999'"},
        {{"--threads"}, "option '--threads' needs a value"},
        {{"--plot"}, "option '--plot' needs a value"},
        {{"--plot=", "a.tcvtxt"}, "--plot takes the name of the page to write"},
        // The page's name forgotten: the next name is a movie's or an
        // analysis file's, which a page must never replace.
        {{"--plot", "episode.mov", "episode.tcvtxt"},
         "--plot takes the page's name, not the movie or analysis file 'episode.mov' (a page "
         "of that name: --plot=episode.mov)"},
        {{"--pl", "in.MOV", "out.mov"},
         "--plot takes the page's name, not the movie or analysis file 'in.MOV' (a page of that "
         "name: --plot=in.MOV)"},
        // Options after a file name.
        {{"a.mov", "-q"},
         "options come before the file names, not '-q' after 'a.mov' (a file whose name starts "
         "with - goes after --)"},
        {{"in.mov", "out.mov", "--plot=p.html"},
         "options come before the file names, not '--plot=p.html' after 'in.mov' (a file whose "
         "name starts with - goes after --)"},
        {{"-q", "in.mov", "--plot=p.html", "out.mov"},
         "options come before the file names, not '--plot=p.html' after 'in.mov' (a file whose "
         "name starts with - goes after --)"},
        // "--" alone ends the options; "---x" names no option.
        {{"---x"}, "unknown option '---x'"},
        {{"--=x"}, "unknown option '--=x'"},
    };
    for (const BadCase &c : cases) {
        std::string args;
        for (const char *a : c.args)
            args += std::string(" ") + a;
        SCOPED_TRACE(args);
        Parsed p = parse(c.args);
        EXPECT_FALSE(p.ok);
        EXPECT_EQ(p.error, c.error);
        // Holds for the table as well: a row whose expected text had a newline in it would pass
        // the comparison above and fail here.
        EXPECT_EQ(p.error.find('\n'), std::string::npos);
    }
}

// Every ending that makes a name a movie's or an analysis file's, in any
// case, and names that only contain one.
TEST(Options, PlotWithoutEqualsRefusesEveryMovieAndAnalysisEnding) {
    // Only the last ending counts, and it needs its dot: "a.mov.html" and "mov" are accepted,
    // ".mov" is refused. Longer endings that merely begin like a listed one, such as ".dvd" or
    // ".movie", are accepted too.
    const struct {
        const char *value;
        bool refused;
    } cases[] = {
        {"a.mov", true},    {"a.qt", true},     {"a.mp4", true},       {"a.m4v", true},
        {"a.mkv", true},    {"a.mxf", true},    {"a.avi", true},       {"a.mpg", true},
        {"a.mpeg", true},   {"a.vob", true},    {"a.ts", true},        {"a.dv", true},
        {"a.tcvtxt", true}, {"a.vtctxt", true}, {"dir/A.Mp4", true},   {"x.mov.0.vtctxt", true},
        {".mov", true},     {"a.html", false},  {"a.mov.html", false}, {"mov", false},
        {"a.dvd", false},   {"a.tsv", false},   {"a_mov", false},      {"a.movie", false},
    };
    // Each name is tried in both forms. As a separate argument its ending decides; after "=" the
    // same name must be accepted whatever its ending.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        Parsed p = parse({"--plot", c.value, "in.tcvtxt"});
        EXPECT_EQ(p.ok, !c.refused) << p.error;
        // The joined string is a temporary that lives until the end of this statement, long enough
        // for the parse. Taking its c_str() in a statement of its own would leave a dangling
        // pointer.
        Parsed q = parse({(std::string("--plot=") + c.value).c_str(), "in.tcvtxt"});
        EXPECT_TRUE(q.ok) << q.error;
    }
}

// The result codes are searched for with their line start, padding and trailing blanks, so that 0
// is not found inside 100 and 25 is not found in some other number. The codes are right-aligned in
// five columns, which a change of layout has to keep or change here as well.
TEST(Options, HelpNamesEveryRunOptionAndResultCode) {
    std::string h = helptext("Cadenzo");
    for (const char *s :
         {"Cadenzo [OPTION]... IN.mov OUT.mov", "Cadenzo [OPTION]... IN.mov OUT.tcvtxt",
          "Cadenzo [OPTION]... FILE.tcvtxt", "-h, --help", "--version", "-q, --quiet",
          "--field-order=ORDER", "--threads=N", "--plot=PAGE.html", "OUT.mov.CODE.vtctxt",
          "\n    0  ", "\n   -1  ", "\n   25  ", "\n  100  ", "\n  101  ", "\n  255  "})
        EXPECT_NE(h.find(s), std::string::npos) << s;
    // Fits a terminal of 80 columns.
    size_t start = 0;
    // Walks the text from newline to newline; end - start is the line's length without its
    // newline, so exactly 80 passes. For "ab\ncd\n" it measures 2 - 0 and then 5 - 3. The length
    // is in bytes, which equals columns as long as the help is plain ASCII.
    for (size_t end; (end = h.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 80u) << h.substr(start, end - start);
}

} // namespace
