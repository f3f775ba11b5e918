// Movie-file helpers on movies made by ffmpeg: whether a file exists,
// opening codec components, writing a movie into a file of its own and
// setting a movie's time scale, judged by ffprobe.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>

#include "e2e/movie_check.h"
#include "mvu_utils/mvu_utils.h"
#include "mvu_utils/nr_movie_tools.h"
#include "support/run_command.h"
#include "toolbox/toolbox.h"

namespace {

std::string g_dir;
std::string g_movie;

class MvuMovieTools : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // ctest runs each case as a process of its own, side by side: each
        // makes its movie in a folder of its own.
        g_dir = scratchdir("tools_" + std::to_string(getpid()));
        g_movie = g_dir + "/source.mov";
        ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc=size=160x120:rate=30000/1001 -f lavfi -i "
                           "sine=frequency=440:sample_rate=48000 -t 1 -c:v mjpeg -c:a pcm_s16le "
                           "-shortest " +
                           shellquote(g_movie)));
    }
};

std::string captured(const std::function<void()> &f) {
    testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST_F(MvuMovieTools, FileExists) {
    struct {
        std::string path;
        OSErr err;
    } cases[] = {
        {g_movie, noErr}, {g_dir + "/missing.mov", fnfErr}, {"", paramErr}, {g_dir, noErr}};
    for (const auto &c : cases)
        EXPECT_EQ(nr_file_exists(c.path.c_str()), c.err) << c.path;
}

TEST_F(MvuMovieTools, OpenComponentNeedsExactSubtypeAndMaker) {
    ComponentInstance ci = nr_open_component(decompressorComponentType, FOUR_CHAR_CODE("jpeg"),
                                             kToolboxCodecManufacturer);
    ASSERT_NE(ci, nullptr);
    EXPECT_EQ(CloseComponent(ci), noErr);
    // 0 is no wildcard: no component has maker 0, and the search reports it.
    g_verbosity = 3;
    std::string log = captured(
        [&] { ci = nr_open_component(decompressorComponentType, FOUR_CHAR_CODE("jpeg"), 0); });
    g_verbosity = 1;
    EXPECT_EQ(ci, nullptr);
    EXPECT_NE(log.find("nr_open_component jpeg:.... (6a706567:00000000)\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("FindNextComponent: 0x"), std::string::npos);
    EXPECT_NE(log.find("### error: FindNextComponent -1\n"), std::string::npos);
    EXPECT_EQ(nr_open_component(FOUR_CHAR_CODE("none"), FOUR_CHAR_CODE("jpeg"),
                                kToolboxCodecManufacturer),
              nullptr);
}

TEST_F(MvuMovieTools, FlattenWritesAMovieFFprobeReads) {
    Movie movie = nr_new_movie_from_file(g_movie.c_str());
    ASSERT_NE(movie, nullptr);
    std::string out = g_dir + "/flat.mov";
    {
        FILE *f = std::fopen(out.c_str(), "w"); // a file there is replaced
        ASSERT_NE(f, nullptr);
        std::fputs("old", f);
        std::fclose(f);
    }
    ASSERT_EQ(nr_flatten_movie_to_file(movie, out.c_str()), noErr);
    std::string src = probe(g_movie, "stream=codec_tag_string,width,height,nb_frames,sample_rate");
    std::string got = probe(out, "stream=codec_tag_string,width,height,nb_frames,sample_rate");
    EXPECT_EQ(got, src);
    EXPECT_NE(got.find("codec_tag_string=jpeg"), std::string::npos) << got;
    EXPECT_EQ(readwarnings(out), "");
    // A path in a missing folder fails with the toolbox's code.
    EXPECT_LT(nr_flatten_movie_to_file(movie, (g_dir + "/no/such/dir.mov").c_str()), 0);
    DisposeMovie(movie);
}

TEST_F(MvuMovieTools, SetTimeScaleReachesMovieAndEveryMedia) {
    Movie movie = nr_new_movie_from_file(g_movie.c_str());
    ASSERT_NE(movie, nullptr);
    long tracks = GetMovieTrackCount(movie);
    ASSERT_EQ(tracks, 2);
    nr_set_movie_time_scale(movie, 600);
    EXPECT_EQ(GetMoviesError(), noErr);
    EXPECT_EQ(GetMovieTimeScale(movie), 600);
    for (long i = 1; i <= tracks; ++i)
        EXPECT_EQ(GetMediaTimeScale(GetTrackMedia(GetMovieIndTrack(movie, i))), 600) << i;
    std::string out = g_dir + "/scaled.mov";
    ASSERT_EQ(nr_flatten_movie_to_file(movie, out.c_str()), noErr);
    // The written video counts in 600ths of a second or a whole fraction of
    // them (FFmpeg's muxer raises video time scales below 10000 by a whole
    // factor).
    std::string probed = probe(out, "stream=time_base,nb_frames", "v:0");
    std::string base = probevalue(probed, "time_base");
    ASSERT_EQ(base.rfind("1/", 0), 0u) << probed;
    EXPECT_EQ(std::stol(base.substr(2)) % 600, 0) << probed;
    EXPECT_EQ(probevalue(probed, "nb_frames"),
              probevalue(probe(g_movie, "stream=nb_frames", "v:0"), "nb_frames"));
    DisposeMovie(movie);
}

} // namespace
