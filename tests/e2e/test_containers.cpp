// Sources in other containers than QuickTime and outputs in the container
// their name asks for: a short film telecined bottom field first, written by
// the ffmpeg program into Matroska, an MPEG transport stream, AVI, MXF and an
// MPEG program stream; each converted (or, where its codec has no encoder
// yet, analysed) by the Cadenzo executable, the outputs judged by ffprobe.
// And broken sources of each container: cut off at half, or with their first
// bytes overwritten.
#include <gtest/gtest.h>

#include <dirent.h>
#include <regex>

#include "e2e/movie_check.h"
#include "support/file_io.h"

namespace {

// Film frames of the source; telecined 3:2 they make 5/4 as many pictures.
constexpr int kFilmFrames = 40;
constexpr int kVideoFrames = kFilmFrames * 5 / 4;
constexpr double kVideoFrame = 1001.0 / 30000.0; // seconds

// The film: slowly turning gradients under a grey test pattern, every
// frame different, at 24000/1001; telecined bottom field first, with a
// tone as its sound.
std::string telecinedinputs() {
    const std::string dur = std::to_string(kFilmFrames * 1001.0 / 24000.0);
    return "-f lavfi -i gradients=s=720x480:r=24000/1001:d=" + dur +
           ":speed=0.03:seed=1:c0=0x3050a0:c1=0xe0a040:c2=0x40c060:nb_colors=3 -f lavfi -i "
           "testsrc2=s=720x480:r=24000/1001:d=" +
           dur + " -f lavfi -i sine=frequency=440:sample_rate=48000:d=" + dur +
           " -filter_complex \"[1:v]format=gray,format=rgb24[t];[0:v]format=rgb24[g];"
           "[g][t]blend=all_mode=overlay:all_opacity=0.35,telecine=first_field=bottom,"
           "setfield=bff[v]\" -map [v] -map 2:a -shortest ";
}

struct ContainerCase {
    const char *name;
    const char *source;  // the source's file name
    const char *encode;  // ffmpeg options of the source, its container named
    const char *output;  // the run's output: a movie, or an analysis file
    const char *format;  // ffprobe's format name of the output movie
    const char *ffcodec; // ffprobe's codec name of its video
};

const ContainerCase kCases[] = {
    {"ProResInMatroska", "tc_prores.mkv",
     "-c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le -c:a pcm_s16le -f matroska", "out.mkv",
     "matroska,webm", "prores"},
    {"H264InTransportStream", "tc_h264.ts",
     "-c:v libx264 -pix_fmt yuv420p -flags +ilme+ildct -x264-params bff=1 -c:a ac3 -f mpegts",
     "out.mp4", "mov,mp4,m4a,3gp,3g2,mj2", "h264"},
    {"UncompressedInAvi", "tc_2vuy.avi", "-c:v rawvideo -pix_fmt uyvy422 -c:a pcm_s16le -f avi",
     "out.mov", "mov,mp4,m4a,3gp,3g2,mj2", "rawvideo"},
    // Analysed only here: MPEG-2 conversions into these containers are in
    // the masters' tests.
    {"Mpeg2InMxf", "tc_mpeg2.mxf",
     "-c:v mpeg2video -b:v 8M -flags +ilme+ildct -top 0 -c:a pcm_s16le -f mxf", "out.tcvtxt", "",
     ""},
    {"Mpeg2InProgramStream", "tc_mpeg2.vob",
     "-c:v mpeg2video -b:v 8M -flags +ilme+ildct -top 0 -c:a ac3 -f vob", "out.tcvtxt", "", ""},
    // An archive's lossless master, read through the QuickTime copy.
    {"Ffv1InMatroska", "tc_ffv1.mkv",
     "-c:v ffv1 -level 3 -g 1 -pix_fmt yuv422p -c:a pcm_s16le -f matroska", "out.mkv",
     "matroska,webm", "ffv1"},
};

void PrintTo(const ContainerCase &c, std::ostream *os) {
    *os << c.name;
}

std::string source(const ContainerCase &c) {
    return makeonce(c.source, telecinedinputs() + c.encode);
}

CommandResult runcadenzo(const std::string &args) {
    return runcommand(cadenzocommand() + " " + args + " 2>&1");
}

// The end of the last packet of the first sound stream, seconds: what it
// lasts (Matroska gives no stream duration).
double soundend(const std::string &path) {
    std::istringstream in(runcommand("ffprobe -v error -select_streams a:0 -of csv=p=0 "
                                     "-show_entries packet=pts_time,duration_time " +
                                     shellquote(path) + " 2>/dev/null")
                              .out);
    std::string line;
    double end = 0;
    while (std::getline(in, line)) {
        double pts = 0, duration = 0;
        if (std::sscanf(line.c_str(), "%lf,%lf", &pts, &duration) == 2)
            end = std::max(end, pts + duration);
    }
    return end;
}

int framecount(const std::string &path) {
    return std::atoi(probevalue(runcommand("ffprobe -v error -count_frames -select_streams v:0 "
                                           "-of default=nw=1 -show_entries "
                                           "stream=nb_read_frames " +
                                           shellquote(path) + " 2>&1")
                                    .out,
                                "nb_read_frames")
                         .c_str());
}

// The names in `dir`, but . and ..
std::vector<std::string> filesin(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

class Containers : public ::testing::TestWithParam<ContainerCase> {};

TEST_P(Containers, ConvertedOrAnalysedAsTheFilm) {
    const ContainerCase &c = GetParam();
    const std::string in = source(c);
    ASSERT_FALSE(in.empty()) << "ffmpeg could not make " << c.source;
    const std::string dir = testdir();
    const std::string out = dir + "/" + c.output;
    CommandResult r = runcadenzo(shellquote(in) + " " + shellquote(out));
    ASSERT_EQ(r.status, 0) << r.out;

    if (!*c.format) {
        // The analysis found the cadence through the whole source.
        CommandResult report = runcadenzo(shellquote(out));
        ASSERT_EQ(report.status, 0) << report.out;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(report.out, m, std::regex("made (\\d+) frames into (\\d+)")))
            << report.out;
        EXPECT_EQ(std::stoi(m[1]), kVideoFrames);
        EXPECT_EQ(std::stoi(m[2]), kFilmFrames);
        return;
    }
    EXPECT_EQ(probevalue(probe(out, "format=format_name"), "format_name"), c.format);
    EXPECT_EQ(probevalue(probe(out, "stream=codec_name", "v:0"), "codec_name"), c.ffcodec);
    EXPECT_EQ(framecount(out), kFilmFrames);
    // The sound is there and lasts as long as the pictures, within a frame.
    ASSERT_EQ(probevalue(probe(out, "stream=codec_type", "a:0"), "codec_type"), "audio");
    const double video = kFilmFrames * 1001.0 / 24000.0;
    EXPECT_NEAR(soundend(out), video, kVideoFrame);
}

INSTANTIATE_TEST_SUITE_P(Sources, Containers, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A codec or sound the output's container cannot hold is refused before the
// analysis, in one line, and leaves no file behind.
struct RefusalCase {
    const char *name;
    const char *source, *encode; // as in kCases
    const char *output;
    const char *line;
};

void PrintTo(const RefusalCase &c, std::ostream *os) {
    *os << c.name;
}

const RefusalCase kRefusals[] = {
    {"ProResIntoMp4", kCases[0].source, kCases[0].encode, "out.mp4",
     "Cadenzo: cannot write Apple ProRes 422 ('apcn') into an MP4 file (.mp4); use .mov\n"},
    {"PcmSoundIntoMp4", "tc_h264_pcm.mkv",
     "-c:v libx264 -pix_fmt yuv420p -flags +ilme+ildct -x264-params bff=1 -c:a pcm_s16le "
     "-f matroska",
     "out.mp4", "Cadenzo: cannot write the sound ('sowt') into an MP4 file (.mp4); use .mov\n"},
    // The MXF muxer takes H.264 in the header and refuses the toolbox's
    // intra-only pictures at the first one.
    {"H264IntoMxf", "tc_h264_pcm.mkv",
     "-c:v libx264 -pix_fmt yuv420p -flags +ilme+ildct -x264-params bff=1 -c:a pcm_s16le "
     "-f matroska",
     "out.MXF", "Cadenzo: cannot write H.264 ('avc1') into an MXF file (.mxf); use .mov\n"},
};

class ContainerRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ContainerRefusal, RefusedBeforeAnyWork) {
    const RefusalCase &c = GetParam();
    const std::string in = makeonce(c.source, telecinedinputs() + c.encode);
    ASSERT_FALSE(in.empty());
    const std::string dir = testdir();
    CommandResult r = runcadenzo(shellquote(in) + " " + shellquote(dir + "/" + c.output));
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("analysing"), std::string::npos) << r.out;
    const std::vector<std::string> left = filesin(dir);
    EXPECT_TRUE(left.empty()) << left[0];
}

