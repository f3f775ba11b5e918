// String, length-prefixed string, handle, four-character code and 16.16
// conversions; string helpers and the integer mapping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mvu_utils/nr_conversions.h"
#include "toolbox/memory.h"

namespace {

std::string takeString(char *s) {
    std::string out = s ? s : "(null)";
    std::free(s);
    return out;
}

TEST(MvuConversions, FourCharacterCodes) {
    struct {
        const char *text;
        OSType code;
    } c2oCases[] = {
        {"ab", 0x61622020u},     // two characters and two blanks
        {"abcdef", 0x61626364u}, // the first four only
        {"....", 0u},            // four dots stand for 0
        {"...x", 0x2E2E2E78u},   // not four dots: taken as characters
        {"xy,z", 0x78792020u},   // stops at the comma
        {"", 0x20202020u},
        {"\xff\x80zz", 0xFF807A7Au}, // high bytes replace exactly their own byte
    };
    for (const auto &c : c2oCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c2o(c.text), c.code);
    }
    struct {
        OSType code;
        const char *text;
    } o2cCases[] = {
        {FOUR_CHAR_CODE("vide"), "vide"},
        {0x610A6263u, "a.bc"}, // byte 10 shows as '.'
        {0x61C86263u, "a.bc"}, // byte 200 as well
        {0x7F202020u, ".   "}, // 127 is outside 32..126
        {0u, "...."},
    };
    for (const auto &c : o2cCases)
        EXPECT_EQ(takeString(o2c(c.code)), c.text);
}

TEST(MvuConversions, PascalStringsAndHandles) {
    std::string longText(300, 'q');
    unsigned char *p = c2p(longText.c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(std::memcmp(p + 1, longText.data(), 255), 0);
    EXPECT_EQ(takeString(p2c(p)), std::string(255, 'q'));
    std::free(p);

    p = c2p("hello");
    EXPECT_EQ(p[0], 5);
    EXPECT_EQ(takeString(p2c(p)), "hello");
    std::free(p);
    const unsigned char empty[1] = {0};
    EXPECT_EQ(takeString(p2c(empty)), "");

    Handle h = c2h("movie");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetHandleSize(h), 5); // no terminator
    EXPECT_EQ(takeString(h2c(h)), "movie");
    DisposeHandle(h);
}

TEST(MvuConversions, FixedPoint) {
    struct {
        double x;
        uint32_t f;
    } cases[] = {
        {1.5, 98304u}, {-2, 0u}, {65536, 4294967295u}, {0.0000001, 0u}, {1e30, 4294967295u}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(d2f(c.x), c.f);
    }
    EXPECT_EQ(d2f(std::nan("")), 0u);
    EXPECT_DOUBLE_EQ(f2d(98304u), 1.5);
    EXPECT_DOUBLE_EQ(f2d(0xFFFFFFFFu), 4294967295.0 / 65536.0);
}

TEST(MvuConversions, StringHelpers) {
    EXPECT_EQ(takeString(csubstr("frame0042.tif", 5, 4)), "0042");
    EXPECT_EQ(takeString(csubstr("abc", 1, 0)), "");
    EXPECT_EQ(lastIndexOf("a.b.c", '.'), 3);
    EXPECT_EQ(lastIndexOf("abc", '.'), -1);
    EXPECT_EQ(lastIndexOf("abc", '\0'), -1); // the terminator is not searched

    struct {
        const char *path;
        const char *ext;
    } exts[] = {{"movie.mov", "mov"},         {"movie", ""},     {nullptr, ""}, {"movie.", ""},
                {"dir.v2/movie", "v2/movie"}, {"a.tar.gz", "gz"}};
    for (const auto &e : exts) {
        SCOPED_TRACE(e.path ? e.path : "(null)");
        EXPECT_STREQ(fileExt(e.path), e.ext);
    }
    const char *movie = "movie.mov";
    EXPECT_EQ(fileExt(movie), movie + 6); // points into the path

    EXPECT_EQ(stringsEqual("abc", "abc"), 1);
    EXPECT_EQ(stringsEqual("abc", "abcd"), 0);
    EXPECT_EQ(stringsEqual(nullptr, "abc"), 0);
    EXPECT_EQ(stringsEqual(nullptr, nullptr), 0);
}

TEST(MvuConversions, MapInt) {
    struct {
        int x, a, b, p, q, want;
    } cases[] = {
        {5, 0, 10, 0, 100, 50},
        {1, 0, 3, 0, 10, 3},    // 3.33, fraction dropped
        {-1, 0, 3, 0, 10, -3},  // toward zero, not down
        {5, 10, 0, 0, 100, 50}, // a falling input range
        {0, 0, 10, 100, 0, 100},
        {2000000000, -2000000000, 2000000000, 0, 2000000000, 2000000000}, // no int overflow
        {7, 4, 4, 9, 20, 9}, // an empty input range gives p
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.a << ".." << c.b);
        EXPECT_EQ(nr_map_int(c.x, c.a, c.b, c.p, c.q), c.want);
    }
}

} // namespace
