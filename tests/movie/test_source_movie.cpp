// The source movie: the run state it fills from an ffmpeg-made movie, and
// what the tool prints and its exit status for movies it refuses (checks of
// the codec type in their order, bad input of every kind).
#include <gtest/gtest.h>

#include <cstring>

#include "runstate/runstate.h"
#include "movie/movie.h"
#include "mvu_utils/mvu_utils.h"
#include "support/ffmpeg_movies.h"

namespace {

const std::string kSource = "-f lavfi -i testsrc2=size=720x486:rate=30000/1001 -t 1 ";

std::string twovuy() {
    return makemovie("2vuy.mov", kSource + "-c:v rawvideo -pix_fmt uyvy422");
}

// Offset of the payload of the first atom of `type` in a movie file's bytes
// (a plain search: the test movies hold the type nowhere else).
size_t payloadOf(const std::string &data, const char *type) {
    size_t at = data.find(type);
    return at == std::string::npos ? at : at + 4;
}

void put32(std::string &data, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++)
        data[at + size_t(i)] = char(v >> (24 - 8 * i));
}

// A copy of the 2vuy movie with bytes changed by `edit`.
std::string patched(const std::string &name, void (*edit)(std::string &)) {
    std::string data = readfile(twovuy());
    edit(data);
    std::string path = moviedir() + "/" + name;
    return writefile(path, data) ? path : "";
}

// Matrices: the movie header's at payload byte 36, a track header's at 40;
// a b u / c d v / tx ty w, four bytes each.
void rotateMovie(std::string &d) {
    size_t m = payloadOf(d, "mvhd") + 36;
    put32(d, m, 0);
    put32(d, m + 4, 0x10000);
    put32(d, m + 12, 0xFFFF0000u);
    put32(d, m + 16, 0);
}
void rotateTrack(std::string &d) {
    size_t m = payloadOf(d, "tkhd") + 40;
    put32(d, m, 0);
    put32(d, m + 4, 0x10000);
    put32(d, m + 12, 0xFFFF0000u);
    put32(d, m + 16, 0);
}
void moveTrack(std::string &d) {
    size_t m = payloadOf(d, "tkhd") + 40;
    put32(d, m + 24, 10 << 16);
    put32(d, m + 28, 20 << 16);
}
void disableTrack(std::string &d) {
    d[payloadOf(d, "tkhd") + 3] = 0; // flags: not enabled
}

struct ToolRun {
    int status;
    std::string said; // what the tool printed after its banner
    std::string err;  // standard error
};

ToolRun cadenzo(const std::string &in) {
    CommandResult r = runsplit(std::string(CADENZO_BIN) + " " + shellquote(in) + " " +
                               shellquote(moviedir() + "/out.tcvtxt"));
    const std::string banner = "Its workings are described in the README that comes with it.\n\n";
    size_t at = r.out.find(banner);
    return ToolRun{r.status, at == std::string::npos ? r.out : r.out.substr(at + banner.size()),
                   r.err};
}

TEST(SourceMovie, FillsTheRunStateFromTheMovie) {
    std::string path = twovuy();
    ASSERT_FALSE(path.empty());
    nr_enter_movies();
    sourcemovie src;
    mopenmovie(src, path.c_str());
    EXPECT_NE(src.gsmo, nullptr);
    EXPECT_EQ(src.gsmoxsize, 720);
    EXPECT_EQ(src.gsmoysize, 486);
    EXPECT_EQ(src.gsmo_time_scale, GetMovieTimeScale(src.gsmo));
    EXPECT_EQ(src.gscodecType, FOUR_CHAR_CODE("2vuy"));
    EXPECT_EQ(src.gssampleCount, 30);
    EXPECT_EQ(src.gstimeScale, 30000);
    EXPECT_EQ(src.gsduration, 30030);
    EXPECT_NEAR(src.gsfps, 29.97, 0.01);
}

