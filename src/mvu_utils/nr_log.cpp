// Logging and formatting of the movie utility library.
#include "mvu_utils/mvu_utils.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Prints messages whose level does not exceed this value, and formats text into malloc'd strings.
// Error reports combine the two: the error itself needs verbosity 2 and its source position 3, so
// the starting value of 1 shows neither.
int g_verbosity = 1;

void nr_printf(int level, const char *format, ...) {
    if (level > g_verbosity || !format)
        return;
    va_list ap;
    va_start(ap, format);
    std::vprintf(format, ap);
    va_end(ap);
    size_t n = std::strlen(format);
    // An empty format prints nothing and gets no line end.
    if (n == 0)
        return;
    unsigned char last = static_cast<unsigned char>(format[n - 1]);
    // Looks at the format, not the printed text: "done" gets a line end, "done\n" does not.
    if (last >= 32 && last < 128)
        std::fputc('\n', stdout);
}

char *nr_sprintf(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    va_list ap2;
    // The measuring call uses up the first argument list, so the real formatting needs its own
    // copy.
    va_copy(ap2, ap);
    int need = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    size_t size = 1024;
    if (need >= 0 && size_t(need) + 1 > size)
        size = size_t(need) + 1;
    char *buf = static_cast<char *>(std::malloc(size));
    if (buf) {
        if (need < 0)
            buf[0] = '\0';
        else
            std::vsnprintf(buf, size, format, ap2);
    }
    va_end(ap2);
    return buf;
}

void nr_report_error(const char *file, int line, const char *operation, long code) {
    const char *base = std::strrchr(file, '/');
    nr_printf(3, "### (%s: %d)\n", base ? base + 1 : file, line);
    char *text = nr_sprintf("%s %ld", operation, code);
    nr_printf(2, "### error: %s\n", text ? text : operation);
    std::free(text);
}
