// Information printers: facts about movies as lines of a label and a value,
// "+ %26s : %s \n" (the label right-aligned in 26 columns), printed through
// nr_printf at level 1. Also doubles as short text, the version banner,
// two drawing-colour setters and a dump of atom containers as a tree.
#pragma once

#include "toolbox/atoms.h"
#include "toolbox/qdraw_color.h"
#include "toolbox/types.h"

void nr_print_info(const char *label, const char *text);
void nr_print_cr(); // a line holding "+"

// A new 1024-byte text: "%d" when the value is a whole number in the int
// range, else "%.2f". The caller owns it.
char *r_d2s(double value);

void nr_print_int(const char *label, int value);              // "%d"
void nr_print_int_of_int(const char *label, int a, int b);    // "%d of %d"
void nr_print_int2(const char *label, int a, int b);          // "%d / %d"
void nr_print_int3(const char *label, int a, int b, int c);   // "%d / %d / %d"
void nr_print_dims(const char *label, int width, int height); // "%d x %d"
void nr_print_createmodtime(const char *label, uint32_t created, uint32_t modified);
void nr_print_double(const char *label, double value);      // r_d2s
void nr_print_d_frame_rate(const char *label, double rate); // "movie" for 0
void nr_print_d_data_rate(const char *label, double rate);  // "whatever" for 0
// Rate, sample size, and "mono", "stereo" or the channel count.
void nr_print_d_audio_format(const char *label, double rate, int size, int channels);
// "all" when end is 0; the end alone when start is 0; else "start to end".
void nr_print_d_time_range(const char *label, double start, double end);
void nr_print_yesno(const char *label, int flag);
void nr_print_string(const char *label, const unsigned char *pstring); // length-prefixed
void nr_print_ostype(const char *label, OSType code);
void nr_print_dimensions(const char *label, Fixed width, Fixed height); // integer parts
void nr_print_time(const char *label, int value, int scale);            // seconds, then value/scale
// The 16.16 rate with six exact fraction digits: 1.25 shows as 1.250000,
// -1.25 as -1.250000.
void nr_print_rate(const char *label, Fixed rate);
void nr_print_volume(const char *label, short volume);
void nr_print_rect(const char *label, const Rect *r); // (left,top,right,bottom)
void nr_print_rgn(const char *label, RgnHandle rgn);
void nr_print_handler(const char *label, OSType type, OSType subtype, const unsigned char *name);

// The library's version banner for a program name whose last two
// characters (an extension such as ".c") are dropped.
void nr_print_version(const char *name);

// Foreground grey of level 0..255 (each channel level << 8; levels outside
// are clamped to that range).
void GoGrey(int level);
// Black foreground on white background.
void GoBW();

// The depth of the tree below an atom that sits at `depth`; negative on failure.
int r_find_child_depth(QTAtomContainer container, QTAtom atom, int depth);
// Bytes as lines of 16 in hexadecimal and as characters; lines after the
// first start with "+ " and `indent` blanks. Always 0.
int r_dump_hex(int indent, long count, const unsigned char *bytes);
// Prints the atom at `depth` and everything below it; negative on failure.
int r_show_atom_level(QTAtomContainer container, QTAtom atom, int depth);
// Prints a whole container: its depth, size and tree; negative on failure.
int r_show_atom_contents(QTAtomContainer container);
