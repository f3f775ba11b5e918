// Names of numbered image sequences.
#include "mvu_utils/nr_sequence.h"

#include <climits>
#include <cstring>

#include "mvu_utils/mvu_utils.h"

namespace {

// Splits a file name around its last run of digits and rebuilds it for another number. From
// "take2_007.tif" come prefix "take2_", width 3, limit 1000 and suffix ".tif", and number 12 then
// gives "take2_012.tif". The record's strings are newly malloc'd, and old pointers in it are
// overwritten without being freed.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

void nr_filename_to_sequence_stuff(const char *name, sequence_stuff *rec) {
    if (!rec)
        return;
    if (!name)
        name = "";
    int len = int(std::strlen(name));
    int last = len - 1;
    while (last >= 0 && !isDigit(name[last]))
        --last;
    if (last < 0) {
        // No number to describe: numbers are appended to the whole name.
        rec->prefix = nr_sprintf("%s", name);
        rec->width = 0;
        rec->limit = 1;
        rec->suffix = nr_sprintf("%s", "");
        rec->format = nr_sprintf("%s", "%s%d%s");
        return;
    }
    int first = last;
    while (first > 0 && isDigit(name[first - 1]))
        --first;
    int width = last - first + 1;
    long long limit = 1;
    // Stops once past INT_MAX, so a long run of digits cannot overflow the product; ten digits
    // already give a limit of INT_MAX.
    for (int i = 0; i < width && limit <= INT_MAX; ++i)
        limit *= 10;
    rec->prefix = nr_sprintf("%.*s", first, name);
    rec->width = width;
    rec->limit = limit > INT_MAX ? INT_MAX : int(limit);
    rec->suffix = nr_sprintf("%s", name + last + 1);
    // Each doubled percent sign leaves one behind, so width 3 produces "%s%03d%s".
    rec->format = nr_sprintf("%%s%%0%dd%%s", width);
}

char *nr_sequence_stuff_to_filename(const sequence_stuff *rec, int n) {
    if (!rec || !rec->format)
        return nullptr;
        // The format is one this library made: "%s", a zero-padded "%d", "%s".
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    return nr_sprintf(rec->format, rec->prefix ? rec->prefix : "", n,
                      rec->suffix ? rec->suffix : "");
#pragma GCC diagnostic pop
}
