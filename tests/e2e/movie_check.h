// Making test movies with the ffmpeg program and looking into written ones
// with ffprobe and ffmpeg, so that outputs are judged by FFmpeg's own reading
// and not by the toolbox that wrote them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/run_command.h"

// Runs ffmpeg quietly; true on success.
inline bool ffmpeg(const std::string &args) {
    return runcommand("ffmpeg -nostdin -v error -y " + args + " 2>&1").status == 0;
}

// The Cadenzo executable as a shell command: this build's, or the one that
// CADENZO_UNDER_TEST names (to run these tests on another build, such as the
// one before a change, and see what it did).
// A fresh folder for the running test (a parameterised test's name holds a
// slash, which is made a part of the name).
inline std::string testdir() {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    return scratchdir(name);
}

inline std::string cadenzocommand() {
    const char *other = std::getenv("CADENZO_UNDER_TEST");
    return other && *other ? shellquote(other) : std::string(CADENZO_BIN);
}

// The shared folder of this test executable's source movies.
inline std::string moviedir() {
    std::string dir = std::string(CADENZO_TEST_TMP) + "/movies";
    std::system(("mkdir -p " + shellquote(dir)).c_str());
    return dir;
}

// Makes movie `name` in moviedir() with ffmpeg `inputs` ... `options` once
// for the test executable: each test runs in a process of its own (and two
// at a time), so a movie is made under a private name and renamed into
// place, and later tests find it there. The movie's path, or "" on failure.
inline std::string makeonce(const std::string &name, const std::string &args) {
    std::string path = moviedir() + "/" + name;
    if (access(path.c_str(), R_OK) == 0)
        return path;
    std::string part = path + ".part" + std::to_string(getpid()) + ".mov";
    if (!ffmpeg(args + " " + shellquote(part)) || std::rename(part.c_str(), path.c_str()) != 0)
        return {};
    return path;
}

// The flat key=value lines ffprobe gives for `entries` of the streams (or
// of the format, with "format=" entries), e.g. "stream=codec_tag_string".
inline std::string probe(const std::string &path, const std::string &entries,
                         const std::string &select = "") {
    std::string sel = select.empty() ? "" : " -select_streams " + select;
    return runcommand("ffprobe -v error" + sel + " -of default=nw=1 -show_entries " + entries +
                      " " + shellquote(path) + " 2>&1")
        .out;
}

// Value of the first `key=` line of ffprobe output, or "".
inline std::string probevalue(const std::string &probed, const std::string &key) {
    std::istringstream in(probed);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return {};
}

// Every line that ffprobe and a full decode by ffmpeg print at warning level
// or above; empty for a movie that FFmpeg reads without complaint. The decode
// takes the sound and picture streams. ffprobe and ffmpeg name every timecode track they
// opens as "Unsupported codec with id 0" (they have no decoder for one), also in
// movies that it wrote itself; that line says nothing about the file and is
// left out.
inline std::string readwarnings(const std::string &path) {
    std::string all = runcommand("ffprobe -v warning -show_streams -show_format " +
                                 shellquote(path) + " 2>&1 >/dev/null")
                          .out +
                      runcommand("ffmpeg -nostdin -v warning -i " + shellquote(path) +
                                 " -map 0:v? -map 0:a? -f null - 2>&1")
                          .out;
    std::istringstream in(all);
    std::string line, kept;
    while (std::getline(in, line))
        if (line.rfind("Unsupported codec with id 0 for input stream", 0) != 0)
            kept += line + "\n";
    return kept;
}

// Decoded frames of the first video stream as raw `pixfmt` bytes.
inline std::string decodevideo(const std::string &path, const std::string &pixfmt) {
    return runcommand("ffmpeg -nostdin -v error -i " + shellquote(path) +
                      " -map 0:v:0 -f rawvideo -pix_fmt " + pixfmt + " - 2>/dev/null")
        .out;
}

// Decoded sound of audio stream `index` (the first by default) as 16-bit
// samples of `channels` channels at its own rate, from the stream's first
// sample on, and presentation times (seconds) of the video frames.
inline std::vector<int16_t> decodeaudio(const std::string &path, int channels = 1, int index = 0) {
    std::string raw = runcommand("ffmpeg -nostdin -v error -i " + shellquote(path) +
                                 " -map 0:a:" + std::to_string(index) + " -f s16le -ac " +
                                 std::to_string(channels) + " - 2>/dev/null")
                          .out;
    std::vector<int16_t> s(raw.size() / 2);
    std::memcpy(s.data(), raw.data(), s.size() * 2);
    return s;
}

inline std::vector<double> frametimes(const std::string &path) {
    std::string out = runcommand("ffprobe -v error -select_streams v:0 -of csv=p=0 "
                                 "-show_entries frame=pts_time " +
                                 shellquote(path) + " 2>/dev/null")
                          .out;
    std::vector<double> t;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            t.push_back(std::atof(line.c_str()));
    return t;
}

// PSNR in dB of two equally long byte strings (8-bit samples); 99 for equal.
inline double psnr(const unsigned char *a, const unsigned char *b, size_t n) {
    double se = 0;
    for (size_t i = 0; i < n; i++) {
        double d = double(a[i]) - double(b[i]);
        se += d * d;
    }
    if (se == 0)
        return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 * double(n) / se);
}

// Starts (sample index) of the clicks in a sound: runs of samples above
// `threshold` in magnitude, separated by at least `gap` quiet samples.
inline std::vector<long> clickstarts(const std::vector<int16_t> &s, int threshold, long gap) {
    std::vector<long> starts;
    long last = -gap - 1;
    for (long i = 0; i < long(s.size()); i++) {
        if (std::abs(int(s[i])) >= threshold) {
            if (i - last > gap)
                starts.push_back(i);
            last = i;
        }
    }
    return starts;
}

// The colour description in a movie's video sample description: the 'colr'
// atom's primaries, transfer and matrix codes as "p/t/m", or "" without one.
// Read from the file itself (the movie header of files written by FFmpeg's
// muxer lies at their end), since ffprobe reports what the decoder finds in
// the bitstream over the container's description.
inline std::string colrof(const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return {};
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    long from = size > (4L << 20) ? size - (4L << 20) : 0;
    std::fseek(f, from, SEEK_SET);
    std::string tail(size_t(size - from), '\0');
    size_t got = std::fread(tail.data(), 1, tail.size(), f);
    std::fclose(f);
    tail.resize(got);
    size_t at = tail.find("colrnclc");
    if (at == std::string::npos || at + 14 > tail.size())
        return {};
    auto u16 = [&](size_t i) {
        return std::to_string((unsigned char)tail[i] * 256 + (unsigned char)tail[i + 1]);
    };
    return u16(at + 8) + "/" + u16(at + 10) + "/" + u16(at + 12);
}
