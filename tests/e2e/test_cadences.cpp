// The cadences and field orders users bring, in movies made by ffmpeg from
// film pictures of our own: 3:2 top field first, 2:3:3:2 (advanced
// pulldown), a 'fiel' atom that states the wrong order, and the option that
// states it. Each is converted and every output frame matched field by field
// with the film pictures it came from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "e2e/film_score.h"
#include "e2e/movie_check.h"
#include "support/file_io.h"

namespace {

constexpr int kPictures = 40; // under two seconds of film

struct Codec {
    const char *name;
    const char *encode; // ffmpeg options of the telecined movie
    int width;          // pixels: small, but DV takes only its own size
    int height;
    // A field of a picture passed through the codec and the tool stays
    // within this mean difference (0..255) of the picture; the next picture
    // differs by about 9 (the film's grain and motion).
    double tolerance;
};

const Codec k2vuy{"2vuy", "-c:v rawvideo -pix_fmt uyvy422 -tag:v 2vuy", 320, 240, 3.0};
const Codec kProRes{"apcn", "-c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le", 320, 240, 3.5};
const Codec kDv{"dv", "-c:v dvvideo -pix_fmt yuv411p", 720, 480, 5.0};
const Codec kProResHd{"apcn", "-c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le", 1920, 1080, 3.5};

// Film pictures that differ from each other (grain seeded per picture, or
// none: the clean synthetic picture, a slow scroll) and from shot to shot.
std::string filmchain(int shot, bool grain) {
    return "format=gray,scroll=horizontal=0.004," +
           (grain ? "noise=alls=12:allf=t:all_seed=" + std::to_string(4000 + shot) + "," : "") +
           "lutyuv=y='val*0.6+" + std::to_string(20 + 40 * shot) + "'";
}

std::string shotinput(int shot, const Codec &c) {
    static const char *const sources[] = {
        "testsrc2", "gradients=speed=0.05:seed=7:c0=0x3050a0:c1=0xe0a040", "testsrc"};
    std::string s = sources[shot % 3];
    s += s.find('=') == std::string::npos ? "=" : ":";
    return "-f lavfi -i " + shellquote(s + "s=" + std::to_string(c.width) + "x" +
                                       std::to_string(c.height) + ":r=24000/1001");
}

// A telecine of one or two shots: `pattern` of ffmpeg's telecine filter per
// shot, the first field `first` ("top" or "bottom"), and the field order
// the movie states (`setfield`: tff, bff). Writes the film pictures as raw
// grey frames to `film` and the movie to `movie`.
struct Telecine {
    std::vector<std::string> patterns; // one per shot
    std::string first;
    std::string setfield;
    int pictures = kPictures; // per shot
    bool grain = true;
};

bool maketelecine(const Telecine &t, const Codec &c, const std::string &film,
                  const std::string &movie) {
    std::string inputs, graph, films, videos;
    const int shots = int(t.patterns.size());
    for (int k = 0; k < shots; k++) {
        const std::string n = std::to_string(k);
        inputs += shotinput(k, c) + " ";
        graph += "[" + n + ":v]trim=end_frame=" + std::to_string(t.pictures) + "," +
                 filmchain(k, t.grain) + ",split[f" + n + "][s" + n + "];[s" + n +
                 "]telecine=first_field=" + t.first + ":pattern=" + t.patterns[size_t(k)] + "[v" +
                 n + "];";
        films += "[f" + n + "]";
        videos += "[v" + n + "]";
    }
    graph += films + "concat=n=" + std::to_string(shots) + "[film];" + videos +
             "concat=n=" + std::to_string(shots) + ",setfield=" + t.setfield + "[video]";
    return ffmpeg(inputs + "-filter_complex " + shellquote(graph) +
                  " -map [film] -f rawvideo -pix_fmt gray " + shellquote(film) + " -map [video] " +
                  c.encode + " " + shellquote(movie));
}

struct Conversion {
    int status = -1;
    std::string log;
    std::string output; // decoded grey frames of the output
    std::string source; // decoded grey frames of the source
    std::string analysis;
};

Conversion convert(const std::string &dir, const std::string &options) {
    Conversion c;
    CommandResult r = runcommand("cd " + shellquote(dir) + " && " + cadenzocommand() + " -q " +
                                 options + " in.mov out.mov 2>&1");
    c.status = r.status;
    c.log = r.out;
    c.output = decodevideo(dir + "/out.mov", "gray");
    c.source = decodevideo(dir + "/in.mov", "gray");
    return c;
}

filmscore score(const Conversion &c, const std::string &film, const Codec &codec) {
    const auto source = matchframes(c.source, film, codec.width, codec.height);
    const auto output = matchframes(c.output, film, codec.width, codec.height);
    return scorefilm(source, 0, int(source.size()) - 1, output, codec.tolerance);
}

// Every output frame one film picture, whole, each once and in order, none
// of the source's pictures lost, at 24000/1001.
void expectfilm(const Conversion &c, const std::string &dir, const std::string &film,
                const Codec &codec) {
    ASSERT_EQ(c.status, 0) << c.log;
    const filmscore s = score(c, film, codec);
    ASSERT_GT(s.frames, 10) << describe(s);
    EXPECT_EQ(s.clean, s.frames) << describe(s);
    EXPECT_EQ(s.duplicates + s.outoforder, 0) << describe(s);
    EXPECT_TRUE(s.lost.empty()) << describe(s);
    const std::vector<double> t = frametimes(dir + "/out.mov");
    ASSERT_GE(t.size(), 2u);
    const double rate = double(t.size() - 1) / (t.back() - t.front());
    EXPECT_NEAR(rate, 24000.0 / 1001.0, 24000.0 / 1001.0 * 0.0005);
}

struct Case {
    const char *name;
    Codec codec;
    Telecine telecine;
    const char *result; // the analysis file's ending: the result code
    const char *line;   // a line the run prints, or ""
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

const Case kCases[] = {
    // Top field first, as the movie states ('fiel' 9).
    {"TopFirst32_2vuy", k2vuy, {{"23"}, "top", "tff"}, "1", ""},
    {"TopFirst32_ProRes", kProRes, {{"23"}, "top", "tff"}, "1", ""},
    {"TopFirst32_Dv", kDv, {{"23"}, "top", "tff"}, "1", ""},
    // The movie states bottom field first ('fiel' 14), wrongly: the
    // measurement overrules it and says so.
    {"TopFirst32WrongFiel_2vuy",
     k2vuy,
     {{"23"}, "top", "bff"},
     "1",
     "INFO: field order measured: top field first, where the movie states bottom field first"},
    // Advanced pulldown: the mixed frame left out.
    {"Advanced2332_2vuy", k2vuy, {{"2332"}, "bottom", "bff"}, "2", ""},
    {"Advanced2332_ProRes", kProRes, {{"2332"}, "bottom", "bff"}, "2", ""},
    {"Advanced2332_Dv", kDv, {{"2332"}, "bottom", "bff"}, "2", ""},
    {"Advanced2332TopFirst_2vuy", k2vuy, {{"2332"}, "top", "tff"}, "3", ""},
    // Without grain: the measured field order, which the field match does
    // not confirm, gives way to the movie's, and the match pairs every
    // picture. (Before, a fifth of the frames came out mixed.)
    {"Advanced2332Clean_2vuy",
     k2vuy,
     {{"2332"}, "bottom", "bff", kPictures, false},
     "2",
     "INFO: field order measured: top field first, but the fields do not pair that way: bottom "
     "field first kept"},
    // 3:2 cut to 2:3:3:2 and back: both sides of each cut.
    {"Spliced32To2332_2vuy", k2vuy, {{"23", "2332", "23"}, "bottom", "bff"}, "4", ""},
    // HD, one second: the same path, and no warning about its size.
    {"TopFirst32_ProResHd", kProResHd, {{"23"}, "top", "tff", 24}, "1", ""},
};

class Cadences : public testing::TestWithParam<Case> {};

TEST_P(Cadences, EveryFilmPictureComesOutWholeOnce) {
    const Case &k = GetParam();
    const std::string dir = testdir();
    const std::string film = dir + "/film.gray";
    ASSERT_TRUE(maketelecine(k.telecine, k.codec, film, dir + "/in.mov"));
    const Conversion c = convert(dir, "");
    expectfilm(c, dir, readfile(film), k.codec);
    EXPECT_TRUE(readfile(dir + "/out.mov." + k.result + ".vtctxt").size() > 0) << c.log;
    // Sizes other than NTSC's and HD's draw a warning.
    if (k.codec.height == 1080) {
        EXPECT_EQ(c.log.find("WARNING"), std::string::npos) << c.log;
    }
    if (*k.line)
        EXPECT_NE(c.log.find(k.line), std::string::npos) << c.log;
    else
        EXPECT_EQ(c.log.find("field order measured"), std::string::npos) << c.log;
}

INSTANTIATE_TEST_SUITE_P(Sources, Cadences, testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A lossless source comes out with the pixels it went in with: the frames
// are decoded with the matrix the movie states (or BT.601 up to 576 lines,
// BT.709 above) and must be encoded with the same one. Before, every HD
// movie was encoded with BT.709 and every SD one with BT.601 whatever the
// movie said: an HD movie marked SMPTE 170M came out with luma off by about
// 4 levels (rms).
struct ColourCase {
    const char *name;
    int width;
    int height;
    const char *colorspace; // the movie's matrix and primaries
};

class LosslessColour : public testing::TestWithParam<ColourCase> {};

void PrintTo(const ColourCase &c, std::ostream *os) {
    *os << c.name;
}

TEST_P(LosslessColour, LumaAsTheSourceFrames) {
    const ColourCase &k = GetParam();
    const std::string dir = testdir();
    const std::string size = std::to_string(k.width) + "x" + std::to_string(k.height);
    const std::string cs = k.colorspace;
    // Smooth colours (inside the gamut, so that the way through RGB loses
    // nothing but rounding), bottom field first.
    ASSERT_TRUE(ffmpeg(
        "-f lavfi -i gradients=s=" + size +
        ":r=24000/1001:speed=0.05:seed=4:c0=0x3050a0:c1=0xe0a040:c2=0x40c060:nb_colors=3 -vf "
        "trim=end_frame=25,telecine=first_field=bottom,setfield=bff,setparams="
        "colorspace=" +
        cs + ":color_primaries=" + cs +
        ":color_trc=bt709 -c:v rawvideo -pix_fmt uyvy422 -tag:v 2vuy -colorspace " + cs +
        " -color_primaries " + cs + " -color_trc bt709 " + shellquote(dir + "/in.mov")));
    const Conversion c = convert(dir, "");
    ASSERT_EQ(c.status, 0) << c.log;
    const size_t frame = size_t(k.width) * size_t(k.height);
    ASSERT_GT(c.output.size(), 10 * frame);
    // Each field of each output frame against the same field of the
    // nearest source frame (a woven frame takes its fields from two), by
    // luma.
    const size_t sources = c.source.size() / frame;
    const size_t line = size_t(k.width);
    double worst = 0;
    for (size_t i = 0; i < c.output.size() / frame; i++) {
        const auto *o = reinterpret_cast<const unsigned char *>(c.output.data()) + i * frame;
        for (int parity = 0; parity < 2; parity++) {
            double best = 1e9;
            for (size_t j = 0; j < sources; j++) {
                const auto *s =
                    reinterpret_cast<const unsigned char *>(c.source.data()) + j * frame;
                double se = 0;
                for (int y = parity; y < k.height; y += 2)
                    for (size_t x = 0; x < line; x++) {
                        const double d =
                            double(o[size_t(y) * line + x]) - double(s[size_t(y) * line + x]);
                        se += d * d;
                    }
                best = std::min(best, std::sqrt(se / double(frame / 2)));
            }
            worst = std::max(worst, best);
        }
    }
    EXPECT_LT(worst, 1.0) << "luma rms error of the worst output frame";
    EXPECT_NE(colrof(dir + "/out.mov").find(cs == "bt709" ? "/1" : "/6"), std::string::npos)
        << colrof(dir + "/out.mov");
}

const ColourCase kColourCases[] = {
    {"HdMarkedSmpte170m", 1920, 1080, "smpte170m"},
    {"SdMarkedBt709", 720, 486, "bt709"},
};

INSTANTIATE_TEST_SUITE_P(Movies, LosslessColour, testing::ValuesIn(kColourCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The option states the order and the movie's (wrong) 'fiel' atom and the
// measurement are not asked: tff gives the film, bff the fields of two
// pictures in one frame, and neither prints a measured order.
TEST(FieldOrderOption, StatedOrderIsTheOneWorkedWith) {
    const std::string dir = scratchdir("option");
    const std::string film = dir + "/film.gray";
    ASSERT_TRUE(maketelecine({{"23"}, "top", "bff"}, k2vuy, film, dir + "/in.mov"));
    const Conversion top = convert(dir, "--field-order=tff");
    expectfilm(top, dir, readfile(film), k2vuy);
    EXPECT_EQ(top.log.find("field order measured"), std::string::npos) << top.log;
    EXPECT_GT(readfile(dir + "/out.mov.1.vtctxt").size(), 0u);

    ASSERT_EQ(runcommand("rm -f " + shellquote(dir) + "/out.mov*").status, 0);
    const Conversion bottom = convert(dir, "--field-order=bff");
    ASSERT_EQ(bottom.status, 0) << bottom.log;
    EXPECT_EQ(bottom.log.find("field order measured"), std::string::npos) << bottom.log;
    const filmscore s = score(bottom, readfile(film), k2vuy);
    EXPECT_LT(s.clean, s.frames) << describe(s);
}

// The analysis-only run writes the conversion's analysis file, with the
// field order and the cadences where they are not bottom-first 3:2 on its
// first line, and the report run on it finds and names what the conversion
// found.
struct AnalysisCase {
    const char *name;
    Telecine telecine;
    const char *result; // the conversion's result code
    const char *keys;   // the first line's keys in front of r1:
    const char *line;   // the line conversion and report print
};

const AnalysisCase kAnalysisCases[] = {
    {"TopFirst32",
     {{"23"}, "top", "tff"},
     "1",
     "fieldorder:tff ",
     "found 3:2 cadence, top field first\n"},
    {"Advanced2332", {{"2332"}, "bottom", "bff"}, "2", "cadence:2332 ", "found 2:3:3:2 cadence\n"},
    {"Spliced32To2332TopFirst",
     {{"23", "2332", "23"}, "top", "tff"},
     "5",
     "fieldorder:tff cadence:32+2332 ",
     "found 3:2 and 2:3:3:2 cadences, top field first\n"},
};

void PrintTo(const AnalysisCase &c, std::ostream *os) {
    *os << c.name;
}

class AnalysisFileKeys : public testing::TestWithParam<AnalysisCase> {};

TEST_P(AnalysisFileKeys, ReportRunFindsTheConversionsResult) {
    const AnalysisCase &k = GetParam();
    const std::string dir = testdir();
    ASSERT_TRUE(maketelecine(k.telecine, k2vuy, dir + "/film.gray", dir + "/in.mov"));
    CommandResult a =
        runcommand("cd " + shellquote(dir) + " && " + cadenzocommand() + " -q in.mov a.tcvtxt");
    ASSERT_EQ(a.status, 0) << a.out;
    const Conversion c = convert(dir, "");
    ASSERT_EQ(c.status, 0) << c.log;
    const std::string name = std::string("out.mov.") + k.result + ".vtctxt";
    const std::string analysis = readfile(dir + "/" + name);
    EXPECT_EQ(readfile(dir + "/a.tcvtxt"), analysis);
    EXPECT_NE(analysis.find(std::string("\nf:0 v:0 ") + k.keys + "r1:"), std::string::npos)
        << analysis.substr(0, 200);
    CommandResult r = runcommand("cd " + shellquote(dir) + " && " + cadenzocommand() + " " + name);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(std::string(k.line) + "made "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
    EXPECT_NE(c.log.find(k.line), std::string::npos) << c.log;

    // A file whose cadence key says otherwise than its measurements: the
    // report says so.
    std::string edited = analysis;
    const size_t at = edited.find("cadence:");
    if (at == std::string::npos)
        return;
    edited.replace(at, edited.find(' ', at) - at, "cadence:2332");
    if (edited == analysis)
        edited.replace(at, std::string("cadence:2332").size(), "cadence:32+2332");
    std::ofstream(dir + "/edited.tcvtxt", std::ios::binary) << edited;
    CommandResult e =
        runcommand("cd " + shellquote(dir) + " && " + cadenzocommand() + " edited.tcvtxt");
    ASSERT_EQ(e.status, 0) << e.out;
    EXPECT_NE(e.out.find("WARNING: the analysis file records "), std::string::npos) << e.out;
}

INSTANTIATE_TEST_SUITE_P(Movies, AnalysisFileKeys, testing::ValuesIn(kAnalysisCases),
                         [](const auto &info) { return std::string(info.param.name); });

// 25 pictures a second telecined to 30 frames: ffmpeg's telecine of five
// pictures into twelve fields (two pictures held for three fields), in
// each order the fields can take. Each field repeats every six frames, the
// two fields' repeats one frame apart where the threes come together
// (22233 and its rotations) and two or four apart where they do not: every
// one is found as 25-in-30 and kept. Eleven fields of five pictures (32222)
// is no such cadence. The pictures' chroma is resampled to 4:2:2 after the
// telecine, across the woven fields, as the simplest ffmpeg command does
// (a repeated field then differs from its original by a little of the
// other field), or before it (`clean`: a repeat is exact).
struct TwentyFiveCase {
    const char *pattern; // ffmpeg's telecine pattern
    const char *first;   // its first field: "top" or "bottom"
    bool clean;
    const char *line; // the line the analysis run prints
};

void PrintTo(const TwentyFiveCase &c, std::ostream *os) {
    *os << c.pattern << " " << c.first << (c.clean ? " clean" : "");
}

const char *const k25in30 = "found 25 in 30, not implemented yet, will keep movie as it is";
const char *const kNo32 = "will keep movie as it is, since no 3:2 could be found";

const TwentyFiveCase kTwentyFiveCases[] = {
    // The threes together: the two fields repeat in adjacent frames.
    {"22233", "bottom", false, k25in30},
    {"22332", "bottom", false, k25in30},
    {"23322", "bottom", false, k25in30},
    {"33222", "bottom", false, k25in30},
    {"32223", "bottom", false, k25in30},
    {"22233", "top", false, k25in30},
    {"33222", "top", false, k25in30},
    {"22233", "bottom", true, k25in30},
    {"33222", "bottom", true, k25in30},
    // The threes apart.
    {"22323", "bottom", false, k25in30},
    {"23223", "bottom", false, k25in30},
    {"23232", "bottom", false, k25in30},
    {"32232", "bottom", false, k25in30},
    {"32322", "bottom", false, k25in30},
    {"22323", "top", false, k25in30},
    {"23223", "bottom", true, k25in30},
    {"32222", "bottom", false, kNo32},
};

class TwentyFiveInThirty : public testing::TestWithParam<TwentyFiveCase> {};

TEST_P(TwentyFiveInThirty, FoundAndKept) {
    const TwentyFiveCase &k = GetParam();
    const std::string dir = testdir();
    const std::string bff = std::string(k.first) == "bottom" ? "bff" : "tff";
    const std::string filters = std::string(k.clean ? "format=uyvy422," : "") +
                                "telecine=first_field=" + k.first + ":pattern=" + k.pattern +
                                ",setfield=" + bff;
    ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc2=size=720x480:rate=25000/1001:duration=8 -vf " +
                       filters + " -c:v rawvideo -pix_fmt uyvy422 -tag:v 2vuy " +
                       shellquote(dir + "/in.mov")));
    CommandResult r =
        runcommand("cd " + shellquote(dir) + " && " + cadenzocommand() + " -q in.mov out.tcvtxt");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(std::string(k.line) + "\n"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Patterns, TwentyFiveInThirty, testing::ValuesIn(kTwentyFiveCases),
                         [](const auto &info) {
                             return std::string("P") + info.param.pattern + "_" + info.param.first +
                                    (info.param.clean ? "_clean" : "");
                         });

// A bottom-field-first 3:2 movie's analysis file and report are what they
// were before top-field-first sources were taken: the digests are those of
// the build before that work, on this movie, with what the field match added
// since taken out (its keys on the data lines, its pairing at the end of
// the frame lines, its count on the summary line).
TEST(BottomFirst, AnalysisFileAndReportAsBefore) {
    const std::string dir = scratchdir("bottom");
    ASSERT_TRUE(
        maketelecine({{"23"}, "bottom", "bff"}, k2vuy, dir + "/film.gray", dir + "/in.mov"));
    const Conversion c = convert(dir, "");
    ASSERT_EQ(c.status, 0) << c.log;
    CommandResult r = runcommand("cd " + shellquote(dir) + " && " + cadenzocommand() +
                                 " out.mov.0.vtctxt > report.txt && sed -E 's/ mo:[^ ]* m1:[^ "
                                 "]* m2:[^ ]*//' out.mov.0.vtctxt | md5sum && sed -E 's/match "
                                 "changed: [0-9]+//; s/(-) pair:[a-z]+[+]?( CHANGED)?/\\1/; "
                                 "s/pair:[a-z]+[+]?( CHANGED)?//' report.txt | md5sum");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "8d1e92f34a1e2ef06f0aaaee31e5478e  -\n"
                     "c3cd82332cde228eecc5f4c817831906  -\n");
}

} // namespace
