// Stretches without cadence: what their measurements make of them, and the
// pull list's entries for them.
#include "detect_support.h"

#include <ostream>

namespace {

// Frames [from, to) of video: both fields change by `motion` in every
// frame, neighbour differences at ratio `xtoy`.
void video(records &r, int from, int to, double motion, double xtoy) {
    for (int k = from; k < to; k++) {
        r.rx[k].r1 = motion + double(k % 3) * 0.1;
        r.rx[k].r2 = motion + double(k % 2) * 0.1;
        r.rx[k].xtoy = xtoy;
        r.rx[k].avg = 100;
    }
}

struct Entry {
    int kind, first, second, later;

    bool operator==(const Entry &) const = default;
};

void PrintTo(const Entry &e, std::ostream *os) {
    *os << "(" << e.kind << ", " << e.first << ", " << e.second << ", " << e.later << ")";
}

std::vector<Entry> entries(records &r, int from, int to) {
    std::vector<Entry> v;
    for (int j = 0; j < r.numpux; j++)
        if (r.pux[j].first >= from && r.pux[j].first < to)
            v.push_back(Entry{r.pux[j].kind, r.pux[j].first, r.pux[j].second, r.pux[j].laterfield});
    return v;
}

// Film of phase 0 in frames [0, 20) and [40, 60), frames [20, 40) without
// cadence, a cut at 20 and at 40.
void filmaroundastretch(records &r, detection &d) {
    freshrecords(r, d, 60);
    telecine(r, 0, 60, 0);
    for (int i = 0; i < 60; i++)
        r.rx[i].cutphase = i >= 20 && i < 40 ? phaselowconfidence : 0;
    for (int c : {20, 40}) {
        r.rx[c].cut = 1;
        r.rx[c].r1 = r.rx[c].r2 = 60;
    }
}

void build(records &r, detection &d) {
    flagjitterframes(r, r.numrx);
    buildpulllist(r, d, r.numrx);
}

TEST_F(FreshRecords, WhatAStretchWithoutCadenceIs) {
    struct Case {
        const char *what;
        void (*fill)(records &r);
        int want;
    };
    const std::vector<Case> cases = {
        {"interlaced video: moving, combed", [](records &r) { video(r, 0, 20, 6, 1.2); },
         videofields},
        {"progressive video: moving, smooth", [](records &r) { video(r, 0, 20, 6, 2.8); },
         videoframes},
        {"at the threshold", [](records &r) { video(r, 0, 20, 6, 2.0); }, videoframes},
        {"still video", [](records &r) { video(r, 0, 20, 0.3, 1.2); }, videonone},
        {"film whose cadence is unsure", [](records &r) { telecine(r, 0, 20, 2); }, videonone},
        {"video with one chance repeat",
         [](records &r) {
             video(r, 0, 20, 6, 1.2);
             r.rx[9].r1 = 0.5;
         },
         videofields},
        {"most frames still",
         [](records &r) {
             video(r, 0, 20, 6, 1.2);
             video(r, 0, 13, 0.3, 1.2);
         },
         videonone},
    };
    for (const Case &c : cases) {
        freshrecords(r, d, 20);
        c.fill(r);
        EXPECT_EQ(videostretchkind(r, 0, 19), c.want) << c.what;
    }
    // A frame's differences compare it with the frame before it: the
    // stretch's first frame (the other side of its cut) and a cut inside it
    // show a jump that is no motion.
    freshrecords(r, d, 20);
    video(r, 0, 20, 0.3, 1.2);
    r.rx[5].r1 = r.rx[5].r2 = 50;
    EXPECT_EQ(videostretchkind(r, 4, 6), videofields) << "frame 5 moves";
    EXPECT_EQ(videostretchkind(r, 5, 6), videonone) << "frame 5 starts the stretch";
    r.rx[5].cut = 1;
    EXPECT_EQ(videostretchkind(r, 4, 6), videonone) << "frame 5 is a cut";
    EXPECT_EQ(videostretchkind(r, 5, 5), videonone) << "no frame measured inside the stretch";
}

// Interlaced video between film: every output instant (2.5 fields apart,
// counted from the movie's first field) takes the field at or before it,
// rebuilt alone; the film on both sides keeps its pictures.
TEST_F(FreshRecords, InterlacedVideoTakesTheFieldOfEachInstant) {
    filmaroundastretch(r, d);
    video(r, 21, 40, 6, 1.2);
    build(r, d);
    // Fields 40 .. 79: instants at 40, 42.5, 45, ...; the field at or
    // before each: 40, 42, 45, 47, ... (even: the earlier field).
    std::vector<Entry> want;
    for (int n = 16; 5 * n / 2 < 80; n++) {
        const int f = 5 * n / 2;
        want.push_back({pullfield, f / 2, f / 2, f % 2});
    }
    EXPECT_EQ(entries(r, 20, 40), want);
    EXPECT_EQ(want.size(), 16u);
    for (int i = 0; i < 60; i++)
        EXPECT_EQ(r.rx[i].video, i >= 20 && i < 40 ? videofields : videonone) << "frame " << i;
    // The film after the stretch: phase 0 from its cut, C whole at frame 43
    // (position 3), D at 44, A at 45, ...
    const std::vector<Entry> film = entries(r, 40, 46);
    ASSERT_GE(film.size(), 3u);
    EXPECT_EQ(film[0], (Entry{pullframe, 40, 40, 0}));
    // Nothing before the stretch reaches into it.
    for (const Entry &e : entries(r, 0, 20))
        EXPECT_LT(e.second, 20);
}

// Progressive video: whole frames, one in five left out, evenly.
TEST_F(FreshRecords, ProgressiveVideoKeepsWholeFramesLeavingOneInFive) {
    filmaroundastretch(r, d);
    video(r, 21, 40, 6, 2.8);
    build(r, d);
    std::vector<Entry> want;
    for (int i : {20, 21, 22, 23, 25, 26, 27, 28, 30, 31, 32, 33, 35, 36, 37, 38})
        want.push_back({pullframe, i, i, 0});
    EXPECT_EQ(entries(r, 20, 40), want);
}

// Film with an unsure cadence keeps its blends: four of five frames, each
// from its own frame.
TEST_F(FreshRecords, UnsureFilmKeepsItsBlends) {
    filmaroundastretch(r, d);
    build(r, d);
    const std::vector<Entry> got = entries(r, 20, 40);
    EXPECT_EQ(got.size(), 16u);
    for (const Entry &e : got)
        EXPECT_EQ(e.kind, pullblend);
    for (int i = 0; i < 60; i++)
        EXPECT_EQ(r.rx[i].video, videonone);
}

// The unsure mark reaches two frames past the cut into the film on either
// side (its confidence is averaged over its neighbours): the stretch ends at
// the cuts all the same, and the film's pictures there come out whole.
// (Before, those four frames were blended, two of them with video.)
TEST_F(FreshRecords, StretchEndsAtItsCuts) {
    filmaroundastretch(r, d);
    video(r, 21, 40, 6, 1.2);
    for (int i : {18, 19, 40, 41})
        r.rx[i].cutphase = phaselowconfidence;
    build(r, d);
    EXPECT_EQ(r.rx[18].video, videonone);
    EXPECT_EQ(r.rx[41].video, videonone);
    // The film before: frames 15 .. 19 at positions 0 .. 4 give A whole,
    // B woven, C whole at 18, D whole at 19.
    EXPECT_EQ(entries(r, 15, 20), (std::vector<Entry>{{pullframe, 15, 15, 0},
                                                      {pullframe, 16, 17, 0},
                                                      {pullframe, 18, 18, 0},
                                                      {pullframe, 19, 19, 0}}));
    EXPECT_EQ(entries(r, 40, 42),
              (std::vector<Entry>{{pullframe, 40, 40, 0}, {pullframe, 41, 42, 0}}));
    for (int j = 0; j < r.numpux; j++)
        EXPECT_NE(r.pux[j].kind, pullblend) << "entry " << j;
}

} // namespace
