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
const std::string &outputname(const outputmovie &out) {
    return out.gsoutname.empty() ? out.gsotempname : out.gsoutname;
}

} // namespace

void failsource(const sourcemovie &src, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const std::string text = vformatline(fmt, ap);
    va_end(ap);
    failrun("Cadenzo: %s: %s", src.gssourcename.c_str(), text.c_str());
}

void failoutput(const outputmovie &out, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const std::string text = vformatline(fmt, ap);
    va_end(ap);
    failrun("Cadenzo: %s: %s", outputname(out).c_str(), text.c_str());
}

void failoutputwrite(const outputmovie &out, const char *what, OSErr err) {
    if (out.gsoutname.empty() || out.gsotempname.empty())
        failoutput(out, "%s: %s", what, MoviesErrorText(err));
    failoutput(out, "%s (in its temporary file %s): %s", what, out.gsotempname.c_str(),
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
