// Runs that fail half-way: a sample that cannot be decoded in the middle of
// the movie, an output folder whose disk fills during the conversion, and a
// source whose codec Cadenzo reads but cannot write. Every way the run ends
// with status 255 and one line on standard error that names the file and
// says why, the output path is left as it was, no temporary file is left
// behind and the source is unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/atom_edit.h"
#include "support/run_command.h"

namespace {

const std::string kBin = CADENZO_BIN;

bool ffmpeg(const std::string &args) {
    return runcommand("ffmpeg -loglevel error -y " + args + " 2>&1").status == 0;
}

TEST(FailingRuns, UndecodableSampleInTheMiddleEndsTheCapture) {
    std::string dir = scratchdir("corrupt_sample");
    std::string good = dir + "/good.mov";
    ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc2=size=720x486:rate=24000/1001:duration=2 "
                       "-vf telecine=first_field=bottom -c:v mjpeg -q:v 4 " +
                       shellquote(good)));
    // Blank out the 30th picture: everything from its start-of-image marker
    // up to the next one.
    Bytes b = readbytes(good);
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 < b.size(); i++)
        if (b[i] == 0xff && b[i + 1] == 0xd8 && b[i + 2] == 0xff)
            starts.push_back(i);
    ASSERT_GT(starts.size(), 40u);
    std::fill(b.begin() + long(starts[30]), b.begin() + long(starts[31]), 0);
    std::string bad = dir + "/bad.mov";
    writebytes(bad, b);

    std::string out = dir + "/out.mov";
    CommandResult r = runsplit("cd " + shellquote(dir) + " && timeout 120 " + kBin + " " +
                               shellquote(bad) + " " + shellquote(out));
    EXPECT_EQ(r.status, 255) << r.out;
    EXPECT_EQ(r.err, "Cadenzo: " + bad +
                         ": cannot decode the frame at movie time 1001 (1.001 s): the codec "
                         "failed on the picture\n")
        << r.out;
    EXPECT_EQ(r.out.find("failed"), std::string::npos) << r.out;
    EXPECT_NE(access(out.c_str(), F_OK), 0);
    EXPECT_EQ(runcommand("ls " + shellquote(dir)).out, "bad.mov\ngood.mov\n");
}

// A conversion into a small tmpfs: the disk fills where the run writes, at
// the analysis file, at a rebuilt frame going to the spool of the new
// video, or at the movie written at the end (the source's whole frames go
// in only then). The sizes are tuned to a 160 x 120 '2vuy' source of 3
// seconds: its analysis file takes 2 pages, each rebuilt frame 38 kB, the
// movie about 2.8 MB, and the 4-byte file kept at the output path 1 page.
TEST(FailingRuns, FullDiskEndsTheRunAndTouchesNothingElse) {
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    std::string dir = scratchdir("full_disk");
    std::string src = dir + "/src.mov";
    ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc2=size=160x120:rate=24000/1001:duration=3 "
                       "-vf telecine=first_field=bottom -c:v rawvideo -pix_fmt uyvy422 "
                       "-tag:v 2vuy " +
                       shellquote(src)));
    const Bytes before = readbytes(src);
    const std::string small = dir + "/small";
    const std::string out = small + "/out.mov";
    const std::string temp = " (in its temporary file " + small + "/temp_";

    struct Case {
        const char *size; // of the tmpfs
        std::string line; // how the line on standard error starts
        const char *left; // what the folder holds afterwards
    };
    const Case cases[] = {
        {"8k", "unable to write " + out + ".0.vtctxt" + temp, "out.mov\n"},
        {"20k", "Cadenzo: " + out + ": cannot write a frame of the movie" + temp,
         "out.mov\nout.mov.0.vtctxt\n"},
        {"1m", "Cadenzo: " + out + ": cannot write the movie" + temp,
         "out.mov\nout.mov.0.vtctxt\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        mkdir(small.c_str(), 0755);
        if (mount("tmpfs", small.c_str(), "tmpfs", 0, (std::string("size=") + c.size).c_str()) != 0)
            GTEST_SKIP() << "this machine does not let the test mount a tmpfs";
        writebytes(out, Bytes{'k', 'e', 'e', 'p'});

        CommandResult r =
            runsplit("timeout 120 " + kBin + " " + shellquote(src) + " " + shellquote(out));
        std::string left = runcommand("ls " + shellquote(small)).out;
        Bytes kept = readbytes(out);
        umount(small.c_str());

        EXPECT_EQ(r.status, 255) << r.out;
        // One line on standard error that names the file and says, in the
        // system's words, that the disk is full.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.rfind(c.line, 0), 0u) << r.err;
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
        EXPECT_EQ(kept, (Bytes{'k', 'e', 'e', 'p'}));
        // An analysis file that was complete before the movie filled the
        // disk stays; the temporary files are gone.
        EXPECT_EQ(left, c.left);
        EXPECT_TRUE(readbytes(src) == before);
    }
}

// A telecined 720 x 480 PNG movie: FFmpeg decodes it, Cadenzo has no
// encoder for it. The run is refused before the analysis, in a line that
// names the source, its codec and the codecs written, and leaves nothing
// behind.
TEST(FailingRuns, CodecThatCannotBeWrittenIsRefusedBeforeTheAnalysis) {
    std::string dir = scratchdir("unwritable_codec");
    std::string src = dir + "/in.mov";
    ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc2=size=720x480:rate=24000/1001:duration=1 "
                       "-vf telecine=first_field=bottom -c:v png -f mov " +
                       shellquote(src)));
    const Bytes before = readbytes(src);
    CommandResult r =
        runsplit("cd " + shellquote(dir) + " && timeout 120 " + kBin + " in.mov out.mov");
    EXPECT_EQ(r.status, 255) << r.out;
    const std::string line = "Cadenzo: in.mov: cannot write 'png ' (PNG (Portable Network "
                             "Graphics) image): the codecs written are ";
    EXPECT_EQ(r.err.rfind(line, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    for (const char *codec : {"ProRes", "H.264", "MPEG-2", "FFV1", "DNxHD", "HEVC"})
        EXPECT_NE(r.err.find(codec, line.size()), std::string::npos) << codec << ": " << r.err;
    // Refused before the analysis began.
    EXPECT_EQ(r.out.find("analys"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("processing"), std::string::npos) << r.out;
    EXPECT_EQ(runcommand("ls " + shellquote(dir)).out, "in.mov\n");
    EXPECT_TRUE(readbytes(src) == before);
}

} // namespace
