// Offscreen graphics worlds and their pixel maps: 32-bit alpha, red, green,
// blue pixels, one byte each in that order, rows a row-byte count apart, top
// row first.
#pragma once

#include "toolbox/types.h"

struct PixMapRecord;
using PixMapPtr = PixMapRecord *;
using PixMapHandle = PixMapRecord **;
struct GDeviceRecord;
using GDHandle = GDeviceRecord **;
struct ColorTableRecord;
using CTabHandle = ColorTableRecord **;
using GWorldPtr = GWorldRecord *;
using GWorldFlags = unsigned long;

constexpr OSType k32ARGBPixelFormat = 0x00000020; // the only format made here
constexpr OSErr cDepthErr = -157;                 // a pixel format the toolbox cannot make

// A new world over `boundsRect` (pixel format k32ARGBPixelFormat; no colour
// table, no device, no flags). Its pixels start white with alpha 255 and its
// rows are 4 x width bytes rounded up to a multiple of 16 (so rows may hold
// spare bytes). paramErr for an empty or missing rectangle, cDepthErr for
// another format, memFullErr when out of memory.
OSErr QTNewGWorld(GWorldPtr *offscreenGWorld, OSType pixelFormat, const Rect *boundsRect,
                  CTabHandle cTable, GDHandle aGDevice, GWorldFlags flags);
void DisposeGWorld(GWorldPtr offscreenWorld); // nullptr is ignored

PixMapHandle GetGWorldPixMap(GWorldPtr offscreenGWorld); // nullptr for nullptr
Boolean LockPixels(PixMapHandle pm);                     // true when the pixels may be used
void UnlockPixels(PixMapHandle pm);
Ptr GetPixBaseAddr(PixMapHandle pm); // first byte of the top row
long GetPixRowBytes(PixMapHandle pm);
void GetPixBounds(PixMapHandle pm, Rect *bounds);

// The current world, that drawing goes to (nullptr: none).
void SetGWorld(GWorldPtr port, GDHandle gdh);
void GetGWorld(GWorldPtr *port, GDHandle *gdh);

// Fills the rectangle of the current world (clipped to it) with white,
// alpha 255.
void EraseRect(const Rect *r);
