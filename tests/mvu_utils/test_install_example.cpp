// The library as an outside program sees it: installed into a fresh prefix
// with cmake --install, the example program built against that copy through
// find_package and through pkg-config, and run on a movie made by ffmpeg;
// the facts it prints must agree with ffprobe's, and its dump of an atom
// container file must show the container's tree.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/movie_check.h"
#include "mvu_utils/nr_atoms.h"
#include "support/run_command.h"

namespace {

std::string parentOf(const std::string &path) {
    return path.substr(0, path.find_last_of('/'));
}

// Compiler and linker flags the library was built with that a program
// linking it must share (the sanitizer build's runtime).
std::string sharedFlags(const std::string &buildDir) {
    std::ifstream cache(buildDir + "/CMakeCache.txt");
    std::string line;
    while (std::getline(cache, line))
        if (line == "CADENZO_SANITIZE:BOOL=ON")
            return "-fsanitize=address,undefined -fno-omit-frame-pointer";
    return "";
}

// The information lines of the output: label and value, in order.
std::vector<std::pair<std::string, std::string>> infoLines(const std::string &out) {
    std::vector<std::pair<std::string, std::string>> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 32 || line.rfind("+ ", 0) != 0 || line.compare(28, 3, " : ") != 0)
            continue;
        std::string label = line.substr(2, 26);
        label.erase(0, label.find_first_not_of(' '));
        std::string value = line.substr(31);
        if (!value.empty() && value.back() == ' ')
            value.pop_back();
        lines.emplace_back(label, value);
    }
    return lines;
}

// Values of a label, in order of appearance.
std::vector<std::string> valuesOf(const std::vector<std::pair<std::string, std::string>> &lines,
                                  const std::string &label) {
    std::vector<std::string> v;
    for (const auto &[l, value] : lines)
        if (l == label)
            v.push_back(value);
    return v;
}

// ffprobe's entries of every stream, one map per stream.
std::vector<std::map<std::string, std::string>> probeStreams(const std::string &path) {
    std::string out = runcommand("ffprobe -v error -of default=nw=0 -show_entries "
                                 "stream=codec_type,codec_tag_string,width,height,nb_frames,"
                                 "time_base,r_frame_rate,sample_rate,channels,bits_per_sample:"
                                 "stream_side_data " +
                                 shellquote(path) + " 2>&1")
                          .out;
    std::vector<std::map<std::string, std::string>> streams;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line == "[STREAM]")
            streams.emplace_back();
        else if (!streams.empty() && line.find('=') != std::string::npos)
            streams.back()[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    }
    return streams;
}

