// Movies made by the ffmpeg program for tests, and what ffprobe says of
// them. Each test executable makes its movies once, in its scratch folder.
#pragma once

#include <cstdlib>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "support/file_io.h"
#include "support/run_command.h"

// The scratch folder of this executable, made once.
inline const std::string &moviedir() {
    static const std::string dir = [] {
        std::string d = std::string(CADENZO_TEST_TMP) + "/movies";
        std::system(("mkdir -p " + shellquote(d)).c_str());
        return d;
    }();
    return dir;
}

// Makes `name` in the scratch folder with `ffmpeg -y <args> <path>` unless it
// is there already; the path, or "" when ffmpeg failed.
inline std::string makemovie(const std::string &name, const std::string &args) {
    std::string path = moviedir() + "/" + name;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && st.st_size > 0)
        return path;
    // Tests of one executable run as parallel processes: make under a name
    // of this process and rename, so that no test reads a half-made movie.
    std::string tmp = moviedir() + "/tmp" + std::to_string(getpid()) + "_" + name;
    CommandResult r =
        runcommand("ffmpeg -nostdin -v error -y " + args + " " + shellquote(tmp) + " 2>&1");
    if (r.status != 0 || std::rename(tmp.c_str(), path.c_str()) != 0)
        return "";
    return path;
}

// A picture that looks natural enough for colour round trips: a blurred
// test pattern with grain, made in RGB (so its colours are in gamut).
inline std::string naturalsource(int width, int height, const std::string &seconds) {
    return "-f lavfi -i \"testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) +
           ":rate=30000/1001,format=rgb24,gblur=sigma=1.5,noise=alls=4:allf=t\" -t " + seconds;
}

// key=value lines of ffprobe on the first video stream (or `entries` of
// another selection).
inline std::map<std::string, std::string> probe(const std::string &path,
                                                const std::string &select = "v:0") {
    CommandResult r = runcommand("ffprobe -v error -select_streams " + select +
                                 " -show_entries stream=codec_tag_string,width,height,time_base,"
                                 "nb_frames,duration_ts,codec_type -of default=nw=1 " +
                                 shellquote(path));
    std::map<std::string, std::string> out;
    size_t pos = 0;
    while (pos < r.out.size()) {
        size_t end = r.out.find('\n', pos);
        if (end == std::string::npos)
            end = r.out.size();
        std::string line = r.out.substr(pos, end - pos);
        size_t eq = line.find('=');
        if (eq != std::string::npos && !out.count(line.substr(0, eq)))
            out[line.substr(0, eq)] = line.substr(eq + 1);
        pos = end + 1;
    }
    return out;
}

// Decodes the movie with the ffmpeg program into packed RGB24 frames, with
// the colour conversion the toolbox uses (bicubic, accurate rounding, full
// chroma interpolation).
inline std::string ffmpegrgb(const std::string &movie) {
    std::string out = movie + "." + std::to_string(getpid()) + ".rgb";
    CommandResult r = runcommand("ffmpeg -nostdin -v error -y -i " + shellquote(movie) +
                                 " -sws_flags bicubic+accurate_rnd+full_chroma_int"
                                 " -pix_fmt rgb24 -f rawvideo " +
                                 shellquote(out) + " 2>&1");
    return r.status == 0 ? out : "";
}
