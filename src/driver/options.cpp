/*
 * Turns the command line into an Options record and builds the help text. parseoptions walks the
 * arguments in two passes: options up to the first file name or "--", then the file names
 * themselves. Long options are looked up in kLongOptions, whose value flag sends them either to
 * setflag or, with their value, to setvalue. The first mistake ends the parse with false and a
 * message in error, and whatever was already stored in opts stays there.
 */
#include "driver/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "driver/runkind.h"
#include "runstate/resultcodes.h"

namespace {

// A new option needs an entry here and in kLongOptions, a branch in setflag or setvalue, and its
// lines in helptext, which is written by hand.
enum class Id { Help, Version, Quiet, FieldOrder, Threads, Plot };

struct LongOption {
    const char *name;
    Id id;
    bool value; // takes a value
};

// The names begin with six different letters, so one letter is enough to pick an option: --t=4 is
// --threads=4. A new name that shares a beginning with one of these makes the shared short forms
// ambiguous.
const LongOption kLongOptions[] = {
    {"help", Id::Help, false},      {"version", Id::Version, false},
    {"quiet", Id::Quiet, false},    {"field-order", Id::FieldOrder, true},
    {"threads", Id::Threads, true}, {"plot", Id::Plot, true},
};

// Stores the value of an option that takes one. An option given twice keeps its last value, and a
// refused value leaves its field as it was.
bool setvalue(Id id, const std::string &value, Options &opts, std::string &error) {
    if (id == Id::FieldOrder) {
        // Unlike option names, these words must match in full and in lower case: "b" or "BFF" is
        // refused.
        if (value == "auto")
            opts.fieldorder = FieldOrder::Auto;
        else if (value == "bff")
            opts.fieldorder = FieldOrder::Bff;
        else if (value == "tff")
            opts.fieldorder = FieldOrder::Tff;
        else {
            error = "--field-order takes auto, bff or tff, not '" + value + "'";
            return false;
        }
        return true;
    }
    if (id == Id::Plot) {
        // Reached by "--plot=" and by an empty separate argument.
        if (value.empty()) {
            error = "--plot takes the name of the page to write";
            return false;
        }
        opts.plot = value;
        return true;
    }
    // Threads: a whole number from 1 to kMaxThreadsOption, digits only.
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good number look bad.
    errno = 0;
    // Anything but digits becomes 0, which the range test below refuses, so one message serves
    // every bad value. Checking the characters first matters because strtol alone would accept "
    // 4", "+4" and "4x". Leading zeros pass: "007" is 7.
    long n = value.empty() || value.find_first_not_of("0123456789") != std::string::npos
                 ? 0
                 : std::strtol(value.c_str(), &end, 10);
    // A number too large for long comes back as the largest long with errno set to ERANGE.
    if (errno != 0 || n < 1 || n > kMaxThreadsOption) {
        error = "--threads takes a whole number from 1 to " + std::to_string(kMaxThreadsOption) +
                ", not '" + value + "'";
        return false;
    }
    opts.threads = int(n);
    return true;
}

// Handles the options without a value; any other id is silently ignored, so a new flag needs its
// own branch.
void setflag(Id id, Options &opts) {
    if (id == Id::Help)
        opts.help = true;
    else if (id == Id::Version)
        opts.version = true;
    else if (id == Id::Quiet)
        opts.quiet = true;
}

// The help text's lines of the result codes, from their table: the code
// right-aligned in five columns, two spaces, its line.
std::string resultcodelines() {
    constexpr int kCodeColumns = 5;
    std::string lines;
    for (const resultcodeline &line : resultcodetable) {
        const std::string code = std::to_string(line.code);
        // Code 12 gets three spaces in front, filling the five columns. The subtraction is
        // unsigned, so a code must have at most five characters, a minus sign included.
        lines +=
            std::string(size_t(kCodeColumns) - code.size(), ' ') + code + "  " + line.help + "\n";
    }
    return lines;
}

} // namespace

