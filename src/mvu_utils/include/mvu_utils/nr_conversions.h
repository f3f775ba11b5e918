// Conversions between zero-terminated strings, length-prefixed strings,
// handles and four-character codes; unsigned 16.16 fixed point; a few string
// functions and a linear integer mapping. Every string or handle returned is
// new (malloc or NewHandle) and belongs to the caller.
#pragma once

#include "toolbox/types.h"

// Length-prefixed string (length byte 0..255, then the characters) to a
// zero-terminated one.
char *p2c(const unsigned char *p);
// Zero-terminated to length-prefixed, keeping at most 255 characters.
unsigned char *c2p(const char *s);
// The handle's bytes with a terminator added.
char *h2c(Handle h);
// A handle holding the string's characters, without a terminator.
Handle c2h(const char *s);
// The code's four characters, first the most significant byte; a byte
// outside 32..126 shows as '.'.
char *o2c(OSType code);
// "...." gives 0; otherwise up to four characters, the first in the most
// significant byte, stopping at the end or at ','; missing ones are blanks.
OSType c2o(const char *s);

// x * 65536 limited to 0 .. 4294967295, the fraction dropped.
uint32_t d2f(double x);
double f2d(uint32_t f);

// n characters of s from index i, with a terminator; i and n must stay
// within s.
char *csubstr(const char *s, int i, int n);
// The highest index of c in s, or -1.
int lastIndexOf(const char *s, char c);
// The text after the last '.' of the path, or a constant empty string for a
// null path or one without '.'.
const char *fileExt(const char *path);
// 1 when both are non-null and hold the same characters, else 0.
int stringsEqual(const char *a, const char *b);

// Maps x from a..b onto p..q: p + (x - a) * (q - p) / (b - a), the quotient's
// fraction dropped toward zero. An empty input range (a == b) gives p; a
// result beyond the int range is clamped to it.
int nr_map_int(int x, int a, int b, int p, int q);
