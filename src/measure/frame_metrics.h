// Frame metrics: what the cadence detection knows of a captured frame, as
// pure functions of RGB24 frames of width x height pixels (three bytes a
// pixel, red, green, blue; rows top to bottom with no gap; even lines field
// 1, odd lines field 2). The analysis pass stores them in the frame records.
#pragma once

// Comb ratio and mean level of one frame, over every pixel but those of the
// last column and of the last line:
//   xtoy = (sum of absolute channel differences to the right neighbour)
//        / (sum of absolute channel differences to the neighbour below),
//          0 when the denominator is 0;
//   avg  = mean channel value, 0 to 255.
// A frame of width or height 1 has no pixel counted: xtoy and avg are 0 (it
// counts as black).
struct framestats {
    double xtoy;
    double avg;
};
framestats frameanal(const unsigned char *buf, int width, int height);

// Field differences of cur to prev (the frame captured just before), both
// width x height: r1 is the mean absolute channel difference over the even
// lines, r2 over the odd lines, 0 to 255. Only complete line pairs (y, y + 1)
// are compared, so both fields are measured over the same number of values;
// the last line of an odd height has no partner in the other field (its pair
// would lie past the end of the buffer) and is left out. A frame of height 1
// has no pair: r1 = r2 = 0.
struct fielddiffs {
    double r1;
    double r2;
};
fielddiffs ttdocompare2(const unsigned char *cur, const unsigned char *prev, int width, int height);

// The field match of cur (kernels/match_sums.h), each the mean comb excess
// per measured byte, 0 to 255 - combnoise: cur as it is, cur's field 1 woven with
// prev's field 2, and cur's field 2 woven with prev's field 1. With prev
// null the last two are 0. A frame of fewer than five lines measures no
// byte: all three are 0.
struct fieldcombs {
    double combown;
    double comb1prev;
    double comb2prev;
};
fieldcombs fieldmatchof(const unsigned char *cur, const unsigned char *prev, int width, int height);

// All three metrics of one capture, as the analysis pass takes them: the
// values of frameanal, ttdocompare2 (0 with prev null) and fieldmatchof,
// from one pass over the two frames (kernels/analysis_sums.h).
struct framemeasures {
    framestats stats;
    fielddiffs diffs;
    fieldcombs combs;
};
framemeasures measureframe(const unsigned char *cur, const unsigned char *prev, int width,
                           int height);

// The metrics from the sums of one instruction set level (kernels.h): the
// same values at every level; level 0 is the plain loops.
framestats frameanalat(int level, const unsigned char *buf, int width, int height);
fielddiffs ttdocompare2at(int level, const unsigned char *cur, const unsigned char *prev, int width,
                          int height);
fieldcombs fieldmatchat(int level, const unsigned char *cur, const unsigned char *prev, int width,
                        int height);
framemeasures measureframeat(int level, const unsigned char *cur, const unsigned char *prev,
                             int width, int height);
