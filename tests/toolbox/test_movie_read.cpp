// Reading movies made by the ffmpeg program: the facts the queries give
// against ffprobe, stepping through the video samples, and the frames drawn
// at each sample's time against ffmpeg's own decoding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "movie/movie.h"
#include "mvu_utils/mvu_utils.h"
#include "support/ffmpeg_movies.h"

namespace {

// Makes short movies with ffmpeg in several codecs, opens them through the movie calls and holds
// the answers against ffprobe's facts and ffmpeg's decoded frames. The parameterised tests take
// one row of the case table each, build its file and open it. The drawing test shares one world
// and one reference buffer among its checks, so a check sees what the last DrawPicture left there.
// Further tests cover the sound track, files that are no movies, the kinds of matrix and
// interlaced colour.
struct MovieCase {
    const char *file;
    const char *args; // ffmpeg arguments after the source
    int width, height;
    // Compared with the text of a 32-bit code, so it must be four characters long, with a space as
    // padding where needed ("dvc ").
    const char *code;
};

// The order matters: the sound test takes entry 0, the one with an audio track, and the bad input
// test takes entry 1.
const MovieCase kMovies[] = {
    {"2vuy_sound.mov",
     "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 1 -c:v rawvideo -pix_fmt uyvy422 "
     "-c:a pcm_s16le",
     720, 486, "2vuy"},
    {"prores.mov", "-c:v prores_ks -profile:v 2", 720, 486, "apcn"},
    {"dv.mov", "-c:v dvvideo -pix_fmt yuv411p", 720, 480, "dvc "},
    {"jpeg.mov", "-c:v mjpeg -pix_fmt yuvj422p", 720, 486, "jpeg"},
    {"h264.mov", "-c:v libx264 -pix_fmt yuv420p -bf 2", 720, 486, "avc1"},
};

// The case's arguments follow the source's "-t 1". For the sound movie they open with a second
// input, and ffmpeg applies an option to the next file named, so that first "-t 1" limits the
// sine; this is why the case carries another one for the output. An empty path means failure,
// which the callers assert on.
std::string make(const MovieCase &c) {
    std::string src = "-f lavfi -i testsrc2=size=" + std::to_string(c.width) + "x" +
                      std::to_string(c.height) + ":rate=30000/1001 -t 1 ";
    return makemovie(c.file, src + c.args);
}

std::string codeText(OSType code) {
    std::string s(4, ' ');
    // The highest byte comes first: 0x61766331 gives 0x61, 0x76, 0x63, 0x31, which is "avc1".
    for (int i = 0; i < 4; i++)
        s[size_t(i)] = char((code >> (24 - 8 * i)) & 0xFF);
    return s;
}

// Enters the movie toolbox before each open, so every test can run alone. A null result means the
// file was not accepted; otherwise the caller disposes of the movie.
Movie openMovie(const std::string &path) {
    nr_enter_movies();
    return nr_new_movie_from_file(path.c_str());
}

class MovieRead : public ::testing::TestWithParam<MovieCase> {};

TEST_P(MovieRead, QueriesGiveWhatFfprobeSays) {
    const MovieCase &c = GetParam();
    std::string path = make(c);
    ASSERT_FALSE(path.empty());
    auto p = probe(path);
    Movie m = openMovie(path);
    ASSERT_NE(m, nullptr);

    Rect box;
    GetMovieBox(m, &box);
    EXPECT_EQ(box.right - box.left, std::stoi(p["width"]));
    EXPECT_EQ(box.bottom - box.top, std::stoi(p["height"]));
    MatrixRecord mx;
    GetMovieMatrix(m, &mx);
    EXPECT_EQ(GetMatrixType(&mx), identityMatrixType);
    ASSERT_GT(GetMovieTimeScale(m), 0);
    // The duration counts units of the movie's own time scale, so dividing gives seconds. Thirty
    // frames of 1001/30000 s last 1.001 s, hence a tolerance and not an exact match.
    EXPECT_NEAR(double(GetMovieDuration(m)) / GetMovieTimeScale(m), 1.0, 0.05);

    Track t = GetMovieIndTrackType(m, 1, VideoMediaType, movieTrackMediaType);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(GetTrackEnabled(t));
    GetTrackMatrix(t, &mx);
    EXPECT_EQ(GetMatrixType(&mx), identityMatrixType);
    Media media = GetTrackMedia(t);
    ASSERT_NE(media, nullptr);
    OSType type = 0;
    GetMediaHandlerDescription(media, &type, nullptr, nullptr);
    EXPECT_EQ(type, VideoMediaType);
    // ffprobe writes the time base as a fraction, so a media time scale of 30000 must read
    // "1/30000". Equal bases also let the raw duration below be compared without conversion.
    EXPECT_EQ("1/" + std::to_string(GetMediaTimeScale(media)), p["time_base"]);
    EXPECT_EQ(GetMediaSampleCount(media), std::stol(p["nb_frames"]));
    EXPECT_EQ(GetMediaDisplayDuration(media), std::stoll(p["duration_ts"]));
    EXPECT_EQ(GetMediaSampleDescriptionCount(media), 1);
    // Starts empty; the call below has to size the handle to the description. It is read only once
    // GetMoviesError has shown that the call succeeded.
    SampleDescriptionHandle desc = reinterpret_cast<SampleDescriptionHandle>(NewHandle(0));
    GetMediaSampleDescription(media, 1, desc);
    ASSERT_EQ(GetMoviesError(), noErr);
    // The probed tag for DV can come as three letters, so the trailing space is put back before
    // comparing with the four-character code.
    EXPECT_EQ(codeText((*desc)->dataFormat),
              p["codec_tag_string"] == "dvc" ? "dvc " : p["codec_tag_string"]);
    EXPECT_EQ(codeText((*desc)->dataFormat), c.code);
    // A video track's sample description is an image description, which is where width and height
    // are found. The pointer goes into the handle's block, so it is used before the handle is
    // disposed of.
    auto *image = reinterpret_cast<ImageDescription *>(*desc);
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    DisposeHandle(reinterpret_cast<Handle>(desc));

    double fps = 0;
    sourcemovie src;
    EXPECT_EQ(MovieGetStaticFrameRate(src, m, &fps), noErr);
    EXPECT_NEAR(fps, 29.97, 0.01);
    // Only the video track is visual.
    EXPECT_EQ(GetMovieIndTrackType(m, 2, VisualMediaCharacteristic, movieTrackCharacteristic),
              nullptr);
    DisposeMovie(m);
}

TEST_P(MovieRead, SteppingAndDrawingMatchFfmpeg) {
    const MovieCase &c = GetParam();
    std::string path = make(c);
    ASSERT_FALSE(path.empty());
    // ffprobe's frame count bounds everything below: the size of the reference, the stepping loop
    // and the last index into times.
    const long n = std::stol(probe(path)["nb_frames"]);
    std::string reference = readfile(ffmpegrgb(path));
    // Three bytes a pixel, red, green, blue, with no padding between rows or frames, so sample s
    // starts at frameBytes * s. At 720 x 486 a frame takes 1049760 bytes.
    const size_t frameBytes = size_t(c.width) * c.height * 3;
    ASSERT_EQ(reference.size(), frameBytes * size_t(n));

    Movie m = openMovie(path);
    ASSERT_NE(m, nullptr);
    // A world wider than the picture: its rows hold spare bytes that drawing
    // must leave alone.
    const Rect world{0, 0, short(c.height), short(c.width + 9)};
    // The picture is drawn into this part of the world only. Rect lists top, left, bottom, right,
    // so the height comes before the width.
    const Rect frame{0, 0, short(c.height), short(c.width)};
    GWorldPtr gw = nullptr;
    ASSERT_EQ(QTNewGWorld(&gw, k32ARGBPixelFormat, &world, nullptr, nullptr, 0), noErr);
    PixMapHandle pm = GetGWorldPixMap(gw);
    ASSERT_TRUE(LockPixels(pm));
    // DrawPicture names no destination, it draws into the current port, so the world has to be
    // made current first.
    SetGWorld(gw, nullptr);
    const long rowBytes = GetPixRowBytes(pm);
    ASSERT_GT(rowBytes, 4L * c.width);

    // The world against ffmpeg's frame of `sample`.
    auto worldMatches = [&](long sample) {
        const auto *base = reinterpret_cast<const unsigned char *>(GetPixBaseAddr(pm));
        const auto *ref =
            reinterpret_cast<const unsigned char *>(reference.data()) + frameBytes * size_t(sample);
        int worst = 0;
        for (int y = 0; y < c.height; y++) {
            const unsigned char *row = base + y * rowBytes;
            // World pixels are four bytes with alpha first, the reference has three, hence the
            // offset of 1: for x = 2 and k = 0, row[9] is compared with byte 6 of the reference
            // row. Alpha is not compared here.
            for (int x = 0; x < c.width; x++)
                for (int k = 0; k < 3; k++)
                    worst = std::max(worst, std::abs(int(row[4 * x + 1 + k]) -
                                                     int(ref[(size_t(y) * c.width + x) * 3 + k])));
            // Bytes from 4 * width on lie right of the picture. Nothing in the test fills them, so
            // the check relies on the new world starting out as 0xFF.
            for (long b = 4L * c.width; b < rowBytes; b++)
                if (row[b] != 0xFF)
                    return ::testing::AssertionFailure() << "spare byte " << b << " written";
        }
        // A difference of one step in a channel is accepted; anything larger fails.
        if (worst > 1)
            return ::testing::AssertionFailure()
                   << "sample " << sample << " differs by " << worst << " from ffmpeg";
        return ::testing::AssertionSuccess();
    };
    // The picture's own pixels are the rows DrawPicture put into the world.
    auto pixelsAreDrawn = [&](PicHandle pic) {
        long picRowBytes = 0;
        const unsigned char *pixels = GetPicturePixels(pic, &picRowBytes);
        if (!pixels || picRowBytes != 4L * c.width)
            return ::testing::AssertionFailure() << "no pixels, row bytes " << picRowBytes;
        // The two buffers have different row lengths, so they are compared row by row, over the
        // picture's width only. This one is exact and includes alpha.
        const auto *base = reinterpret_cast<const unsigned char *>(GetPixBaseAddr(pm));
        for (int y = 0; y < c.height; y++)
            if (std::memcmp(pixels + y * picRowBytes, base + y * rowBytes, size_t(picRowBytes)))
                return ::testing::AssertionFailure()
                       << "row " << y << " differs from the drawn one";
        return ::testing::AssertionSuccess();
    };
    // Fetches the picture at a time, draws it and checks it twice. The picture's own pixels are
    // compared before its handle is disposed of; the check against ffmpeg needs only the world, so
    // it can follow.
    auto drawnMatches = [&](TimeValue time, long sample) {
        PicHandle pic = GetMoviePict(m, time);
        if (!pic)
            return ::testing::AssertionFailure() << "no picture at " << time;
        DrawPicture(pic, &frame);
        ::testing::AssertionResult same = pixelsAreDrawn(pic);
        DisposeHandle(reinterpret_cast<Handle>(pic));
        if (!same)
            return same;
        return worldMatches(sample);
    };

    // A picture kept while every other one is read, and drawn after the
    // movie is gone, still shows its own frame.
    PicHandle kept = GetMoviePict(m, 0);
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(drawnMatches(0, 0));
    const OSType eyes = VisualMediaCharacteristic;
    TimeValue time = 0, next = 0, duration = 1;
    // times[s] will hold the start of sample s. Sample 0 is entered here because the loop only
    // finds the samples after it.
    std::vector<TimeValue> times{0};
    long steps = 0;
    for (;;) {
        // Searches forward from time at rate 0x10000, which is 1.0 in fixed point. A duration of 0
        // means that no later sample was found.
        GetMovieNextInterestingTime(m, nextTimeMediaSample, 1, &eyes, time, 0x10000, &next,
                                    &duration);
        if (duration == 0)
            break;
        ASSERT_GT(next, time);
        steps++;
        // Ends a loop that would not stop by itself, and keeps steps a valid index into the
        // reference frames.
        ASSERT_LT(steps, n) << "more samples stepped than the movie has";
        EXPECT_TRUE(drawnMatches(next, steps));
        times.push_back(next);
        time = next;
    }
    EXPECT_EQ(steps, n - 1);
    // Going back seeks; re-reading the previous frame comes from the cache.
    EXPECT_TRUE(drawnMatches(times[3], 3));
    EXPECT_TRUE(drawnMatches(times[2], 2));
    EXPECT_TRUE(drawnMatches(times[size_t(n - 1)], n - 1));
    // The reconstruction's way of reading: each sample one to three times in
    // a row, with steps back and skips over pictures the read-ahead may be
    // decoding at that moment.
    for (long s = 0, i = 0; s < n; i++) {
        for (long r = 0; r <= i % 3; r++)
            EXPECT_TRUE(drawnMatches(times[size_t(s)], s));
        // The step back is tested first, so it wins when both conditions hold (i = 34). The
        // samples begin 0, 1, 2, 3, 4, 6, 7, 6: sample 5 is skipped at i = 4, and i = 6 goes back
        // from 7. By the first step back s is already 7, so it does not fall below 0, and a skip
        // past the end just ends the loop.
        s += (i % 7 == 6) ? -1 : (i % 5 == 4) ? 2 : 1;
    }
    // Writing the movie lets go of its decoder and pictures, here while the
    // worker reads ahead; reading goes on afterwards, decoding again.
    EXPECT_TRUE(drawnMatches(times[3], 3));
    EXPECT_TRUE(drawnMatches(times[4], 4));
    FSSpec flat;
    NativePathNameToFSSpec((path + ".flat.mov").c_str(), &flat, 0);
    short resId = 0;
    // The copy goes to a new name beside the source, and the flag replaces a copy left by an
    // earlier run.
    FlattenMovie(m, flattenAddMovieToDataFork, &flat, FOUR_CHAR_CODE("TVOD"), 0,
                 createMovieFileDeleteCurFile, &resId, nullptr);
    EXPECT_EQ(GetMoviesError(), noErr);
    EXPECT_TRUE(drawnMatches(times[5], 5));
    EXPECT_TRUE(drawnMatches(times[6], 6));
    EXPECT_TRUE(drawnMatches(times[2], 2));
    // The movie goes while the worker reads ahead.
    EXPECT_TRUE(drawnMatches(times[0], 0));
    EXPECT_TRUE(drawnMatches(times[1], 1));
    DisposeMovie(m);
    // The world last held sample 1, so matching sample 0 afterwards shows that the kept picture
    // was really drawn.
    DrawPicture(kept, &frame);
    EXPECT_TRUE(worldMatches(0));
    EXPECT_TRUE(pixelsAreDrawn(kept));
    DisposeHandle(reinterpret_cast<Handle>(kept));
    // Set to -1 before each call so that a 0 afterwards proves the row bytes were written even
    // though no pixels were found.
    long none = -1;
    EXPECT_EQ(GetPicturePixels(nullptr, &none), nullptr);
    EXPECT_EQ(none, 0);
    Handle small = NewHandleClear(4); // no picture's block
    none = -1;
    EXPECT_EQ(GetPicturePixels(reinterpret_cast<PicHandle>(small), &none), nullptr);
    EXPECT_EQ(none, 0);
    DisposeHandle(small);
    DisposeGWorld(gw);
}

INSTANTIATE_TEST_SUITE_P(Codecs, MovieRead, ::testing::ValuesIn(kMovies),
                         [](const ::testing::TestParamInfo<MovieCase> &info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // name is cut at the dot: "2vuy_sound.mov" becomes "2vuy_sound".
                             std::string s = info.param.file;
                             return s.substr(0, s.find('.'));
                         });

TEST(MovieReadSound, SoundTrackFacts) {
    std::string path = make(kMovies[0]);
    ASSERT_FALSE(path.empty());
    auto p = probe(path, "a:0");
    Movie m = openMovie(path);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(GetMovieTrackCount(m), 2);
    Track t = GetMovieIndTrackType(m, 1, AudioMediaCharacteristic, movieTrackCharacteristic);
    ASSERT_NE(t, nullptr);
    // Finding the track by characteristic and by plain index must give the same one; the video
    // track comes first, so the sound is number 2.
    EXPECT_EQ(t, GetMovieIndTrack(m, 2));
    Media media = GetTrackMedia(t);
    OSType type = 0;
    GetMediaHandlerDescription(media, &type, nullptr, nullptr);
    EXPECT_EQ(type, SoundMediaType);
    EXPECT_EQ("1/" + std::to_string(GetMediaTimeScale(media)), p["time_base"]);
    EXPECT_EQ(GetMediaDisplayDuration(media), std::stoll(p["duration_ts"]));
    EXPECT_EQ(GetMovieIndTrack(m, 3), nullptr);
    DisposeMovie(m);
}

TEST(MovieReadBadInput, NoMovieFromWhatIsNoMovie) {
    std::string good = make(kMovies[1]);
    ASSERT_FALSE(good.empty());
    std::string data = readfile(good);
    const std::string dir = moviedir();
    ASSERT_TRUE(writefile(dir + "/text.mov", "this is no movie at all\n"));
    ASSERT_TRUE(writefile(dir + "/empty.mov", ""));
    // head.mov and tail.mov begin like a real movie and lose their second half or their last 200
    // bytes, so a check of the file's start alone would not refuse them.
    ASSERT_TRUE(writefile(dir + "/head.mov", data.substr(0, data.size() / 2)));
    ASSERT_TRUE(writefile(dir + "/tail.mov", data.substr(0, data.size() - 200)));
    for (const char *name : {"text.mov", "empty.mov", "head.mov", "tail.mov", "missing.mov", ""}) {
        std::string path = dir + "/" + name; // "" names the folder itself
        EXPECT_EQ(openMovie(path), nullptr) << path;
    }
}

TEST(MatrixTypes, EachKindOfMatrix) {
    struct Case {
        Fixed a, b, c, d, tx, ty;
        Fract u;
        short type;
    };
    // 1.0 as a 16.16 Fixed. The third column is a Fract with 30 fraction bits, where 1.0 is
    // 0x40000000, as used for the corner below.
    const Fixed one = 0x10000;
    const Case cases[] = {
        {one, 0, 0, one, 0, 0, 0, identityMatrixType},
        {one, 0, 0, one, 10 * one, 0, 0, translateMatrixType},
        {2 * one, 0, 0, one, 0, 0, 0, scaleMatrixType},
        {2 * one, 0, 0, one, 0, 5 * one, 0, scaleTranslateMatrixType},
        {0, one, -one, 0, 0, 0, 0, linearMatrixType},
        {0, one, -one, 0, 486 * one, 0, 0, linearTranslateMatrixType},
        {one, 0, 0, one, 0, 0, 0x1000, perspectiveMatrixType},
    };
    for (const auto &c : cases) {
        // Translation sits in the third row. The u of a case lands in the third column of the
        // first row, where any value but 0 makes the matrix a perspective one.
        MatrixRecord m{{{c.a, c.b, c.u}, {c.c, c.d, 0}, {c.tx, c.ty, 0x40000000}}};
        EXPECT_EQ(GetMatrixType(&m), c.type);
    }
}

} // namespace

