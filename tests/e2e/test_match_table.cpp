// The match table: movies of many kinds of content (e2e/match_movies.h),
// telecined 3:2 and 2:3:3:2 in both field orders and edited at random
// places, converted, and every output frame scored against the pictures the
// source showed (e2e/match_score.h). Each movie's conversion is held to: no
// combed frame, no picture lost or repeated beyond what the source held, no
// frame further than half an output frame from where the source showed its
// picture (a source frame and a half where the source stalls), and an end
// within one output frame of the source's.
//
// Every case prints its score line ("TABLE ..."); scripts/match-table
// gathers them into the table. CADENZO_TABLE_BINARY names another build's
// Cadenzo to score; CADENZO_TABLE_PEERS=1 also scores FFmpeg's own chains
// (fieldmatch,decimate and pullup,fps) on the same movies;
// CADENZO_TABLE_FRAMES=1 prints every output frame's match and every source
// field's picture, to look into a score.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/match_movies.h"
#include "e2e/match_score.h"
#include "e2e/movie_check.h"
#include "support/file_io.h"

namespace {

using namespace matchmovies;

struct Case {
    const char *name;
    Kind main;  // the film
    Kind other; // the film a scene cut goes to
    Pattern pattern;
    Order order;
    bool from420; // telecined in ffmpeg's default 4:2:0 path
    std::vector<Edit> edits;
    unsigned seed;
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

constexpr Pattern p23 = Pattern::p23;
constexpr Pattern p2332 = Pattern::p2332;
constexpr Order bff = Order::bff;
constexpr Order tff = Order::tff;

const Case kCases[] = {
    {"testsrc2_cut", Kind::testsrc2, Kind::mandelbrot, p23, bff, false, {Edit::cut}, 1},
    {"smptebars_cut_splice",
     Kind::smptebars,
     Kind::pan,
     p23,
     tff,
     false,
     {Edit::cut, Edit::splice},
     2},
    {"mandelbrot_jump_cut",
     Kind::mandelbrot,
     Kind::life,
     p2332,
     bff,
     false,
     {Edit::jump, Edit::cut},
     3},
    {"life_drop", Kind::life, Kind::life, p23, tff, false, {Edit::drop}, 4},
    {"cellauto_splice_jump",
     Kind::cellauto,
     Kind::cellauto,
     p23,
     bff,
     false,
     {Edit::splice, Edit::jump},
     5},
    {"twos_cut", Kind::twos, Kind::threes, p23, bff, false, {Edit::cut}, 6},
    {"threes_jump", Kind::threes, Kind::threes, p2332, tff, false, {Edit::jump}, 7},
    {"dark_splice", Kind::dark, Kind::dark, p23, bff, false, {Edit::splice}, 8},
    {"grain_jump_drop", Kind::grain, Kind::grain, p23, tff, false, {Edit::jump, Edit::drop}, 9},
    {"still_cut", Kind::still, Kind::pan, p23, bff, false, {Edit::cut}, 10},
    {"pan_stall", Kind::pan, Kind::pan, p23, tff, false, {Edit::stall}, 11},
    {"testsrc2_420_cut", Kind::testsrc2, Kind::smptebars, p23, bff, true, {Edit::cut}, 12},
    {"pan_420_splice", Kind::pan, Kind::pan, p2332, tff, true, {Edit::splice}, 13},
    {"testsrc2_interlaced",
     Kind::testsrc2,
     Kind::testsrc2,
     p23,
     bff,
     false,
     {Edit::interlaced},
     14},
    {"twos_progressive", Kind::twos, Kind::twos, p23, tff, false, {Edit::progressive}, 15},
    {"life_stall_cut", Kind::life, Kind::dark, p2332, bff, false, {Edit::stall, Edit::cut}, 16},
    {"mandelbrot_video",
     Kind::mandelbrot,
     Kind::mandelbrot,
     p23,
     tff,
     false,
     {Edit::interlaced, Edit::progressive},
     17},
    {"cellauto_cut_drop",
     Kind::cellauto,
     Kind::twos,
     p2332,
     tff,
     false,
     {Edit::cut, Edit::drop},
     18},
    {"grain_progressive", Kind::grain, Kind::grain, p2332, bff, false, {Edit::progressive}, 19},
    {"dark_jump_stall", Kind::dark, Kind::dark, p23, tff, false, {Edit::jump, Edit::stall}, 20},
};

std::string editsof(const Case &c) {
    std::string e;
    for (Edit x : c.edits)
        e += std::string(e.empty() ? "" : "+") + editname(x);
    return e;
}

bool hasedit(const Case &c, Edit e) {
    return std::find(c.edits.begin(), c.edits.end(), e) != c.edits.end();
}

// The Cadenzo to score: CADENZO_TABLE_BINARY, or the one the other
// end-to-end tests run.
std::string tablecommand() {
    const char *other = std::getenv("CADENZO_TABLE_BINARY");
    return other && *other ? shellquote(other) : cadenzocommand();
}

// The detection's result code, from the name of the analysis file the
// conversion wrote beside its movie ("out.mov.<code>.vtctxt"), as ":code".
std::string resultcode(const std::string &dir, const std::string &name) {
    const std::string files = runcommand("ls " + shellquote(dir) + " 2>/dev/null | grep -F " +
                                         shellquote(name + ".out.mov.") + " | grep '[.]vtctxt$'")
                                  .out;
    const size_t from = name.size() + 9;
    const size_t to = files.find(".vtctxt");
    return to != std::string::npos && to > from ? ":" + files.substr(from, to - from) : "";
}

// One line of the table.
void printline(const char *who, const Case &c, const Score &s) {
    std::printf("TABLE %-10s %-22s %-11s %-20s %s\n", who, c.name, kindname(c.main),
                editsof(c).c_str(), scoreline(s).c_str());
    std::fflush(stdout);
}

// The movies the tool does not yet take out whole, once and on time: what it
// gets at most today (combed frames, lost pictures, repeated ones, the
// largest drift and the end's in ms). They may only get better; a movie
// that meets every limit is taken out of this list.
struct Open {
    const char *name;
    int combed;
    int lost;
    int repeated;
    double maxdrift;
    double enddrift;
};

const Open kOpen[] = {
    {"cellauto_splice_jump", 0, 1, 0, 20.9, 8.3},
    {"twos_cut", 0, 0, 3, 25.0, 8.3},
    {"threes_jump", 0, 0, 1, 25.0, 8.3},
    {"grain_jump_drop", 0, 0, 0, 37.5, 33.4},
    {"still_cut", 1, 0, 0, 20.9, 0.0},
    {"pan_stall", 0, 0, 1, 29.2, 16.7},
    {"testsrc2_interlaced", 0, 0, 0, 41.7, 25.0},
    {"twos_progressive", 0, 0, 0, 16.7, 41.7},
    {"life_stall_cut", 3, 3, 0, 20.9, 8.3},
    {"mandelbrot_video", 0, 0, 0, 37.5, 41.7},
    {"cellauto_cut_drop", 0, 22, 4, 41.7, 0.0},
    {"grain_progressive", 0, 0, 0, 29.2, 16.7},
    {"dark_jump_stall", 0, 0, 1, 20.9, 8.3},
};

// Drifts are printed to a tenth of a millisecond.
constexpr double kDriftPrinted = 0.05;

const Open *openmovie(const Case &c) {
    for (const Open &o : kOpen)
        if (std::string(o.name) == c.name)
            return &o;
    return nullptr;
}

class MatchTable : public testing::TestWithParam<Case> {};

TEST_P(MatchTable, EveryPictureWholeOnceAndOnTime) {
    const Case &c = GetParam();
    const std::string dir = testdir();
    const Stream main = filmstream(c.main, c.pattern, c.order, c.from420);
    const Stream other = filmstream(c.other, c.pattern, c.order, c.from420);
    ASSERT_FALSE(main.picture.empty()) << "making the film of " << kindname(c.main);
    ASSERT_FALSE(other.picture.empty()) << "making the film of " << kindname(c.other);
    Stream interlaced, progressive;
    if (hasedit(c, Edit::interlaced))
        interlaced = interlacedstream(c.order);
    if (hasedit(c, Edit::progressive))
        progressive = progressivestream();
    const Movie m = splice(c.order, {&main, &other, &interlaced, &progressive}, c.edits, c.seed);
    ASSERT_TRUE(m.complete) << "a stream ran out";
    const std::string movie = dir + "/" + c.name + ".mov";
    ASSERT_TRUE(writemovie(m, movie));
    // The movie holds the fields the generator put in it, byte for byte.
    ASSERT_TRUE(decodevideo(movie, "uyvy422") == m.frames);

    const std::string out = dir + "/" + c.name + ".out.mov";
    CommandResult r =
        runcommand(tablecommand() + " -q " + shellquote(movie) + " " + shellquote(out) + " 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    const char *frames = std::getenv("CADENZO_TABLE_FRAMES");
    const bool perframe = frames && std::string(frames) == "1";
    const Score s = scoreoutput(m, decodevideo(out, "uyvy422"), perframe, frametimes(out));
    printline(("cadenzo" + resultcode(dir, c.name)).c_str(), c, s);
    if (perframe) {
        std::printf("%s", s.frameslog.c_str());
        for (size_t i = 0; i < m.fields.size(); i++)
            std::printf("field %zu: stream %d picture %d%s\n", i, m.fields[i].stream,
                        m.fields[i].picture, m.fields[i].moved ? " moved" : "");
    }

    const char *peers = std::getenv("CADENZO_TABLE_PEERS");
    if (peers && std::string(peers) == "1") {
        const std::string order = c.order == Order::bff ? "bff" : "tff";
        const std::pair<const char *, std::string> chains[] = {
            {"fieldmatch", "fieldmatch=order=" + order + ",decimate"},
            {"pullup", "pullup,fps=24000/1001"}};
        for (const auto &[who, chain] : chains) {
            const std::string frames =
                runcommand("ffmpeg -nostdin -v error -i " + shellquote(movie) + " -vf " + chain +
                           " -f rawvideo -pix_fmt uyvy422 - 2>/dev/null")
                    .out;
            printline(who, c, scoreoutput(m, frames));
        }
    }

    const std::string line = std::string(scoreheading()) + "\n" + scoreline(s) + "\n" + s.detail;
    if (const Open *o = openmovie(c)) {
        EXPECT_LE(s.combed, o->combed) << line;
        EXPECT_LE(s.lost, o->lost) << line;
        EXPECT_LE(s.repeated, o->repeated) << line;
        EXPECT_LE(std::abs(s.maxdrift), o->maxdrift + kDriftPrinted) << line;
        EXPECT_LE(std::abs(s.enddrift), o->enddrift + kDriftPrinted) << line;
        return;
    }
    const double limit = (hasedit(c, Edit::stall) ? kStallDriftLimit : kDriftLimit) * 1000.0;
    EXPECT_EQ(s.combed, 0) << line;
    EXPECT_EQ(s.lost, 0) << line;
    EXPECT_EQ(s.repeated, 0) << line;
    EXPECT_LE(std::abs(s.maxdrift), limit) << line;
    EXPECT_LE(std::abs(s.enddrift), kOutputFrameTime * 1000.0) << line;
}

INSTANTIATE_TEST_SUITE_P(Movies, MatchTable, testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The scorer on outputs made here from the movie's own pictures: the ideal
// conversion (at each output frame's time, the picture the source shows
// then, whole) scores clean throughout, on time; each fault put into it is
// counted as what it is.
enum class Fault { none, keptasitis, leftout, showntwice, woven, blended, onefield };

struct ScorerCase {
    const char *name;
    Fault fault;
    int combed, single, blends, lost, repeated;
    bool late; // a drift beyond half an output frame
};

void PrintTo(const ScorerCase &c, std::ostream *os) {
    *os << c.name;
}

class MatchScore : public testing::TestWithParam<ScorerCase> {};

TEST_P(MatchScore, CountsEachFaultAsWhatItIs) {
    const ScorerCase &c = GetParam();
    const Stream film = filmstream(Kind::testsrc2, Pattern::p23, Order::bff, false);
    ASSERT_FALSE(film.picture.empty());
    const Movie m = splice(Order::bff, {&film, nullptr, nullptr, nullptr}, {}, 21);
    ASSERT_TRUE(m.complete);
    auto picture = [&](size_t field) {
        return film.pictures.substr(size_t(m.fields[field].picture) * kFrameBytes, kFrameBytes);
    };
    std::vector<std::string> ideal;
    for (int k = 0;; k++) {
        const auto field = size_t(double(k) * kOutputFrameTime / kFieldTime + 1e-9);
        if (field >= m.fields.size())
            break;
        ideal.push_back(picture(field));
    }
    ASSERT_GT(ideal.size(), size_t(20));
    // The faulty frame, in the middle of the movie, and the picture after
    // its own.
    const size_t at = ideal.size() / 2;
    const std::string &next = ideal[at + 1];
    std::string frame = ideal[at];
    std::vector<double> times;
    switch (c.fault) {
    case Fault::none:
        break;
    case Fault::keptasitis:
        ideal.assign(m.frames.size() / kFrameBytes, "");
        for (size_t i = 0; i < ideal.size(); i++) {
            ideal[i] = m.frames.substr(i * kFrameBytes, kFrameBytes);
            times.push_back(double(i) * 2 * kFieldTime);
        }
        break;
    case Fault::leftout:
        ideal.erase(ideal.begin() + long(at));
        break;
    case Fault::showntwice:
        ideal.insert(ideal.begin() + long(at), frame);
        break;
    case Fault::woven:
    case Fault::blended:
    case Fault::onefield:
        for (int y = 0; y < kHeight; y++)
            for (size_t x = 0; x < kLineBytes; x++) {
                const size_t i = size_t(y) * kLineBytes + x;
                auto &v = reinterpret_cast<unsigned char &>(frame[i]);
                const auto a = (unsigned char)ideal[at][i], b = (unsigned char)next[i];
                if (c.fault == Fault::woven && y % 2 == 1)
                    v = b;
                else if (c.fault == Fault::blended)
                    v = (unsigned char)((a + b + 1) / 2);
                else if (c.fault == Fault::onefield && y % 2 == 1) {
                    // The odd lines made up from the even ones around them.
                    const size_t below = y + 1 < kHeight ? i + kLineBytes : i - kLineBytes;
                    v = (unsigned char)(((unsigned char)ideal[at][i - kLineBytes] +
                                         (unsigned char)ideal[at][below] + 1) /
                                        2);
                }
            }
        ideal[at] = frame;
        break;
    }
    std::string output;
    for (const std::string &f : ideal)
        output += f;
    const Score s = scoreoutput(m, output, false, times);
    const std::string line = std::string(scoreheading()) + "\n" + scoreline(s) + "\n" + s.detail;
    // A count of -1: some, how many depends on where the cadence starts.
    auto expectcount = [&](const char *what, int count, int expected) {
        if (expected < 0)
            EXPECT_GT(count, 0) << what << "\n" << line;
        else
            EXPECT_EQ(count, expected) << what << "\n" << line;
    };
    expectcount("combed", s.combed, c.combed);
    expectcount("single", s.single, c.single);
    expectcount("blends", s.blends, c.blends);
    expectcount("lost", s.lost, c.lost);
    expectcount("repeated", s.repeated, c.repeated);
    EXPECT_EQ(std::abs(s.maxdrift) > kDriftLimit * 1000.0, c.late) << line;
    EXPECT_EQ(s.outoforder, 0) << line;
    EXPECT_LE(std::abs(s.enddrift),
              kOutputFrameTime * 1000.0 * (c.fault == Fault::none ? 0.5 : 1.5))
        << line;
}

// The movie kept as it is: mixed frames, and a picture in every four never
// whole.
const ScorerCase kScorerCases[] = {
    {"ideal", Fault::none, 0, 0, 0, 0, 0, false},
    {"keptasitis", Fault::keptasitis, -1, 0, 0, -1, 0, false},
    {"leftout", Fault::leftout, 0, 0, 0, 1, 0, true},
    {"showntwice", Fault::showntwice, 0, 0, 0, 0, 1, true},
    {"woven", Fault::woven, 1, 0, 0, 1, 0, false},
    {"blended", Fault::blended, 0, 0, 1, 1, 0, false},
    {"onefield", Fault::onefield, 0, 1, 0, 1, 0, false},
};

INSTANTIATE_TEST_SUITE_P(Faults, MatchScore, testing::ValuesIn(kScorerCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
