// Golden outputs: a set of runs on short movies that the ffmpeg program
// makes the same, byte for byte, every time, and the SHA-256 of everything
// they write (movies, analysis files, reports, pages), checked against
// tests/golden/outputs.sha256. A restructuring of the tool must leave every
// one of them as it was; a failure names each output that changed.
//
// The file also pins each source's own hash: where a source is no longer
// the same bytes (another ffmpeg, another libx264), the failure says so
// instead of blaming the tool. To (re)write the file on purpose, after a
// change that is meant to change outputs: CADENZO_GOLDEN_WRITE=1 ctest -L
// golden (never in CI).
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

#include "e2e/movie_check.h"
#include "support/file_io.h"

namespace {

const std::string kGoldenFile = std::string(CADENZO_SOURCE_DIR) + "/tests/golden/outputs.sha256";

// Flags that keep ffmpeg's own version and the time out of what it writes.
const std::string kBitexact =
    " -fflags +bitexact -flags:v +bitexact -flags:a +bitexact -map_metadata -1 ";

// SD sizes: 720 x 486 for '2vuy', 'v210' and ProRes; 720 x 480 for DV (its
// only NTSC size) and, a little smaller, for the other codecs and the
// 2:3:3:2 film.
const std::string kSd = "720x486";
const std::string kDvSize = "720x480";

// A film shot of `pictures` pictures at 24000/1001 from the lavfi source
// `source` (a test pattern: every picture differs), lifted to a level of its
// own so that shots differ.
std::string shot(const std::string &source, const std::string &size, int pictures, int level) {
    return source + "=s=" + size + ":r=24000/1001,trim=end_frame=" + std::to_string(pictures) +
           ",lutyuv=y='val*0.8+" + std::to_string(level) + "'";
}

// Sound: PCM at 48 kHz, a steady tone (the same samples every time).
const std::string kTone = " -f lavfi -i sine=f=440:r=48000:d=4 ";

// A movie of shots telecined by ffmpeg's telecine filter, cut together
// (each shot's cadence starts afresh: the phase changes at the cut) and
// marked with the field order `setfield`, in the codec that `encode`
// states; with the tone as PCM sound where `sound` is true.
std::string telecined(const std::vector<std::string> &shots, const std::string &first,
                      const std::string &pattern, const std::string &setfield,
                      const std::string &encode, bool sound = false) {
    std::string graph, joined;
    for (size_t k = 0; k < shots.size(); k++) {
        const std::string n = std::to_string(k);
        graph +=
            shots[k] + ",telecine=first_field=" + first + ":pattern=" + pattern + "[s" + n + "];";
        joined += "[s" + n + "]";
    }
    graph += joined + "concat=n=" + std::to_string(shots.size()) + ",setfield=" + setfield + "[v]";
    return (sound ? kTone : "") + "-filter_complex " + shellquote(graph) + " -map [v]" +
           (sound ? " -map 0:a -c:a pcm_s16le -shortest " : " ") + encode;
}

// One golden run: a source made by ffmpeg (none for the help and the demo's
// analysis file), then Cadenzo runs in the run's folder with relative names
// (the analysis file records the source's name as given); each run's
// standard output, and its standard error after it, goes to the file named
// beside it.
struct Step {
    const char *out; // file of the standard output
    std::string args;
};

struct GoldenRun {
    const char *name;
    std::string source; // ffmpeg's arguments for in.mov, or "" for none
    std::vector<Step> steps;
};

const std::string k2vuy = " -c:v rawvideo -pix_fmt uyvy422 -tag:v 2vuy ";
const std::string kProRes = " -c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le ";

std::vector<GoldenRun> goldenruns() {
    const std::string a = shot("testsrc2", kSd, 40, 10);
    const std::string b = shot("testsrc", kSd, 36, 30);
    const std::string dv = shot("testsrc2", kDvSize, 48, 10);
    const std::string small = shot("testsrc2", kDvSize, 40, 10);
    // Grey film with grain (noise seeded, the same every time) and a slow
    // scroll, at 720 x 480.
    const std::string grain = "testsrc2=s=" + kDvSize +
                              ":r=24000/1001,trim=end_frame=48,format=gray,scroll=horizontal=0.004,"
                              "noise=alls=12:allf=t:all_seed=4000,lutyuv=y='val*0.6+20'";
    // Interlaced video, two instants of 59.94 a second to a frame, the
    // earlier on the bottom lines.
    const std::string video = "testsrc=s=" + kSd +
                              ":r=60000/1001,trim=end_frame=60,scroll=horizontal=0.004,"
                              "tinterlace=interleave_bottom,setfield=bff";
    std::vector<GoldenRun> runs = {
        {"help", "", {{"stdout", "--help"}}},
        // 3:2 bottom field first with a cut and PCM sound; the conversion,
        // a report run on its analysis file, and an analysis-only run with
        // the page.
        {"2vuy",
         telecined({a, b}, "bottom", "23", "bff", k2vuy, true),
         {{"convert.stdout", "-q in.mov out.mov"},
          {"report.stdout", "-q out.mov.0.vtctxt"},
          {"analyse.stdout", "-q --plot=analyse.html in.mov in.tcvtxt"}}},
        {"v210",
         telecined({a}, "bottom", "23", "bff", " -c:v v210 "),
         {{"convert.stdout", "-q in.mov out.mov"}}},
        {"prores",
         telecined({a}, "bottom", "23", "bff", kProRes),
         {{"convert.stdout", "-q in.mov out.mov"}}},
        {"dv",
         telecined({dv}, "bottom", "23", "bff", " -c:v dvvideo -pix_fmt yuv411p "),
         {{"convert.stdout", "-q in.mov out.mov"}}},
        {"jpeg",
         telecined({small}, "bottom", "23", "bff",
                   " -c:v mjpeg -q:v 3 -pix_fmt yuvj422p -tag:v jpeg "),
         {{"convert.stdout", "-q in.mov out.mov"}}},
        {"h264",
         telecined({small}, "bottom", "23", "bff",
                   " -c:v libx264 -preset veryfast -crf 20 -pix_fmt yuv420p -threads 1 "),
         // Long-GOP H.264 is encoded under a rate buffer, whose decisions
         // on several threads are not the same bytes from run to run.
         {{"convert.stdout", "-q --threads=1 in.mov out.mov"}}},
        {"rgb",
         telecined({small}, "bottom", "23", "bff", " -c:v rawvideo -pix_fmt rgb24 "),
         {{"convert.stdout", "-q in.mov out.mov"}}},
        {"tff",
         telecined({a}, "top", "23", "tff", k2vuy),
         {{"convert.stdout", "-q in.mov out.mov"}}},
        {"2332",
         telecined({grain}, "bottom", "2332", "bff", k2vuy),
         {{"convert.stdout", "-q in.mov out.mov"}}},
        // Film, interlaced video, film.
        {"mix",
         "-filter_complex " +
             shellquote(a + ",telecine=first_field=bottom[f0];" + video + "[v];" + b +
                        ",telecine=first_field=bottom[f1];[f0][v][f1]concat=n=3,setfield=bff[o]") +
             " -map [o]" + k2vuy,
         {{"convert.stdout", "-q in.mov out.mov"}}},
        // Progressive video at 29.97: no cadence, the movie kept as it is.
        {"keep",
         "-f lavfi -i " + shellquote("testsrc=s=" + kDvSize + ":r=30000/1001,trim=end_frame=60") +
             k2vuy,
         {{"convert.stdout", "-q in.mov out.mov"}}},
        // The demo's generated analysis file, reported on with the page.
        {"sample", "", {{"report.stdout", "-q --plot=sample.html sample.tcvtxt"}}},
    };
    return runs;
}

// The inputs a run starts from, made by ffmpeg or by the demo's script: the
// golden file pins their hashes too.
const char *const kInputs[] = {"in.mov", "sample.tcvtxt"};

std::string sha256(const std::string &path) {
    CommandResult r = runcommand("sha256sum < " + shellquote(path));
    return r.status == 0 && r.out.size() >= 64 ? r.out.substr(0, 64) : "";
}

// The golden file: "HASH  RUN/FILE" lines, sorted; # starts a comment.
std::map<std::string, std::string> readgolden() {
    std::map<std::string, std::string> golden;
    std::istringstream in(readfile(kGoldenFile));
    std::string line;
    while (std::getline(in, line))
        if (line.size() > 66 && line[0] != '#')
            golden[line.substr(66)] = line.substr(0, 64);
    return golden;
}

const char *const kHeader =
    "# SHA-256 of the golden runs' outputs (tests/e2e/test_golden.cpp) and of\n"
    "# their inputs (RUN/in.mov, sample/sample.tcvtxt). Rewritten only on\n"
    "# purpose: CADENZO_GOLDEN_WRITE=1 ctest -L golden.\n";

// Replaces the lines of `run` in the golden file with `hashes`, under a
// lock: the runs are tests of their own, two at a time.
bool writegolden(const std::string &run, const std::map<std::string, std::string> &hashes) {
    const std::string lockpath = std::string(CADENZO_TEST_TMP) + "/../golden.lock";
    int fd = open(lockpath.c_str(), O_CREAT | O_RDWR, 0644);
    if (fd < 0 || flock(fd, LOCK_EX) != 0)
        return false;
    std::map<std::string, std::string> golden = readgolden();
    for (auto it = golden.begin(); it != golden.end();)
        it = it->first.rfind(run + "/", 0) == 0 ? golden.erase(it) : std::next(it);
    golden.insert(hashes.begin(), hashes.end());
    std::string text = kHeader;
    for (const auto &[name, hash] : golden)
        text += hash + "  " + name + "\n";
    const std::string tmp = kGoldenFile + ".tmp";
    const bool ok = writefile(tmp, text) && std::rename(tmp.c_str(), kGoldenFile.c_str()) == 0;
    close(fd);
    return ok;
}

// Every file in the folder, by name.
std::vector<std::string> listfiles(const std::string &dir) {
    std::string out = runcommand("cd " + shellquote(dir) + " && find . -type f | sort").out;
    std::vector<std::string> names;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line.size() > 2)
            names.push_back(line.substr(2));
    return names;
}

