// The header-atom reader on hostile input: sizes that do not fit, counts
// with no bytes behind them, deep nesting, and a real header damaged at
// every position. Nothing may crash, hang or read past its buffer (the
// sanitizer build watches the reads).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "atoms/atom_reader.h"
#include "support/ffmpeg_movies.h"

namespace {

std::string be32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++)
        s[size_t(i)] = char(v >> (24 - 8 * i));
    return s;
}

std::string atom(const char *type, const std::string &payload) {
    return be32(uint32_t(payload.size() + 8)) + type + payload;
}

std::string mvhd(uint32_t timeScale) {
    std::string p(4 + 8, '\0');
    p += be32(timeScale) + be32(1000);
    p += std::string(4 + 2 + 10, '\0');
    p += std::string(36, '\0');
    p += std::string(28, '\0');
    return atom("mvhd", p);
}

OSErr parse(const std::string &moov, AtomMovie *m) {
    return ParseMovieAtom(reinterpret_cast<const uint8_t *>(moov.data()), moov.size(), m);
}

TEST(AtomReader, MalformedHeaders) {
    AtomMovie m;
    EXPECT_EQ(parse(mvhd(600), &m), noErr);
    EXPECT_EQ(m.timeScale, 600u);
    EXPECT_EQ(parse("", &m), badFileFormat);
    EXPECT_EQ(parse(mvhd(0), &m), badFileFormat); // a time scale of 0
    // A child larger than its parent, and a 64-bit size past everything.
    EXPECT_EQ(parse(be32(4000) + "mvhd" + std::string(100, '\0'), &m), badFileFormat);
    EXPECT_EQ(parse(be32(1) + "mvhd" + be32(0xFFFFFFFF) + be32(0xFFFFFFF0), &m), badFileFormat);
    // A table claiming more entries than its bytes hold.
    std::string stts = atom("stts", be32(0) + be32(0x40000000) + be32(1) + be32(1));
    std::string trak = atom("trak", atom("mdia", atom("minf", atom("stbl", stts))));
    EXPECT_EQ(parse(mvhd(600) + trak, &m), badFileFormat);
    // Containers nested far deeper than any movie.
    std::string deep = atom("stbl", "");
    for (int i = 0; i < 200; i++)
        deep = atom("mdia", deep);
    EXPECT_EQ(parse(mvhd(600) + atom("trak", deep), &m), badFileFormat);
    // Counts of samples with no bytes behind them are not expanded.
    AtomTrack t;
    t.stszSampleSize = 1;
    t.stszCount = 0xFFFFFFFF;
    t.stts = {{0xFFFFFFFF, 1}};
    t.stsc = {{1, 1, 1}};
    t.chunkOffsets = {0};
    std::vector<SampleEntry> samples;
    EXPECT_EQ(BuildSampleEntries(t, 1000, &samples), paramErr);
}

TEST(AtomReader, DamagedRealHeaderNeverCrashes) {
    std::string path = makemovie("atoms.mov", "-f lavfi -i testsrc2=size=64x48:rate=30 -t 0.5 "
                                              "-c:v mjpeg -movflags faststart");
    ASSERT_FALSE(path.empty());
    std::string file = readfile(path);
    size_t at = file.find("moov");
    ASSERT_NE(at, std::string::npos);
    const size_t size = (size_t((unsigned char)file[at - 4]) << 24) |
                        (size_t((unsigned char)file[at - 3]) << 16) |
                        (size_t((unsigned char)file[at - 2]) << 8) | (unsigned char)file[at - 1];
    const std::string moov = file.substr(at + 4, size - 8);
    AtomMovie good;
    ASSERT_EQ(parse(moov, &good), noErr);
    ASSERT_EQ(good.tracks.size(), 1u);
    std::vector<SampleEntry> samples;
    ASSERT_EQ(BuildSampleEntries(good.tracks[0], int64_t(file.size()), &samples), noErr);
    EXPECT_EQ(samples.size(), 15u);

    std::mt19937 rng(7);
    for (size_t i = 0; i < moov.size(); i++) {
        for (uint8_t value : {uint8_t(0), uint8_t(0xFF), uint8_t(rng())}) {
            std::string bad = moov;
            bad[i] = char(value);
            AtomMovie m;
            if (parse(bad, &m) == noErr)
                for (const auto &t : m.tracks)
                    BuildSampleEntries(t, int64_t(file.size()), &samples);
        }
        AtomMovie m;
        parse(moov.substr(0, i), &m); // cut short
    }
}

} // namespace