INSTANTIATE_TEST_SUITE_P(Outputs, ContainerRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto &info) { return std::string(info.param.name); });

// A broken source: what a run on it does. The rest of a file cut off at
// half that its container's reader still reads is converted (a transport or
// program stream, Matroska or MXF read up to where the file ends); a source
// that cannot be read, or whose pictures cannot be decoded, ends the run in
// one line with status 255. Either way nothing is left behind but a whole
// output: the QuickTime copy a source in another container is read from
// (in $TMPDIR) goes with the run.
enum class Damage { CutAtHalf, HeaderOverwritten };

struct BrokenCase {
    const char *name;
    const ContainerCase *source;
    Damage damage;
    bool converted; // else the run ends in one line, status 255
};

void PrintTo(const BrokenCase &c, std::ostream *os) {
    *os << c.name;
}

const BrokenCase kBroken[] = {
    {"MatroskaCutAtHalf", &kCases[0], Damage::CutAtHalf, true},
    {"MatroskaHeaderOverwritten", &kCases[0], Damage::HeaderOverwritten, false},
    {"TransportStreamCutAtHalf", &kCases[1], Damage::CutAtHalf, true},
    // A transport stream's reader finds the next packet's sync byte.
    {"TransportStreamHeaderOverwritten", &kCases[1], Damage::HeaderOverwritten, true},
    // The last picture cut short cannot be decoded.
    {"AviCutAtHalf", &kCases[2], Damage::CutAtHalf, false},
    {"AviHeaderOverwritten", &kCases[2], Damage::HeaderOverwritten, false},
    {"MxfCutAtHalf", &kCases[3], Damage::CutAtHalf, true},
    {"MxfHeaderOverwritten", &kCases[3], Damage::HeaderOverwritten, false},
    {"ProgramStreamCutAtHalf", &kCases[4], Damage::CutAtHalf, true},
    // The first pictures' sequence header is gone: they cannot be decoded.
    {"ProgramStreamHeaderOverwritten", &kCases[4], Damage::HeaderOverwritten, false},
};

