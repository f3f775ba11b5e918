// Rational approximation by continued fractions.
#include "mvu_utils/rationalize.h"

#include <cmath>

namespace {

constexpr int kMaxTerms = 30;
constexpr uint64_t kDefaultLimit = 1000000;

// A non-negative double as an unsigned 64-bit value, fraction dropped,
// clamped to the range.
uint64_t toU64(double v) {
    if (!(v > 0))
        return 0;
    if (v >= 18446744073709551616.0)
        return UINT64_MAX;
    return uint64_t(v);
}

} // namespace

void rationalize(double x, uint64_t maxNum, uint64_t maxDen, uint64_t *num, uint64_t *den) {
    uint64_t n = 0;
    uint64_t d = 1;
    if (x != 0 && !std::isnan(x)) {
        if (maxNum == 0)
            maxNum = kDefaultLimit;
        if (maxDen == 0)
            maxDen = kDefaultLimit;
        x = std::fabs(x);
        // Terms are kept as doubles (exact integers), so that a value or a
        // term beyond the int range cannot overflow.
        double terms[kMaxTerms];
        int m = 0;
        double eps = 0.5 / double(maxDen);
        while (x != 0 && m < kMaxTerms) {
            double t = std::floor(x);
            terms[m++] = t;
            x -= t;
            if (x < eps || !std::isfinite(x))
                x = 0;
            if (x != 0)
                x = 1 / x;
        }
        double fn = 0;
        double fd = 1;
        for (;;) {
            fn = 1;
            fd = 0;
            for (int k = m - 1; k >= 0; --k) {
                double next = terms[k] * fn + fd;
                fd = fn;
                fn = next;
            }
            if ((fn <= double(maxNum) && fd <= double(maxDen)) || m <= 1)
                break;
            --m;
        }
        n = toU64(fn);
        d = toU64(fd);
    }
    if (num)
        *num = n;
    if (den)
        *den = d;
}
