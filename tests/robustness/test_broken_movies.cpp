// Broken movies, made from a good one: every run either does the whole job
// or prints a clear last line and ends with status 255, within a time bound,
// without a crash or sanitizer report, and never leaves a file at the output
// path unless it succeeded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "support/atom_edit.h"
#include "support/run_command.h"

namespace {

const std::string kBin = CADENZO_BIN;

#if defined(__SANITIZE_ADDRESS__)
const std::string kLimit = "";   // the sanitizer reserves a huge address space
const long kMaxRssKb = 3L << 20; // its shadow memory comes on top
#else
const std::string kLimit = "prlimit --as=6000000000 ";
const long kMaxRssKb = 1L << 20; // a 720 x 486 conversion needs far less than 1 GB
#endif

std::string dir;     // scratch folder of this executable
std::string goodmov; // telecined Photo-JPEG 720x486 with PCM sound, header first

bool ffmpeg(const std::string &args) {
    return runcommand("ffmpeg -loglevel error -y " + args + " 2>&1").status == 0;
}

class BrokenMovies : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // ctest runs every test of this file as a process of its own, side
        // by side: each makes its movies in a folder of its own.
        dir = scratchdir("broken_" + std::to_string(getpid()));
        goodmov = dir + "/good.mov";
        ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc2=size=720x486:rate=24000/1001:duration=2 "
                           "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 "
                           "-vf telecine=first_field=bottom -c:v mjpeg -q:v 4 -c:a pcm_s16le "
                           "-shortest -movflags +faststart " +
                           shellquote(goodmov)));
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

struct Outcome {
    int status;
    std::string out;
    std::string err;
    bool outputexists;
    long maxrsskb;        // peak resident memory of the run
    std::string leftover; // temporary files left in the output's folder
};

// Runs a conversion of `in` inside a fresh working folder, as `user` when given.
Outcome convert(const std::string &name, const std::string &in, const std::string &user = "") {
    std::string work = scratchdir("broken_run_" + name);
    std::string outpath = work + "/out.mov";
    std::string asuser;
    if (!user.empty()) {
        chmod(work.c_str(), 0777);
        asuser = "setpriv --reuid=" + user + " --regid=nogroup --clear-groups ";
    }
    std::string rss = work + "/rss.txt";
    CommandResult r = runcommand("cd " + shellquote(work) + " && " + asuser + kLimit +
                                 "/usr/bin/time -q -f %M -o " + shellquote(rss) + " timeout 120 " +
                                 kBin + " " + shellquote(in) + " " + shellquote(outpath) + " 2>" +
                                 shellquote(work + "/stderr.txt"));
    Bytes err = readbytes(work + "/stderr.txt");
    Bytes rsstext = readbytes(rss);
    Outcome o{r.status,
              r.out,
              std::string(err.begin(), err.end()),
              access(outpath.c_str(), F_OK) == 0,
              std::atol(std::string(rsstext.begin(), rsstext.end()).c_str()),
              runcommand("ls " + shellquote(work) + " | grep '^temp_' || true").out};
    if (o.status == 0 && o.outputexists) {
        // A success must be a movie that FFmpeg reads without complaint.
        CommandResult probe = runcommand("ffprobe -v error -i " + shellquote(outpath) + " 2>&1");
        EXPECT_EQ(probe.status, 0) << name;
        EXPECT_EQ(probe.out, "") << name;
    }
    return o;
}

std::string lastline(const std::string &text) {
    size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos)
        return "";
    size_t start = text.rfind('\n', end);
    start = start == std::string::npos ? 0 : start + 1;
    return text.substr(start, end - start + 1);
}

