// The failure lines of the movie stages: each names the file it concerns
// (the source, or the output the user asked for, with the temporary file it
// is written to where that is what failed) and says why in words.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "console/console.h"
#include "movie/movie.h"
#include "runstate/runstate.h"

namespace {

// The output as the user named it; the temporary file when no name was set.
const std::string &outputname() {
    return gsoutname.empty() ? gsotempname : gsoutname;
}

} // namespace

void failsource(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const std::string text = vformatline(fmt, ap);
    va_end(ap);
    failrun("Cadenzo: %s: %s", gssourcename.c_str(), text.c_str());
}

void failoutput(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const std::string text = vformatline(fmt, ap);
    va_end(ap);
    failrun("Cadenzo: %s: %s", outputname().c_str(), text.c_str());
}

void failoutputwrite(const char *what, OSErr err) {
    if (gsoutname.empty() || gsotempname.empty())
        failoutput("%s: %s", what, MoviesErrorText(err));
    failoutput("%s (in its temporary file %s): %s", what, gsotempname.c_str(),
               MoviesErrorText(err));
}

std::string codecname(OSType code) {
    char text[5];
    for (int i = 0; i < 4; i++) {
        const char c = char((code >> (24 - 8 * i)) & 0xFF);
        text[i] = (c < ' ' || c == 127) ? '.' : c;
    }
    text[4] = '\0';
    return std::string(GetCodecTypeName(code)) + " ('" + text + "')";
}
