// Timecode through a conversion, on movies made by ffmpeg whose film starts
// after a black head, so that the first kept frame is frame 35 of the
// source: the converted movie starts with its video, which refers to a
// timecode track of its own that counts 24 frames a second from the first
// kept frame's timecode (hours, minutes and seconds kept, the frames scaled
// from 30 to 24, rounded down), drop-frame sources counted as drop-frame.
// And soft telecine: H.264 whose pulldown lies in its pic_struct flags (made
// by the x264 program, which scripts/setup.sh installs) is said to be so,
// and its coded frames come out one for one at 24000/1001, clean.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "e2e/movie_check.h"

namespace {

constexpr int kWidth = 160, kHeight = 120;
// Film pictures of black at the start: 28 pictures are 35 video frames
// (28 x 5 / 4), the first kept one starts a cadence cycle.
constexpr int kBlackPictures = 28;

// The source's video: '2vuy', or MPEG-2 (which MXF holds and '2vuy' not).
constexpr const char *k2vuy = "-c:v rawvideo -pix_fmt uyvy422 -tag:v 2vuy";
constexpr const char *kMpeg2 = "-c:v mpeg2video -b:v 2M";

// 2.5 s of film with the black head, telecined bottom field first into
// `video` (ffmpeg's options), with PCM sound and the timecode `timecode`
// (";" before the frames makes it drop-frame).
std::string timecodemovie(const std::string &name, const std::string &timecode,
                          const std::string &video = k2vuy) {
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    return makeonce(name, "-f lavfi -i testsrc2=s=" + size +
                              ":r=24000/1001:d=2.5 -f lavfi -i sine=r=48000:d=3 -vf "
                              "\"drawbox=c=black:t=fill:enable='lt(n," +
                              std::to_string(kBlackPictures) +
                              ")',telecine=first_field=bottom,setfield=bff\" " + video +
                              " -c:a pcm_s16le -shortest -timecode \"" + timecode + "\"");
}

struct Case {
    const char *name;
    const char *source;               // the source's timecode at its frame 0
    const char *want;                 // the output's, at its first frame
    const char *ending = "mov";       // the output's container
    const char *video = k2vuy;        // the source's video
    const char *tag = "TAG:timecode"; // ffprobe's key of the file's timecode (not QuickTime)
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

class Timecode : public ::testing::TestWithParam<Case> {};

TEST_P(Timecode, TheVideoRefersToA24FrameTimecodeOfItsFirstKeptFrame) {
    const Case &c = GetParam();
    std::string src = timecodemovie(std::string("timecode_") + c.name + ".mov", c.source, c.video);
    ASSERT_FALSE(src.empty());
    std::string out = testdir() + "/out." + c.ending;
    CommandResult run =
        runcommand(cadenzocommand() + " " + shellquote(src) + " " + shellquote(out) + " 2>&1");
    ASSERT_EQ(run.status, 0) << run.out;
    if (std::string(c.ending) != "mov") {
        // MXF and Matroska keep no channel layout: the reader guesses it
        // (in ffmpeg's own files as well) and says so.
        std::string warnings = readwarnings(out);
        const std::string guessed = "Guessed Channel Layout for Input Stream #0.1 : mono\n";
        if (warnings.rfind(guessed, 0) == 0)
            warnings.erase(0, guessed.size());
        EXPECT_EQ(warnings, "");
        // The video and the sound; the timecode is the file's.
        EXPECT_EQ(probe(out, "stream=codec_type"), "codec_type=video\ncodec_type=audio\n");
        EXPECT_EQ(probevalue(probe(out, "format_tags"), c.tag), c.want);
        return;
    }
    EXPECT_EQ(readwarnings(out), "");

    // Video first, then the sound, then one timecode track.
    EXPECT_EQ(probe(out, "stream=codec_type"),
              "codec_type=video\ncodec_type=audio\ncodec_type=data\n");
    const std::string tmcd = probe(out, "stream=codec_tag_string,avg_frame_rate,duration", "d");
    EXPECT_EQ(probevalue(tmcd, "codec_tag_string"), "tmcd");
    // 24 frames a second of 1001/24000 s, as long as the video.
    EXPECT_EQ(probevalue(tmcd, "avg_frame_rate"), "24000/1001");
    const double vdur =
        std::atof(probevalue(probe(out, "stream=duration", "v"), "duration").c_str());
    EXPECT_NEAR(std::atof(probevalue(tmcd, "duration").c_str()), vdur, 1001.0 / 24000.0);
    EXPECT_EQ(probevalue(probe(out, "stream_tags=timecode", "d"), "TAG:timecode"), c.want);
    // The demuxer gives the video the timecode of the track it refers to.
    EXPECT_EQ(probevalue(probe(out, "stream_tags=timecode", "v"), "TAG:timecode"), c.want);
}

// Frame 35 of the source: 01:00:00:00 + 35 frames is 01:00:01:05, frame 5
// of 30 is frame 4 of 24. Drop-frame from 01:00:59;28: two frames to the
// minute, which starts at ;02, then 33 more: 01:01:01;05; counted without
// dropping it would be 01:01:01:03 (frame 2 of 24).
const Case kCases[] = {
    {"nondrop", "01:00:00:00", "01:00:01:04"},
    {"dropframe", "01:00:59;28", "01:01:01:04"},
    {"nondropIntoMatroska", "01:00:00:00", "01:00:01:04", "mkv", k2vuy, "TAG:TIMECODE"},
    {"dropframeIntoMatroska", "01:00:59;28", "01:01:01:04", "mkv", k2vuy, "TAG:TIMECODE"},
    {"nondropIntoMxf", "01:00:00:00", "01:00:01:04", "mxf", kMpeg2},
    {"dropframeIntoMxf", "01:00:59;28", "01:01:01:04", "mxf", kMpeg2},
};

INSTANTIATE_TEST_SUITE_P(Sources, Timecode, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// 48 film pictures coded by x264 with 3:2 soft pulldown (every other frame
// repeats a field), put into a QuickTime movie with PCM sound.
std::string softtelecinemovie() {
    const std::string path = moviedir() + "/softtelecine.mov";
    if (access(path.c_str(), R_OK) == 0)
        return path;
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    const std::string mkv = path + ".part" + std::to_string(getpid()) + ".mkv";
    const std::string part = path + ".part" + std::to_string(getpid()) + ".mov";
    CommandResult coded = runcommand(
        "ffmpeg -nostdin -v error -f lavfi -i testsrc2=s=" + size +
        ":r=24000/1001:d=2.002 -f yuv4mpegpipe -pix_fmt yuv420p - | x264 --quiet --pulldown 32 "
        "--fake-interlaced --fps 24000/1001 --demuxer y4m -o " +
        shellquote(mkv) + " - 2>&1");
    if (coded.status != 0 ||
        !ffmpeg("-i " + shellquote(mkv) +
                " -f lavfi -i sine=r=48000:d=3 -c:v copy -c:a pcm_s16le "
                "-shortest -video_track_timescale 30000 " +
                shellquote(part)) ||
        std::rename(part.c_str(), path.c_str()) != 0)
        return {};
    std::remove(mkv.c_str());
    return path;
}

TEST(SoftTelecine, TheCodedFramesComeOutOnceAtFilmRate) {
    std::string src = softtelecinemovie();
    ASSERT_FALSE(src.empty()) << "the movie needs ffmpeg and x264 (scripts/setup.sh)";
    std::string out = testdir() + "/out.mov";
    CommandResult run =
        runcommand(cadenzocommand() + " " + shellquote(src) + " " + shellquote(out) + " 2>&1");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("INFO: the pulldown is in the stream's repeat-field flags (soft "
                           "telecine): its coded frames are the film frames\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(readwarnings(out), "");
    const std::string coded = probevalue(probe(src, "stream=nb_frames", "v"), "nb_frames");
    const std::string v = probe(out, "stream=nb_frames,r_frame_rate,avg_frame_rate", "v");
    EXPECT_EQ(probevalue(v, "nb_frames"), coded);
    EXPECT_EQ(probevalue(v, "r_frame_rate"), "24000/1001");
    EXPECT_EQ(probevalue(v, "avg_frame_rate"), "24000/1001");
    // Each output frame is its coded frame (compressed again): no field of
    // another picture woven in.
    // The source's coded frames as they are (ffmpeg would otherwise repeat
    // frames to the stream's field rate).
    const std::string a = runcommand("ffmpeg -nostdin -v error -i " + shellquote(src) +
                                     " -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt "
                                     "gray - 2>/dev/null")
                              .out;
    const std::string b = decodevideo(out, "gray");
    const size_t fb = size_t(kWidth) * kHeight;
    ASSERT_EQ(a.size(), b.size());
    ASSERT_EQ(a.size() / fb, size_t(std::atoi(coded.c_str())));
    for (size_t k = 0; k * fb < a.size(); k++)
        EXPECT_GT(psnr(reinterpret_cast<const unsigned char *>(a.data()) + k * fb,
                       reinterpret_cast<const unsigned char *>(b.data()) + k * fb, fb),
                  30.0)
            << "frame " << k;
}

} // namespace
