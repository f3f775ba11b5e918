// The masters' table: a short film telecined 3:2 bottom field first by
// ffmpeg into the codecs post houses and archives hold, each converted once
// by the Cadenzo executable into the containers it writes, and each output
// judged by a player that is not FFmpeg (GStreamer decodes it to the end,
// every film picture once) and, for the long-GOP codecs, by how close its
// pictures are to the film against the best an ordinary pulldown removal
// gives at the same settings.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

#include "e2e/grey_film.h"
#include "e2e/movie_check.h"

namespace {

using namespace greyfilm;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight; // one grey frame

// The film as ffmpeg reads it: raw grey pictures at film rate.
std::string filminput() {
    return "-f rawvideo -pix_fmt gray -s 720x480 -r 24000/1001 -i " + shellquote(filmpictures());
}

struct Master {
    const char *name;
    const char *encode; // ffmpeg's options of the master's video
    // The same encoder at the same bit rate and GOP, for progressive
    // pictures at film rate: what an ordinary pulldown removal would
    // compress its weaves with ("" for the intra codecs, not compared).
    const char *reencode;
};

const Master kMpeg2 = {"Mpeg2LongGop",
                       "-c:v mpeg2video -pix_fmt yuv420p -g 15 -bf 2 -b:v 8M -flags +ildct+ilme",
                       "-c:v mpeg2video -pix_fmt yuv420p -g 15 -bf 2 -b:v 8M"};
const Master kFfv1 = {"Ffv1", "-c:v ffv1 -level 3 -g 1 -pix_fmt yuv422p", ""};
const Master kDnxhr = {"DnxhrLb", "-c:v dnxhd -profile:v dnxhr_lb -pix_fmt yuv422p", ""};
const Master kH264 = {
    "H264LongGop",
    "-c:v libx264 -preset fast -pix_fmt yuv420p -flags +ildct+ilme -g 48 -bf 3 -b:v 5M",
    "-c:v libx264 -preset fast -pix_fmt yuv420p -g 48 -bf 3 -b:v 5M"};

// The film telecined into a QuickTime master, made once for the test
// executable.
std::string master(const Master &m) {
    if (filmpictures().empty())
        return {};
    return makeonce(std::string(m.name) + ".mov",
                    filminput() + " -vf telecine=first_field=bottom,setfield=bff " + m.encode +
                        " -f mov");
}

// The master converted by Cadenzo into `ending`'s container, once for the
// test executable; "" when either fails (`why` then says what happened).
std::string converted(const Master &m, const std::string &ending, std::string *why) {
    const std::string src = master(m);
    if (src.empty()) {
        *why = "ffmpeg could not make the master";
        return {};
    }
    const std::string path = moviedir() + "/" + m.name + "_out." + ending;
    if (access(path.c_str(), R_OK) == 0)
        return path;
    const std::string part = moviedir() + "/" + m.name + "_part" + std::to_string(getpid());
    const std::string dir = part + ".d";
    const std::string out = dir + "/out." + ending;
    const CommandResult r =
        runcommand("mkdir -p " + shellquote(dir) + " && cd " + shellquote(dir) + " && " +
                   cadenzocommand() + " -q " + shellquote(src) + " " + shellquote(out) + " 2>&1");
    if (r.status != 0 || std::rename(out.c_str(), path.c_str()) != 0) {
        *why = r.out;
        return {};
    }
    std::system(("rm -rf " + shellquote(dir)).c_str());
    return path;
}

// ---------------------------------------------------------------------
// GStreamer: decodebin finds the container's demuxer and a decoder for the
// codec and decodes every frame. Each output holds every film picture once.

struct PlayCase {
    const char *name;
    const Master *master;
    const char *ending;
};

void PrintTo(const PlayCase &c, std::ostream *os) {
    *os << c.name;
}

const PlayCase kPlays[] = {
    {"Mpeg2InQuickTime", &kMpeg2, "mov"}, {"Mpeg2InMxf", &kMpeg2, "mxf"},
    {"Ffv1InMatroska", &kFfv1, "mkv"},    {"DnxhrInMxf", &kDnxhr, "mxf"},
    {"H264InMp4", &kH264, "mp4"},
};

// Decodes `path` with GStreamer into grey frames in `raw`: the
// gst-launch-1.0 run's status and messages.
CommandResult gstdecode(const std::string &path, const std::string &raw) {
    return runcommand("gst-launch-1.0 -q filesrc location=" + shellquote(path) +
                      " ! decodebin ! videoconvert ! video/x-raw,format=GRAY8 ! filesink "
                      "location=" +
                      shellquote(raw) + " 2>&1");
}

off_t filesize(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

class GStreamerPlays : public ::testing::TestWithParam<PlayCase> {};

// GStreamer (scripts/setup.sh installs it) must be there: without it the
// command fails and so does the test.
TEST_P(GStreamerPlays, EveryFilmPictureDecoded) {
    const PlayCase &c = GetParam();
    std::string why;
    const std::string out = converted(*c.master, c.ending, &why);
    ASSERT_FALSE(out.empty()) << why;
    const std::string raw = testdir() + "/frames.gray";
    const CommandResult gst = gstdecode(out, raw);
    ASSERT_EQ(gst.status, 0) << gst.out;
    EXPECT_EQ(gst.out, "");
    EXPECT_EQ(filesize(raw), off_t(kFrameBytes) * kPictures)
        << filesize(raw) / off_t(kFrameBytes) << " frames";
}

INSTANTIATE_TEST_SUITE_P(Outputs, GStreamerPlays, ::testing::ValuesIn(kPlays),
                         [](const auto &info) { return std::string(info.param.name); });

// DNxHR in QuickTime ('AVdh') is a code GStreamer 1.22's QuickTime demuxer
// gives no decoder for: ffmpeg's own master of it does not play either. The
// output plays exactly as far as ffmpeg's own movie of the codec does; when
// GStreamer learns the code, this says so and the case joins the table.
TEST(GStreamerPlays, DnxhrInQuickTimeAsFarAsFfmpegsOwnMovie) {
    std::string why;
    const std::string out = converted(kDnxhr, "mov", &why);
    ASSERT_FALSE(out.empty()) << why;
    const std::string dir = testdir();
    const CommandResult own = gstdecode(master(kDnxhr), dir + "/master.gray");
    const CommandResult ours = gstdecode(out, dir + "/frames.gray");
    EXPECT_EQ(ours.status, own.status) << ours.out;
    ASSERT_NE(own.status, 0) << "GStreamer plays DNxHR in QuickTime now: add it to kPlays";
    EXPECT_NE(ours.out.find("Missing decoder: video/x-gst-fourcc-AVdh"), std::string::npos)
        << ours.out;
}

// ---------------------------------------------------------------------
// The long-GOP masters: the output's pictures are as close to the film
// (PSNR of the luma, ffmpeg's psnr filter, film picture n against output
// frame n) as the perfect weaves ffmpeg's field matching and decimation
// make of the same master, compressed by ffmpeg with the same encoder at
// the same bit rate and GOP, within kPsnrMargin.

constexpr double kPsnrMargin = 0.5; // dB

// The mean luma PSNR (dB) of the frames of `path` against the film
// pictures, frame n against picture n; -1 when ffmpeg cannot say or the
// frame counts differ.
double psnrtofilm(const std::string &path) {
    const CommandResult r =
        runcommand("ffmpeg -nostdin -v info -i " + shellquote(path) + " " + filminput() +
                   " -lavfi \"[0:v]format=gray,setpts=N/FRAME_RATE/TB[a];"
                   "[1:v]setpts=N/FRAME_RATE/TB[b];[a][b]psnr=shortest=0\" -f null - 2>&1");
    const size_t at = r.out.rfind("PSNR y:");
    double db = -1;
    if (r.status != 0 || at == std::string::npos ||
        std::sscanf(r.out.c_str() + at, "PSNR y:%lf", &db) != 1)
        return -1;
    const std::string frames =
        probevalue(runcommand("ffprobe -v error -count_frames -select_streams v:0 -of default=nw=1 "
                              "-show_entries stream=nb_read_frames " +
                              shellquote(path) + " 2>&1")
                       .out,
                   "nb_read_frames");
    return std::atoi(frames.c_str()) == kPictures ? db : -1;
}

struct PsnrCase {
    const char *name;
    const Master *master;
    const char *ending;
};

void PrintTo(const PsnrCase &c, std::ostream *os) {
    *os << c.name;
}

const PsnrCase kPsnrCases[] = {
    {"Mpeg2LongGop", &kMpeg2, "mov"},
    {"H264LongGop", &kH264, "mp4"},
};

class FilmCloseness : public ::testing::TestWithParam<PsnrCase> {};

TEST_P(FilmCloseness, AsCloseAsPerfectWeavesAtTheSourcesSettings) {
    const PsnrCase &c = GetParam();
    std::string why;
    const std::string out = converted(*c.master, c.ending, &why);
    ASSERT_FALSE(out.empty()) << why;
    const std::string reference = testdir() + "/weaves.mov";
    ASSERT_TRUE(ffmpeg("-i " + shellquote(master(*c.master)) +
                       " -vf fieldmatch=order=bff:combmatch=none,decimate " + c.master->reencode +
                       " -f mov " + shellquote(reference)));
    const double weaves = psnrtofilm(reference);
    const double ours = psnrtofilm(out);
    ASSERT_GT(weaves, 0) << "ffmpeg's weaves are not one frame per film picture";
    ASSERT_GT(ours, 0) << "the output is not one frame per film picture";
    std::printf("%s: %.2f dB from the film, ffmpeg's weaves %.2f dB\n", c.name, ours, weaves);
    EXPECT_GE(ours, weaves - kPsnrMargin);
}

INSTANTIATE_TEST_SUITE_P(Masters, FilmCloseness, ::testing::ValuesIn(kPsnrCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