void PrintTo(const GoldenRun &run, std::ostream *os) {
    *os << run.name;
}

class Golden : public ::testing::TestWithParam<GoldenRun> {};

TEST_P(Golden, OutputsAreTheGoldenBytes) {
    const GoldenRun &run = GetParam();
    const std::string dir = testdir();
    ASSERT_FALSE(dir.empty());
    const std::string name = run.name;
    if (!run.source.empty()) {
        ASSERT_TRUE(ffmpeg(run.source + kBitexact + shellquote(dir + "/in.mov")))
            << "ffmpeg could not make the source of " << name;
    }
    if (name == "sample") {
        const std::string script = std::string(CADENZO_SOURCE_DIR) + "/scripts/sample-analysis.sh";
        ASSERT_EQ(
            runcommand(shellquote(script) + " > " + shellquote(dir + "/sample.tcvtxt")).status, 0);
    }
    for (const Step &s : run.steps) {
        CommandResult r = runcommand("cd " + shellquote(dir) + " && " + cadenzocommand() + " " +
                                     s.args + " > " + s.out + " 2>&1");
        EXPECT_EQ(r.status, 0) << name << ": Cadenzo " << s.args;
    }

    std::map<std::string, std::string> hashes;
    // Every file the runs leave, hashed as it is: each of them is the same
    // bytes on two runs of one build (the movies carry no time of their
    // making, the page no date, progress is off), also with two tests at a
    // time.
    for (const std::string &file : listfiles(dir))
        hashes[name + "/" + file] = sha256(dir + "/" + file);

    if (std::getenv("CADENZO_GOLDEN_WRITE")) {
        ASSERT_TRUE(writegolden(name, hashes)) << "could not write " << kGoldenFile;
        return;
    }
    // The run's inputs first: where one is not the bytes it was, its
    // outputs say nothing of the tool.
    std::map<std::string, std::string> golden = readgolden();
    bool sourceschanged = false;
    for (const char *input : kInputs) {
        const std::string source = name + "/" + input;
        if (hashes.count(source) && golden.count(source) && hashes[source] != golden[source]) {
            ADD_FAILURE() << "the source changed (another ffmpeg?): " << source << " is "
                          << hashes[source] << ", not " << golden[source];
            sourceschanged = true;
        }
    }
    if (sourceschanged)
        return;
    for (const auto &[file, hash] : hashes) {
        if (std::find_if(std::begin(kInputs), std::end(kInputs), [&](const char *input) {
                return file == name + "/" + input;
            }) != std::end(kInputs))
            continue;
        auto it = golden.find(file);
        if (it == golden.end())
            ADD_FAILURE() << "output " << file << " is new: not in " << kGoldenFile;
        else if (it->second != hash)
            ADD_FAILURE() << "output " << file << " differs from the golden one (" << hash
                          << ", not " << it->second << ")";
    }
    for (const auto &[file, hash] : golden)
        if (file.rfind(name + "/", 0) == 0 && !hashes.count(file))
            ADD_FAILURE() << "output " << file << " is missing";
}

INSTANTIATE_TEST_SUITE_P(Runs, Golden, ::testing::ValuesIn(goldenruns()),
                         [](const ::testing::TestParamInfo<GoldenRun> &info) {
                             std::string n = info.param.name;
                             return std::isdigit(static_cast<unsigned char>(n[0])) ? "c" + n : n;
                         });

} // namespace
