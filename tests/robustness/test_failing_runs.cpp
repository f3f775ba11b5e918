// Runs that fail half-way: a sample that cannot be decoded in the middle of
// the movie, and a working folder whose disk fills during the conversion.
// Either way the run ends with status 255 and a clear last line, the output
// path is left as it was and the source is unchanged.
#include <gtest/gtest.h>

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
    CommandResult r = runcommand("cd " + shellquote(dir) + " && timeout 120 " + kBin + " " +
                                 shellquote(bad) + " " + shellquote(out));
    EXPECT_EQ(r.status, 255) << r.out;
    EXPECT_NE(r.out.find("failed to get PicHandle\n"), std::string::npos) << r.out;
    EXPECT_NE(access(out.c_str(), F_OK), 0);
}

// A conversion whose working folder is a small tmpfs: the temporary movie
// fills it.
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
    std::string out = dir + "/out.mov";
    writebytes(out, Bytes{'k', 'e', 'e', 'p'});
    Bytes before = readbytes(src);

    CommandResult r = runcommand("cd " + shellquote(small) + " && timeout 120 " + kBin + " " +
                                 shellquote(src) + " " + shellquote(out) + " 2>&1");
    umount(small.c_str());

    EXPECT_EQ(r.status, 255) << r.out;
    size_t end = r.out.find_last_not_of('\n');
    ASSERT_NE(end, std::string::npos);
    size_t start = r.out.rfind('\n', end);
    std::string last = r.out.substr(start == std::string::npos ? 0 : start + 1);
    EXPECT_NE(last.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << r.out;
    EXPECT_EQ(readbytes(out), (Bytes{'k', 'e', 'e', 'p'}));
    EXPECT_TRUE(readbytes(src) == before);
}

} // namespace
