// Reader of the analysis file, versions 3, 2 and unversioned.
//
// Data lines are read from the back: each value is taken after the last
// occurrence of its key, and the line is cut there before the next key is
// looked for, so the "f:" and "v:" fields in front are never read. Lines of
// any length are taken; the record arrays grow as lines come, always keeping
// one spare record past the last frame.
#include "analysis_file/analysis_file.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "driver/runstate.h"

namespace {

constexpr int kInitialRecords = 10000;

[[noreturn]] void fail(const char *text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
    std::exit(-1);
}

// Reads one line without its line feed; false at the end of the file with
// nothing read. `*hadLine` tells whether any byte was read.
bool readline(FILE *f, std::string &line) {
    line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n')
            return true;
        line.push_back(char(c));
    }
    return any;
}

// Skips white space, counting the line feeds passed.
void skipspace(FILE *f, int &lineno) {
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        if (c == '\n')
            lineno++;
        if (!std::isspace(c)) {
            std::ungetc(c, f);
            return;
        }
    }
}

// Reads a word: the characters up to the next white space.
std::string readword(FILE *f) {
    std::string w;
    int c;
    while ((c = std::fgetc(f)) != EOF && !std::isspace(c))
        w.push_back(char(c));
    if (c != EOF)
        std::ungetc(c, f);
    return w;
}

[[noreturn]] void badline(const char *path, int lineno, const char *key) {
    std::printf("%s: line %d: no value after \"%s\"\n", path, lineno, key);
    std::fflush(stdout);
    std::exit(-1);
}

// Finds the last `key` in line[0, *end), reads the number after it and sets
// *end to the key's start. Not-a-number and infinity are taken as read.
double takedouble(const std::string &line, size_t &end, const char *key, const char *path,
                  int lineno) {
    std::string_view view(line.data(), end);
    size_t at = view.rfind(key);
    if (at == std::string_view::npos)
        badline(path, lineno, key);
    std::string value(line, at + std::strlen(key), end - at - std::strlen(key));
    char *stop = nullptr;
    double d = std::strtod(value.c_str(), &stop);
    if (stop == value.c_str())
        badline(path, lineno, key);
    end = at;
    return d;
}

int takeint(const std::string &line, size_t &end, const char *key, const char *path, int lineno) {
    std::string_view view(line.data(), end);
    size_t at = view.rfind(key);
    if (at == std::string_view::npos)
        badline(path, lineno, key);
    std::string value(line, at + std::strlen(key), end - at - std::strlen(key));
    char *stop = nullptr;
    errno = 0;
    long long v = std::strtoll(value.c_str(), &stop, 10);
    if (stop == value.c_str())
        badline(path, lineno, key);
    // A movie time outside the int range cannot come from this tool.
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
        badline(path, lineno, key);
    end = at;
    return int(v);
}

} // namespace

int loadmoin(const char *path, int echo) {
    FILE *f = std::fopen(path, "rb");
    if (!f) {
        std::printf("unable to file: open %s\n", path);
        std::fflush(stdout);
        std::exit(-1);
    }

    int lineno = 1;
    skipspace(f, lineno);
    int version = 0;
    std::string word = readword(f);
    if (word == "VERSION2") {
        version = 2;
        skipspace(f, lineno);
        word = readword(f);
    }
    if (word == "VERSION3") {
        version = 3;
        skipspace(f, lineno);
        word = readword(f);
    }
    // The movie name is the rest of its line, so that a path with blanks in
    // it comes back whole.
    std::string rest;
    readline(f, rest);
    std::string moviename = word + rest;
    while (!moviename.empty() && std::isspace(static_cast<unsigned char>(moviename.back())))
        moviename.pop_back();
    lineno++;
    skipspace(f, lineno);
    if (echo)
        std::printf("filename: %s\n", moviename.c_str());

    allocrecords(kInitialRecords);

    int k = 0;
    std::string line;
    while (readline(f, line)) {
        int thisline = lineno;
        lineno++;
        skipspace(f, lineno);
        size_t end = line.size();
        framerec &r = rx[k];
        if (version == 3) {
            r.avg = takedouble(line, end, "avg:", path, thisline);
            r.xtoy = takedouble(line, end, "xtoy:", path, thisline);
        }
        if (version >= 2)
            r.mt = takeint(line, end, "mt:", path, thisline);
        r.r2 = takedouble(line, end, "r2:", path, thisline);
        r.r1 = takedouble(line, end, "r1:", path, thisline);
        k++;
        // Keep the spare record past the last frame.
        if (k + 1 >= rxcapacity) {
            if (rxcapacity > INT_MAX / 2)
                fail("unable to get memory0\n");
            growrecords(rxcapacity * 2);
        }
    }
    std::fclose(f);
    numrx = k;
    return numrx;
}