// Bytes overwritten at the start of a file: a container's header and more.
constexpr size_t kOverwritten = 64;

class BrokenSources : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenSources, ConvertedOrRefusedInOneLineLeavingNothing) {
    const BrokenCase &c = GetParam();
    const std::string whole = source(*c.source);
    ASSERT_FALSE(whole.empty()) << "ffmpeg could not make " << c.source->source;
    const std::string dir = testdir();
    std::string bytes = readfile(whole);
    ASSERT_GT(bytes.size(), kOverwritten * 2);
    if (c.damage == Damage::CutAtHalf)
        bytes.resize(bytes.size() / 2);
    else
        bytes.replace(0, kOverwritten, kOverwritten, 'X');
    const std::string name = std::string("broken_") + c.source->source;
    ASSERT_TRUE(writefile(dir + "/" + name, bytes));
    ASSERT_EQ(
        std::system(
            ("mkdir -p " + shellquote(dir + "/tmp") + " " + shellquote(dir + "/out")).c_str()),
        0);
    const CommandResult r =
        runcommand("cd " + shellquote(dir) + " && TMPDIR=" + shellquote(dir + "/tmp") + " " +
                   cadenzocommand() + " " + name + " out/out.mov 2>&1");
    const std::vector<std::string> temps = filesin(dir + "/tmp");
    EXPECT_TRUE(temps.empty()) << temps[0];
    if (c.converted) {
        ASSERT_EQ(r.status, 0) << r.out;
        const int frames = framecount(dir + "/out/out.mov");
        EXPECT_GT(frames, 0);
        EXPECT_LE(frames, c.damage == Damage::CutAtHalf ? kFilmFrames - 1 : kFilmFrames);
        return;
    }
    EXPECT_EQ(r.status, 255) << r.out;
    // Besides the banner and the run's notes, one line that ends it,
    // naming the source; nothing FFmpeg says of the file on its own.
    const char *const kBanner[] = {"Cadenzo - ", "This tool may be used", "Its workings are",
                                   "INFO:", "WARNING:"};
    std::istringstream in(r.out);
    std::string line;
    std::vector<std::string> said;
    while (std::getline(in, line)) {
        bool note = line.empty();
        for (const char *b : kBanner)
            note = note || line.rfind(b, 0) == 0;
        if (!note)
            said.push_back(line);
    }
    ASSERT_EQ(said.size(), 1u) << r.out;
    EXPECT_NE(said[0].find(name), std::string::npos) << said[0];
    const std::vector<std::string> left = filesin(dir + "/out");
    EXPECT_TRUE(left.empty()) << left[0];
}

INSTANTIATE_TEST_SUITE_P(Containers, BrokenSources, ::testing::ValuesIn(kBroken),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
