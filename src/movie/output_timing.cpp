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

exactrange soundrange(int64_t start, int32_t startScale, int64_t frames, outputtiming timing) {
    exactrange r;
    if (startScale <= 0 || timing.scale <= 0 || frames < 0)
        return r;
    if (start < 0)
        start = 0;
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
