// Every film picture out, none mixed: movies made by ffmpeg from film
// pictures of our own (telecined bottom field first by ffmpeg's telecine
// filter, edited on frames and on fields), converted, and every output frame
// matched field by field with the film pictures it came from.
#include <gtest/gtest.h>

#include <numeric>
#include <set>

#include "e2e/film_score.h"
#include "e2e/movie_check.h"
#include "support/file_io.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr size_t kFrameSize = size_t(kWidth) * size_t(kHeight);

// A field passed through the tool (8-bit RGB and back to '2vuy') stays
// within this mean difference of its picture; another picture of the same
// shot differs by about 9 (the film's grain), another shot by far more.
constexpr double kSameField = 3.0;

// Mean levels below this (0..255) are the black of a head or tail.
constexpr double kBlack = 1.0;

// The picture source of shot k: moving content of its own, with film grain
// (so that every picture differs from the next) and a level of its own (so
// that every cut is one the detection sees).
std::string shotsource(int k) {
    static const char *const sources[] = {"testsrc2",
                                          "mandelbrot",
                                          "gradients=speed=0.05:seed=3",
                                          "testsrc",
                                          "smptebars",
                                          "gradients=speed=0.08:seed=9",
                                          "rgbtestsrc",
                                          "gradients=speed=0.06:seed=15",
                                          "yuvtestsrc",
                                          "pal75bars",
                                          "gradients=speed=0.03:seed=21",
                                          "smptehdbars"};
    std::string s = sources[k % 12];
    s += s.find('=') == std::string::npos ? "=" : ":";
    return s + "s=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) + ":r=24000/1001";
}

std::string shotfilter(int k) {
    return "format=gray,scroll=horizontal=0.004,noise=alls=12:allf=t:all_seed=" +
           std::to_string(1000 + k) + ",lutyuv=y='val*0.6+" + std::to_string(8 + (k * 37) % 90) +
           "'";
}

// One shot of `pictures` film pictures: the pictures and the same pictures
// telecined bottom field first (ffmpeg's pattern starts at cycle position
// 0), both as raw grey frames. `pad` black pictures before and after.
struct Shot {
    std::string film;
    std::string video;
};

Shot makeshot(const std::string &dir, int k, int pictures, int pad = 0) {
    const std::string film = dir + "/film" + std::to_string(k) + ".gray";
    const std::string video = dir + "/video" + std::to_string(k) + ".gray";
    std::string chain = "trim=end_frame=" + std::to_string(pictures) + "," + shotfilter(k);
    if (pad > 0)
        chain +=
            ",tpad=start=" + std::to_string(pad) + ":stop=" + std::to_string(pad) + ":color=black";
    const bool ok =
        ffmpeg("-f lavfi -i " + shellquote(shotsource(k)) + " -filter_complex \"[0:v]" + chain +
               ",split[a][b];[b]telecine=first_field=bottom[t]\" -map \"[a]\" -f "
               "rawvideo -pix_fmt gray " +
               shellquote(film) + " -map \"[t]\" -f rawvideo -pix_fmt gray " + shellquote(video));
    if (!ok)
        return {};
    return Shot{readfile(film), readfile(video)};
}

// The fields of raw grey frames in time order, bottom (odd lines) first.
void appendfield(std::string &frames, const std::string &video, size_t field, bool later) {
    // Field `field` of the stream: frame field / 2, its bottom field first.
    const size_t frame = field / 2;
    const bool top = field % 2 == 1;
    const size_t at = frames.size() - (later ? kFrameSize : 0);
    if (!later)
        frames.append(kFrameSize, '\0');
    for (int y = top ? 0 : 1; y < kHeight; y += 2)
        std::memcpy(&frames[at + size_t(y) * kWidth],
                    video.data() + frame * kFrameSize + size_t(y) * kWidth, kWidth);
}

// A cut: fields [from, from + count) of a shot's telecined stream.
struct Cut {
    int shot;
    int from;
    int count;
};