TEST(MvuInstall, ExampleBuiltAgainstInstalledCopyAgreesWithFFprobe) {
    std::string buildDir = parentOf(parentOf(CADENZO_TEST_TMP));
    std::string dir = scratchdir("install");
    ASSERT_FALSE(dir.empty());
    std::string prefix = dir + "/prefix";
    CommandResult r = runcommand("cmake --install " + shellquote(buildDir) + " --prefix " +
                                 shellquote(prefix) + " 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    for (const char *f : {"/include/mvu_utils/mvu_library.h", "/include/mvu_utils/nr_print.h",
                          "/include/toolbox/atoms.h"})
        EXPECT_TRUE(std::ifstream(prefix + f).good()) << f;
    std::string pcDir =
        runcommand("dirname $(find " + shellquote(prefix) + " -name mvu_utils.pc | head -n 1)").out;
    while (!pcDir.empty() && pcDir.back() == '\n')
        pcDir.pop_back();
    ASSERT_FALSE(pcDir.empty());

    // Through find_package, as a separate CMake project.
    std::string flags = sharedFlags(buildDir);
    std::string exBuild = dir + "/example-build";
    r = runcommand("cmake -S " + shellquote(std::string(CADENZO_SOURCE_DIR) + "/examples") +
                   " -B " + shellquote(exBuild) + " -G Ninja -DCMAKE_PREFIX_PATH=" +
                   shellquote(prefix) + " -DCMAKE_CXX_FLAGS=" + shellquote(flags) +
                   " -DCMAKE_EXE_LINKER_FLAGS=" + shellquote(flags) + " 2>&1 && cmake --build " +
                   shellquote(exBuild) + " -j 2 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    // The example found the installed package, not the source tree.
    std::ifstream cache(exBuild + "/CMakeCache.txt");
    std::string cacheText((std::istreambuf_iterator<char>(cache)),
                          std::istreambuf_iterator<char>());
    EXPECT_NE(cacheText.find("mvu_utils_DIR:PATH=" + prefix), std::string::npos);

    // Through pkg-config, with a plain compiler call.
    std::string pcBinary = dir + "/movie_facts_pc";
    r = runcommand("c++ -std=c++20 " + flags + " " +
                   shellquote(std::string(CADENZO_SOURCE_DIR) + "/examples/movie_facts.cpp") +
                   " -o " + shellquote(pcBinary) + " $(PKG_CONFIG_PATH=" + shellquote(pcDir) +
                   " pkg-config --cflags --libs mvu_utils) 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;

    // A movie with a video and a sound track, and a container file.
    std::string movie = dir + "/facts.mov";
    ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc=size=320x240:rate=30000/1001 -f lavfi -i "
                       "sine=frequency=440:sample_rate=48000 -t 1 -c:v libx264 -preset ultrafast "
                       "-pix_fmt yuv420p -c:a pcm_s16le -shortest " +
                       shellquote(movie)));
    std::string atoms = dir + "/settings.qtac";
    QTAtomContainer c = nullptr;
    ASSERT_EQ(QTNewAtomContainer(&c), noErr);
    ASSERT_EQ(nr_insert_deep_atom_ostype(c, "sptlcode", FOUR_CHAR_CODE("avc1")), 0);
    ASSERT_EQ(nr_insert_deep_atom_long(c, "sptlqual", 512), 0);
    ASSERT_EQ(nr_atom_container_to_file(c, atoms.c_str()), 0);
    QTDisposeAtomContainer(c);

    auto streams = probeStreams(movie);
    ASSERT_EQ(streams.size(), 2u);
    std::string fmtDuration = probevalue(probe(movie, "format=duration"), "duration");

    for (const std::string &binary : {exBuild + "/movie_facts", pcBinary}) {
        SCOPED_TRACE(binary);
        r = runcommand(shellquote(binary) + " " + shellquote(movie) +
                       " --atoms=" + shellquote(atoms) + " 2>&1");
        ASSERT_EQ(r.status, 0) << r.out;
        auto lines = infoLines(r.out);
        const auto &video = streams[0];
        const auto &sound = streams[1];
        ASSERT_EQ(video.at("codec_type"), "video");
        ASSERT_EQ(sound.at("codec_type"), "audio");
        EXPECT_EQ(valuesOf(lines, "dimensions"),
                  std::vector<std::string>{video.at("width") + " x " + video.at("height")});
        EXPECT_EQ(valuesOf(lines, "tracks"), std::vector<std::string>{"2"});
        // Duration to the millisecond, as ffprobe reads the movie header.
        char want[32];
        std::snprintf(want, sizeof want, "%.3f (", std::stod(fmtDuration));
        ASSERT_EQ(valuesOf(lines, "duration").size(), 1u);
        EXPECT_EQ(valuesOf(lines, "duration")[0].rfind(want, 0), 0u)
            << valuesOf(lines, "duration")[0];
        EXPECT_EQ(valuesOf(lines, "handler"),
                  (std::vector<std::string>{"mhlr/vide ", "mhlr/soun "}));
        EXPECT_EQ(
            valuesOf(lines, "codec"),
            (std::vector<std::string>{video.at("codec_tag_string"), sound.at("codec_tag_string")}));
        EXPECT_EQ(valuesOf(lines, "samples")[0], video.at("nb_frames"));
        EXPECT_EQ(valuesOf(lines, "media time scale"),
                  (std::vector<std::string>{video.at("time_base").substr(2),
                                            sound.at("time_base").substr(2)}));
        std::string rate = video.at("r_frame_rate");
        EXPECT_EQ(valuesOf(lines, "frame rate fraction"),
                  std::vector<std::string>{rate.replace(rate.find('/'), 1, " / ")});
        EXPECT_EQ(valuesOf(lines, "frame rate"), std::vector<std::string>{"29.97"});
        EXPECT_EQ(valuesOf(lines, "frame size"),
                  std::vector<std::string>{video.at("width") + " x " + video.at("height")});
        EXPECT_EQ(valuesOf(lines, "audio format"),
                  std::vector<std::string>{sound.at("sample_rate") + " / " +
                                           sound.at("bits_per_sample") + " / " +
                                           (sound.at("channels") == "1" ? "mono" : "stereo")});
        // Without a display matrix in ffprobe's view, every matrix is the identity.
        EXPECT_EQ(r.out.find("displaymatrix"), std::string::npos);
        for (const char *label : {"movie matrix", "track matrix"})
            for (const std::string &m : valuesOf(lines, label))
                EXPECT_EQ(m, "1 0 0 | 0 1 0 | 0 0 1 (identity)") << label;
        // The container dump.
        EXPECT_EQ(valuesOf(lines, "depth"), std::vector<std::string>{"2"});
        EXPECT_EQ(valuesOf(lines, "file size"), std::vector<std::string>{"100"});
        EXPECT_NE(r.out.find("+ sean[1]: (1 children)\n+ .sptl[1]: (2 children)\n"
                             "+ ..code[1]: 61 76 63 31 "),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("+ ..qual[1]: 00 00 02 00 "), std::string::npos);
    }

    // A damaged container file is refused with the toolbox's code.
    std::ofstream(dir + "/bad.qtac") << "not a container";
    r = runcommand(shellquote(exBuild + "/movie_facts") + " " + shellquote(movie) +
                   " --atoms=" + shellquote(dir + "/bad.qtac") + " 2>&1");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("error : -2107"), std::string::npos) << r.out;
}

} // namespace
