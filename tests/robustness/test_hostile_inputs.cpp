// Inputs that only look like something else, run through the tool: source
// names that look like URLs are files. CADENZO_UNDER_TEST runs these on
// another build.
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "e2e/movie_check.h"

namespace {

// Telecined Photo-JPEG, bottom field first, with a sound track that the
// conversion copies from the source file: a quarter of NTSC's size keeps
// the runs quick.
std::string telecinedwithsound() {
    return makeonce("tc_jpeg_sound.mov",
                    "-f lavfi -i testsrc2=size=352x240:rate=24000/1001:duration=1 "
                    "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 "
                    "-vf telecine=first_field=bottom,setfield=bff -c:v mjpeg -q:v 4 "
                    "-c:a pcm_s16le -shortest");
}

bool copyfile(const std::string &from, const std::string &to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    return bool(out.flush());
}

// A name with a prefix that libavformat would take as a protocol is the
// name of a file in the working folder: it is converted, sound and all,
// and no other file and not standard input is read. The files the
// protocols would reach ("a.mov", "x.mov") are not there.
TEST(SourceNames, NamesThatLookLikeUrlsAreFiles) {
    const std::string movie = telecinedwithsound();
    ASSERT_FALSE(movie.empty());
    const std::string dir = testdir();
    ASSERT_EQ(mkdir((dir + "/http:").c_str(), 0755), 0);
    for (const char *name : {"concat:a.mov", "concat:a.mov|x.mov", "pipe:0.mov", "file:x.mov",
                             "http://x.mov", "data:x.mov", "subfile:x.mov"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(copyfile(movie, dir + "/" + name));
        const std::string out = dir + "/out.mov";
        std::remove(out.c_str());
        CommandResult r = runsplit("cd " + shellquote(dir) + " && " + cadenzocommand() + " " +
                                   shellquote(name) + " out.mov </dev/null");
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string streams = probe(out, "stream=codec_type");
        EXPECT_NE(streams.find("codec_type=video\n"), std::string::npos) << streams;
        EXPECT_NE(streams.find("codec_type=audio\n"), std::string::npos) << streams;
    }
}

} // namespace
