/*
 * Prints a run's progress on standard output and its failure lines on standard error. A pass goes
 * through progressbegin, then progressstep per frame, then progressend; they share one static pass
 * record and branch on one process-wide style, settled at first use unless set earlier. Failure
 * text is formatted, stripped of control characters and printed by one common routine, which first
 * looks at the shared line state so that it does not land in the middle of a status line. The
 * state is plain statics without locking, so calls must not overlap.
 */
#include "console/console.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Shortest time between two status lines.
constexpr auto kStatusInterval = std::chrono::milliseconds(1000 / kStatusUpdatesPerSecond);
// Before this much of the pass has passed, its speed says little: no time
// left is shown.
constexpr double kSecondsBeforeEstimate = 0.5;

// Holds the caller's pointers, not copies: the three texts must stay valid until the pass has
// ended.
struct Pass {
    const char *word = "";
    const char *name = "";
    const char *endtext = "";
    long total = 0;
    int period = 1;
    long done = 0;
    Clock::time_point start;
    Clock::time_point shown; // time of the last status line
    bool anyshown = false;
};

bool styleset = false;
ProgressStyle style = ProgressStyle::Marks;
Pass pass;
size_t shownwidth = 0; // characters of the status line on screen
bool lineopen = false; // a status line or marks without their line end
bool markopen = false; // marks printed, their end text not yet

// "m:ss", or "h:mm:ss" from an hour on.
std::string clocktext(double seconds) {
    // Rounds to the nearest second before choosing the form, so 3599.6 becomes 3600 and prints as
    // 1:00:00, not 60:00.
    long s = seconds < 0 ? 0 : long(seconds + 0.5);
    char buf[32];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
    return buf;
}

void showstatus(Clock::time_point now, bool last) {
    const double elapsed = std::chrono::duration<double>(now - pass.start).count();
    const double fps = elapsed > 0 ? double(pass.done) / elapsed : 0;
    const long done = pass.done < pass.total ? pass.done : pass.total;
    // Truncated, not rounded: 999 of 1000 frames shows 99%, and 100% appears only when all are
    // done. An empty pass has nothing to divide by and shows 0% until its last line.
    const long percent =
        pass.total > 0 ? long(100.0 * double(done) / double(pass.total)) : (last ? 100 : 0);
    char head[160];
    std::snprintf(head, sizeof head, "%s: %3ld%% (%ld of %ld frames)", pass.name, percent, done,
                  pass.total);
    std::string line = head;
    char rate[48];
    if (fps > 0) {
        std::snprintf(rate, sizeof rate, ", %.1f fps", fps);
        line += rate;
    }
    if (last)
        line += ", done in " + clocktext(elapsed);
    else if (elapsed >= kSecondsBeforeEstimate && fps > 0)
        line += ", " + clocktext(double(pass.total - done) / fps) + " left";
    // Blanks over what is left of a longer line before.
    std::string shown = "\r" + line;
    if (line.size() < shownwidth)
        shown.append(shownwidth - line.size(), ' ');
    // The width without the blanks: these have already wiped the old tail, so the next line need
    // only cover this text.
    shownwidth = line.size();
    if (last)
        shown += "\n";
    std::fputs(shown.c_str(), stdout);
    std::fflush(stdout);
    pass.shown = now;
    pass.anyshown = true;
    lineopen = !last;
}

void printfailure(const std::string &text) {
    // The failure comes after what the run printed so far, on a line of its
    // own when a status line was being rewritten.
    if (lineopen && style == ProgressStyle::StatusLine)
        std::fputs("\n", stdout);
    lineopen = false;
    // Standard output is buffered apart from standard error; without this flush the failure could
    // appear ahead of earlier output.
    std::fflush(stdout);
    // One line, whatever names it quotes: a line feed or a terminal's
    // escape in a file's name is shown as \xNN.
    std::string_view body = text;
    // The caller's own line end comes off first, or it would be escaped to \x0a; one is added back
    // below.
    if (!body.empty() && body.back() == '\n')
        body.remove_suffix(1);
    std::string line = escapecontrols(body) + '\n';
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

} // namespace

std::string vformatline(const char *fmt, va_list ap) {
    va_list copy;
    // Measuring uses up an argument list, so the first call gets a copy and `ap` stays fresh for
    // the second.
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string s;
    if (n > 0) {
        // One more for the terminating null that vsnprintf writes, cut off again afterwards. A
        // format error (negative n) gives an empty string.
        s.resize(size_t(n) + 1);
        std::vsnprintf(s.data(), s.size(), fmt, ap);
        s.resize(size_t(n));
    }
    return s;
}

void setprogressstyle(ProgressStyle s) {
    style = s;
    styleset = true;
}

void setquiet(bool quiet) {
    if (quiet)
        setprogressstyle(ProgressStyle::Quiet);
}

ProgressStyle progressstyle() {
    if (!styleset) {
        style = isatty(STDOUT_FILENO) ? ProgressStyle::StatusLine : ProgressStyle::Marks;
        styleset = true;
    }
    return style;
}

void progressbegin(const char *word, const char *name, long total, int period,
                   const char *endtext) {
    pass = Pass{};
    pass.word = word;
    pass.name = name;
    pass.endtext = endtext;
    pass.total = total < 0 ? 0 : total;
    // At least 1, since progressstep divides by it.
    pass.period = period < 1 ? 1 : period;
    pass.start = Clock::now();
    shownwidth = 0;
    switch (progressstyle()) {
    case ProgressStyle::Marks:
        std::fputs(word, stdout);
        std::fflush(stdout);
        markopen = true;
        lineopen = true;
        break;
    case ProgressStyle::StatusLine:
        showstatus(pass.start, false);
        break;
    case ProgressStyle::Quiet:
        break;
    }
}

void progressstep(long index, long done) {
    pass.done = done;
    switch (progressstyle()) {
    case ProgressStyle::Marks:
        // With period 30, index 60 prints "2" and index 61 prints a dot.
        if (index % pass.period == 0)
            std::printf("%ld", index / pass.period);
        else
            std::fputs(".", stdout);
        std::fflush(stdout);
        break;
    case ProgressStyle::StatusLine: {
        Clock::time_point now = Clock::now();
        // Steps within 250 ms of the last line are not drawn, but their count is kept, and
        // progressend draws the final one regardless of the interval.
        if (!pass.anyshown || now - pass.shown >= kStatusInterval)
            showstatus(now, false);
        break;
    }
    case ProgressStyle::Quiet:
        break;
    }
}

void progressend() {
    switch (progressstyle()) {
    case ProgressStyle::Marks:
        // Cleared below, so a repeated call does not print the end text twice.
        if (markopen)
            std::fputs(pass.endtext, stdout);
        std::fflush(stdout);
        markopen = false;
        lineopen = false;
        break;
    case ProgressStyle::StatusLine:
        showstatus(Clock::now(), true);
        break;
    case ProgressStyle::Quiet:
        break;
    }
}

void failureline(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = vformatline(fmt, ap);
    va_end(ap);
    printfailure(text);
}

void failrun(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = vformatline(fmt, ap);
    va_end(ap);
    printfailure(text);
    std::exit(-1);
}

std::string escapecontrols(std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Where char is signed, bytes from 0x80 up, as in UTF-8 names, would be negative and pass
        // for control characters.
        const auto c = static_cast<unsigned char>(ch);
        if (c < kFirstPrintable || c == kDelete) {
            out += "\\x";
            // High digit first: 0x1b gives "1" then "b".
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
        } else {
            out += ch;
        }
    }
    return out;
}
