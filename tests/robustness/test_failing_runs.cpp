// Runs that fail half-way: a sample that cannot be decoded in the middle of
// the movie, and an output folder whose disk fills during the conversion.
// Either way the run ends with status 255 and a clear line on standard
// error, the output path is left as it was, no temporary file is left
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
    EXPECT_EQ(r.err, "failed to get PicHandle\n") << r.out;
    EXPECT_EQ(r.out.find("failed"), std::string::npos) << r.out;
    EXPECT_NE(access(out.c_str(), F_OK), 0);
    EXPECT_EQ(runcommand("ls " + shellquote(dir)).out, "bad.mov\ngood.mov\n");
}

// A conversion into a small tmpfs: the temporary movie fills it.
TEST(FailingRuns, FullDiskEndsTheRunAndTouchesNothingElse) {
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    std::string dir = scratchdir("full_disk");
    std::string src = dir + "/src.mov";
    ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc2=size=720x486:rate=24000/1001:duration=1.5 "
                       "-vf telecine=first_field=bottom -c:v rawvideo -pix_fmt uyvy422 "
                       "-tag:v 2vuy " +
                       shellquote(src)));
    std::string small = dir + "/small";
    mkdir(small.c_str(), 0755);
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=4m") != 0)
        GTEST_SKIP() << "this machine does not let the test mount a tmpfs";
    std::string out = small + "/out.mov";
    writebytes(out, Bytes{'k', 'e', 'e', 'p'});
    Bytes before = readbytes(src);

    CommandResult r =
        runsplit("timeout 120 " + kBin + " " + shellquote(src) + " " + shellquote(out));
    std::string left = runcommand("ls " + shellquote(small)).out;
    Bytes kept = readbytes(out);
    umount(small.c_str());

    EXPECT_EQ(r.status, 255) << r.out;
    // One line on standard error that says what went wrong, in words.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << r.err;
    EXPECT_EQ(kept, (Bytes{'k', 'e', 'e', 'p'}));
    // The analysis file was complete before the movie filled the disk; the
    // temporary movie is gone.
    EXPECT_EQ(left, "out.mov\nout.mov.0.vtctxt\n");
    EXPECT_TRUE(readbytes(src) == before);
}

} // namespace