// The edited video: the cuts one after another, field by field, each field
// on the lines it came from (so a cut on an odd field starts on a top one).
std::string splice(const std::vector<Shot> &shots, const std::vector<Cut> &cuts) {
    std::string frames;
    size_t field = 0;
    for (const Cut &c : cuts) {
        for (int f = c.from; f < c.from + c.count; f++, field++) {
            EXPECT_EQ(size_t(f) % 2, field % 2) << "a cut must keep its fields' lines";
            appendfield(frames, shots[size_t(c.shot)].video, size_t(f), field % 2 == 1);
        }
    }
    if (field % 2 == 1) // an odd count: the last frame keeps its bottom field only
        frames.resize(frames.size() - kFrameSize);
    return frames;
}

// Raw grey frames into a '2vuy' movie at 30000/1001, bottom field first.
bool writemovie(const std::string &frames, const std::string &path) {
    const std::string raw = path + ".gray";
    return writefile(raw, frames) &&
           ffmpeg("-f rawvideo -pix_fmt gray -s " + std::to_string(kWidth) + "x" +
                  std::to_string(kHeight) + " -r 30000/1001 -i " + shellquote(raw) +
                  " -vf setfield=bff,format=uyvy422 -c:v rawvideo -tag:v 2vuy " + shellquote(path));
}

struct Conversion {
    int status = -1;
    std::string log;
    std::string source; // decoded grey frames of the source
    std::string output; // decoded grey frames of the output
};

Conversion convert(const std::string &movie) {
    Conversion c;
    const std::string out = movie.substr(0, movie.size() - 4) + ".out.mov";
    CommandResult r =
        runcommand(cadenzocommand() + " -q " + shellquote(movie) + " " + shellquote(out) + " 2>&1");
    c.status = r.status;
    c.log = r.out;
    c.source = decodevideo(movie, "gray");
    c.output = decodevideo(out, "gray");
    return c;
}

double meanlevel(const std::string &frames, size_t i) {
    const auto *p = reinterpret_cast<const unsigned char *>(frames.data()) + i * kFrameSize;
    return double(std::accumulate(p, p + kFrameSize, uint64_t(0))) / double(kFrameSize);
}

// The score, with the pictures of a black head or tail left out of the lost.
filmscore score(const Conversion &c, const std::string &film) {
    const auto source = matchframes(c.source, film, kWidth, kHeight);
    const auto output = matchframes(c.output, film, kWidth, kHeight);
    filmscore s = scorefilm(source, 0, int(source.size()) - 1, output, kSameField);
    std::erase_if(s.lost, [&](int p) { return meanlevel(film, size_t(p)) < kBlack; });
    return s;
}

std::string describe(const filmscore &s) {
    std::string d = "frames " + std::to_string(s.frames) + ", clean " + std::to_string(s.clean) +
                    ", mixed " + std::to_string(s.mixed) + ", single " + std::to_string(s.single) +
                    ", unclear " + std::to_string(s.unclear) + ", duplicates " +
                    std::to_string(s.duplicates) + ", out of order " +
                    std::to_string(s.outoforder) + ", lost";
    for (int p : s.lost)
        d += " " + std::to_string(p);
    return d;
}

// A clean cadence that starts at each of its five positions: every picture
// of the movie comes out whole, once, in order, the first and the last among
// them. (Before, the first and the last picture were lost and the second
// was rebuilt from one field.)
class CleanStart : public testing::TestWithParam<int> {};

TEST_P(CleanStart, EveryPictureComesOutWhole) {
    const int position = GetParam();
    const std::string dir = scratchdir("start" + std::to_string(position));
    Shot shot = makeshot(dir, 0, 40);
    ASSERT_FALSE(shot.video.empty());
    const int frames = int(shot.video.size() / kFrameSize);
    const std::string movie = dir + "/start.mov";
    ASSERT_TRUE(writemovie(splice({shot}, {{0, 2 * position, 2 * (frames - position)}}), movie));

    Conversion c = convert(movie);
    ASSERT_EQ(c.status, 0) << c.log;
    filmscore s = score(c, shot.film);
    EXPECT_EQ(s.clean, s.frames) << describe(s);
    EXPECT_EQ(s.duplicates + s.outoforder, 0) << describe(s);
    EXPECT_TRUE(s.lost.empty()) << describe(s);
}

