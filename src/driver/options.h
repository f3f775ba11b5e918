// The command line's options, in the GNU form: they come before the
// positional arguments, "--" ends them, short ones may be bundled ("-qh"),
// long ones take their value after "=" or as the next argument and may be
// shortened to any unique beginning ("--vers").
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kernels/field_order.h"

struct Options {
    bool help = false;
    bool version = false;
    bool quiet = false; // no progress output
    // --field-order: the order the run works with ("bff", "tff"); none for
    // "auto", where the run takes the order the movie states or the
    // analysis file records, or measures it.
    std::optional<enum fieldorder> fieldorder;
    // Most threads each of the toolbox's workers may use (the decoder's and
    // the encoder's threads, the colour conversions' slices); 1 runs all of
    // the work on the main thread. 0: not given, every worker keeps its own
    // count.
    int threads = 0;
    // --plot: the cadence page to write (an HTML file); empty: none.
    std::string plot;
    std::vector<std::string> positional; // the arguments after the options
};

// Most threads the option takes; far above what any worker would use.
constexpr int kMaxThreadsOption = 64;

// Parses argv[1 .. argc - 1] into `opts`. Returns true, or false with
// `error` holding the line to print (without a line end) for an unknown
// option, a missing or bad value, or an ambiguous abbreviation.
bool parseoptions(int argc, const char *const *argv, Options &opts, std::string &error);

// The text of --help for a program invoked as `name`.
std::string helptext(const char *name);