TEST(SourceMovie, MovedTrackGivesTheBoxSize) {
    std::string path = patched("moved.mov", moveTrack);
    ASSERT_FALSE(path.empty());
    nr_enter_movies();
    Movie m = nr_new_movie_from_file(path.c_str());
    ASSERT_NE(m, nullptr);
    Rect box;
    GetMovieBox(m, &box);
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.top, 20);
    EXPECT_EQ(box.right, 730);
    EXPECT_EQ(box.bottom, 506);
    DisposeMovie(m);
    sourcemovie src;
    mopenmovie(src, path.c_str()); // a translation is accepted
    EXPECT_EQ(src.gsmoxsize, 720);
    EXPECT_EQ(src.gsmoysize, 486);
}

TEST(SourceMovie, RefusedMoviesSayOneLineAndEnd255) {
    ASSERT_FALSE(twovuy().empty());
    const std::string dir = moviedir();
    std::string data = readfile(twovuy());
    ASSERT_TRUE(writefile(dir + "/text.mov", "not a movie\n"));
    ASSERT_TRUE(writefile(dir + "/empty.mov", ""));
    // ffmpeg puts the header after the samples: the first half has none.
    ASSERT_TRUE(writefile(dir + "/head.mov", data.substr(0, data.size() / 2)));
    std::string faststart =
        makemovie("faststart.mov", kSource + "-c:v rawvideo -pix_fmt uyvy422 -movflags faststart");
    ASSERT_FALSE(faststart.empty());
    std::string fs = readfile(faststart);
    // The header is whole, the samples stop half way.
    ASSERT_TRUE(writefile(dir + "/cut.mov", fs.substr(0, fs.size() / 2)));
    std::string sound = makemovie("sound.mov", "-f lavfi -i sine=sample_rate=48000 -t 1 "
                                               "-c:a pcm_s16le");
    ASSERT_FALSE(sound.empty());

    struct Case {
        std::string path;
        std::string line;
    };
    // Every line names the file and says why in words.
    const std::string unreadable = ": not a movie FFmpeg can read";
    const std::string rotmovie = patched("rotmovie.mov", rotateMovie);
    const std::string rottrack = patched("rottrack.mov", rotateTrack);
    const std::string disabled = patched("disabled.mov", disableTrack);
    const Case cases[] = {
        {dir + "/text.mov", "could not open movie " + dir + "/text.mov" + unreadable},
        {dir + "/empty.mov", "could not open movie " + dir + "/empty.mov" + unreadable},
        {dir + "/head.mov", "could not open movie " + dir + "/head.mov" + unreadable},
        {dir + "/cut.mov", "could not open movie " + dir + "/cut.mov" + unreadable},
        {dir, "Cadenzo: the source " + dir + " is a folder"},
        {dir + "/missing.mov",
         "could not open movie " + dir + "/missing.mov: no such file or folder"},
        {sound, "Cadenzo: " + sound + ": the movie has no video track: nothing to convert"},
        {rotmovie, "Cadenzo: " + rotmovie +
                       ": the movie's matrix rotates or skews its picture, which Cadenzo "
                       "cannot work on"},
        {rottrack, "Cadenzo: " + rottrack +
                       ": the video track's matrix rotates or skews its picture, which "
                       "Cadenzo cannot work on"},
        {disabled, "Cadenzo: " + disabled +
                       ": the movie has no measurable video frame rate (no enabled video "
                       "track with samples and a duration)"},
    };
    for (const auto &c : cases) {
        ToolRun r = cadenzo(c.path);
        EXPECT_EQ(r.status, 255) << c.path;
        EXPECT_EQ(r.err, c.line + "\n") << c.path;
        EXPECT_EQ(r.said, "") << c.path;
    }
}

TEST(SourceMovie, SecondVisualTrackOnlyWarns) {
    std::string path = makemovie("two.mov", kSource + "-f lavfi -i testsrc=size=320x240:rate=30 "
                                                      "-t 1 -map 0 -map 1 -c:v rawvideo "
                                                      "-pix_fmt uyvy422");
    ASSERT_FALSE(path.empty());
    ToolRun r = cadenzo(path);
    EXPECT_EQ(r.said.rfind("WARNING: movie has a second video Track\n", 0), 0u) << r.said;
    EXPECT_EQ(r.said.find("ERROR"), std::string::npos) << r.said;
    EXPECT_EQ(r.said.find("could not open"), std::string::npos) << r.said;
}

} // namespace
