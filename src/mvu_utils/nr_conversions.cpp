// Conversions between strings, length-prefixed strings, handles and
// four-character codes, and unsigned 16.16 fixed point.
#include "mvu_utils/nr_conversions.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "toolbox/memory.h"

// Text results are built in new malloc'd memory that the caller must free, and are null when
// memory runs out. The exceptions are c2h, which returns a handle, and fileExt, which points into
// its argument or at a static empty string. Numbers too large for the result type are clamped in
// d2f and nr_map_int.
char *p2c(const unsigned char *p) {
    size_t n = p ? p[0] : 0;
    auto *s = static_cast<char *>(std::malloc(n + 1));
    if (!s)
        return nullptr;
    if (n)
        std::memcpy(s, p + 1, n);
    s[n] = '\0';
    return s;
}

unsigned char *c2p(const char *s) {
    size_t n = s ? std::strlen(s) : 0;
    // The length byte holds at most 255, so longer text is cut.
    if (n > 255)
        n = 255;
    auto *p = static_cast<unsigned char *>(std::malloc(n + 1));
    if (!p)
        return nullptr;
    p[0] = static_cast<unsigned char>(n);
    if (n)
        std::memcpy(p + 1, s, n);
    return p;
}

char *h2c(Handle h) {
    size_t n = h && *h ? size_t(GetHandleSize(h)) : 0;
    auto *s = static_cast<char *>(std::malloc(n + 1));
    if (!s)
        return nullptr;
    if (n)
        std::memcpy(s, *h, n);
    s[n] = '\0';
    return s;
}

Handle c2h(const char *s) {
    size_t n = s ? std::strlen(s) : 0;
    Handle h = NewHandle(Size(n));
    if (h && n)
        std::memcpy(*h, s, n);
    return h;
}

char *o2c(OSType code) {
    auto *s = static_cast<char *>(std::malloc(5));
    if (!s)
        return nullptr;
    for (int i = 0; i < 4; ++i) {
        // The highest byte comes first, so 0x61766331 gives "avc1".
        unsigned char c = static_cast<unsigned char>(code >> (24 - 8 * i));
        s[i] = (c < 32 || c > 126) ? '.' : char(c);
    }
    s[4] = '\0';
    return s;
}

OSType c2o(const char *s) {
    if (!s)
        return 0x20202020u;
    // This is how o2c shows code 0, so that text converts back to 0.
    if (std::strncmp(s, "....", 4) == 0)
        return 0;
    // Starting from four spaces pads short codes, and a comma ends a code early: "ab,cd" gives
    // 0x61622020.
    OSType code = 0x20202020u;
    for (int i = 0; i < 4 && s[i] != '\0' && s[i] != ','; ++i) {
        int shift = 24 - 8 * i;
        code =
            (code & ~(OSType(0xFF) << shift)) | (OSType(static_cast<unsigned char>(s[i])) << shift);
    }
    return code;
}

uint32_t d2f(double x) {
    double v = x * 65536.0;
    if (!(v > 0)) // negative, zero and not-a-number
        return 0;
    // Clamped first because converting a double beyond the integer's range is undefined.
    if (v >= 4294967295.0)
        return 0xFFFFFFFFu;
    return uint32_t(v);
}

double f2d(uint32_t f) {
    return double(f) / 65536.0;
}

char *csubstr(const char *s, int i, int n) {
    if (n < 0)
        n = 0;
    auto *out = static_cast<char *>(std::malloc(size_t(n) + 1));
    if (!out)
        return nullptr;
    if (s && n)
        std::memcpy(out, s + i, size_t(n));
    out[n] = '\0';
    return out;
}

int lastIndexOf(const char *s, char c) {
    if (!s)
        return -1;
    int found = -1;
    for (int i = 0; s[i] != '\0'; ++i)
        if (s[i] == c)
            found = i;
    return found;
}

const char *fileExt(const char *path) {
    static const char empty[] = "";
    if (!path)
        return empty;
    const char *dot = std::strrchr(path, '.');
    return dot ? dot + 1 : empty;
}

int stringsEqual(const char *a, const char *b) {
    if (!a || !b)
        return 0;
    return std::strcmp(a, b) == 0 ? 1 : 0;
}

int nr_map_int(int x, int a, int b, int p, int q) {
    if (a == b)
        return p;
    // Doubles keep the product from overflowing int. Mapping 5 from 0..10 to 0..255 gives 127.5,
    // truncated to 127; an x outside a..b extrapolates.
    double q0 = std::trunc((double(x) - a) * (double(q) - p) / (double(b) - a));
    double r = double(p) + q0;
    if (r >= 2147483647.0)
        return 2147483647;
    if (r <= -2147483648.0)
        return -2147483647 - 1;
    return int(r);
}