INSTANTIATE_TEST_SUITE_P(Positions, CleanStart, testing::Range(0, 5));

// An H.264 source with B-frames (stored out of display order, so that no
// sample can be taken over): every picture is rebuilt from the decoded
// frames and comes out whole, once, in order.
TEST(FilmPictures, LongGopSourceWithBFrames) {
    const std::string dir = scratchdir("h264");
    Shot shot = makeshot(dir, 0, 40);
    ASSERT_FALSE(shot.video.empty());
    const int frames = int(shot.video.size() / kFrameSize);
    const std::string raw = dir + "/h264.gray";
    ASSERT_TRUE(writefile(raw, splice({shot}, {{0, 0, 2 * frames}})));
    const std::string movie = dir + "/h264.mov";
    ASSERT_TRUE(ffmpeg("-f rawvideo -pix_fmt gray -s " + std::to_string(kWidth) + "x" +
                       std::to_string(kHeight) + " -r 30000/1001 -i " + shellquote(raw) +
                       " -vf setfield=bff,format=yuv420p -c:v libx264 -crf 4 -bf 3 -g 12 "
                       "-x264-params interlaced=1:bff=1 " +
                       shellquote(movie)));
    // B-frames: the stored order differs from the display order.
    std::string types = runcommand("ffprobe -v error -select_streams v:0 -show_entries "
                                   "frame=pict_type -of csv=p=0 " +
                                   shellquote(movie))
                            .out;
    ASSERT_NE(types.find('B'), std::string::npos);

    Conversion c = convert(movie);
    ASSERT_EQ(c.status, 0) << c.log;
    filmscore s = score(c, shot.film);
    EXPECT_EQ(s.clean, s.frames) << describe(s);
    EXPECT_EQ(s.duplicates + s.outoforder, 0) << describe(s);
    EXPECT_TRUE(s.lost.empty()) << describe(s);
}

// A black head and tail: the pictures between them all come out, whole.
TEST(FilmPictures, BlackHeadAndTail) {
    const std::string dir = scratchdir("black");
    Shot shot = makeshot(dir, 3, 36, 9);
    ASSERT_FALSE(shot.video.empty());
    const std::string movie = dir + "/black.mov";
    const int fields = int(shot.video.size() / kFrameSize) * 2;
    ASSERT_TRUE(writemovie(splice({shot}, {{0, 0, fields}}), movie));

    Conversion c = convert(movie);
    ASSERT_EQ(c.status, 0) << c.log;
    filmscore s = score(c, shot.film);
    EXPECT_EQ(s.mixed + s.unclear + s.duplicates + s.outoforder, 0) << describe(s);
    EXPECT_TRUE(s.lost.empty()) << describe(s);
    // The output starts and ends with the content.
    ASSERT_GT(s.frames, 2);
    const size_t last = size_t(s.frames) - 1;
    EXPECT_GT(meanlevel(c.output, 0), kBlack);
    EXPECT_GT(meanlevel(c.output, last), kBlack);
}

