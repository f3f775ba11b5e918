// Argument lookup by position or by key, with comma-separated items.
#include "mvu_utils/nr_args.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mvu_utils/nr_conversions.h"

namespace {

// Reads a decimal int from the start of s as "%d" does (blanks, a sign,
// digits), clamping to the int range; false when no digit reads.
bool readDecimal(const char *s, int *out) {
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(s, &end, 10);
    if (end == s)
        return false;
    if (v > INT_MAX)
        v = INT_MAX;
    if (v < INT_MIN)
        v = INT_MIN;
    *out = int(v);
    return true;
}

// Reads a hexadecimal number from the start of s as "%x" does (an optional
// "0x" included), keeping its low 32 bits; false when no digit reads.
bool readHex(const char *s, int *out) {
    char *end = nullptr;
    errno = 0;
    unsigned long v = std::strtoul(s, &end, 16);
    if (end == s)
        return false;
    *out = int(uint32_t(v));
    return true;
}

bool startsWith0x(const char *s) {
    return s[0] == '0' && s[1] == 'x';
}

} // namespace

int nr_find_arg(int argc, const char *const *argv, const char *name, int *value,
                const char **text) {
    if (!argv || !name)
        return 0;
    const char *found = nullptr;
    int n = 0;
    if (!readDecimal(name, &n))
        n = 0;
    if (n != 0) {
        int seen = 0;
        for (int i = 1; n > 0 && i < argc && !found; ++i) {
            if (!argv[i] || argv[i][0] == '-')
                continue;
            if (++seen == n)
                found = argv[i];
        }
    } else {
        // The key is built to the full length of the name.
        std::string key = std::string("--") + name;
        for (int i = 0; i < argc && !found; ++i) {
            if (!argv[i] || std::strncmp(argv[i], key.c_str(), key.size()) != 0)
                continue;
            const char *rest = argv[i] + key.size();
            found = *rest == '=' ? rest + 1 : "1";
        }
    }
    if (!found)
        return 0;
    if (value) {
        int v = 0;
        bool ok = startsWith0x(found) ? readHex(found, &v) : readDecimal(found, &v);
        *value = ok ? v : 0;
    }
    if (text)
        *text = found;
    return 1;
}

const char *r_find_arg_index(int argc, const char *const *argv, const char *name, int index) {
    const char *value = nullptr;
    if (index < 0 || !nr_find_arg(argc, argv, name, nullptr, &value))
        return nullptr;
    const char *p = value;
    for (int k = 0; k < index; ++k) {
        p = std::strchr(p, ',');
        if (!p)
            return nullptr;
        ++p;
    }
    if (*p == '\0' || *p == ',')
        return nullptr;
    return p;
}

const char *nr_find_arg_string(int argc, const char *const *argv, const char *name, int index,
                               const char *fallback) {
    const char *item = r_find_arg_index(argc, argv, name, index);
    return item ? item : fallback;
}

int nr_find_arg_int(int argc, const char *const *argv, const char *name, int index, int fallback) {
    const char *item = r_find_arg_index(argc, argv, name, index);
    if (!item)
        return fallback;
    int v = fallback;
    bool ok = startsWith0x(item) ? readHex(item + 2, &v) : readDecimal(item, &v);
    return ok ? v : fallback;
}

double nr_find_arg_double(int argc, const char *const *argv, const char *name, int index,
                          double fallback) {
    const char *item = r_find_arg_index(argc, argv, name, index);
    if (!item)
        return fallback;
    char *end = nullptr;
    double v = std::strtod(item, &end);
    return end == item ? fallback : v;
}

OSType nr_find_arg_ostype(int argc, const char *const *argv, const char *name, int index,
                          OSType fallback) {
    const char *item = r_find_arg_index(argc, argv, name, index);
    return item ? c2o(item) : fallback;
}
