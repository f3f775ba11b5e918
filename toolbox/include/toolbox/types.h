// Basic types of the movie toolbox stand-in: error codes, four-character
// codes, fixed-point numbers, rectangles, matrices, handles and the opaque
// movie objects. Movies, tracks and media are handles to records private to
// the toolbox; callers never see what is inside.
#pragma once

#include <cstdint>
#include <string>

using OSErr = int16_t;    // toolbox result: 0 success, negative error
using OSStatus = int32_t; // 32-bit result of the newer calls
using OSType = uint32_t;  // four-character code, first character in the top byte
using Boolean = unsigned char;
using Fixed = int32_t;       // 16.16 signed fixed point: 0x00010000 is 1.0
using Fract = int32_t;       // 2.30 signed fixed point
using ShortFixed = int16_t;  // 8.8 signed fixed point (track volume)
using TimeValue = int32_t;   // a time in units of some time scale
using TimeScale = int32_t;   // units per second
using TimeValue64 = int64_t; // 64-bit time for long media
using Ptr = char *;
using Handle = char **; // relocatable block: a pointer to its master pointer
using Size = long;
using Str255 = unsigned char[256]; // length-prefixed string, length in byte 0

constexpr OSErr noErr = 0;
constexpr OSErr paramErr = -50;
constexpr OSErr memFullErr = -108;
constexpr OSErr nilHandleErr = -109;
constexpr OSErr memLockedErr = -117;
constexpr OSErr fnfErr = -43; // file not found
constexpr OSErr ioErr = -36;
constexpr OSErr eofErr = -39;
constexpr OSErr dskFulErr = -34;
constexpr OSErr permErr = -54;
constexpr OSErr dupFNErr = -48;
constexpr OSErr fnOpnErr = -38;
constexpr OSErr rfNumErr = -51;
constexpr OSErr wrPermErr = -61;
constexpr OSErr badFileFormat = -208; // not a movie the toolbox can read
constexpr OSErr invalidMovie = -2010;
constexpr OSErr invalidTrack = -2009;
constexpr OSErr invalidMedia = -2008;
constexpr OSErr invalidTime = -2015;
constexpr OSErr invalidDuration = -2014;
constexpr OSErr cantCreateSingleForkFile = -2022;
constexpr OSErr noCodecErr = -8961; // no codec for the four-character code
constexpr OSErr codecErr = -8960;   // the codec failed on the data

// Four-character code from a four-letter literal, e.g. FOUR_CHAR_CODE("vide").
constexpr OSType FOUR_CHAR_CODE(const char (&s)[5]) {
    return (OSType(uint8_t(s[0])) << 24) | (OSType(uint8_t(s[1])) << 16) |
           (OSType(uint8_t(s[2])) << 8) | OSType(uint8_t(s[3]));
}

struct Rect {
    short top;
    short left;
    short bottom;
    short right;
};

struct MatrixRecord {
    Fixed matrix[3][3]; // rows a b u / c d v / tx ty w; u, v, w are 2.30 fixed point
};

// A file named by its POSIX path.
struct FSSpec {
    std::string path;
};

// Opaque toolbox objects.
struct MovieRecord;
struct TrackRecord;
struct MediaRecord;
struct GWorldRecord;
using Movie = MovieRecord *;
using Track = TrackRecord *;
using Media = MediaRecord *;
