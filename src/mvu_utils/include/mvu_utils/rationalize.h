// The best fraction for a real number within limits, by continued fractions.
#pragma once

#include <cstdint>

// The fraction num/den of |x| from the longest convergent (at most 30 terms)
// whose numerator is at most maxNum and denominator at most maxDen (0 for a
// limit means 1000000). 0 gives 0/1; when even the integer part exceeds a
// limit it comes back over 1. Values and terms of any size are handled
// without overflow: results beyond the 64-bit range are clamped to it, and
// not-a-number gives 0/1.
void rationalize(double x, uint64_t maxNum, uint64_t maxDen, uint64_t *num, uint64_t *den);
