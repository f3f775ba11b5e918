// Sources in other containers than QuickTime, made by the ffmpeg program:
// which of their streams become the movie's tracks, the pictures' times on
// their frame rate's grid, what the sample description states, and the
// files the toolbox does not open. The grid's mapping of times is tested
// alone, for rates that no file made by ffmpeg lacks.
#include <gtest/gtest.h>

#include <cstdio>

#include "codecs/codec_map.h"
#include "read/picture_grid.h"
#include "support/ffmpeg_movies.h"
#include "toolbox/toolbox.h"

namespace {

// The movie of `path` and the result of NewMovieFromFile.
OSErr openmovie(const std::string &path, Movie *movie) {
    EnterMovies();
    *movie = nullptr;
    FSSpec file;
    short ref = 0;
    OSErr err = NativePathNameToFSSpec(path.c_str(), &file, 0);
    if (err == noErr)
        err = OpenMovieFile(&file, &ref, fsRdPerm);
    if (err != noErr)
        return err;
    err = NewMovieFromFile(movie, ref, nullptr, nullptr, short(newMovieActive), nullptr);
    CloseMovieFile(ref);
    return err;
}

long trackcount(Movie m, OSType type) {
    long n = 0;
    for (long i = 1; i <= GetMovieTrackCount(m); i++) {
        OSType t = 0;
        GetMediaHandlerDescription(GetTrackMedia(GetMovieIndTrack(m, i)), &t, nullptr, nullptr);
        n += t == type;
    }
    return n;
}

Media videomedia(Movie m) {
    Track t = GetMovieIndTrackType(m, 1, VideoMediaType, movieTrackMediaType);
    return t ? GetTrackMedia(t) : nullptr;
}

// The video's first sample description: its code and the payload of its
// 'fiel' atom ("" without one).
void description(Media media, OSType *code, std::string *fiel) {
    auto desc = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
    GetMediaSampleDescription(media, 1, reinterpret_cast<SampleDescriptionHandle>(desc));
    *code = (*desc)->cType;
    std::vector<uint8_t> payload;
    fiel->clear();
    if (FindImageDescriptionExtension(desc, FOUR_CHAR_CODE("fiel"), &payload))
        fiel->assign(payload.begin(), payload.end());
    DisposeHandle(reinterpret_cast<Handle>(desc));
}

// Inputs: a second of pictures, a second of tone; the pictures' field
// order (an output option).
const std::string kPicture = "-f lavfi -i testsrc2=size=320x240:rate=30000/1001:duration=1 ";
const std::string kBottomFirst = "-vf setfield=bff,fieldorder=bff ";
const std::string kTone = "-f lavfi -i sine=sample_rate=48000:d=1 ";

// ProRes in Matroska keeps milliseconds: 29.97 frames a second come as 33
// and 34 ms apart. The copy's samples last one frame each, at the stream's
// rate, and the description states the code and field order of the stream
// as a QuickTime movie of the same stream does.
TEST(ContainerSources, MatroskaPicturesOnTheFrameGrid) {
    const std::string mkv = makemovie("prores.mkv", kPicture + kTone + kBottomFirst +
                                                        "-c:v prores_ks -profile:v 3 "
                                                        "-c:a pcm_s16le -f matroska");
    const std::string mov =
        makemovie("prores.mov", kPicture + kBottomFirst + "-c:v prores_ks -profile:v 3 -f mov");
    ASSERT_FALSE(mkv.empty());
    ASSERT_FALSE(mov.empty());
    Movie m = nullptr, q = nullptr;
    ASSERT_EQ(openmovie(mkv, &m), noErr);
    ASSERT_EQ(openmovie(mov, &q), noErr);
    Media media = videomedia(m);
    ASSERT_NE(media, nullptr);
    const long n = GetMediaSampleCount(media);
    EXPECT_EQ(n, 30);
    EXPECT_EQ(GetMediaTimeScale(media), 30000);
    EXPECT_EQ(GetMediaDisplayDuration(media), n * 1001);
    OSType code = 0, qcode = 0;
    std::string fiel, qfiel;
    description(media, &code, &fiel);
    description(videomedia(q), &qcode, &qfiel);
    EXPECT_EQ(code, FOUR_CHAR_CODE("apch"));
    EXPECT_EQ(fiel.size(), 2u);
    EXPECT_EQ(fiel, qfiel);
    EXPECT_EQ(trackcount(m, SoundMediaType), 1);
    Rect box;
    GetMovieBox(m, &box);
    EXPECT_EQ(box.right - box.left, 320);
    EXPECT_EQ(box.bottom - box.top, 240);
    DisposeMovie(m);
    DisposeMovie(q);
}

// Which streams become tracks: the first picture stream only, every sound.
struct StreamsCase {
    const char *name;
    const char *file;
    std::string args;
    long video, sound;
    int width; // of the movie's box
};

const StreamsCase kStreams[] = {
    {"SoundOnly", "sound.mkv", kTone + "-c:a pcm_s16le -f matroska", 0, 1, 0},
    {"TwoPictures", "two.mkv",
     kPicture + "-f lavfi -i testsrc=size=160x120:rate=30000/1001:duration=1 " + kTone +
         "-map 0:v -map 1:v -map 2:a -c:v:0 prores_ks -c:v:1 mjpeg -c:a pcm_s16le -f matroska",
     1, 1, 320},
    {"TwoSounds", "sounds.ts",
     kPicture + kTone + kTone + "-map 0:v -map 1:a -map 2:a -c:v mpeg2video -c:a ac3 -f mpegts", 1,
     2, 320},
};

void PrintTo(const StreamsCase &c, std::ostream *os) {
    *os << c.name;
}

class ContainerStreams : public ::testing::TestWithParam<StreamsCase> {};

TEST_P(ContainerStreams, TracksOfTheStreams) {
    const StreamsCase &c = GetParam();
    const std::string path = makemovie(c.file, c.args);
    ASSERT_FALSE(path.empty());
    Movie m = nullptr;
    ASSERT_EQ(openmovie(path, &m), noErr);
    EXPECT_EQ(trackcount(m, VideoMediaType), c.video);
    EXPECT_EQ(trackcount(m, SoundMediaType), c.sound);
    Rect box;
    GetMovieBox(m, &box);
    EXPECT_EQ(box.right - box.left, c.width);
    DisposeMovie(m);
}

INSTANTIATE_TEST_SUITE_P(Streams, ContainerStreams, ::testing::ValuesIn(kStreams),
                         [](const auto &info) { return std::string(info.param.name); });

// Files that are no movie of a container the toolbox reads fail as a
// QuickTime file that is no movie fails.
TEST(ContainerSources, OtherFilesAreNoMovie) {
    const std::string wav = makemovie("tone.wav", kTone + "-c:a pcm_s16le -f wav");
    ASSERT_FALSE(wav.empty());
    const std::string junk = moviedir() + "/junk.mkv";
    FILE *f = std::fopen(junk.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < 4096; i++)
        std::fputc((i * 7919) & 0xFF, f);
    std::fclose(f);
    for (const std::string &path : {wav, junk}) {
        Movie m = nullptr;
        EXPECT_EQ(openmovie(path, &m), badFileFormat) << path;
        EXPECT_EQ(m, nullptr);
    }
}

// The copy's time of a picture: the nearest frame of the rate's grid when
// a rate is known, the stream's own time otherwise.
struct GridCase {
    const char *name;
    AVRational avg, base, streamBase;
    int64_t ts;
    bool known;
    AVRational outBase;
    int64_t expected;
};

const GridCase kGrid[] = {
    {"MillisecondsAt2997", {30000, 1001}, {30000, 1001}, {1, 1000}, 33, true, {1, 30000}, 1001},
    {"MillisecondsLater", {30000, 1001}, {30000, 1001}, {1, 1000}, 1001, true, {1, 30000}, 30030},
    {"NinetyKilohertz", {30000, 1001}, {0, 0}, {1, 90000}, 6006, true, {1, 30000}, 2002},
    {"BaseRateWhenNoAverage", {0, 0}, {24000, 1001}, {1, 1000}, 42, true, {1, 24000}, 1001},
    {"UnreducedRate", {60000, 2002}, {0, 0}, {1, 1000}, 67, true, {1, 30000}, 2002},
    {"BeforeTheStart", {25, 1}, {0, 0}, {1, 1000}, -40, true, {1, 25}, -1},
    {"NoRate", {0, 0}, {0, 0}, {1, 1000}, 33, false, {1, 1000}, 33},
    {"RateOutOfRange", {5000, 1}, {1, 0}, {1, 90000}, 3003, false, {1, 90000}, 3003},
};

void PrintTo(const GridCase &c, std::ostream *os) {
    *os << c.name;
}

class PictureGrids : public ::testing::TestWithParam<GridCase> {};

TEST_P(PictureGrids, TimeOnTheGrid) {
    const GridCase &c = GetParam();
    const PictureGrid g = PictureGridOf(c.avg, c.base, c.streamBase);
    EXPECT_EQ(g.known, c.known);
    EXPECT_EQ(av_cmp_q(g.outBase, c.outBase), 0) << g.outBase.num << "/" << g.outBase.den;
    EXPECT_EQ(PictureGridTime(g, c.ts, c.streamBase), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rates, PictureGrids, ::testing::ValuesIn(kGrid),
                         [](const auto &info) { return std::string(info.param.name); });

// The code of a stream of another container: its own tag where the map
// knows it, the ProRes profile, the raw pixel format.
TEST(ContainerSources, CodeOfTheStream) {
    struct Case {
        AVCodecID id;
        uint32_t tag;
        int profile, format;
        OSType code; // 0 for none
    };
    const Case cases[] = {
        {AV_CODEC_ID_PRORES, MKTAG('a', 'p', 'c', 'h'), 2, -1, FOUR_CHAR_CODE("apch")},
        {AV_CODEC_ID_PRORES, 0, 1, -1, FOUR_CHAR_CODE("apcs")},
        {AV_CODEC_ID_RAWVIDEO, 0, -1, AV_PIX_FMT_UYVY422, FOUR_CHAR_CODE("2vuy")},
        {AV_CODEC_ID_RAWVIDEO, 0, -1, AV_PIX_FMT_YUYV422, FOUR_CHAR_CODE("yuv2")},
        {AV_CODEC_ID_H264, MKTAG('H', '2', '6', '4'), -1, -1, FOUR_CHAR_CODE("avc1")},
        {AV_CODEC_ID_VP9, 0, -1, -1, 0},
    };
    for (const Case &c : cases) {
        AVCodecParameters *par = avcodec_parameters_alloc();
        ASSERT_NE(par, nullptr);
        par->codec_type = AVMEDIA_TYPE_VIDEO;
        par->codec_id = c.id;
        par->codec_tag = c.tag;
        par->profile = c.profile;
        par->format = c.format;
        EXPECT_EQ(CodeOfCodecParameters(par), c.code) << c.id;
        avcodec_parameters_free(&par);
    }
}

} // namespace

namespace {

// Whether an MXF file holds new MPEG-2 video at `rate` frames a second (no
// other track): the film rate as a long movie's measured rate gives it, a
// hair off 24000/1001, is the film rate; a rate far from any the container
// knows is refused.
struct RateCase {
    const char *name;
    double rate;
    bool held;
};

void PrintTo(const RateCase &c, std::ostream *os) {
    *os << c.name;
}

const RateCase kRates[] = {
    {"FilmRate", 24000.0 / 1001.0, true},
    {"FilmRateMeasuredOverALongMovie", 24000.0 / 1001.0 * (1 + 3e-5), true},
    {"VideoRateMeasured", 30000.0 / 1001.0 * (1 - 2e-5), true},
    {"NoRateOfTheContainer", 21.3, false},
};

class MxfRates : public ::testing::TestWithParam<RateCase> {};

TEST_P(MxfRates, HeldWhereTheContainerKnowsTheRate) {
    const RateCase &c = GetParam();
    EnterMovies();
    OSType refused = 0, media = 0;
    const OSErr err = MovieFileCanHold("out.mxf", FOUR_CHAR_CODE("m2v1"), 720, 480, c.rate, nullptr,
                                       &refused, &media);
    if (c.held) {
        EXPECT_EQ(err, noErr);
        return;
    }
    EXPECT_EQ(err, noCodecErr);
    EXPECT_EQ(refused, FOUR_CHAR_CODE("m2v1"));
}

INSTANTIATE_TEST_SUITE_P(Rates, MxfRates, ::testing::ValuesIn(kRates),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
