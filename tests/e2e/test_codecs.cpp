// The codecs of the masters post houses, broadcasters and archives hold, in
// QuickTime movies made by ffmpeg: 720 x 480, 3:2 telecined bottom field
// first from film pictures of our own. Each is converted and decoded again
// by ffmpeg: every output frame one film picture; the intra codecs take the
// source's own samples over where an output frame is a source frame (three
// film pictures of every four); the long-GOP ones keep the source's rate
// and B-frames; FFV1 stays lossless end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>
#include <unistd.h>

#include "e2e/film_score.h"
#include "e2e/grey_film.h"
#include "e2e/movie_check.h"
#include "support/file_io.h"

namespace {

using namespace greyfilm;

// The film telecined 3:2 bottom field first into a movie of `encode`
// (ffmpeg's options), made once for the test executable.
std::string master(const std::string &name, const std::string &encode) {
    const std::string film = filmpictures();
    if (film.empty())
        return {};
    return makeonce(name + ".mov",
                    "-f rawvideo -pix_fmt gray -s 720x480 -r 24000/1001 -i " + shellquote(film) +
                        " -vf telecine=first_field=bottom,setfield=bff " + encode + " -f mov");
}

// The MD5 of every video sample of a movie, in decode order, as ffmpeg
// reads them without decoding.
std::vector<std::string> samplehashes(const std::string &path) {
    const std::string out = runcommand("ffmpeg -nostdin -v error -i " + shellquote(path) +
                                       " -map 0:v:0 -c copy -f framemd5 - 2>&1")
                                .out;
    std::vector<std::string> hashes;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t comma = line.rfind(',');
        if (comma != std::string::npos)
            hashes.push_back(line.substr(comma + 1));
    }
    return hashes;
}

// The share (0..1) of the output's samples that are samples of the source,
// byte for byte.
double copiedshare(const std::string &source, const std::string &output) {
    const std::vector<std::string> in = samplehashes(source);
    const std::set<std::string> own(in.begin(), in.end());
    const std::vector<std::string> out = samplehashes(output);
    int copied = 0;
    for (const std::string &h : out)
        copied += own.count(h) ? 1 : 0;
    return out.empty() ? 0 : double(copied) / double(out.size());
}

// A master copied into a fresh folder as in.mov and converted into out.mov
// there; the folder.
std::string convertmaster(const std::string &src) {
    const std::string dir = testdir();
    EXPECT_EQ(std::system(("cp " + shellquote(src) + " " + shellquote(dir + "/in.mov")).c_str()),
              0);
    const CommandResult r =
        runcommand("cd " + shellquote(dir) + " && " + cadenzocommand() + " -q in.mov out.mov 2>&1");
    EXPECT_EQ(r.status, 0) << r.out;
    return dir;
}

// The decoded video frames of a movie as ffprobe gives them, in display
// order: presentation time (seconds) and coding type (I, P, B).
struct FrameInfo {
    double time;
    char type;
};

std::vector<FrameInfo> frameinfo(const std::string &path) {
    const std::string out = runcommand("ffprobe -v error -select_streams v:0 -show_entries "
                                       "frame=pts_time,pict_type -of csv=p=0 " +
                                       shellquote(path) + " 2>&1")
                                .out;
    std::vector<FrameInfo> frames;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos || comma + 1 >= line.size())
            continue;
        frames.push_back({std::atof(line.substr(0, comma).c_str()), line[comma + 1]});
    }
    return frames;
}

// The most B-frames in a row, in display order.
int longestbrun(const std::vector<FrameInfo> &frames) {
    int most = 0, run = 0;
    for (const FrameInfo &f : frames) {
        run = f.type == 'B' ? run + 1 : 0;
        most = std::max(most, run);
    }
    return most;
}

double bitrate(const std::string &path) {
    return std::atof(probevalue(probe(path, "stream=bit_rate", "v:0"), "bit_rate").c_str());
}

