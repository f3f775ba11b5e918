// Opening movies by path through the library: the file reference and
// resource id given back, and no movie for a path that names no file.
#include <gtest/gtest.h>

#include "mvu_utils/mvu_utils.h"
#include "support/ffmpeg_movies.h"

namespace {

TEST(NrNewMovieFromFile, GivesTheOpenFileAndClosesItWhenAsked) {
    std::string path = makemovie("small.mov", "-f lavfi -i testsrc2=size=64x48:rate=30 -t 0.2 "
                                              "-c:v rawvideo -pix_fmt uyvy422");
    ASSERT_FALSE(path.empty());
    short ref = 99, id = 99;
    Movie m = nr_new_movie_from_file_x(path.c_str(), &ref, &id);
    ASSERT_NE(m, nullptr);
    EXPECT_GT(ref, 0);
    EXPECT_EQ(id, movieInDataForkResID);
    EXPECT_EQ(CloseMovieFile(ref), noErr);
    EXPECT_EQ(CloseMovieFile(ref), rfNumErr); // closed once only
    DisposeMovie(m);

    // The plain form closes its file and the movie stays usable.
    m = nr_new_movie_from_file(path.c_str());
    ASSERT_NE(m, nullptr);
    Rect box;
    GetMovieBox(m, &box);
    EXPECT_EQ(box.right, 64);
    PicHandle pic = GetMoviePict(m, 0);
    EXPECT_NE(pic, nullptr);
    DisposeHandle(reinterpret_cast<Handle>(pic));
    DisposeMovie(m);
}

TEST(NrNewMovieFromFile, NoFileNoMovie) {
    short ref = 99, id = 99;
    std::string missing = moviedir() + "/no such movie.mov";
    EXPECT_EQ(nr_new_movie_from_file_x(missing.c_str(), &ref, &id), nullptr);
    EXPECT_EQ(ref, 0);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(nr_new_movie_from_file(missing.c_str()), nullptr);
    EXPECT_EQ(ever_did_enter, 1);
}

} // namespace