// Twelve shots, each telecined on its own and cut into the movie on every
// one of the ten fields of a cycle: on every cadence position, between two
// frames and inside one (a field edit). No output frame mixes two pictures,
// none repeats one, every picture with both fields in the movie comes out
// whole, and a picture that a cut left one field of comes out rebuilt from
// it. (Before: 3 frames mixed two shots, 6 pictures lost, 1 repeated.)
TEST(FilmPictures, EditedOnEveryFieldOfTheCycle) {
    const std::string dir = scratchdir("edited");
    const int starts[] = {0, 3, 4, 7, 8, 1, 2, 5, 6, 9, 0, 5};
    const int lengths[] = {47, 50, 51, 52, 53, 56, 57, 58, 59, 62, 45, 49};
    std::vector<Shot> shots;
    std::string film;
    std::vector<Cut> cuts;
    size_t field = 0;
    for (int k = 0; k < 12; k++) {
        int count = lengths[k];
        // Keep each field on its lines: the next cut starts on the parity
        // its first field has.
        const int next = k + 1 < 12 ? starts[k + 1] : 0;
        if ((field + size_t(count)) % 2 != size_t(next) % 2)
            count++;
        const int pictures = (starts[k] + count) * 2 / 5 + 4;
        shots.push_back(makeshot(dir, k, pictures));
        ASSERT_FALSE(shots.back().video.empty());
        cuts.push_back({k, starts[k], count});
        field += size_t(count);
    }
    // Film pictures numbered through all shots.
    for (const Shot &s : shots)
        film += s.film;
    const std::string movie = dir + "/edited.mov";
    ASSERT_TRUE(writemovie(splice(shots, cuts), movie));

    Conversion c = convert(movie);
    ASSERT_EQ(c.status, 0) << c.log;
    filmscore s = score(c, film);
    EXPECT_EQ(s.mixed, 0) << describe(s);
    EXPECT_EQ(s.unclear, 0) << describe(s);
    EXPECT_EQ(s.duplicates, 0) << describe(s);
    EXPECT_EQ(s.outoforder, 0) << describe(s);
    EXPECT_TRUE(s.lost.empty()) << describe(s);
    // Cuts on positions 1 and 2 leave lone fields on both sides.
    EXPECT_GE(s.single, 4) << describe(s);
}

} // namespace

