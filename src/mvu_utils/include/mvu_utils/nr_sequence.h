// Names of numbered image sequences: frame0042.tif is the prefix "frame",
// a number of 4 digits and the suffix ".tif".
#pragma once

struct sequence_stuff {
    char *prefix; // the text before the number
    int width;    // digits of the number
    int limit;    // 10 to the power width, the first number that needs more
                  // digits (clamped to the largest int for 10 digits or more)
    char *suffix; // the text after the number
    char *format; // prefix, number zero-padded to width, suffix: "%s%04d%s"
};

// Describes the last run of decimal digits in the name. A name without any
// digit gives the whole name as the prefix, width 0, limit 1, an empty
// suffix and the format "%s%d%s", so that numbers are appended in full.
// The strings are new and belong to the caller.
void nr_filename_to_sequence_stuff(const char *name, sequence_stuff *rec);

// The name of number n: prefix, n zero-padded to width (in full when it has
// more digits), suffix. A new string.
char *nr_sequence_stuff_to_filename(const sequence_stuff *rec, int n);
