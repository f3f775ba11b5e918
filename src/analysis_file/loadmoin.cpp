// Reader of the analysis file, versions 3, 2 and unversioned.
//
// The file is read a line at a time, and no line is taken longer than the
// longest this tool writes with a wide margin: a file that is no analysis
// file (a movie, /dev/zero) is refused after its first bytes instead of
// being read into memory whole. What the first lines hold must be ours: a
// "VERSION3" or "VERSION2" line, or else a movie name followed by a data
// line with "r1:" and "r2:"; anything else is refused in one line, as a
// movie when it starts with a movie's atom header. Blank lines and white
// space in front of a line are skipped.
//
// Data lines are read from the back: each value is taken after the last
// occurrence of its key, and the line is cut there before the next key is
// looked for, so the "f:" and "v:" fields in front are never read. In front
// of "r1:" a measured frame's line holds its field match ("mo:", "m1:",
// "m2:"), and the first line the field order and cadence keys. The
// record arrays grow as lines come, one record a data line, always keeping
// one spare record past the last frame: they never hold more records than
// the file has lines.
#include "analysis_file/analysis_file.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "console/console.h"
#include "runstate/runstate.h"

namespace {

constexpr int kInitialRecords = 10000;

// The longest data line taken, in bytes. The lines this tool writes are
// under 200 bytes; the rest is a margin for edited files.
constexpr size_t kMaxDataLine = 4096;

// The longest first line taken (the movie name, after the version word
// when both share it), in bytes: a path of PATH_MAX bytes, each of them
// possibly written as \xNN, with the margin of a data line.
constexpr size_t kEscapedByteSize = 4; // "\xNN"
constexpr size_t kMaxNameLine = size_t(PATH_MAX) * kEscapedByteSize + kMaxDataLine;

// A movie file starts with an atom header: a 4-byte size (0: to the end of
// the file, 1: a 64-bit size follows, else at least the header's 8 bytes)
// and a 4-character type, one of these at the start of a QuickTime or MP4
// movie.
constexpr size_t kAtomHeaderSize = 8;
constexpr const char *kMovieStartTypes[] = {"ftyp", "moov", "mdat", "wide", "free", "skip", "pnot"};

bool startslikemovie(std::string_view head) {
    if (head.size() < kAtomHeaderSize)
        return false;
    uint32_t size = 0;
    for (size_t i = 0; i < 4; i++)
        size = (size << 8) | static_cast<unsigned char>(head[i]);
    if (size > 1 && size < kAtomHeaderSize)
        return false;
    for (const char *type : kMovieStartTypes)
        if (head.substr(4, 4) == type)
            return true;
    return false;
}

bool iswhite(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

enum class Got { Line, End, TooLong, ReadError };

// The lines of a file, each without its line feed; the first bytes are
// also kept apart, to tell a movie.
class Lines {
  public:
    explicit Lines(FILE *f) : f_(f) {
        int c;
        while (head_.size() < kAtomHeaderSize && (c = read()) != EOF)
            head_.push_back(char(c));
    }

    std::string_view head() const { return head_; }

    // The number of the line last read, from 1.
    int lineno() const { return lineno_; }

    // The errno of a failed read.
    int readerror() const { return readerror_; }

    // Reads the next line that is not blank, without the white space in
    // front of it; a line of more than `limit` bytes is not read whole.
    Got next(std::string &line, size_t limit) {
        for (;;) {
            Got got = raw(line, limit);
            if (got != Got::Line)
                return got;
            size_t from = 0;
            while (from < line.size() && iswhite(line[from]))
                from++;
            if (from < line.size()) {
                line.erase(0, from);
                return Got::Line;
            }
        }
    }

  private:
    int read() {
        int c = std::fgetc(f_);
        if (c == EOF && std::ferror(f_) && readerror_ == 0)
            readerror_ = errno != 0 ? errno : EIO;
        return c;
    }

    int get() {
        if (headused_ < head_.size())
            return static_cast<unsigned char>(head_[headused_++]);
        return read();
    }

    Got raw(std::string &line, size_t limit) {
        line.clear();
        lineno_++;
        bool any = false;
        int c;
        while ((c = get()) != EOF) {
            any = true;
            if (c == '\n')
                return Got::Line;
            if (line.size() == limit)
                return Got::TooLong;
            line.push_back(char(c));
        }
        if (readerror_ != 0)
            return Got::ReadError;
        return any ? Got::Line : Got::End;
    }

    FILE *f_;
    std::string head_;
    size_t headused_ = 0;
    int lineno_ = 0;
    int readerror_ = 0;
};

std::string notours(const Lines &in, const char *path) {
    const std::string name = escapecontrols(path);
    if (startslikemovie(in.head()))
        return "Cadenzo: " + name +
               " is a movie, not an analysis file; a conversion needs an output name: Cadenzo " +
               name + " out.mov\n";
    return "Cadenzo: " + name + " is not an analysis file\n";
}

// The failure of a line that is not Got::Line or Got::End.
std::string linefailure(const Lines &in, const char *path, Got got, size_t limit) {
    if (got == Got::ReadError)
        return "Cadenzo: cannot read the analysis file " + escapecontrols(path) + ": " +
               std::strerror(in.readerror()) + "\n";
    return escapecontrols(path) + ": line " + std::to_string(in.lineno()) + ": longer than " +
           std::to_string(limit) + " bytes\n";
}

// What the first lines of an analysis file hold.
struct Start {
    int version = 0; // 3, 2, or 0 for an unversioned file
    std::string moviename;
    bool hasfirst = false; // whether there is a data line
    std::string first;     // the first data line
    int firstlineno = 0;
};

// Reads the version, the movie name and the first data line. False, with
// `error` the line to print, when the file is not an analysis file or
// cannot be read.
bool readstart(Lines &in, const char *path, Start &s, std::string &error) {
    std::string line;
    Got got = in.next(line, kMaxNameLine);
    if (got != Got::Line) {
        error = got == Got::ReadError ? linefailure(in, path, got, 0) : notours(in, path);
        return false;
    }
    // "VERSION2" may stand in front of "VERSION3"; the name follows on the
    // same line or on a line of its own.
    const std::pair<std::string_view, int> versions[] = {{"VERSION2", 2}, {"VERSION3", 3}};
    for (const auto &[word, version] : versions) {
        if (line.compare(0, word.size(), word) != 0 ||
            (line.size() > word.size() && !iswhite(line[word.size()])))
            continue;
        s.version = version;
        size_t from = word.size();
        while (from < line.size() && iswhite(line[from]))
            from++;
        line.erase(0, from);
        if (!line.empty())
            continue;
        got = in.next(line, kMaxNameLine);
        if (got == Got::End) {
            line.clear();
        } else if (got != Got::Line) {
            error = linefailure(in, path, got, kMaxNameLine);
            return false;
        }
    }
    // The movie name is the rest of its line, so that a path with blanks in
    // it comes back whole.
    while (!line.empty() && iswhite(line.back()))
        line.pop_back();
    s.moviename = std::move(line);

    got = in.next(s.first, kMaxDataLine);
    s.hasfirst = got == Got::Line;
    s.firstlineno = in.lineno();
    if (s.version == 0 && (got == Got::End || got == Got::TooLong ||
                           (got == Got::Line && (s.first.find("r1:") == std::string::npos ||
                                                 s.first.find("r2:") == std::string::npos)))) {
        error = notours(in, path);
        return false;
    }
    if (got == Got::ReadError || got == Got::TooLong) {
        error = linefailure(in, path, got, kMaxDataLine);
        return false;
    }
    return true;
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
        *error = escapecontrols(path) + ": line " + std::to_string(lineno) + ": no value after \"" +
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

// The field match in front of r1: (what is left of the line in r.end):
// all three keys, or none on a line written before the match was kept (the
// record stays unmatched). Some of them only, or a key without a number,
// is refused like any other key.
bool takematch(LineReader &r, framerec &rec) {
    const std::string_view front(r.line.data(), r.end);
    const char *keys[] = {analysiscomb2key, analysiscomb1key, analysiscombownkey};
    bool any = false;
    for (const char *key : keys)
        any = any || front.find(key) != std::string_view::npos;
    if (!any)
        return true;
    if (!r.takedouble(analysiscomb2key, rec.comb2prev) ||
        !r.takedouble(analysiscomb1key, rec.comb1prev) ||
        !r.takedouble(analysiscombownkey, rec.combown))
        return false;
    rec.matched = 1;
    return true;
}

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

int readanalysisfile(FILE *f, records &recs, detection &det, const char *path, int echo,
                     std::string &error) {
    recs.allocrecords(kInitialRecords, "");
    det.gsfieldorder = bottomfieldfirst;
    det.gsrecordedcadences = cadences32;

    Lines in(f);
    Start start;
    if (!readstart(in, path, start, error))
        return -1;
    if (echo)
        std::printf("filename: %s\n", escapecontrols(start.moviename).c_str());

    const int version = start.version;
    int k = 0;
    std::string line = std::move(start.first);
    int lineno = start.firstlineno;
    for (bool have = start.hasfirst; have;) {
        LineReader r{line, line.size(), path, lineno, &error};
        framerec &rec = recs.rx[k];
        bool ok = true;
        if (version == 3)
            ok = r.takedouble("avg:", rec.avg) && r.takedouble("xtoy:", rec.xtoy);
        if (ok && version >= 2)
            ok = r.takeint("mt:", rec.mt);
        ok = ok && r.takedouble("r2:", rec.r2) && r.takedouble("r1:", rec.r1) && takematch(r, rec);
        if (!ok) {
            recs.numrx = k;
            return -1;
        }
        // What is left in front of r1: and the field match on the first line
        // may record the field order and the cadences.
        if (k == 0) {
            const std::string_view front(line.data(), r.end);
            if (hasword(front, std::string(analysisfieldorderkey) + analysistopfirst))
                det.gsfieldorder = topfieldfirst;
            if (hasword(front, std::string(analysiscadencekey) + analysiscadence2332))
                det.gsrecordedcadences = cadences2332;
            else if (hasword(front, std::string(analysiscadencekey) + analysiscadencemixed))
                det.gsrecordedcadences = cadencesmixed;
        }
        k++;
        // Keep the spare record past the last frame.
        if (k + 1 >= recs.rxcapacity) {
            if (recs.rxcapacity > INT_MAX / 2) {
                error = "Cadenzo: the analysis file " + escapecontrols(path) +
                        " has more frames than a run can hold (" + std::to_string(k) + ")\n";
                recs.numrx = k;
                return -1;
            }
            recs.growrecords(recs.rxcapacity * 2, "");
        }
        const Got got = in.next(line, kMaxDataLine);
        if (got != Got::Line && got != Got::End) {
            error = linefailure(in, path, got, kMaxDataLine);
            recs.numrx = k;
            return -1;
        }
        have = got == Got::Line;
        lineno = in.lineno();
    }
    recs.numrx = k;
    return 0;
}

namespace {

// Opens `path` for reading, or ends the run.
FILE *openanalysisfile(const char *path) {
    FILE *f = std::fopen(path, "rb");
    if (!f)
        failrun("Cadenzo: cannot open the analysis file %s: %s", escapecontrols(path).c_str(),
                std::strerror(errno));
    return f;
}

} // namespace

void checkanalysisfile(const char *path) {
    FILE *f = openanalysisfile(path);
    Lines in(f);
    Start start;
    std::string error;
    const bool ours = readstart(in, path, start, error);
    std::fclose(f);
    if (!ours)
        failrun("%s", error.c_str());
}

int loadmoin(records &recs, detection &det, const char *path, int echo) {
    FILE *f = openanalysisfile(path);
    std::string error;
    if (readanalysisfile(f, recs, det, path, echo, error) != 0)
        failrun("%s", error.c_str());
    std::fclose(f);
    return recs.numrx;
}