struct Case {
    const char *name;
    const char *encode; // ffmpeg's options of the master
    const char *tag;    // the master's code, which the output keeps
    bool intra;         // every sample a sync sample: source frames go over whole
    // A field of a picture through the codec and the tool stays within this
    // mean difference (0..255) of the picture; the next picture differs by
    // about 6 (the scroll and the grain).
    double tolerance;
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

const Case kCases[] = {
    // IMX style: intra 4:2:2 at a fixed 30 Mbit/s, interlaced coding.
    {"ImxIntraMpeg2",
     "-c:v mpeg2video -pix_fmt yuv422p -g 1 -b:v 30M -minrate 30M -maxrate 30M -bufsize 2M "
     "-flags +ildct+ilme",
     "m2v1", true, 3.0},
    // Long-GOP MPEG-2 4:2:0 with B-frames.
    {"LongGopMpeg2", "-c:v mpeg2video -pix_fmt yuv420p -g 15 -bf 2 -b:v 8M -flags +ildct+ilme",
     "m2v1", false, 4.0},
    {"Ffv1", "-c:v ffv1 -level 3 -g 1 -pix_fmt yuv422p", "FFV1", true, 0.5},
    {"DnxhrLb", "-c:v dnxhd -profile:v dnxhr_lb -pix_fmt yuv422p", "AVdh", true, 4.0},
    // A consumer H.264 master: interlaced (MBAFF), 4:2:0, GOP 48, B-frames.
    {"LongGopH264",
     "-c:v libx264 -preset fast -pix_fmt yuv420p -flags +ildct+ilme -g 48 -bf 3 -b:v 5M", "avc1",
     false, 4.0},
    // HEVC with B-frames, as cameras and archives' access copies have it.
    {"LongGopHevc",
     "-c:v libx265 -tag:v hvc1 -pix_fmt yuv420p -g 48 -bf 3 -b:v 5M -x265-params log-level=error",
     "hvc1", false, 4.0},
};

class Codecs : public testing::TestWithParam<Case> {};

TEST_P(Codecs, EveryFilmPictureCleanAtTheSourcesCodec) {
    const Case &k = GetParam();
    const std::string src = master(k.name, k.encode);
    ASSERT_FALSE(src.empty());
    const std::string dir = convertmaster(src);
    ASSERT_FALSE(HasFailure());
    const std::string out = dir + "/out.mov";
    EXPECT_EQ(readwarnings(out), "");
    EXPECT_EQ(probevalue(probe(out, "stream=codec_tag_string", "v:0"), "codec_tag_string"), k.tag);

    const std::string film = readfile(filmpictures());
    const auto source = matchframes(decodevideo(dir + "/in.mov", "gray"), film, kWidth, kHeight);
    const auto output = matchframes(decodevideo(out, "gray"), film, kWidth, kHeight);
    const filmscore s = scorefilm(source, 0, int(source.size()) - 1, output, k.tolerance);
    ASSERT_GT(s.frames, kPictures / 2) << describe(s);
    EXPECT_EQ(s.clean, s.frames) << describe(s);
    EXPECT_EQ(s.duplicates + s.outoforder, 0) << describe(s);
    EXPECT_TRUE(s.lost.empty()) << describe(s);

    // One frame a film picture at 24000/1001 from time 0, whatever order the
    // samples are stored in.
    const std::vector<FrameInfo> frames = frameinfo(out);
    ASSERT_EQ(frames.size(), size_t(kPictures));
    for (size_t i = 0; i < frames.size(); i++)
        ASSERT_NEAR(frames[i].time, double(i) * 1001 / 24000, 0.0005) << "frame " << i;

    if (k.intra) {
        // Of every four film pictures 3:2 pulldown holds three whole in one
        // frame; the fourth is woven from two.
        EXPECT_GE(copiedshare(dir + "/in.mov", out), 0.7);
    } else {
        const double in = bitrate(dir + "/in.mov");
        const double got = bitrate(out);
        ASSERT_GT(in, 0);
        EXPECT_NEAR(got / in, 1.0, 0.10) << got << " bit/s against the source's " << in;
        // Long-GOP: sync samples are the exception.
        const std::string keys = runcommand("ffprobe -v error -select_streams v:0 -show_entries "
                                            "packet=flags -of csv=p=0 " +
                                            shellquote(out) + " | grep -c K")
                                     .out;
        EXPECT_LT(std::atoi(keys.c_str()), s.frames / 2) << keys;
        // The source's B-frames: as many in a row as the source has at
        // most (an encoder choosing its pictures may put fewer in places).
        const int sourceRun = longestbrun(frameinfo(dir + "/in.mov"));
        ASSERT_GT(sourceRun, 0);
        EXPECT_EQ(longestbrun(frames), sourceRun);
        // GStreamer plays it to the end without a word.
        const CommandResult gst =
            runcommand("gst-launch-1.0 -q filesrc location=" + shellquote(out) +
                       " ! qtdemux ! decodebin ! fakesink 2>&1");
        EXPECT_EQ(gst.status, 0) << gst.out;
        EXPECT_EQ(gst.out, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Masters, Codecs, testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// FFV1 in, FFV1 out: every output frame is its film picture exactly, the
// whole frames taken over and the woven ones encoded anew, losslessly. The
// pictures compared are the master's own (the grey film in the master's
// 4:2:2, as ffmpeg put it there), decoded in that format.
TEST(Codecs, Ffv1StaysLosslessEndToEnd) {
    const std::string src = master("Ffv1", "-c:v ffv1 -level 3 -g 1 -pix_fmt yuv422p");
    ASSERT_FALSE(src.empty());
    const std::string dir = convertmaster(src);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(ffmpeg("-f rawvideo -pix_fmt gray -s 720x480 -i " + shellquote(filmpictures()) +
                       " -f rawvideo -pix_fmt yuv422p " + shellquote(dir + "/film.yuv")));
    const std::string film = readfile(dir + "/film.yuv");
    const std::string frames = decodevideo(dir + "/out.mov", "yuv422p");
    const size_t size = size_t(kWidth) * kHeight * 2; // 4:2:2: luma and two half-width planes
    ASSERT_EQ(film.size(), size * kPictures);
    ASSERT_GT(frames.size(), size * (kPictures / 2));
    // Each frame is one of the pictures, byte for byte, in order.
    size_t next = 0;
    for (size_t f = 0; f < frames.size() / size; f++) {
        size_t p = next;
        while (p < kPictures && film.compare(p * size, size, frames, f * size, size) != 0)
            p++;
        ASSERT_LT(p, size_t(kPictures)) << "output frame " << f << " is no picture exactly";
        next = p + 1;
    }
}

} // namespace
