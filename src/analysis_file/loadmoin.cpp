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

#include "console/console.h"
#include "runstate/runstate.h"

namespace {

constexpr int kInitialRecords = 10000;

// Reads one line without its line feed; false at the end of the file with
// nothing read.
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

struct LineReader {
    const std::string &line;
    size_t end; // the part of the line not yet taken: [0, end)
    const char *path;
    int lineno;
    std::string *error;

    // Finds the last `key` before `end` and gives the text after it up to
    // `end`; the line is then cut at the key.
    bool take(const char *key, std::string &value) {
        std::string_view view(line.data(), end);
        size_t at = view.rfind(key);
        if (at == std::string_view::npos)
            return fail(key);
        size_t from = at + std::strlen(key);
        value.assign(line, from, end - from);
        end = at;
        return true;
    }

    bool fail(const char *key) {
        *error = std::string(path) + ": line " + std::to_string(lineno) + ": no value after \"" +
                 key + "\"\n";
        return false;
    }

    // Not-a-number and infinity are taken as read.
    bool takedouble(const char *key, double &out) {
        std::string value;
        if (!take(key, value))
            return false;
        char *stop = nullptr;
        out = std::strtod(value.c_str(), &stop);
        return stop != value.c_str() || fail(key);
    }

    // A movie time outside the int range cannot come from this tool.
    bool takeint(const char *key, int &out) {
        std::string value;
        if (!take(key, value))
            return false;
        char *stop = nullptr;
        errno = 0;
        long long v = std::strtoll(value.c_str(), &stop, 10);
        if (stop == value.c_str() || errno == ERANGE || v < INT_MIN || v > INT_MAX)
            return fail(key);
        out = int(v);
        return true;
    }
};

// Whether `word` stands in `text` as a word of its own: at the start or
// after a blank, and followed by a blank or the end.
bool hasword(std::string_view text, const std::string &word) {
    for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        const size_t after = at + word.size();
        const bool starts = at == 0 || std::isspace(static_cast<unsigned char>(text[at - 1]));
        const bool ends =
            after == text.size() || std::isspace(static_cast<unsigned char>(text[after]));
        if (starts && ends)
            return true;
    }
    return false;
}

} // namespace

int readanalysisfile(FILE *f, const char *path, int echo, std::string &error) {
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
    gsfieldorder = bottomfieldfirst;
    gsrecordedcadences = cadences32;

    int k = 0;
    std::string line;
    while (readline(f, line)) {
        LineReader r{line, line.size(), path, lineno, &error};
        lineno++;
        skipspace(f, lineno);
        framerec &rec = rx[k];
        bool ok = true;
        if (version == 3)
            ok = r.takedouble("avg:", rec.avg) && r.takedouble("xtoy:", rec.xtoy);
        if (ok && version >= 2)
            ok = r.takeint("mt:", rec.mt);
        ok = ok && r.takedouble("r2:", rec.r2) && r.takedouble("r1:", rec.r1);
        if (!ok) {
            numrx = k;
            return -1;
        }
        // What is left in front of r1: on the first line may record the
        // field order and the cadences.
        if (k == 0) {
            const std::string_view front(line.data(), r.end);
            if (hasword(front, std::string(analysisfieldorderkey) + analysistopfirst))
                gsfieldorder = topfieldfirst;
            if (hasword(front, std::string(analysiscadencekey) + analysiscadence2332))
                gsrecordedcadences = cadences2332;
            else if (hasword(front, std::string(analysiscadencekey) + analysiscadencemixed))
                gsrecordedcadences = cadencesmixed;
        }
        k++;
        // Keep the spare record past the last frame.
        if (k + 1 >= rxcapacity) {
            if (rxcapacity > INT_MAX / 2) {
                error = "unable to get memory0\n";
                numrx = k;
                return -1;
            }
            growrecords(rxcapacity * 2);
        }
    }
    numrx = k;
    return 0;
}

int loadmoin(const char *path, int echo) {
    FILE *f = std::fopen(path, "rb");
    if (!f)
        failrun("unable to file: open %s", path);
    std::string error;
    if (readanalysisfile(f, path, echo, error) != 0)
        failrun("%s", error.c_str());
    std::fclose(f);
    return numrx;
}
