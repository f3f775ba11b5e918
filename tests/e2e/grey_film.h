// The film of the masters' tests: 720x480 grey pictures at film rate that
// differ from each other (light grain seeded per picture, a slow scroll),
// made once for the test executable.
#pragma once

#include <cstdio>
#include <string>
#include <unistd.h>

#include "e2e/movie_check.h"

namespace greyfilm {

constexpr int kWidth = 720;
constexpr int kHeight = 480;
constexpr int kPictures = 40; // under two seconds of film

// The raw grey frames' path, or "" on failure.
inline std::string filmpictures() {
    const std::string path = moviedir() + "/film.gray";
    if (access(path.c_str(), R_OK) == 0)
        return path;
    const std::string part = path + ".part" + std::to_string(getpid());
    if (!ffmpeg("-f lavfi -i testsrc2=s=720x480:r=24000/1001 -vf trim=end_frame=" +
                std::to_string(kPictures) +
                ",format=gray,scroll=horizontal=0.004,noise=alls=6:allf=t:all_seed=4100 "
                "-f rawvideo -pix_fmt gray " +
                shellquote(part)) ||
        std::rename(part.c_str(), path.c_str()) != 0)
        return {};
    return path;
}

} // namespace greyfilm
