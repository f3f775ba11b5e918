// Film and video in one movie: telecined film shots cut together with native
// interlaced video (59.94 instants a second, two to a frame) and progressive
// video at 29.97, each shot with pictures of its own. Every output frame is
// matched, field by field, with every shot's pictures: film comes out whole,
// video as single instants, and no frame draws on two shots.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iterator>
#include <set>

#include "e2e/film_score.h"
#include "e2e/film_shots.h"
#include "e2e/movie_check.h"
#include "support/file_io.h"

namespace {

using namespace filmshots;

enum class Kind { film, interlaced, progressive };

// Instants of native video: testsrc2 at 59.94 a second, each shot at a level
// of its own; woven two instants to a frame, the earlier on the bottom
// lines, by ffmpeg's tinterlace.
Shot makeinterlaced(const std::string &dir, int k, int frames) {
    const std::string pictures = dir + "/instants" + std::to_string(k) + ".gray";
    const std::string video = dir + "/interlaced" + std::to_string(k) + ".gray";
    const std::string source =
        "testsrc2=s=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) + ":r=60000/1001";
    const std::string chain = "trim=end_frame=" + std::to_string(2 * frames) +
                              ",format=gray,lutyuv=y='val*0.6+" +
                              std::to_string(15 + (k * 29) % 80) + "'";
    const bool ok =
        ffmpeg("-f lavfi -i " + shellquote(source) + " -filter_complex \"[0:v]" + chain +
               ",split[a][b];[b]tinterlace=interleave_bottom[t]\" -map \"[a]\" " +
               "-f rawvideo -pix_fmt gray " + shellquote(pictures) +
               " -map \"[t]\" -f rawvideo -pix_fmt gray " + shellquote(video));
    return ok ? Shot{readfile(pictures), readfile(video)} : Shot{};
}

// Progressive video at 29.97: a scrolling test card, one picture a frame.
Shot makeprogressive(const std::string &dir, int k, int frames) {
    const std::string video = dir + "/progressive" + std::to_string(k) + ".gray";
    const std::string source =
        "testsrc=s=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) + ":r=30000/1001";
    const bool ok = ffmpeg(
        "-f lavfi -i " + shellquote(source) + " -vf trim=end_frame=" + std::to_string(frames) +
        ",format=gray,scroll=horizontal=0.004,lutyuv=y='val*0.6+" +
        std::to_string(25 + (k * 31) % 70) + "' -f rawvideo -pix_fmt gray " + shellquote(video));
    if (!ok)
        return {};
    const std::string frame = readfile(video);
    return Shot{frame, frame};
}

// 10 log10(255² / mean squared error) of two grey frames.
double psnr(const unsigned char *a, const unsigned char *b) {
    double sum = 0;
    for (size_t i = 0; i < kFrameSize; i++) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * double(kFrameSize) / sum);
}

// The lines `parity`, parity + 2, ... of a frame kept, every other line the
// mean of its neighbours (a copy of its one neighbour at an edge): that
// field rebuilt alone.
std::string rebuildfield(const unsigned char *f, int parity) {
    std::string out(kFrameSize, '\0');
    auto line = [&](int y) { return f + size_t(y) * kWidth; };
    for (int y = 0; y < kHeight; y++) {
        char *o = &out[size_t(y) * kWidth];
        if (y % 2 == parity) {
            std::memcpy(o, line(y), kWidth);
        } else if (y == 0 || y == kHeight - 1) {
            std::memcpy(o, line(y == 0 ? 1 : y - 1), kWidth);
        } else {
            for (int x = 0; x < kWidth; x++)
                o[x] = char((line(y - 1)[x] + line(y + 1)[x]) >> 1);
        }
    }
    return out;
}

struct Piece {
    Kind kind;
    int position; // film: the cadence position the shot is cut in at, 0..4
    int frames;   // frames of the movie it fills
};

// A film shot cut in at every cadence position, each after a stretch of
// video: interlaced, progressive, interlaced, progressive. Film is most of
// the movie, as it must be for its cadence to be found.
const std::vector<Piece> kPieces = {
    {Kind::film, 0, 40},        {Kind::interlaced, 0, 25},  {Kind::film, 1, 40},
    {Kind::progressive, 0, 25}, {Kind::film, 2, 40},        {Kind::interlaced, 0, 25},
    {Kind::film, 3, 40},        {Kind::progressive, 0, 25}, {Kind::film, 4, 40},
};