void expectcleanoutcome(const std::string &name, const Outcome &o) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(o.status == 0 || o.status == 255) << "status " << o.status << "\n" << o.out;
    EXPECT_EQ(o.err.find("Sanitizer"), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("runtime error"), std::string::npos) << o.err;
    EXPECT_GT(o.maxrsskb, 0);
    EXPECT_LT(o.maxrsskb, kMaxRssKb);
    if (o.status == 0) {
        EXPECT_TRUE(o.outputexists);
    } else {
        EXPECT_FALSE(o.outputexists);
        // The last line on standard error says what went wrong, in words.
        std::string last = lastline(o.err);
        EXPECT_NE(last.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos)
            << o.out << o.err;
        // No temporary file of the run is left beside the output.
        EXPECT_EQ(o.leftover, "") << o.leftover;
    }
}

using Edit = std::function<void(Bytes &)>;

struct BrokenCase {
    const char *name;
    Edit edit;
};

void truncateto(Bytes &b, int percent) {
    b.resize(b.size() * size_t(percent) / 100);
}

void flip(Bytes &b, size_t from, size_t to, int count, unsigned seed) {
    std::mt19937 rng(seed);
    for (int i = 0; i < count && to > from; i++)
        b[from + rng() % (to - from)] ^= uint8_t(1 + rng() % 255);
}

TEST_F(BrokenMovies, EachEndsCleanly) {
    const BrokenCase cases[] = {
        {"truncated_1", [](Bytes &b) { truncateto(b, 1); }},
        {"truncated_10", [](Bytes &b) { truncateto(b, 10); }},
        {"truncated_50", [](Bytes &b) { truncateto(b, 50); }},
        {"truncated_90", [](Bytes &b) { truncateto(b, 90); }},
        {"movie_header_zeroed",
         [](Bytes &b) {
             AtomAt a = findatom(b, "mvhd");
             ASSERT_GT(a.size, 8u);
             std::fill(b.begin() + long(a.start + 8), b.begin() + long(a.start + a.size), 0);
         }},
        {"movie_header_missing",
         [](Bytes &b) {
             AtomAt a = findatom(b, "moov");
             ASSERT_GT(a.size, 8u);
             std::copy_n("free", 4, b.begin() + long(a.start + 4));
         }},
        {"sample_data_flipped",
         [](Bytes &b) {
             AtomAt a = findatom(b, "mdat");
             ASSERT_GT(a.size, 8u);
             flip(b, a.start + 8, a.start + a.size, 400, 1);
         }},
        {"header_flipped",
         [](Bytes &b) {
             AtomAt a = findatom(b, "moov");
             ASSERT_GT(a.size, 8u);
             flip(b, a.start + 8, a.start + a.size, 12, 2);
         }},
        {"chunks_past_the_end",
         [](Bytes &b) {
             AtomAt a = findatom(b, "stco");
             ASSERT_GT(a.size, 16u);
             uint32_t n = be32(b, a.start + 12);
             for (uint32_t i = 0; i < n && a.start + 16 + 4 * i + 4 <= a.start + a.size; i++)
                 putbe32(b, a.start + 16 + 4 * i, 0xfffff000u - i);
         }},
        {"video_without_samples",
         [](Bytes &b) {
             AtomAt stsz = findatom(b, "stsz");
             AtomAt stts = findatom(b, "stts");
             ASSERT_GT(stsz.size, 20u);
             ASSERT_GT(stts.size, 16u);
             putbe32(b, stsz.start + 12, 0); // one size for all samples
             putbe32(b, stsz.start + 16, 0); // sample count
             putbe32(b, stts.start + 12, 0); // entries
         }},
        {"claimed_size_65535",
         [](Bytes &b) {
             // The largest size the track header and sample description hold.
             AtomAt tkhd = findatom(b, "tkhd");
             ASSERT_GE(tkhd.size, 92u);
             putbe32(b, tkhd.start + 8 + 76, 0xffff0000u);
             putbe32(b, tkhd.start + 8 + 80, 0xffff0000u);
             AtomAt stsd = findatom(b, "stsd");
             ASSERT_GT(stsd.size, 16u + 36u);
             putbe16(b, stsd.start + 16 + 32, 0xffff);
             putbe16(b, stsd.start + 16 + 34, 0xffff);
         }},
        {"claimed_size_32767",
         [](Bytes &b) {
             // A box that fits the toolbox's 16-bit rectangles, and a world
             // of 4 GB at 4 bytes a pixel.
             AtomAt tkhd = findatom(b, "tkhd");
             ASSERT_GE(tkhd.size, 92u);
             putbe32(b, tkhd.start + 8 + 76, 0x7fff0000u);
             putbe32(b, tkhd.start + 8 + 80, 0x7fff0000u);
             AtomAt stsd = findatom(b, "stsd");
             ASSERT_GT(stsd.size, 16u + 36u);
             putbe16(b, stsd.start + 16 + 32, 0x7fff);
             putbe16(b, stsd.start + 16 + 34, 0x7fff);
         }},
    };
    Bytes good = readbytes(goodmov);
    ASSERT_GT(good.size(), 100000u);
    for (const BrokenCase &c : cases) {
        Bytes b = good;
        c.edit(b);
        std::string path = dir + "/" + c.name + ".mov";
        writebytes(path, b);
        expectcleanoutcome(c.name, convert(c.name, path));
    }
}

