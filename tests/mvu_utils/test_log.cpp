// Logging by level, line ends, formatting into new strings and entering the
// toolbox once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "mvu_utils/mvu_utils.h"

namespace {

// Takes a plain function pointer, so the lambdas passed in must capture nothing.
std::string captured(void (*f)()) {
    testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST(MvuLog, LevelsAndLineEnds) {
    // Everything below rests on this threshold: at 1, messages of level 0 and 1 are printed, those
    // of level 2 and 3 give no output.
    ASSERT_EQ(g_verbosity, 1);
    EXPECT_EQ(captured([] { nr_printf(2, "hidden"); }), "");
    EXPECT_EQ(captured([] { nr_printf(3, "### (%s: %d)\n", "x", 1); }), "");
    EXPECT_EQ(captured([] { nr_printf(1, "EnterMovies();"); }), "EnterMovies();\n");
    // A line end is added after a last byte such as '5' or ';', but not after a newline, a tab,
    // the high byte 0xA9 or an empty text.
    EXPECT_EQ(captured([] { nr_printf(1, "value %d", 5); }), "value 5\n");
    EXPECT_EQ(captured([] { nr_printf(1, "done\n"); }), "done\n");
    EXPECT_EQ(captured([] { nr_printf(1, "tab\t"); }), "tab\t");
    EXPECT_EQ(captured([] { nr_printf(1, "high \xc3\xa9"); }), "high \xc3\xa9");
    EXPECT_EQ(captured([] { nr_printf(0, "level zero"); }), "level zero\n");
    // Static, so the lambda can use it without a capture and still convert to a function pointer.
    static const char *empty = "";
    EXPECT_EQ(captured([] { nr_printf(1, empty); }), "");
}

TEST(MvuLog, SprintfGivesAtLeast1024BytesAndNeverCuts) {
    char *s = nr_sprintf("%s %d", "NewMovieFromFile", -2048);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "NewMovieFromFile -2048");
    std::free(s);
    // With the "!" this makes 5001 characters, well past a 1024-byte buffer.
    std::string longtext(5000, 'x');
    s = nr_sprintf("%s!", longtext.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s), longtext + "!");
    std::free(s);
}

TEST(MvuLog, EnterMoviesOnlyOnce) {
    nr_enter_movies();
    EXPECT_EQ(ever_did_enter, 1);
    EXPECT_EQ(ToolboxEntered(), 1);
    GrafPtr first = nullptr;
    GetPort(&first);
    EXPECT_NE(first, nullptr);
    // A repeated set-up that opened another port would show as a different pointer here.
    nr_enter_movies();
    GrafPtr second = nullptr;
    GetPort(&second);
    EXPECT_EQ(first, second);
}

} // namespace
