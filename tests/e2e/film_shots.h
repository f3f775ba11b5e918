// Film movies of our own for the end-to-end tests: shots of moving pictures
// with film grain, telecined bottom field first by ffmpeg's telecine filter,
// cut together field by field into a '2vuy' movie, converted by the tool,
// and both movies decoded to 8-bit grey frames for scoring.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "e2e/movie_check.h"
#include "support/file_io.h"

namespace filmshots {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr size_t kFrameSize = size_t(kWidth) * size_t(kHeight);

// A field passed through the tool (8-bit RGB and back to '2vuy') stays
// within this mean difference of its picture; another picture of the same
// shot differs by about 9 (the film's grain), another shot by far more.
constexpr double kSameField = 3.0;

// Film frames per video frame: 24 pictures in 30 frames.
constexpr double kFilmPerVideo = 4.0 / 5.0;

// Mean levels below this (0..255) are the black of a head or tail.
constexpr double kBlack = 1.0;

// The picture source of shot k: moving content of its own, with film grain
// (so that every picture differs from the next) and a level of its own (so
// that every cut is one the detection sees). The gradients' colours are
// given: their seed fixes only where they lie, and colours drawn at random
// would make another movie on every run.
inline std::string shotsource(int k) {
    static const char *const sources[] = {"testsrc2",
                                          "mandelbrot",
                                          "gradients=speed=0.05:seed=3:c0=0x3050a0:c1=0xe0a040",
                                          "testsrc",
                                          "smptebars",
                                          "gradients=speed=0.08:seed=9:c0=0x20a060:c1=0xc04080",
                                          "rgbtestsrc",
                                          "gradients=speed=0.06:seed=15:c0=0x804020:c1=0x40d0e0",
                                          "yuvtestsrc",
                                          "pal75bars",
                                          "gradients=speed=0.03:seed=21:c0=0xe0e040:c1=0x202080",
                                          "smptehdbars"};
    std::string s = sources[k % 12];
    s += s.find('=') == std::string::npos ? "=" : ":";
    return s + "s=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) + ":r=24000/1001";
}

inline std::string shotfilter(int k) {
    return "format=gray,scroll=horizontal=0.004,noise=alls=12:allf=t:all_seed=" +
           std::to_string(1000 + k) + ",lutyuv=y='val*0.6+" + std::to_string(8 + (k * 37) % 90) +
           "'";
}

// One shot of `pictures` film pictures: the pictures and the same pictures
// telecined bottom field first (ffmpeg's pattern starts at cycle position
// 0), both as raw grey frames. `pad` black pictures before and after.
struct Shot {
    std::string film;
    std::string video;
};

inline Shot makeshot(const std::string &dir, int k, int pictures, int pad = 0) {
    const std::string film = dir + "/film" + std::to_string(k) + ".gray";
    const std::string video = dir + "/video" + std::to_string(k) + ".gray";
    std::string chain = "trim=end_frame=" + std::to_string(pictures) + "," + shotfilter(k);
    if (pad > 0)
        chain +=
            ",tpad=start=" + std::to_string(pad) + ":stop=" + std::to_string(pad) + ":color=black";
    const bool ok =
        ffmpeg("-f lavfi -i " + shellquote(shotsource(k)) + " -filter_complex \"[0:v]" + chain +
               ",split[a][b];[b]telecine=first_field=bottom[t]\" -map \"[a]\" -f "
               "rawvideo -pix_fmt gray " +
               shellquote(film) + " -map \"[t]\" -f rawvideo -pix_fmt gray " + shellquote(video));
    if (!ok)
        return {};
    return Shot{readfile(film), readfile(video)};
}

// The fields of raw grey frames in time order, bottom (odd lines) first.
inline void appendfield(std::string &frames, const std::string &video, size_t field, bool later) {
    // Field `field` of the stream: frame field / 2, its bottom field first.
    const size_t frame = field / 2;
    const bool top = field % 2 == 1;
    const size_t at = frames.size() - (later ? kFrameSize : 0);
    if (!later)
        frames.append(kFrameSize, '\0');
    for (int y = top ? 0 : 1; y < kHeight; y += 2)
        std::memcpy(&frames[at + size_t(y) * kWidth],
                    video.data() + frame * kFrameSize + size_t(y) * kWidth, kWidth);
}

// A cut: fields [from, from + count) of a shot's telecined stream.
struct Cut {
    int shot;
    int from;
    int count;
};

// The edited video: the cuts one after another, field by field, each field
// on the lines it came from (so a cut on an odd field starts on a top one).
inline std::string splice(const std::vector<Shot> &shots, const std::vector<Cut> &cuts) {
    std::string frames;
    size_t field = 0;
    for (const Cut &c : cuts) {
        for (int f = c.from; f < c.from + c.count; f++, field++) {
            EXPECT_EQ(size_t(f) % 2, field % 2) << "a cut must keep its fields' lines";
            appendfield(frames, shots[size_t(c.shot)].video, size_t(f), field % 2 == 1);
        }
    }
    if (field % 2 == 1) // an odd count: the last frame keeps its bottom field only
        frames.resize(frames.size() - kFrameSize);
    return frames;
}

// Raw grey frames into a '2vuy' movie at 30000/1001, bottom field first.
inline bool writemovie(const std::string &frames, const std::string &path) {
    const std::string raw = path + ".gray";
    return writefile(raw, frames) &&
           ffmpeg("-f rawvideo -pix_fmt gray -s " + std::to_string(kWidth) + "x" +
                  std::to_string(kHeight) + " -r 30000/1001 -i " + shellquote(raw) +
                  " -vf setfield=bff,format=uyvy422 -c:v rawvideo -tag:v 2vuy " + shellquote(path));
}

struct Conversion {
    int status = -1;
    std::string log;
    std::string source; // decoded grey frames of the source
    std::string output; // decoded grey frames of the output
};

inline Conversion convert(const std::string &movie) {
    Conversion c;
    const std::string out = movie.substr(0, movie.size() - 4) + ".out.mov";
    CommandResult r =
        runcommand(cadenzocommand() + " -q " + shellquote(movie) + " " + shellquote(out) + " 2>&1");
    c.status = r.status;
    c.log = r.out;
    c.source = decodevideo(movie, "gray");
    c.output = decodevideo(out, "gray");
    return c;
}

inline double meanlevel(const std::string &frames, size_t i) {
    const auto *p = reinterpret_cast<const unsigned char *>(frames.data()) + i * kFrameSize;
    return double(std::accumulate(p, p + kFrameSize, uint64_t(0))) / double(kFrameSize);
}

} // namespace filmshots