TEST(FilmAndVideo, FilmWholeVideoSingleInstantsNoFrameAcrossACut) {
    const std::string dir = scratchdir("mixed");
    std::vector<Shot> shots;
    std::vector<Cut> cuts;
    std::string pictures;
    std::vector<int> shotofpicture;
    for (size_t k = 0; k < kPieces.size(); k++) {
        const Piece &p = kPieces[k];
        const int id = int(k);
        Shot s = p.kind == Kind::film ? makeshot(dir, id, (p.position + p.frames) * 4 / 5 + 4)
                 : p.kind == Kind::interlaced ? makeinterlaced(dir, id, p.frames)
                                              : makeprogressive(dir, id, p.frames);
        ASSERT_FALSE(s.video.empty()) << "shot " << k;
        cuts.push_back({id, 2 * p.position, 2 * p.frames});
        pictures += s.film;
        shotofpicture.insert(shotofpicture.end(), s.film.size() / kFrameSize, id);
        shots.push_back(std::move(s));
    }
    const std::string movie = dir + "/mixed.mov";
    ASSERT_TRUE(writemovie(splice(shots, cuts), movie));

    Conversion c = convert(movie);
    ASSERT_EQ(c.status, 0) << c.log;
    ASSERT_TRUE(std::filesystem::exists(dir + "/mixed.out.mov.0.vtctxt")) << "no cadence found";
    const auto source = matchframes(c.source, pictures, kWidth, kHeight);
    const auto output = matchframes(c.output, pictures, kWidth, kHeight);
    const filmscore s = scorefilm(source, 0, int(source.size()) - 1, output, kSameField);
    EXPECT_EQ(s.mixed, 0);
    EXPECT_EQ(s.unclear, 0) << "blends";
    EXPECT_EQ(s.duplicates, 0);
    EXPECT_EQ(s.outoforder, 0);

    // The pictures the source holds both fields of.
    std::set<int> fields[2], whole;
    for (const framematch &m : source)
        for (int parity = 0; parity < 2; parity++)
            if (m.field[parity].mad <= kSameField)
                fields[parity].insert(m.field[parity].picture);
    std::set_intersection(fields[0].begin(), fields[0].end(), fields[1].begin(), fields[1].end(),
                          std::inserter(whole, whole.end()));

    // Every picture of film and of progressive video held whole by the
    // source comes out, but the progressive frames left out (one in five).
    std::vector<int> lostbyshot(kPieces.size(), 0);
    for (int p : s.lost)
        lostbyshot[size_t(shotofpicture[size_t(p)])]++;
    std::vector<int> outputsbyshot(kPieces.size(), 0);
    int previous = -1;
    int previousshot = -1;
    for (size_t o = 0; o < output.size(); o++) {
        const fieldmatch *f = output[o].field;
        const int exact = f[0].mad <= f[1].mad ? 0 : 1;
        const int picture = f[exact].picture;
        const int shot = shotofpicture[size_t(picture)];
        SCOPED_TRACE("output frame " + std::to_string(o) + ", shot " + std::to_string(shot));
        // Both fields of one shot.
        EXPECT_EQ(shotofpicture[size_t(f[1 - exact].picture)], shot);
        outputsbyshot[size_t(shot)]++;
        const Kind kind = kPieces[size_t(shot)].kind;
        const auto *out = reinterpret_cast<const unsigned char *>(c.output.data()) + o * kFrameSize;
        const auto *truth =
            reinterpret_cast<const unsigned char *>(pictures.data()) + size_t(picture) * kFrameSize;
        if (kind == Kind::interlaced) {
            // One instant: as close to its picture as its field rebuilt
            // alone, and 2 or 3 instants (of 59.94 a second) after the one
            // before, 23.976 instants a second.
            ASSERT_LE(f[exact].mad, kSameField);
            const std::string alone = rebuildfield(truth, exact);
            EXPECT_GE(psnr(out, truth),
                      psnr(reinterpret_cast<const unsigned char *>(alone.data()), truth) - 0.5);
            if (shot == previousshot) {
                EXPECT_GE(picture - previous, 2);
                EXPECT_LE(picture - previous, 3);
            }
        } else {
            // A whole picture; one field rebuilt only where the source holds
            // no more of the picture (a cut left one field of it).
            EXPECT_EQ(f[0].picture, f[1].picture);
            if (whole.count(picture)) {
                EXPECT_LE(std::max(f[0].mad, f[1].mad), kSameField) << "picture " << picture;
            }
            if (kind == Kind::progressive && shot == previousshot) {
                EXPECT_GE(picture - previous, 1);
                EXPECT_LE(picture - previous, 2);
            }
        }
        previous = picture;
        previousshot = shot;
    }
    for (size_t k = 0; k < kPieces.size(); k++) {
        SCOPED_TRACE("shot " + std::to_string(k));
        const int frames = kPieces[k].frames;
        switch (kPieces[k].kind) {
        case Kind::film:
            EXPECT_EQ(lostbyshot[k], 0);
            break;
        case Kind::progressive:
            // Four of every five frames, whole.
            EXPECT_NEAR(outputsbyshot[k], frames * 4 / 5, 1);
            EXPECT_NEAR(lostbyshot[k], frames / 5, 1);
            break;
        case Kind::interlaced:
            // 2 instants of every 5.
            EXPECT_NEAR(outputsbyshot[k], frames * 4 / 5, 1);
            break;
        }
    }
}

} // namespace