namespace {

// The long movie's pictures: small, so that several thousand frames stay
// quick.
constexpr int kSmallWidth = 160;
constexpr int kSmallHeight = 120;
constexpr size_t kSmallSize = size_t(kSmallWidth) * size_t(kSmallHeight);

// Mean absolute difference of lines parity, parity + 2, ... (parity 2: all
// lines) of a small frame and (1 - w) x a + w x b, truncated as the tool's
// blend truncates.
double blenddiff(const unsigned char *out, const unsigned char *a, const unsigned char *b, double w,
                 int parity) {
    uint64_t sum = 0, n = 0;
    const int step = parity == 2 ? 1 : 2;
    for (int y = parity == 2 ? 0 : parity; y < kSmallHeight; y += step)
        for (int x = 0; x < kSmallWidth; x++) {
            const size_t i = size_t(y) * kSmallWidth + size_t(x);
            const int mix = int(double(a[i]) * (1 - w) + double(b[i]) * w);
            sum += uint64_t(std::abs(int(out[i]) - mix));
            n++;
        }
    return double(sum) / double(n);
}

// Where an output frame sits in the source: the source frame of its earlier
// field for a frame taken or woven from source fields, the frame of its
// field for a field rebuilt into a frame, i + w for a blend of frames i and
// i + 1; -1 when nothing near `from` explains it.
double sourceposition(const std::string &source, const unsigned char *out, int from,
                      bool &blended) {
    const int frames = int(source.size() / kSmallSize);
    auto at = [&](int i) {
        return reinterpret_cast<const unsigned char *>(source.data()) + size_t(i) * kSmallSize;
    };
    const int lo = std::max(0, from - 20);
    const int hi = std::min(frames - 1, from + 20);
    int found[2] = {-1, -1};
    for (int parity = 0; parity < 2; parity++) {
        double best = kSameField;
        for (int i = lo; i <= hi; i++) {
            const double d = blenddiff(out, at(i), at(i), 0, parity);
            if (d <= best) {
                best = d;
                found[parity] = i;
            }
        }
    }
    blended = false;
    if (found[0] >= 0 && found[1] >= 0 && std::abs(found[0] - found[1]) <= 1)
        return std::min(found[0], found[1]);
    // One field rebuilt into a frame: the other field's lines are made up.
    if ((found[0] >= 0) != (found[1] >= 0))
        return std::max(found[0], found[1]);
    double best = kSameField;
    double where = -1;
    for (int i = lo; i < hi; i++)
        for (double w : {0.25, 0.5, 0.75}) {
            const double d = blenddiff(out, at(i), at(i + 1), w, 2);
            if (d < best) {
                best = d;
                where = i + w;
            }
        }
    blended = where >= 0;
    return where;
}

// A long movie: 24 shots of 97 frames, each telecined from its first
// picture, so that the cadence moves by two positions at every cut; a
// stretch of noise with no cadence after the 16th (its frames are blended);
// more shots after it. Every output frame comes from the source frames at
// its own place in the movie, the blends too: the frames' positions in the
// source only grow, by at most 2.5 frames from one output frame to the
// next. (Before, the blends were placed by their index in the list, 1.25
// frames an entry; each of these shots gives 77 entries for its 97 frames,
// so after 15 cuts the blends were made from frames far before their own.)
TEST(FilmPictures, LongMovieBlendsComeFromTheirOwnFrames) {
    const std::string dir = scratchdir("long");
    const std::string size = std::to_string(kSmallWidth) + "x" + std::to_string(kSmallHeight);
    const int shots = 24;
    const int noiseat = 15;
    const int noiseframes = 150;
    const int frames = 97;
    std::string inputs, chain, labels, noiseinput;
    for (int k = 0; k < shots; k++) {
        std::string source = shotsource(k);
        source.replace(source.find("s=320x240"), 9, "s=" + size);
        inputs += "-f lavfi -i " + shellquote(source) + " ";
        chain += "[" + std::to_string(k) +
                 ":v]trim=end_frame=" + std::to_string(frames * 4 / 5 + 4) + "," + shotfilter(k) +
                 ",telecine=first_field=bottom,trim=end_frame=" + std::to_string(frames) +
                 ",setpts=PTS-STARTPTS[s" + std::to_string(k) + "];";
        labels += "[s" + std::to_string(k) + "]";
        if (k == noiseat) {
            noiseinput = "-f lavfi -i " +
                         shellquote("color=c=gray:s=" + size + ":r=30000/1001:d=" +
                                    std::to_string(noiseframes * 1001 / 30000 + 1)) +
                         " ";
            chain += "[" + std::to_string(shots) +
                     ":v]trim=end_frame=" + std::to_string(noiseframes) +
                     ",format=gray,noise=alls=100:allf=t:all_seed=77,setpts=PTS-STARTPTS[n];";
            labels += "[n]";
        }
    }
    const std::string movie = dir + "/long.mov";
    ASSERT_TRUE(ffmpeg(inputs + noiseinput + "-filter_complex \"" + chain + labels +
                       "concat=n=" + std::to_string(shots + 1) +
                       ":v=1,setfield=bff,format=uyvy422[v]\" -map \"[v]\" -c:v rawvideo "
                       "-tag:v 2vuy " +
                       shellquote(movie)));

    Conversion c = convert(movie);
    ASSERT_EQ(c.status, 0) << c.log;
    const size_t outputs = c.output.size() / kSmallSize;
    ASSERT_GT(c.source.size() / kSmallSize, size_t(2400));
    double previous = 0;
    int blends = 0;
    for (size_t o = 0; o < outputs; o++) {
        bool blended = false;
        const auto *out = reinterpret_cast<const unsigned char *>(c.output.data()) + o * kSmallSize;
        const double at = sourceposition(c.source, out, int(previous), blended);
        ASSERT_GE(at, 0) << "output frame " << o << " matches no source frame near " << previous;
        EXPECT_GE(at, previous) << "output frame " << o << (blended ? " (a blend)" : "");
        if (o > 0) {
            EXPECT_LE(at - previous, 2.5) << "output frame " << o << (blended ? " (a blend)" : "");
        }
        blends += blended ? 1 : 0;
        previous = at;
    }
    EXPECT_GT(blends, noiseframes / 2);
}

} // namespace