// Returns true once every argument is accepted; error is then left untouched. Fields whose option
// is absent keep the caller's values, and file names are appended to opts.positional. Seeing
// --help does not end the parse, so a mistake after it still fails. How many file names were given
// is not checked here.
bool parseoptions(int argc, const char *const *argv, Options &opts, std::string &error) {
    int i = 1;
    bool namesonly = false; // after "--": every argument is a file name
    for (; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg == "--") {
            // Steps past the "--" itself, so the second loop starts at the first name.
            i++;
            namesonly = true;
            break;
        }
        if (arg.size() < 2 || arg[0] != '-')
            break; // the first positional argument ("-" alone is one too)
        if (arg[1] == '-') {
            // Long option, exact name or a unique beginning of one.
            const size_t eq = arg.find('=');
            // The name lies between the two dashes and the "=": in "--plot=a.html" eq is 6 and the
            // length 4. Without "=", npos takes the rest of the argument.
            const std::string name = arg.substr(2, eq == std::string::npos ? eq : eq - 2);
            // An empty name, as in "--=x", would otherwise count as a beginning of every option.
            if (name.empty()) {
                error = "unknown option '" + arg + "'";
                return false;
            }
            const LongOption *found = nullptr;
            int matches = 0;
            for (const LongOption &o : kLongOptions) {
                // An exact name wins at once, resetting the count, so an option stays reachable
                // even if a longer name begins with it.
                if (name == o.name) {
                    found = &o;
                    matches = 1;
                    break;
                }
                // Only the typed length is compared: "thr" finds "threads", while "helpful" does
                // not find "help".
                if (std::strncmp(o.name, name.c_str(), name.size()) == 0) {
                    found = &o;
                    matches++;
                }
            }
            if (matches == 0) {
                error = "unknown option '--" + name + "'";
                return false;
            }
            if (matches > 1) {
                error = "option '--" + name + "' is ambiguous";
                return false;
            }
            if (!found->value) {
                // Even an empty value is refused, as in "--quiet=". The message gives the full
                // name, also when a short form was typed.
                if (eq != std::string::npos) {
                    error = std::string("option '--") + found->name + "' takes no value";
                    return false;
                }
                setflag(found->id, opts);
                continue;
            }
            std::string value;
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
            } else if (i + 1 < argc) {
                // The next argument is consumed whatever it looks like: "--threads -q" passes "-q"
                // on as the number, and setvalue refuses it.
                value = argv[++i];
                // "--plot in.mov out.tcvtxt", the page's name forgotten,
                // would take the movie for the page and replace it.
                if (found->id == Id::Plot && ismovieoranalysisname(value)) {
                    // Only the separate form is tested, which is why the message can offer the "="
                    // form to someone who means that name.
                    error = "--plot takes the page's name, not the movie or analysis file '" +
                            value + "' (a page of that name: --plot=" + value + ")";
                    return false;
                }
            } else {
                error = std::string("option '--") + found->name + "' needs a value";
                return false;
            }
            if (!setvalue(found->id, value, opts, error))
                return false;
            continue;
        }
        // Short options, possibly bundled; none of them takes a value.
        for (size_t k = 1; k < arg.size(); k++) {
            if (arg[k] == 'h')
                opts.help = true;
            else if (arg[k] == 'q')
                opts.quiet = true;
            else {
                error = std::string("unknown option '-") + arg[k] + "'";
                return false;
            }
        }
    }
    // After the first file name only file names follow: an option there
    // would be taken for a file name, or its file name would be ignored. A
    // "--" there ends the options as before the names.
    for (; i < argc; i++) {
        const std::string arg = argv[i];
        // In "a.mov -- -b.mov" the "--" is dropped and -b.mov becomes a name. Once namesonly is
        // set, a further "--" is itself stored as a file name.
        if (!namesonly && arg == "--" && !opts.positional.empty()) {
            namesonly = true;
            continue;
        }
        // The first name passes without this test, so positional[0] exists for the message. A lone
        // "-" is accepted as a name here too.
        if (!namesonly && !opts.positional.empty() && arg.size() >= 2 && arg[0] == '-') {
            error = "options come before the file names, not '" + arg + "' after '" +
                    opts.positional[0] + "' (a file whose name starts with - goes after --)";
            return false;
        }
        opts.positional.push_back(arg);
    }
    return true;
}

// name is the program name shown in the usage lines and must not be null. The result code lines
// come from resultcodetable, so that part follows the table by itself.
std::string helptext(const char *name) {
    const std::string n = name;
    return "Usage: " + n +
           " [OPTION]... IN.mov OUT.mov      convert\n"
           "       " +
           n +
           " [OPTION]... IN.mov OUT.tcvtxt   analyse only\n"
           "       " +
           n +
           " [OPTION]... FILE.tcvtxt         report on a stored analysis\n"
           "\n"
           "Takes 3:2 pulldown out of an interlaced NTSC QuickTime movie: finds the cadence\n"
           "and its breaks at edits, rebuilds the 23.976 fps film frames, trims the black\n"
           "head and tail, and writes a new movie in the source's codec with the sound and\n"
           "the other tracks copied in sync.\n"
           "\n"
           "Runs:\n"
           "  IN.mov OUT.mov     convert: writes OUT.mov and the analysis file\n"
           "                     OUT.mov.CODE.vtctxt, CODE being the detection's result code\n"
           "  IN.mov OUT.tcvtxt  analyse only (the second name ends in .tcvtxt): writes\n"
           "                     the analysis file OUT.tcvtxt and no movie\n"
           "  FILE.tcvtxt        runs the detection on a stored analysis file and prints\n"
           "                     its report, one line per frame\n"
           "\n"
           "Options (before the file names):\n"
           "  -h, --help               show this help and exit\n"
           "      --version            show the version and the FFmpeg libraries in use\n"
           "  -q, --quiet              no progress output\n"
           "      --field-order=ORDER  field order of the source: auto (the default) takes\n"
           "                           the movie's, measured where it states none or the\n"
           "                           cadence shows the other; bff and tff state it\n"
           "      --threads=N          at most N threads for each worker of the movie\n"
           "                           toolbox (decoding, encoding, colour conversion);\n"
           "                           1 does all the work on one thread\n"
           "      --plot=PAGE.html     also write the cadence page: one self-contained HTML\n"
           "                           file that draws the field repeats, the phases, the\n"
           "                           cuts, the content range and the output frames, frame\n"
           "                           by frame (every run; an analysis-only run then also\n"
           "                           runs the detection); an existing file of that name\n"
           "                           is replaced only when it is such a page\n"
           "  --                       ends the options (for a file name starting with -);\n"
           "                           no option may follow the first file name\n"
           "\n"
           "Result codes (CODE in OUT.mov.CODE.vtctxt):\n" +
           resultcodelines() +
           "A movie kept as it is still loses its black head and tail.\n"
           "\n"
           "Exit status:\n"
           "    0  the run did its work, whatever the result code\n"
           "  255  the run failed (a line on standard error says why), or no file\n"
           "       name was given (the usage text)\n"
           "  128+N  stopped by signal N (130 for Ctrl-C); its temporary files are removed\n"
           "\n"
           "The source is never written to: an output that is the source is refused, and\n"
           "so is one that is a symbolic link or not a regular file (a device, a FIFO).\n"
           "Only an analysis file replaces OUT.mov.CODE.vtctxt.\n"
           "More in 'man Cadenzo' and in the README.\n";
}
