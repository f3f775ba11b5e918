// Frame metrics: what the cadence detection knows of a captured frame. Each
// function reads RGB24 frames of width x height pixels (three bytes a pixel,
// red, green, blue; rows top to bottom with no gap; even lines field 1, odd
// lines field 2) and writes its results into record `index` of rx.
//
// All sums are 64-bit, so frames of any size up to the memory's limit give the
// exact means; a 32-bit sum would wrap above about 2.8 million counted pixels
// (2K and 4K scans), since every pixel adds up to 765 to it.
#pragma once

// Comb ratio and mean level of one frame, over every pixel but those of the
// last column and of the last line:
//   xtoy = (sum of absolute channel differences to the right neighbour)
//        / (sum of absolute channel differences to the neighbour below),
//          0 when the denominator is 0;
//   avg  = mean channel value, 0 to 255.
// A frame of width or height 1 has no pixel counted: xtoy and avg are 0 (it
// counts as black).
void frameanal(int index, const unsigned char *buf, int width, int height);

// Field differences of cur to prev (the frame captured just before), both
// width x height: r1 is the mean absolute channel difference over the even
// lines, r2 over the odd lines, 0 to 255; v is set to 1. Only complete line
// pairs (y, y + 1) are compared, so both fields are measured over the same
// number of values; the last line of an odd height has no partner in the
// other field (its pair would lie past the end of the buffer) and is left
// out. A frame of height 1 has no pair: r1 = r2 = 0.
void ttdocompare2(int index, const unsigned char *cur, const unsigned char *prev, int width,
                  int height);

// The plain scalar loops of the two functions above: the same records, byte
// for byte. The faster forms are tested against these.
void frameanalref(int index, const unsigned char *buf, int width, int height);
void ttdocompare2ref(int index, const unsigned char *cur, const unsigned char *prev, int width,
                     int height);

// The fast forms by instruction set level: 0 the plain loops, 1 SSE2, 2 AVX2;
// a level above metricssimdlevel() (frame_metrics_simd.h) counts as that
// one. frameanal and ttdocompare2 use the best level; tests and benchmarks
// pick each.
void frameanalat(int level, int index, const unsigned char *buf, int width, int height);
void ttdocompare2at(int level, int index, const unsigned char *cur, const unsigned char *prev,
                    int width, int height);
