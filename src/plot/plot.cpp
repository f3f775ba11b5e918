#include "plot/plot.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>
#include <zlib.h>

#include "detect/detect.h"
#include "runstate/runstate.h"
#include "tempfile/tempfile.h"

// The page's HTML, script and style (page.html, embedded at build time).
extern const char *const cadenzopagetemplate;

namespace {

// Every page's first line, and the comment among its first
// kPlotPageStartBytes that names it.
constexpr const char *kPageDoctype = "<!DOCTYPE html>\n";
constexpr const char *kPageMark = "<!-- The cadence page of Cadenzo";

// Where the template takes the data.
constexpr const char *kDataMark = "/*@CADENZO_DATA@*/";

// The source's nominal rate, 30000/1001 frames a second, for the times the
// page shows (hours:minutes:seconds:frames).
constexpr int kRateNum = 30000;
constexpr int kRateDen = 1001;

// zlib's level for the page's data: 1 to 9; above this the data hardly
// shrinks but compressing takes much longer.
constexpr int kCompressLevel = 1;
// The zlib format (what the browser's "deflate" decompression reads) with
// zlib's default window and memory.
constexpr int kZlibWindowBits = 15;
constexpr int kZlibMemLevel = 8;
constexpr int kCompressStrategy = Z_RLE;

// The per-frame columns, in the order they lie in the data, and the pull
// list's after them. Every column is int32 little-endian, stored byte plane
// by byte plane (all first bytes, then all second bytes, ...), so that the
// mostly-zero high bytes compress to nothing.
const char *const kFrameColumns[] = {"flags", "scores", "phases", "runlen", "conf",  "confavg",
                                     "r1",    "r2",     "xtoy",   "avg",    "cutrat"};
constexpr int kFirstValueColumn = 4; // conf: the reportvalue columns follow in order
const char *const kPullColumns[] = {"kind", "firststep", "span", "laterfield"};

// Bits of the flags column.
constexpr int kFlagTrusted = 1;
constexpr int kFlagJitter = 2;
constexpr int kFlagRepeat1 = 4;
constexpr int kFlagRepeat2 = 8;
constexpr int kFlagCutShift = 4;   // the reportcut, 0..2, in bits 4-5
constexpr int kFlagVideoShift = 6; // the videotreatment, 0..2, in bits 6-7
// The field match: the frame has match measurements, its fieldpairing
// (0..3) in bits 9-10, checked against the match, changed by it.
constexpr int kFlagMatched = 1 << 8;
constexpr int kFlagPairingShift = 9;
constexpr int kFlagMatchChecked = 1 << 11;
constexpr int kFlagMatchChanged = 1 << 12;

// The phases column: each phase + 1 (0 for phasenone .. 7) in 3 bits,
// bestphase lowest.
constexpr int kPhaseBits = 3;

// Most digits an int32 holds for every value of that many digits.
constexpr size_t kMaxDigits = 9;

// Powers of ten for the report's decimals (0 to 9), exact in a double.
constexpr int kPowersOfTen = 10;
constexpr double kPowerOfTen[kPowersOfTen] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
// Scaled values below this (nine digits) take the quick rounding.
constexpr double kQuickLimit = 1e9 - 1;
// How near a half the scaled value's fraction may come before the quick
// rounding could differ from the exact one: far above the product's error.
constexpr double kTieMargin = 1e-6;

struct Planes {
    std::vector<uint8_t> bytes;
    void add(const std::vector<int32_t> &column) {
        const size_t n = column.size();
        const size_t at = bytes.size();
        bytes.resize(at + 4 * n);
        for (size_t i = 0; i < n; i++) {
            uint32_t u = uint32_t(column[i]);
            for (size_t b = 0; b < 4; b++)
                bytes[at + b * n + i] = uint8_t(u >> (8 * b));
        }
    }
};

std::string base64(const uint8_t *data, size_t size) {
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < size; i += 3) {
        uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += table[v & 63];
    }
    if (i < size) {
        uint32_t v = uint32_t(data[i]) << 16 | (i + 1 < size ? uint32_t(data[i + 1]) << 8 : 0);
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += i + 1 < size ? table[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// `text` as a JSON string, safe inside a script element.
std::string jsonstring(const std::string &text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

std::string names(const char *const *list, size_t count) {
    std::string out = "[";
    for (size_t k = 0; k < count; k++)
        out += (k ? "," : "") + jsonstring(list[k]);
    return out + "]";
}

// The compressed columns in base64, or "" when zlib fails.
std::string packdata(const std::vector<uint8_t> &raw) {
    z_stream z{};
    if (deflateInit2(&z, kCompressLevel, Z_DEFLATED, kZlibWindowBits, kZlibMemLevel,
                     kCompressStrategy) != Z_OK)
        return "";
    std::unique_ptr<z_stream, int (*)(z_stream *)> done(&z, deflateEnd);
    std::vector<uint8_t> packed(deflateBound(&z, uLong(raw.size())));
    z.next_in = const_cast<Bytef *>(raw.data());
    z.avail_in = uInt(raw.size());
    z.next_out = packed.data();
    z.avail_out = uInt(packed.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END)
        return "";
    return base64(packed.data(), packed.size() - z.avail_out);
}

} // namespace

bool plotdecimal(double value, int decimals, int32_t &digits) {
    // The quick way: the scaled value rounded to the nearest integer. The
    // product is off by at most half a unit in its last place (below 1e-7
    // under kQuickLimit), so away from a tie it rounds as the exact value
    // does; near a tie, and for what is no plain number, printf's own
    // conversion decides.
    if (decimals >= 0 && decimals < kPowersOfTen) {
        const double scaled = value * kPowerOfTen[decimals];
        if (std::fabs(scaled) < kQuickLimit) {
            const double whole = std::floor(scaled);
            const double fraction = scaled - whole;
            if (std::fabs(fraction - 0.5) > kTieMargin) {
                const int64_t v = int64_t(fraction > 0.5 ? whole + 1 : whole);
                if (v == 0 && std::signbit(value))
                    return false; // "-0.00" keeps its sign only as text
                digits = int32_t(v);
                return true;
            }
        }
    }
    char buf[64];
    auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (ec != std::errc())
        return false;
    const char *p = buf;
    bool negative = *p == '-';
    if (negative)
        p++;
    int64_t v = 0;
    size_t count = 0;
    for (; p < end; p++) {
        if (*p == '.')
            continue;
        if (*p < '0' || *p > '9')
            return false; // inf, nan
        v = v * 10 + (*p - '0');
        if (++count > kMaxDigits)
            return false;
    }
    if (negative && v == 0)
        return false; // "-0.00" keeps its sign only as text
    digits = int32_t(negative ? -v : v);
    return true;
}

std::string plotpage(const records &recs, const detection &det, const plotheading &heading) {
    const int n = recs.numrx;
    const size_t columns = sizeof kFrameColumns / sizeof *kFrameColumns;
    std::vector<std::vector<int32_t>> col(columns, std::vector<int32_t>(size_t(n)));
    // Values whose printed text is no plain number: {column: {frame: text}}.
    std::string exceptions;
    std::string exceptionscolumn[reportvaluecount];
    for (int i = 0; i < n; i++) {
        const reportrow r = makereportrow(recs, det, i, heading.bestgap);
        col[0][i] = (r.trusted ? kFlagTrusted : 0) | (r.jitter ? kFlagJitter : 0) |
                    (r.repeat1 ? kFlagRepeat1 : 0) | (r.repeat2 ? kFlagRepeat2 : 0) |
                    r.cutmark << kFlagCutShift | r.video << kFlagVideoShift |
                    (r.matched ? kFlagMatched : 0) | (r.pairing & 3) << kFlagPairingShift |
                    (r.matchchecked ? kFlagMatchChecked : 0) |
                    (r.matchchanged ? kFlagMatchChanged : 0);
        col[1][i] = (r.score1 & 15) | (r.score2 & 15) << 4;
        int phases = 0;
        for (int k = 0; k < 4; k++)
            phases |= ((r.phases[k] + 1) & 7) << (kPhaseBits * k);
        col[2][i] = phases;
        col[3][i] = r.runlen;
        for (int k = 0; k < reportvaluecount; k++) {
            int32_t digits = 0;
            if (!plotdecimal(r.values[k], reportdecimals[k], digits)) {
                char text[512];
                std::snprintf(text, sizeof text, "%.*f", reportdecimals[k], r.values[k]);
                std::string &e = exceptionscolumn[k];
                e += (e.empty() ? "\"" : ",\"") + std::to_string(i) + "\":" + jsonstring(text);
            }
            col[size_t(kFirstValueColumn + k)][i] = digits;
        }
    }
    for (int k = 0; k < reportvaluecount; k++)
        if (!exceptionscolumn[k].empty())
            exceptions += (exceptions.empty() ? "\"" : ",\"") +
                          std::string(kFrameColumns[kFirstValueColumn + k]) + "\":{" +
                          exceptionscolumn[k] + "}";

    const int entries = recs.numpux;
    const size_t m = size_t(entries);
    std::vector<int32_t> kind(m), firststep(m), span(m), laterfield(m);
    int previous = 0;
    for (int j = 0; j < entries; j++) {
        kind[j] = recs.pux[j].kind;
        firststep[j] = recs.pux[j].first - previous;
        span[j] = recs.pux[j].second - recs.pux[j].first;
        laterfield[j] = recs.pux[j].laterfield;
        previous = recs.pux[j].first;
    }

    Planes planes;
    planes.bytes.reserve(4 * (size_t(n) * columns + size_t(entries) * 4));
    for (const std::vector<int32_t> &c : col)
        planes.add(c);
    planes.add(kind);
    planes.add(firststep);
    planes.add(span);
    planes.add(laterfield);

    std::string decimals = "[";
    for (int k = 0; k < reportvaluecount; k++)
        decimals += (k ? "," : "") + std::to_string(reportdecimals[k]);
    decimals += "]";

    std::string data = "const CADENZO = {";
    data += "source:" + jsonstring(heading.source);
    data += ",code:" + std::to_string(heading.code);
    data += ",bestgap:" + std::to_string(heading.bestgap);
    data += std::string(",fieldorder:") +
            (det.gsfieldorder == topfieldfirst ? "\"top field first\"" : "\"bottom field first\"");
    data += ",frames:" + std::to_string(n) + ",entries:" + std::to_string(entries);
    data += ",first:" + std::to_string(det.gsfirst) + ",last:" + std::to_string(det.gslast);
    data += ",firstentry:" + std::to_string(det.gsfirstpux) +
            ",lastentry:" + std::to_string(det.gslastpux);
    data += ",rate:[" + std::to_string(kRateNum) + "," + std::to_string(kRateDen) + "]";
    char level[64];
    std::snprintf(level, sizeof level, ",lowconfidence:%g,contentlevel:%g", lowconfidence,
                  contentlevel);
    data += level;
    data += ",decimals:" + decimals;
    data += ",cutmarks:" + names(reportcutmarks, 3);
    data += ",videomarks:" + names(reportvideomarks, 3);
    // The field match: whether the records have its measurements (the page
    // draws its lane only then), the frames it changed and the report's
    // tokens.
    data += std::string(",matched:") + (hasmatchmeasurements(recs) ? "true" : "false");
    data += ",matchchanges:" + std::to_string(det.matchchanges);
    data += ",pairingmarks:" + names(reportpairingmarks, 4);
    data += ",checkedmark:" + jsonstring(reportcheckedmark);
    data += ",changedmark:" + jsonstring(reportchangedmark);
    data += ",columns:" + names(kFrameColumns, columns);
    data += ",pullcolumns:" + names(kPullColumns, sizeof kPullColumns / sizeof *kPullColumns);
    data += ",exceptions:{" + exceptions + "}";
    data += ",data:\"" + packdata(planes.bytes) + "\"};";

    std::string page = cadenzopagetemplate;
    size_t at = page.find(kDataMark);
    if (at != std::string::npos)
        page.replace(at, std::strlen(kDataMark), data);
    return page;
}

bool isplotpagestart(const std::string &start) {
    return start.rfind(kPageDoctype, 0) == 0 &&
           start.substr(0, kPlotPageStartBytes).find(kPageMark) != std::string::npos;
}

int writeplot(const std::string &path, const std::string &temppath, const records &recs,
              const detection &det, const plotheading &heading, std::string &error) {
    const std::string page = plotpage(recs, det, heading);
    const std::string &target = temppath.empty() ? path : temppath;
    // The temporary file is opened never through a link put in its place.
    std::unique_ptr<FILE, int (*)(FILE *)> f(
        temppath.empty() ? std::fopen(path.c_str(), "wb") : opentempforwriting(temppath.c_str()),
        std::fclose);
    if (!f) {
        int e = errno;
        error = "cannot write the page " + target + ": " + std::strerror(e);
        return e;
    }
    size_t written = std::fwrite(page.data(), 1, page.size(), f.get());
    int e = written == page.size() ? 0 : errno != 0 ? errno : EIO;
    if (std::fclose(f.release()) != 0 && e == 0)
        e = errno;
    if (e == 0 && !temppath.empty() && std::rename(temppath.c_str(), path.c_str()) != 0)
        e = errno;
    if (e != 0)
        error = "cannot write the page " + path + ": " + std::strerror(e);
    return e;
}
