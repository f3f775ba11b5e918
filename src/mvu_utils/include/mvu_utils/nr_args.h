// Lookup of command-line arguments by position or by a named key
// ("--name" or "--name=value"), with comma-separated items and typed
// defaults. The argument vector is the program's own, element 0 its name.
// Returned pointers point into the arguments or to constant strings.
#pragma once

#include "toolbox/types.h"

// A name that reads as a non-zero decimal n asks for the n-th argument not
// beginning with '-' (from element 1); any other name for the first argument
// beginning with "--name" (from element 0), whose value is the text after a
// following '=' or else "1". Names of any length are looked up in full.
// 1 when found: *value gets the value read as an int (hexadecimal after
// "0x", 0 when it does not read), *text the value itself. 0 when not found,
// and nothing is stored.
int nr_find_arg(int argc, const char *const *argv, const char *name, int *value, const char **text);

// Item `index` (0 first) of the comma-separated value of the named argument:
// a pointer into the value running to the next comma or the end, or null
// when the argument is missing, the value has fewer items or the item is
// empty.
const char *r_find_arg_index(int argc, const char *const *argv, const char *name, int index);

// The item itself, or `fallback` when there is none.
const char *nr_find_arg_string(int argc, const char *const *argv, const char *name, int index,
                               const char *fallback);
// The item read as an int (hexadecimal after "0x"), or `fallback` when there
// is none or it does not read. Decimal values beyond the int range are
// clamped to it; hexadecimal ones keep their low 32 bits.
int nr_find_arg_int(int argc, const char *const *argv, const char *name, int index, int fallback);
// The item read as a double, or `fallback` when there is none or it does not read.
double nr_find_arg_double(int argc, const char *const *argv, const char *name, int index,
                          double fallback);
// The item as a four-character code (c2o), or `fallback` when there is none.
OSType nr_find_arg_ostype(int argc, const char *const *argv, const char *name, int index,
                          OSType fallback);
