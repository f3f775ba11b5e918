// Timecode through a conversion, on movies made by ffmpeg whose film starts
// after a black head, so that the first kept frame is frame 35 of the
// source: the converted movie starts with its video, which refers to a
// timecode track of its own that counts 24 frames a second from the first
// kept frame's timecode (hours, minutes and seconds kept, the frames scaled
// from 30 to 24, rounded down), drop-frame sources counted as drop-frame.
// And soft telecine: H.264 whose pulldown lies in its pic_struct flags (made
// by the x264 program, which scripts/setup.sh installs) and MPEG-2 whose
// pulldown lies in its repeat_first_field flags are said to be so, and their
// coded frames come out one for one at 24000/1001, clean.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "e2e/movie_check.h"
#include "support/file_io.h"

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

// The coded stream `coded` (its path) with 48 kHz PCM sound in a QuickTime
// movie at `path`, at a time scale of 30000; true on success.
bool intoquicktime(const std::string &coded, const std::string &path) {
    const std::string part = path + ".part" + std::to_string(getpid()) + ".mov";
    return ffmpeg("-i " + shellquote(coded) +
                  " -f lavfi -i sine=r=48000:d=3 -c:v copy -c:a pcm_s16le "
                  "-shortest -video_track_timescale 30000 " +
                  shellquote(part)) &&
           std::rename(part.c_str(), path.c_str()) == 0;
}

// 48 film pictures coded by x264 with 3:2 soft pulldown (every other frame
// repeats a field), put into a QuickTime movie with PCM sound.
std::string softh264movie() {
    const std::string path = moviedir() + "/softtelecine.mov";
    if (access(path.c_str(), R_OK) == 0)
        return path;
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    const std::string mkv = path + ".part" + std::to_string(getpid()) + ".mkv";
    CommandResult coded = runcommand(
        "ffmpeg -nostdin -v error -f lavfi -i testsrc2=s=" + size +
        ":r=24000/1001:d=2.002 -f yuv4mpegpipe -pix_fmt yuv420p - | x264 --quiet --pulldown 32 "
        "--fake-interlaced --fps 24000/1001 --demuxer y4m -o " +
        shellquote(mkv) + " - 2>&1");
    const bool made = coded.status == 0 && intoquicktime(mkv, path);
    std::remove(mkv.c_str());
    return made ? path : std::string();
}

// MPEG-2 video start codes (after 00 00 01) and the fields this rewrite
// sets; bit positions count from the first byte after the start code.
constexpr unsigned char kPictureStart = 0x00;
constexpr unsigned char kSequenceHeader = 0xB3;
constexpr unsigned char kExtensionStart = 0xB5;
constexpr unsigned char kGroupStart = 0xB8;
constexpr int kSequenceExtension = 1, kPictureCodingExtension = 8; // extension ids
constexpr unsigned char kFrameRate30000 = 4;                       // frame_rate_code of 30000/1001

// 3:2 soft pulldown as a DVD holds it: film pictures coded progressive at
// 24000/1001 (the ffmpeg program has no pulldown flag for MPEG-2), then the
// stream rewritten as an interlaced one at 30000/1001 whose pictures say
// which field comes first and which repeat one: top first with a repeat,
// bottom first, bottom first with a repeat, top first, in display order
// (temporal_reference counts it within each group of pictures), so that the
// fields alternate T B T | B T | B T B | T B. Without B-frames: the
// elementary stream gives the QuickTime muxer no presentation times, and
// reordered pictures would lack their composition offsets.
std::string softmpeg2movie() {
    const std::string path = moviedir() + "/softtelecine_mpeg2.mov";
    if (access(path.c_str(), R_OK) == 0)
        return path;
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    const std::string m2v = path + ".part" + std::to_string(getpid()) + ".m2v";
    if (!ffmpeg("-f lavfi -i testsrc2=s=" + size +
                ":r=24000/1001:d=2.002 -c:v mpeg2video -b:v 2M -g 12 -bf 0 -f mpeg2video " +
                shellquote(m2v)))
        return {};
    std::string b = readfile(m2v);
    auto byte = [&b](size_t i) -> unsigned char & {
        return reinterpret_cast<unsigned char &>(b[i]);
    };
    struct Flags {
        bool topfirst, repeat;
    };
    const Flags kCycle[] = {{true, true}, {false, false}, {false, true}, {true, false}};
    long groupstart = 0, pictures = 0, display = 0;
    for (size_t i = 0; i + 9 < b.size(); i++) {
        if (b[i] != 0 || b[i + 1] != 0 || b[i + 2] != 1)
            continue;
        const unsigned char code = byte(i + 3);
        if (code == kSequenceHeader) {
            // Size (24 bits), aspect ratio (4), frame_rate_code (4).
            byte(i + 7) = static_cast<unsigned char>((byte(i + 7) & 0xF0) | kFrameRate30000);
        } else if (code == kGroupStart) {
            groupstart = pictures;
        } else if (code == kPictureStart) {
            // temporal_reference: the first 10 bits.
            display = groupstart + ((byte(i + 4) << 2) | (byte(i + 5) >> 6));
            pictures++;
        } else if (code == kExtensionStart && (byte(i + 4) >> 4) == kSequenceExtension) {
            // Id (4), profile and level (8), progressive_sequence (1): off.
            byte(i + 5) &= static_cast<unsigned char>(~0x08);
        } else if (code == kExtensionStart && (byte(i + 4) >> 4) == kPictureCodingExtension) {
            // Id (4), f_codes (16), intra_dc_precision (2), picture_structure
            // (2), then top_field_first (bit 7 of byte 3) ... repeat_first_field
            // (bit 1); progressive_frame is bit 7 of byte 4.
            const Flags f = kCycle[display % 4];
            unsigned char x = byte(i + 7) & static_cast<unsigned char>(~0x82);
            byte(i + 7) =
                static_cast<unsigned char>(x | (f.topfirst ? 0x80 : 0) | (f.repeat ? 0x02 : 0));
            byte(i + 8) |= 0x80;
        }
    }
    const bool made = pictures > 0 && writefile(m2v, b) && intoquicktime(m2v, path);
    std::remove(m2v.c_str());
    return made ? path : std::string();
}

struct SoftCase {
    const char *name;
    std::string (*movie)();
};

void PrintTo(const SoftCase &c, std::ostream *os) {
    *os << c.name;
}

const SoftCase kSoftCases[] = {
    {"H264PicStruct", softh264movie},
    {"Mpeg2RepeatFirstField", softmpeg2movie},
};

class SoftTelecine : public ::testing::TestWithParam<SoftCase> {};

TEST_P(SoftTelecine, TheCodedFramesComeOutOnceAtFilmRate) {
    std::string src = GetParam().movie();
    ASSERT_FALSE(src.empty()) << "the movie needs ffmpeg (and x264 for H.264: scripts/setup.sh)";
    std::string out = testdir() + "/out.mov";
    CommandResult run =
        runcommand(cadenzocommand() + " " + shellquote(src) + " " + shellquote(out) + " 2>&1");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("INFO: the pulldown is in the stream's repeat-field flags (soft "
                           "telecine): its coded frames are the film frames\n"),
              std::string::npos)
        << run.out;
    // Its own notice, and not the detection's, which finds no cadence in
    // the coded frames.
    EXPECT_EQ(run.out.find("will keep movie as it is"), std::string::npos) << run.out;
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

INSTANTIATE_TEST_SUITE_P(Streams, SoftTelecine, ::testing::ValuesIn(kSoftCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
