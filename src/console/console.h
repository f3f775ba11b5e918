// What a run shows its user: the progress of the two passes over the frames
// on standard output, and failure lines on standard error. Below every stage
// (the stages report through it; the driver chooses the progress style);
// it includes nothing of the tool.
//
// Progress takes one of three forms, chosen once per process:
// - standard output is not a terminal: the marks of the passes, unchanged
//   since the first versions (a pass word, then per frame a "." or, at every
//   period-th frame, the frame index / period, then the pass's end text);
// - standard output is a terminal: one status line, rewritten in place with
//   "\r" at most kStatusUpdatesPerSecond times a second (pass, percent,
//   frames done of all, frames per second, time left) and ended with a line
//   end when the pass is over;
// - quiet: nothing at all.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

enum class ProgressStyle { Marks, StatusLine, Quiet };

// Status line updates a second at most.
constexpr int kStatusUpdatesPerSecond = 4;

// The style of every later pass. Unless set, it is StatusLine when standard
// output is a terminal and Marks otherwise; setquiet(true) makes it Quiet.
void setprogressstyle(ProgressStyle style);
void setquiet(bool quiet);
ProgressStyle progressstyle();

// A pass over `total` frames (0 or more). `word` opens the marks
// ("analysing"), `name` names the pass on the status line ("analysis"),
// `period` is the spacing of the numbers among the marks (30: a number every
// 30 frames, one second of video) and `endtext` closes the marks
// (" done analyzing\n").
void progressbegin(const char *word, const char *name, long total, int period, const char *endtext);

// The pass has reached frame `index` (its own numbering, which the marks
// print: index / period at every period-th) and `done` frames of the total.
void progressstep(long index, long done);

// The pass is over.
void progressend();

// Prints one failure line (printf format; a line end is added when the text
// has none) on standard error, after everything standard output holds so
// far and after ending an unfinished status line. Control characters in the
// text before its line end are printed as escapecontrols writes them.
void failureline(const char *format, ...) __attribute__((format(printf, 1, 2)));

// failureline, then ends the process with status -1 (255).
[[noreturn]] void failrun(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Bytes below kFirstPrintable and kDelete are control characters: a line
// feed or a terminal's escape sequence in a file's name would split a line
// or drive the terminal.
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7f;

// `text` with each control character written as \xNN (two lower-case hex
// digits) and every other byte as it is: names of files in the lines a run
// prints and in the analysis file it writes. Text without control
// characters comes back unchanged; a backslash stays a backslash.
std::string escapecontrols(std::string_view text);

// The text printf would print for `fmt` and the arguments in `ap` (which it
// uses up), as a string of any length.
std::string vformatline(const char *fmt, va_list ap);
