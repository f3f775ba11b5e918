// The converted movie's timing on longer movies made by ffmpeg: a small box
// lights up in one film picture every 48 and the sound clicks at the same
// instant. Every output sample lasts the same, and each click still sounds
// within a millisecond of its picture at the end of the movie as at the
// start: in NTSC's own units, in a movie whose video counts 1/2997 s and
// whose first edit hides part of its first frame, and with AAC sound. Movies
// whose picture starts with their first frame, at each place of the
// cadence, come through edit lists of each kind: whole frames hidden, part
// of a frame hidden with the sound starting at the presentation (the first
// film picture then began before the sound: the sound starts that much
// later), an empty first edit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/movie_check.h"

namespace {

constexpr int kWidth = 160, kHeight = 120;
constexpr int kFlashPeriod = 48; // film pictures between two flashes
constexpr int kFlashPhase = 7;   // the first flash's film picture
constexpr double kFilmFrame = 1001.0 / 24000.0;
constexpr double kSyncTolerance = 0.001; // seconds
constexpr int kRate = 48000;             // sound samples per second

// 11.9 s of film (285 pictures: a source of 356 frames, not a multiple of
// 5), a black second at each end (`blackhead` false: at the end only, so
// that the picture starts with the first frame), telecined bottom field
// first into '2vuy'.
std::string telecined(const std::string &name, bool blackhead) {
    char sound[160];
    std::snprintf(sound, sizeof sound, "aevalsrc='0.8*between(mod(t,%.9f),%.9f,%.9f)':s=%d:d=13",
                  kFlashPeriod * kFilmFrame, kFlashPhase * kFilmFrame,
                  kFlashPhase * kFilmFrame + 0.002, kRate);
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    return makeonce(
        name, "-f lavfi -i testsrc2=s=" + size + ":r=24000/1001:d=11.9 -f lavfi -i \"" + sound +
                  "\" -vf \"drawbox=x=0:y=0:w=32:h=16:c=white:t=fill:enable='eq(mod(n," +
                  std::to_string(kFlashPeriod) + ")," + std::to_string(kFlashPhase) +
                  ")',drawbox=c=black:t=fill:enable='" + (blackhead ? "lt(t,1)+" : "") +
                  "gt(t,10.9)',"
                  "telecine=first_field=bottom,setfield=bff\" -c:v rawvideo -pix_fmt "
                  "uyvy422 -tag:v 2vuy -c:a pcm_s16le -shortest");
}

std::string flashmovie() {
    return telecined("flashes.mov", true);
}

std::string openmovie() {
    return telecined("flashesopen.mov", false);
}

// The same movie moved 25 ms earlier with its video in units of 1/2997 s:
// the mov muxer states the shift with an edit list on both tracks, which
// hides the first 25 ms of the first frame.
std::string shiftedmovie() {
    std::string src = flashmovie();
    if (src.empty())
        return {};
    return makeonce("flashes2997.mov", "-itsoffset -0.025 -i " + shellquote(src) +
                                           " -c copy -video_track_timescale 2997");
}

// The same movie with its sound in AAC: packets of 1024 samples, the first
// ones the encoder's priming, which an edit list hides.
std::string aacmovie() {
    std::string src = flashmovie();
    if (src.empty())
        return {};
    return makeonce("flashesaac.mov", "-i " + shellquote(src) + " -c:v copy -c:a aac -b:a 128k");
}

// Seven frames and 25 ms of the eighth hidden by the video's edit, in units
// of 1/2997 s, the movie's too (775 units); the sound holds its own samples
// from the presentation on, without an edit, and a second sound track in
// AAC the same. The first picture began 8 ms before the sound.
std::string hidden7movie() {
    std::string src = openmovie();
    if (src.empty())
        return {};
    const std::string in = shellquote(src);
    return makeonce("flasheshidden7.mov",
                    "-itsoffset -0.258566667 -i " + in + " -i " + in +
                        " -c:v copy -filter_complex "
                        "\"[1:a]atrim=start_sample=12411,asetpts=PTS-STARTPTS,asplit[p][c]\" "
                        "-map 0:v -map [p] -map [c] -c:a:0 pcm_s16le -c:a:1 aac -b:a:1 128k "
                        "-video_track_timescale 2997 -movie_timescale 2997");
}

// Two whole frames hidden in units of 1/30000 s, the sound's edit hiding the
// same time: the first picture is the one woven from two frames.
std::string hidden2movie() {
    std::string src = openmovie();
    if (src.empty())
        return {};
    return makeonce("flasheshidden2.mov", "-itsoffset -0.066733333 -i " + shellquote(src) +
                                              " -c copy -video_track_timescale 30000");
}

// An empty first edit of 0.1 s before a video that starts with the source's
// fourth frame, the sound delayed by as much.
std::string emptyeditmovie() {
    std::string src = openmovie();
    if (src.empty())
        return {};
    return makeonce(
        "flashesempty.mov",
        "-i " + shellquote(src) +
            " -filter_complex \"[0:v]trim=start_frame=3,setpts=PTS-STARTPTS+0.1/TB[v];"
            "[0:a]atrim=start=0.1001,asetpts=PTS-STARTPTS,adelay=100:all=1[a]\" "
            "-map [v] -map [a] -fps_mode passthrough -c:v rawvideo -tag:v 2vuy -c:a pcm_s16le "
            "-video_track_timescale 30000");
}

// Times (seconds) of the output frames whose box is lit.
std::vector<double> flashtimes(const std::string &path) {
    std::string gray = decodevideo(path, "gray");
    std::vector<double> t = frametimes(path);
    const size_t fb = size_t(kWidth) * kHeight;
    std::vector<double> lit;
    for (size_t k = 0; k < t.size() && (k + 1) * fb <= gray.size(); k++) {
        long sum = 0, n = 0;
        for (int y = 2; y < 14; y++)
            for (int x = 2; x < 30; x++, n++)
                sum += (unsigned char)gray[k * fb + size_t(y) * kWidth + size_t(x)];
        if (sum > 200 * n)
            lit.push_back(t[k]);
    }
    return lit;
}

struct Case {
    const char *name;
    std::string (*movie)();
    const char *rate; // r_frame_rate and avg_frame_rate of the output
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

class OutputSync : public ::testing::TestWithParam<Case> {};

TEST_P(OutputSync, EveryClickMeetsItsPictureToTheMillisecond) {
    const Case &c = GetParam();
    std::string src = c.movie();
    ASSERT_FALSE(src.empty());
    std::string dir = scratchdir(std::string("OutputSync_") + c.name);
    std::string out = dir + "/out.mov";
    CommandResult run =
        runcommand(cadenzocommand() + " " + shellquote(src) + " " + shellquote(out) + " 2>&1");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(readwarnings(out), "");

    // One constant sample duration: both rates the same exact fraction.
    std::string v = probe(out, "stream=r_frame_rate,avg_frame_rate", "v");
    EXPECT_EQ(v, std::string("r_frame_rate=") + c.rate + "\navg_frame_rate=" + c.rate + "\n");
    auto seconds = [&](const std::string &stream, const std::string &key) {
        return std::atof(probevalue(probe(out, "stream=" + key, stream), key).c_str());
    };
    const double vend = seconds("v", "start_time") + seconds("v", "duration");
    std::vector<double> lit = flashtimes(out);
    ASSERT_GE(lit.size(), 4u);
    std::string srccodecs = probe(src, "stream=codec_name", "a");
    EXPECT_EQ(probe(out, "stream=codec_name", "a"), srccodecs);
    const int sounds = int(std::count(srccodecs.begin(), srccodecs.end(), '\n'));
    for (int a = 0; a < sounds; a++) {
        // Every sound track ends with the pictures (compressed sound: as
        // its track states it; its last packet is whole), and may start
        // later than they do: its clicks are timed from its own start.
        const std::string stream = "a:" + std::to_string(a);
        const double astart = seconds(stream, "start_time");
        EXPECT_NEAR(astart + seconds(stream, "duration"), vend, kSyncTolerance) << stream;
        std::vector<long> clicks = clickstarts(decodeaudio(out, 1, a), 8000, kRate / 10);
        ASSERT_EQ(lit.size(), clicks.size()) << stream;
        for (size_t i = 0; i < clicks.size(); i++) {
            double offset = astart + double(clicks[i]) / kRate - lit[i];
            std::printf("%s %s: click %zu at %+.3f ms from its picture\n", c.name, stream.c_str(),
                        i, offset * 1000.0);
            EXPECT_LE(std::abs(offset), kSyncTolerance) << stream << " click " << i;
        }
    }
}

const Case kCases[] = {
    {"ntsc", flashmovie, "24000/1001"},
    {"scale2997", shiftedmovie, "2997/125"},
    {"aac", aacmovie, "24000/1001"},
    {"hidden7of2997", hidden7movie, "2997/125"},
    {"hidden2of30000", hidden2movie, "24000/1001"},
    {"emptyfirstedit", emptyeditmovie, "24000/1001"},
};

INSTANTIATE_TEST_SUITE_P(Movies, OutputSync, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
