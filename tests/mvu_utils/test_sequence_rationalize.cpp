// Numbered sequence names and the rational approximation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "mvu_utils/nr_sequence.h"
#include "mvu_utils/rationalize.h"

namespace {

void freeSequence(sequence_stuff &s) {
    std::free(s.prefix);
    std::free(s.suffix);
    std::free(s.format);
}

std::string nameOf(const sequence_stuff &s, int n) {
    char *t = nr_sequence_stuff_to_filename(&s, n);
    std::string out = t ? t : "(null)";
    std::free(t);
    return out;
}

TEST(MvuSequence, NamesTable) {
    struct {
        const char *name;
        const char *prefix;
        int width;
        int limit;
        const char *suffix;
        const char *format;
        int number;
        const char *named;
    } cases[] = {
        {"frame0042.tif", "frame", 4, 10000, ".tif", "%s%04d%s", 43, "frame0043.tif"},
        {"frame0042.tif", "frame", 4, 10000, ".tif", "%s%04d%s", 100000, "frame100000.tif"},
        {"0042.tif", "", 4, 10000, ".tif", "%s%04d%s", 7, "0007.tif"},
        {"take2_shot017.tif", "take2_shot", 3, 1000, ".tif", "%s%03d%s", 18, "take2_shot018.tif"},
        {"dir9/shot5", "dir9/shot", 1, 10, "", "%s%01d%s", 6, "dir9/shot6"},
        {"100%_7.png", "100%_", 1, 10, ".png", "%s%01d%s", 8, "100%_8.png"}, // '%' kept as text
        // No digit: the whole name is the prefix and numbers are appended.
        {"movie.tif", "movie.tif", 0, 1, "", "%s%d%s", 3, "movie.tif3"},
        {"", "", 0, 1, "", "%s%d%s", 12, "12"},
        // Ten digits or more: the limit stays at the largest int.
        {"f12345678901.dpx", "f", 11, 2147483647, ".dpx", "%s%011d%s", 5, "f00000000005.dpx"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sequence_stuff s{};
        nr_filename_to_sequence_stuff(c.name, &s);
        EXPECT_STREQ(s.prefix, c.prefix);
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.limit, c.limit);
        EXPECT_STREQ(s.suffix, c.suffix);
        EXPECT_STREQ(s.format, c.format);
        EXPECT_EQ(nameOf(s, c.number), c.named);
        freeSequence(s);
    }
}

TEST(MvuRationalize, Table) {
    struct {
        double x;
        uint64_t maxNum, maxDen;
        uint64_t num, den;
    } cases[] = {
        {29.97, 0, 0, 2997, 100},
        {30000.0 / 1001.0, 0, 0, 30000, 1001},
        {3.14159265358979, 1000, 1000, 355, 113},
        {0.5, 0, 0, 1, 2},
        {-0.75, 0, 0, 3, 4}, // the fraction of the magnitude
        {2.5, 1, 0, 2, 1},   // 5/2 exceeds the numerator limit: the integer part over 1
        {0, 0, 0, 0, 1},
        {25, 0, 0, 25, 1},
        {1e-9, 0, 0, 0, 1},                  // below half a step of the denominator limit
        {1e12, 0, 0, 1000000000000ull, 1},   // integer part beyond the int range
        {5e9 + 0.5, 0, 0, 5000000000ull, 1}, // 10000000001/2 exceeds the limits
        {1e30, 0, 0, UINT64_MAX, 1},         // clamped to the 64-bit range
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.x);
        uint64_t num = 99, den = 99;
        rationalize(c.x, c.maxNum, c.maxDen, &num, &den);
        EXPECT_EQ(num, c.num);
        EXPECT_EQ(den, c.den);
    }
    uint64_t num = 99, den = 99;
    rationalize(std::nan(""), 0, 0, &num, &den);
    EXPECT_EQ(num, 0u);
    EXPECT_EQ(den, 1u);
    rationalize(INFINITY, 0, 0, &num, &den);
    EXPECT_EQ(num, UINT64_MAX);
    EXPECT_EQ(den, 1u);
    // A term after the first beyond the int range: 2^-32 is 1/4294967296.
    rationalize(1.0 / 4294967296.0, 1ull << 40, 1ull << 40, &num, &den);
    EXPECT_EQ(num, 1u);
    EXPECT_EQ(den, 4294967296ull);
}

} // namespace
