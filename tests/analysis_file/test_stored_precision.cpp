// The conversion and a report run on the analysis file it wrote decide the
// same: measurements rounded to what the file holds, written, read back and
// run through the detection give the same phases, cuts and pull list as the
// rounded values in memory. Random measurements and values on the edges of
// the file's six decimals and of the detection's thresholds.
#include "detect/detect_support.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "analysis_file/analysis_file.h"
#include "support/run_command.h"

namespace {

// What the detection decided: its code, every frame's phases, marks and
// flags, the pull list and the content range.
struct decision {
    int code = 0;
    std::vector<std::vector<int>> frames;
    std::vector<std::vector<int>> entries;
    int first = 0, last = 0, firstpux = 0, lastpux = 0;

    bool operator==(const decision &) const = default;
};

// The detection, on a fresh detection value, of the records `r`.
decision decide(records &r) {
    std::string out;
    detection det;
    decision d;
    d.code = runmoin(r, det, 0, out);
    for (int i = 0; i < r.numrx; i++) {
        const framerec &f = r.rx[i];
        d.frames.push_back({f.bestphase, f.smoothphase, f.runphase, f.cutphase, f.cut, f.jitter,
                            f.pullidx, f.score1, f.score2});
    }
    for (int j = 0; j < r.numpux; j++)
        d.entries.push_back({r.pux[j].kind, r.pux[j].first, r.pux[j].second, r.pux[j].laterfield});
    d.first = det.gsfirst;
    d.last = det.gslast;
    d.firstpux = det.gsfirstpux;
    d.lastpux = det.gslastpux;
    return d;
}

// A value with all the digits a double holds below the file's sixth decimal.
double jitter(std::mt19937 &rng, double v) {
    return v + std::uniform_real_distribution<double>(-4e-3, 4e-3)(rng);
}

// Measurements of `n` frames as an analysis leaves them (record 0 empty,
// record 1 without differences), a 3:2 cadence of phase `phase` with cuts.
void cadence(records &r, int n, int phase, std::mt19937 &rng) {
    freshrecords(r, n);
    telecine(r, 0, n, phase);
    r.rx[0] = framerec{};
    r.rx[1].r1 = r.rx[1].r2 = 0;
    for (int k = 0; k < n; k++) {
        r.rx[k].v = k >= 2 ? 1 : 0;
        r.rx[k].mt = k * 1001;
        if (k >= 1) {
            r.rx[k].xtoy = jitter(rng, 0.8);
            r.rx[k].avg = jitter(rng, 90);
        }
        if (k >= 2) {
            r.rx[k].r1 = std::fabs(jitter(rng, r.rx[k].r1));
            r.rx[k].r2 = std::fabs(jitter(rng, r.rx[k].r2));
        }
    }
}

// The field match of every frame but the last, as the analysis measures it
// (the first frame without the weaves with the frame before), with all the
// digits a double holds and some values on the file's rounding edges. Drawn
// from a generator of its own, so that the other measurements stay as the
// cases make them.
void addfieldmatch(records &r, unsigned seed) {
    std::mt19937 rng(seed + 1000);
    std::uniform_real_distribution<double> comb(0, 30);
    for (int k = 0; k + 1 < r.numrx; k++) {
        framerec &f = r.rx[k];
        f.matched = 1;
        f.combown = comb(rng);
        f.comb1prev = k > 0 ? comb(rng) : 0;
        f.comb2prev = k > 0 ? comb(rng) : 0;
        if (k % 5 == 0)
            f.comb1prev = std::floor(f.comb1prev * 1e6) / 1e6 + 5e-7;
    }
}

struct storedcase {
    const char *name;
    void (*fill)(records &r, std::mt19937 &rng);
    // Whether the values before rounding decide otherwise than the file:
    // the case the conversion got wrong before it rounded.
    bool differedbefore;
};

// A total difference of 6.00000008 against frames of 2 each: a cut ratio
// just over 3 in memory, exactly 3 (no cut) once written with six decimals.
void cutonthethreshold(records &r, std::mt19937 &rng) {
    cadence(r, 120, 2, rng);
    for (int k = 50; k < 53; k++)
        r.rx[k].r1 = r.rx[k].r2 = 1;
    r.rx[53].r1 = r.rx[53].r2 = 3.00000004;
}

// Field differences on the file's rounding edges (x.xxxxxx5), content
// levels on the content threshold and frames without any difference.
void roundingedges(records &r, std::mt19937 &rng) {
    cadence(r, 150, 4, rng);
    for (int k = 2; k < 150; k += 7)
        r.rx[k].r1 = std::floor(r.rx[k].r1 * 1e6) / 1e6 + 5e-7;
    r.rx[3].avg = 0.0300004; // stored 0.030000: no content
    r.rx[149].avg = 0.0300006;
    r.rx[60].r1 = r.rx[60].r2 = 0;
    r.rx[61].r2 = std::numeric_limits<double>::denorm_min();
}

void randomcadence(records &r, std::mt19937 &rng) {
    cadence(r, 400, int(rng() % 5), rng);
    // Cuts that move the cadence: the differences of a new scene.
    for (int c = 60; c < 380; c += 53 + int(rng() % 40)) {
        r.rx[c].r1 = jitter(rng, 50);
        r.rx[c].r2 = jitter(rng, 50);
        int shift = 1 + int(rng() % 4);
        for (int k = c + 1; k < 400; k++) {
            int q = (k + shift) % 5;
            r.rx[k].r1 = q == 3 ? jitter(rng, 0.01) + 0.01 : jitter(rng, 7);
            r.rx[k].r2 = q == 1 ? jitter(rng, 0.01) + 0.01 : jitter(rng, 7);
        }
    }
}

void randommeasurements(records &r, std::mt19937 &rng) {
    freshrecords(r, 300);
    std::uniform_real_distribution<double> level(0, 20);
    for (int k = 1; k < 300; k++) {
        r.rx[k].v = k >= 2 ? 1 : 0;
        r.rx[k].mt = k * 1001;
        r.rx[k].r1 = k >= 2 ? level(rng) : 0;
        r.rx[k].r2 = k >= 2 ? level(rng) : 0;
        r.rx[k].xtoy = level(rng) / 10;
        r.rx[k].avg = level(rng) * 10;
    }
}

const storedcase storedcases[] = {
    {"cut on the threshold", cutonthethreshold, true},
    {"rounding edges", roundingedges, false},
    {"random cadence with cuts", randomcadence, false},
    {"random measurements", randommeasurements, false},
};

class StoredPrecision : public FreshRecords, public testing::WithParamInterface<storedcase> {};

TEST_P(StoredPrecision, TheFileDecidesAsTheValuesInMemory) {
    const storedcase &c = GetParam();
    // A folder per case: the cases run as processes of their own, two at a
    // time, and scratchdir empties the folder it gives.
    const std::string path =
        scratchdir("stored_precision" + std::to_string(&c - storedcases)) + "/case.vtctxt";
    for (unsigned seed = 1; seed <= 8; seed++) {
        std::mt19937 rng(seed);
        c.fill(r, rng);
        addfieldmatch(r, seed);
        const std::vector<framerec> measured(r.rx, r.rx + r.numrx);
        const int n = r.numrx;

        // Before: the values as measured.
        decision before = decide(r);

        r = records{};
        r.allocrecords(n + 1, "");
        r.numrx = n;
        std::copy(measured.begin(), measured.end(), r.rx);
        roundasstored(r, n);
        std::vector<framerec> rounded(r.rx, r.rx + n);
        decision inmemory = decide(r);

        // The file is written from the rounded values, as the conversion
        // writes it.
        r = records{};
        r.allocrecords(n + 1, "");
        r.numrx = n;
        std::copy(rounded.begin(), rounded.end(), r.rx);
        testing::internal::CaptureStdout();
        outres(r, d, path.c_str(), "m.mov");
        r = records{};
        ASSERT_EQ(loadmoin(r, d, path.c_str(), 0), n);
        testing::internal::GetCapturedStdout();
        for (int k = 0; k < n; k++) {
            ASSERT_EQ(std::memcmp(&r.rx[k].r1, &rounded[size_t(k)].r1, sizeof(double)), 0)
                << c.name << " seed " << seed << " record " << k;
            ASSERT_EQ(r.rx[k].avg, rounded[size_t(k)].avg);
            const framerec &want = rounded[size_t(k)];
            ASSERT_EQ(r.rx[k].matched, want.matched);
            ASSERT_EQ(std::memcmp(&r.rx[k].combown, &want.combown, sizeof(double)), 0)
                << c.name << " seed " << seed << " record " << k;
            ASSERT_EQ(std::memcmp(&r.rx[k].comb1prev, &want.comb1prev, sizeof(double)), 0);
            ASSERT_EQ(std::memcmp(&r.rx[k].comb2prev, &want.comb2prev, sizeof(double)), 0);
        }
        decision fromfile = decide(r);

        EXPECT_TRUE(inmemory == fromfile) << c.name << " seed " << seed;
        if (c.differedbefore) {
            EXPECT_FALSE(before == fromfile) << c.name << " seed " << seed;
        }
        r = records{};
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StoredPrecision, testing::ValuesIn(storedcases), CaseName());

TEST(StoredPrecision, RoundingIsIdempotentAndKeepsSpecialValues) {
    records r;
    freshrecords(r, 4);
    r.rx[0].r1 = 1.23456749999;
    r.rx[1].r2 = std::numeric_limits<double>::quiet_NaN();
    r.rx[2].xtoy = std::numeric_limits<double>::infinity();
    r.rx[3].avg = 1e300;
    r.rx[0].matched = 1;
    r.rx[0].combown = 2.00000050001;
    r.rx[0].comb1prev = std::numeric_limits<double>::quiet_NaN();
    r.rx[0].comb2prev = 0.0000004;
    roundasstored(r, 4);
    EXPECT_EQ(r.rx[0].combown, 2.000001);
    EXPECT_TRUE(std::isnan(r.rx[0].comb1prev));
    EXPECT_EQ(r.rx[0].comb2prev, 0.0);
    EXPECT_EQ(r.rx[0].r1, 1.234567);
    EXPECT_TRUE(std::isnan(r.rx[1].r2));
    EXPECT_EQ(r.rx[2].xtoy, std::numeric_limits<double>::infinity());
    const std::vector<framerec> once(r.rx, r.rx + 4);
    roundasstored(r, 4);
    EXPECT_EQ(r.rx[0].r1, once[0].r1);
    EXPECT_EQ(r.rx[3].avg, once[3].avg);
    EXPECT_EQ(r.rx[0].combown, once[0].combown);
}

} // namespace
