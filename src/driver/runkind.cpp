/*
 * Sorts file names by their text alone, without touching the disk: one test is case-sensitive, the
 * other compares a lowercased copy against a suffix table.
 */
#include "driver/runkind.h"

#include <cctype>
#include <cstring>

namespace {

// The endings of the movies a user keeps, and of the analysis files.
constexpr const char *kMovieAndAnalysisSuffixes[] = {
    ".mov", ".qt",   ".mp4", ".m4v", ".mkv", ".mxf",    ".avi",
    ".mpg", ".mpeg", ".vob", ".ts",  ".dv",  ".tcvtxt", ".vtctxt",
};

} // namespace

bool isanalysisname(const char *out) {
    const char *at = std::strstr(out, ".tcvtxt");
    // 7 is the length of ".tcvtxt"; "a.tcvtxt.tcvtxt" leaves 15 from the first match, so it fails.
    return at && std::strlen(at) == 7;
}

bool ismovieoranalysisname(const std::string &name) {
    std::string lower = name;
    for (char &c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const char *suffix : kMovieAndAnalysisSuffixes) {
        const size_t n = std::strlen(suffix);
        // The size test comes first so that the subtraction cannot wrap on a name shorter than the
        // suffix.
        if (lower.size() >= n && lower.compare(lower.size() - n, n, suffix) == 0)
            return true;
    }
    return false;
}
