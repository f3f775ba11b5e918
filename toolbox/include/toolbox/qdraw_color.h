// Drawing state: the foreground and background colours that drawing uses,
// and regions (sets of pixels made of rectangles).
#pragma once

#include "toolbox/types.h"

struct RGBColor {
    unsigned short red; // 0 .. 65535
    unsigned short green;
    unsigned short blue;
};

// The eight colours of the old colour numbers of ForeColor and BackColor.
constexpr long blackColor = 33;
constexpr long whiteColor = 30;
constexpr long redColor = 205;
constexpr long greenColor = 341;
constexpr long blueColor = 409;
constexpr long cyanColor = 273;
constexpr long magentaColor = 137;
constexpr long yellowColor = 69;

// The colours are kept for the whole process, whichever port is current.
// Initially black on white.
void RGBForeColor(const RGBColor *color);
void RGBBackColor(const RGBColor *color);
void GetForeColor(RGBColor *color);
void GetBackColor(RGBColor *color);
// One of the eight colour numbers above; any other number leaves the colour.
void ForeColor(long color);
void BackColor(long color);

// Regions: a set of pixels, the union of the rectangles given to it.
struct RegionRecord;
using RgnHandle = RegionRecord *;

RgnHandle NewRgn(); // empty; nullptr when out of memory
void DisposeRgn(RgnHandle rgn);
void SetEmptyRgn(RgnHandle rgn);
void SetRectRgn(RgnHandle rgn, short left, short top, short right, short bottom);
void RectRgn(RgnHandle rgn, const Rect *r);
void UnionRgn(RgnHandle srcRgnA, RgnHandle srcRgnB, RgnHandle dstRgn);
Boolean EmptyRgn(RgnHandle rgn);
// True when the region is exactly its bounding rectangle (an empty region
// counts as rectangular).
Boolean IsRegionRectangular(RgnHandle rgn);
// The smallest rectangle holding the region, all 0 when it is empty.
Rect *GetRegionBounds(RgnHandle rgn, Rect *bounds);
