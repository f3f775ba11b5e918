// Argument lookup by position and key, items, hexadecimal values and defaults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mvu_utils/nr_args.h"
#include "mvu_utils/nr_conversions.h"

namespace {

struct Argv {
    std::vector<std::string> words;
    std::vector<const char *> ptrs;
    explicit Argv(std::vector<std::string> w) : words(std::move(w)) {
        for (auto &s : words)
            ptrs.push_back(s.c_str());
        ptrs.push_back(nullptr);
    }
    int argc() const { return int(words.size()); }
    const char *const *argv() const { return ptrs.data(); }
};

TEST(MvuArgs, FindArgTable) {
    Argv a({"prog", "-v", "in.mov", "--size=3,4", "out.mov", "--rates", "--mask=0x1F",
            "--list=a,,b", "--n=12abc", "--bad=zz"});
    struct Case {
        const char *name;
        int found;
        const char *text; // expected value when found
        int value;        // expected int when found
    } cases[] = {
        {"1", 1, "in.mov", 0},      // positional: -v is passed over
        {"2", 1, "out.mov", 0},     // the second word not beginning with '-'
        {"3", 0, nullptr, 0},       // only two positional words
        {"-1", 0, nullptr, 0},      // negative position matches nothing
        {"size", 1, "3,4", 3},      // key with '=' value
        {"v", 0, nullptr, 0},       // -v lacks the second '-'
        {"rate", 1, "1", 1},        // a key that only begins the argument matches, value "1"
        {"mask", 1, "0x1F", 31},    // hexadecimal after 0x
        {"n", 1, "12abc", 12},      // decimal read from the start
        {"bad", 1, "zz", 0},        // a value that does not read stores 0
        {"missing", 0, nullptr, 0}, // no such key
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int value = -777;
        const char *text = "untouched";
        int found = nr_find_arg(a.argc(), a.argv(), c.name, &value, &text);
        EXPECT_EQ(found, c.found);
        if (c.found) {
            EXPECT_STREQ(text, c.text);
            EXPECT_EQ(value, c.value);
        } else {
            EXPECT_EQ(value, -777); // nothing stored without a match
            EXPECT_STREQ(text, "untouched");
        }
    }
    // Optional outs may be absent.
    EXPECT_EQ(nr_find_arg(a.argc(), a.argv(), "size", nullptr, nullptr), 1);
}

TEST(MvuArgs, ItemsAndTypedDefaults) {
    Argv a({"prog", "-v", "in.mov", "--size=3,4", "out.mov", "--mask=0x1F", "--list=a,,b", "--flag",
            "--rate=29.97,x", "--codec=avc1,apcn", "--big=99999999999,0xFFFFFFFF"});
    int n = a.argc();
    const char *const *v = a.argv();
    EXPECT_EQ(nr_find_arg_int(n, v, "size", 0, -1), 3);
    EXPECT_EQ(nr_find_arg_int(n, v, "size", 1, -1), 4);
    EXPECT_EQ(nr_find_arg_int(n, v, "size", 2, -1), -1); // no item 2
    EXPECT_EQ(nr_find_arg_int(n, v, "flag", 0, -1), 1);  // --flag alone is "1"
    EXPECT_EQ(nr_find_arg_int(n, v, "mask", 0, -1), 31);
    EXPECT_EQ(nr_find_arg_int(n, v, "nothere", 0, 42), 42);
    EXPECT_EQ(nr_find_arg_int(n, v, "rate", 1, 42), 42); // "x" does not read
    // Out-of-range decimal is clamped, hexadecimal keeps 32 bits.
    EXPECT_EQ(nr_find_arg_int(n, v, "big", 0, 0), 2147483647);
    EXPECT_EQ(nr_find_arg_int(n, v, "big", 1, 0), -1);

    // a,,b: item 1 is empty, item 2 is b, item 3 is missing.
    EXPECT_STREQ(nr_find_arg_string(n, v, "list", 0, "def"), "a,,b"); // runs to the end
    EXPECT_STREQ(nr_find_arg_string(n, v, "list", 1, "def"), "def");
    EXPECT_STREQ(nr_find_arg_string(n, v, "list", 2, "def"), "b");
    EXPECT_STREQ(nr_find_arg_string(n, v, "list", 3, "def"), "def");
    EXPECT_EQ(r_find_arg_index(n, v, "list", 1), nullptr);
    EXPECT_STREQ(r_find_arg_index(n, v, "size", 0), "3,4"); // not cut at the comma
    EXPECT_STREQ(nr_find_arg_string(n, v, "2", 0, "def"), "out.mov");

    EXPECT_DOUBLE_EQ(nr_find_arg_double(n, v, "rate", 0, 1.0), 29.97);
    EXPECT_DOUBLE_EQ(nr_find_arg_double(n, v, "rate", 1, 1.5), 1.5);
    EXPECT_DOUBLE_EQ(nr_find_arg_double(n, v, "gone", 0, 2.5), 2.5);

    EXPECT_EQ(nr_find_arg_ostype(n, v, "codec", 0, 0), FOUR_CHAR_CODE("avc1"));
    EXPECT_EQ(nr_find_arg_ostype(n, v, "codec", 1, 0), FOUR_CHAR_CODE("apcn"));
    EXPECT_EQ(nr_find_arg_ostype(n, v, "codec", 2, 7u), 7u);
    EXPECT_EQ(nr_find_arg_ostype(n, v, "size", 0, 0), FOUR_CHAR_CODE("3   ")); // stops at ','
}

TEST(MvuArgs, LongNamesAreLookedUpInFull) {
    // Two keys that agree in their first 1100 characters and differ after:
    // a lookup cut short would take the first for the second.
    std::string common(1100, 'k');
    std::string nameA = common + "alpha";
    std::string nameB = common + "beta";
    Argv a({"prog", "--" + nameA + "=1", "--" + nameB + "=2"});
    EXPECT_EQ(nr_find_arg_int(a.argc(), a.argv(), nameB.c_str(), 0, 0), 2);
    EXPECT_EQ(nr_find_arg_int(a.argc(), a.argv(), nameA.c_str(), 0, 0), 1);
    EXPECT_EQ(nr_find_arg_int(a.argc(), a.argv(), (common + "gamma").c_str(), 0, 9), 9);
}

} // namespace