// The movie that the broken ones are made from converts: without this, a
// tool that refused every movie would pass the table.
TEST_F(BrokenMovies, TheGoodMovieConverts) {
    Outcome o = convert("good", goodmov);
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_TRUE(o.outputexists);
    EXPECT_NE(o.out.find("done processing"), std::string::npos) << o.out;
}

struct MadeCase {
    const char *name;
    const char *ffmpegargs; // input and encoding, the output file is appended
};

TEST_F(BrokenMovies, OddMoviesEndCleanly) {
    const MadeCase cases[] = {
        {"one_sample", "-f lavfi -i testsrc2=size=720x486:rate=30000/1001 -frames:v 1 -c:v mjpeg"},
        {"height_1", "-f lavfi -i color=gray:size=720x2:rate=30000/1001:duration=1,format=rgb24,"
                     "crop=720:1:0:0 -c:v rawvideo -pix_fmt uyvy422 -tag:v 2vuy"},
        {"odd_height", "-f lavfi -i testsrc2=size=720x486:rate=24000/1001:duration=1 "
                       "-vf telecine=first_field=bottom,crop=720:485:0:0 -c:v rawvideo "
                       "-pix_fmt uyvy422 -tag:v 2vuy"},
    };
    for (const MadeCase &c : cases) {
        std::string path = dir + "/" + c.name + ".mov";
        ASSERT_TRUE(ffmpeg(std::string(c.ffmpegargs) + " " + shellquote(path))) << c.name;
        expectcleanoutcome(c.name, convert(c.name, path));
    }
}

TEST_F(BrokenMovies, NotMoviesFailWithAClearLine) {
    std::string empty = dir + "/empty.mov";
    writebytes(empty, {});
    std::string folder = dir + "/folder.mov";
    mkdir(folder.c_str(), 0755);
    struct Case {
        const char *name;
        std::string path;
    } cases[] = {{"empty_file", empty}, {"directory", folder}, {"missing", dir + "/none.mov"}};
    for (const Case &c : cases) {
        Outcome o = convert(c.name, c.path);
        EXPECT_EQ(o.status, 255) << c.name << "\n" << o.out;
        expectcleanoutcome(c.name, o);
    }
}

TEST_F(BrokenMovies, UnreadableFileFailsWithAClearLine) {
    if (geteuid() != 0 || runcommand("command -v setpriv").status != 0)
        GTEST_SKIP() << "needs root and setpriv to run the tool as another user";
    std::string path = dir + "/unreadable.mov";
    writebytes(path, readbytes(goodmov));
    chmod(path.c_str(), 0000);
    // The tool runs as nobody, who may not read the file.
    Outcome o = convert("unreadable", path, "nobody");
    EXPECT_EQ(o.status, 255) << o.out;
    expectcleanoutcome("unreadable", o);
}

} // namespace