namespace {

// An interlaced 4:2:0 movie whose two fields differ in colour everywhere
// (even lines red, odd lines blue): converting the whole frame at once would
// mix the fields' chroma into purple; each field on its own stays its colour.
TEST(MovieReadInterlaced, FieldsKeepTheirOwnColour) {
    // geq paints the lines in RGB, and scale=interl=1 then makes the 4:2:0 chroma field by field,
    // so the source itself does not mix the two colours.
    std::string path = makemovie(
        "interlaced.mov",
        "-f lavfi -i \"color=black:size=720x480:rate=30000/1001,format=rgb24,"
        "geq=r='if(mod(Y,2),0,200)':g=40:b='if(mod(Y,2),200,0)',scale=interl=1,format=yuv420p,"
        "setfield=tff\" -t 0.2 -c:v libx264 -flags +ildct+ilme -x264opts tff=1 -qp 10");
    ASSERT_FALSE(path.empty());
    Movie m = openMovie(path);
    ASSERT_NE(m, nullptr);
    const Rect frame{0, 0, 480, 720};
    GWorldPtr gw = nullptr;
    ASSERT_EQ(QTNewGWorld(&gw, k32ARGBPixelFormat, &frame, nullptr, nullptr, 0), noErr);
    PixMapHandle pm = GetGWorldPixMap(gw);
    SetGWorld(gw, nullptr);
    PicHandle pic = GetMoviePict(m, 0);
    ASSERT_NE(pic, nullptr);
    DrawPicture(pic, &frame);
    DisposeHandle(reinterpret_cast<Handle>(pic));
    const auto *base = reinterpret_cast<const unsigned char *>(GetPixBaseAddr(pm));
    // Ten neighbouring lines take in five of each field, read at column 360, the middle of the
    // picture.
    for (int y = 100; y < 110; y++) {
        const unsigned char *px = base + y * GetPixRowBytes(pm) + 4 * 360;
        // Byte 0 is alpha, so red is at 1 and blue at 3. The source has 200 or 0 in them: the
        // limits 150 and 50 leave room for coding loss, while an even mix, near 100, fails both.
        const int red = px[1], blue = px[3];
        if (y % 2 == 0) {
            EXPECT_GT(red, 150) << "line " << y;
            EXPECT_LT(blue, 50) << "line " << y;
        } else {
            EXPECT_LT(red, 50) << "line " << y;
            EXPECT_GT(blue, 150) << "line " << y;
        }
    }
    // The world is still the current port, so the port is switched away before the world is
    // disposed of.
    SetGWorld(nullptr, nullptr);
    DisposeGWorld(gw);
    DisposeMovie(m);
}

} // namespace
