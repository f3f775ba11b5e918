// Exact times of the converted movie's samples: integer arithmetic only, so
// that the picture and the sound meet at the same instant however long the
// movie is.
#include "movie/output_timing.h"

#include <cstdint>
#include <cstdlib>
#include <numeric>

namespace {

// Output frames per source frame: 4 film pictures for 5 video frames.
constexpr int64_t kFilmFrames = 4;
constexpr int64_t kVideoFrames = 5;

// NTSC video: 30000/1001 frames per second; its film rate 24000/1001.
constexpr int32_t kNtscFilmScale = 24000;
constexpr int32_t kNtscFilmDuration = 1001;
constexpr int64_t kNtscRateNum = 30000;
constexpr int64_t kNtscRateDen = 1001;
// Uneven sample durations count as NTSC when the average rate is within
// this share of 30000/1001 (a 600 time scale gives 20 or 21 units per frame,
// an average off by far less).
constexpr int64_t kNtscTolerancePerMillion = 1000;

// Output scales below this are multiplied up, so that the media's units
// stay no coarser than a common movie time scale.
constexpr int64_t kMinScale = 600;

constexpr int64_t kMax31 = INT32_MAX;

// The ten fields of a pulldown cycle in time order, each frame's earlier
// field then its later one, from cycle position 0: the picture (0..3) each
// carries, as the pull list reads them (3:2: A A A B B C C C D D; 2:3:3:2:
// A A B B B C C C D D).
constexpr int kCycleFields = 10;
constexpr int kHalfFieldsPerFrame = 4;
constexpr int kPictureOfField32[kCycleFields] = {0, 0, 0, 1, 1, 2, 2, 2, 3, 3};
constexpr int kPictureOfField2332[kCycleFields] = {0, 0, 1, 1, 1, 2, 2, 2, 3, 3};
// When each picture of the cycle truly begins, in half-fields from the
// cycle's start: film pictures lie 2.5 fields (5 half-fields) apart, and
// the pulldown starts its sequence with a picture of two fields that
// begins with its frame. In 3:2 that is D (fields 8 and 9), so A begins
// half a field after its first field; in 2:3:3:2 it is A.
constexpr int kPictureStart32[4] = {1, 6, 11, 16};
constexpr int kPictureStart2332[4] = {0, 5, 10, 15};

} // namespace

outputtiming outputframetiming(int64_t sampleCount, int64_t duration, int64_t timeScale) {
    outputtiming t;
    if (sampleCount <= 0 || duration <= 0 || timeScale <= 0)
        return t;
    int64_t num = 0, den = 0; // output sample duration: num / den second
    if (duration % sampleCount == 0) {
        num = kVideoFrames * (duration / sampleCount);
        den = kFilmFrames * timeScale;
    } else {
        // rate = sampleCount x timeScale / duration, against 30000/1001.
        const __int128 rate = __int128(sampleCount) * timeScale * kNtscRateDen;
        const __int128 ntsc = __int128(duration) * kNtscRateNum;
        const __int128 off = rate > ntsc ? rate - ntsc : ntsc - rate;
        if (off * 1000000 < ntsc * kNtscTolerancePerMillion) {
            t.scale = kNtscFilmScale;
            t.duration = kNtscFilmDuration;
            return t;
        }
        num = kVideoFrames * duration;
        den = kFilmFrames * sampleCount * timeScale;
    }
    const int64_t g = std::gcd(num, den);
    num /= g;
    den /= g;
    if (den > kMax31 || num > kMax31) {
        // The average to the unit of 4 x timeScale (source units in quarters).
        den = kFilmFrames * timeScale;
        num = (kVideoFrames * duration * 2 + sampleCount) / (2 * sampleCount);
        if (den > kMax31) {
            den = timeScale;
            num = (kVideoFrames * duration * 2 + kFilmFrames * sampleCount) /
                  (2 * kFilmFrames * sampleCount);
        }
        if (num < 1)
            num = 1;
    }
    if (den < kMinScale) {
        const int64_t k = (kMinScale + den - 1) / den;
        num *= k;
        den *= k;
    }
    t.scale = int32_t(den);
    t.duration = int32_t(num);
    return t;
}

namespace {

__int128 gcd128(__int128 a, __int128 b) {
    if (a < 0)
        a = -a;
    if (b < 0)
        b = -b;
    while (b != 0) {
        const __int128 r = a % b;
        a = b;
        b = r;
    }
    return a;
}

} // namespace

int filmpicturestart(int position, int field, bool advanced) {
    if (position < 0 || position >= kCycleFields / 2 || field < 0 || field > 1)
        return 0;
    const int c = 2 * position + field;
    const int picture = advanced ? kPictureOfField2332[c] : kPictureOfField32[c];
    const int start = advanced ? kPictureStart2332[picture] : kPictureStart32[picture];
    return start - kHalfFieldsPerFrame * position;
}

sourcetime shiftbyhalffields(sourcetime t, int halffields, int64_t sampleCount, int64_t duration,
                             int64_t timeScale) {
    if (halffields == 0 || sampleCount <= 0 || duration <= 0 || timeScale <= 0 || t.scale <= 0)
        return t;
    // The shift: halffields x duration / (4 x sampleCount x timeScale) s.
    __int128 num = __int128(halffields) * duration;
    __int128 den = __int128(kHalfFieldsPerFrame) * sampleCount * timeScale;
    const __int128 g = gcd128(num, den);
    num /= g;
    den /= g;
    const __int128 lcm = __int128(t.scale) / gcd128(t.scale, den) * den;
    if (lcm <= kMax31) {
        t.start = int64_t(__int128(t.start) * (lcm / t.scale) + num * (lcm / den));
        t.scale = int32_t(lcm);
        return t;
    }
    // Rounded to the nearest unit of t.scale.
    const __int128 shift = num * t.scale;
    const __int128 half = den / 2;
    t.start += int64_t(shift >= 0 ? (shift + half) / den : -((-shift + half) / den));
    return t;
}

outputtiming filmframetiming() {
    outputtiming t;
    t.scale = kNtscFilmScale;
    t.duration = kNtscFilmDuration;
    return t;
}

exactrange soundrange(int64_t start, int32_t startScale, int64_t frames, outputtiming timing) {
    exactrange r;
    if (startScale <= 0 || timing.scale <= 0 || frames < 0)
        return r;
    const int64_t lcm =
        int64_t(startScale) / std::gcd(int64_t(startScale), int64_t(timing.scale)) * timing.scale;
    if (lcm <= kMax31) {
        r.scale = int32_t(lcm);
        r.start = start * (lcm / startScale);
        r.duration = frames * timing.duration * (lcm / timing.scale);
        return r;
    }
    r.scale = startScale;
    r.start = start;
    const __int128 d = __int128(frames) * timing.duration * startScale;
    r.duration = int64_t((2 * d + timing.scale) / (2 * int64_t(timing.scale)));
    return r;
}
