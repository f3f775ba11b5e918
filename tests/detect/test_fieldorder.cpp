// Top field first: the detection on a top-field-first cadence (the fields'
// lines swapped) finds what it finds on the same cadence bottom field first,
// and the measurement tells the two orders apart without changing the
// records.
#include "detect_support.h"

#include <algorithm>
#include <cstring>

namespace {

// A clean 3:2 cadence of phase p, bottom field first, or with the lines of
// the two fields swapped: the same cadence top field first.
void cadence(records &r, detection &d, int n, int p, fieldorder order) {
    freshrecords(r, d, n);
    telecine(r, 0, n, p);
    if (order == topfieldfirst)
        for (int k = 0; k < n; k++)
            std::swap(r.rx[k].r1, r.rx[k].r2);
}

struct Outcome {
    int code;
    std::vector<int> phases;
    std::vector<pullrec> pulls;
};

Outcome detect(records &r, detection &d, int n, int p, fieldorder recorded, fieldorder readas) {
    cadence(r, d, n, p, recorded);
    d.gsfieldorder = readas;
    std::string out;
    Outcome o;
    o.code = runmoin(r, d, 0, out);
    for (int i = 0; i < n; i++)
        o.phases.push_back(r.rx[i].cutphase);
    o.pulls.assign(r.pux, r.pux + r.numpux);
    return o;
}

TEST_F(FreshRecords, TopFieldFirstFindsTheSameCadenceAndPullList) {
    const int n = 200;
    for (int p = 0; p < 5; p++) {
        const Outcome bottom = detect(r, d, n, p, bottomfieldfirst, bottomfieldfirst);
        const Outcome top = detect(r, d, n, p, topfieldfirst, topfieldfirst);
        EXPECT_EQ(bottom.code, resultbottom32) << "phase " << p;
        EXPECT_EQ(top.code, resulttop32) << "phase " << p;
        EXPECT_EQ(top.phases, bottom.phases) << "phase " << p;
        ASSERT_EQ(top.pulls.size(), bottom.pulls.size()) << "phase " << p;
        for (size_t j = 0; j < top.pulls.size(); j++) {
            EXPECT_EQ(top.pulls[j].kind, bottom.pulls[j].kind) << "entry " << j;
            EXPECT_EQ(top.pulls[j].first, bottom.pulls[j].first) << "entry " << j;
            EXPECT_EQ(top.pulls[j].second, bottom.pulls[j].second) << "entry " << j;
        }
        // Read with the wrong order, the repeats sit where the other
        // field's are expected: the phases are not the cadence's.
        const Outcome wrong = detect(r, d, n, p, topfieldfirst, bottomfieldfirst);
        EXPECT_NE(wrong.phases, bottom.phases) << "phase " << p;
    }
}

TEST_F(FreshRecords, MeasuredOrderIsTheRecordsOwnWhateverIsPresumed) {
    const int n = 200;
    for (fieldorder recorded : {bottomfieldfirst, topfieldfirst}) {
        for (fieldorder presumed : {bottomfieldfirst, topfieldfirst}) {
            for (int p = 0; p < 5; p++) {
                cadence(r, d, n, p, recorded);
                const std::vector<framerec> before(r.rx, r.rx + n + 1);
                EXPECT_EQ(measurefieldorder(r, n, presumed), recorded)
                    << "recorded " << recorded << " presumed " << presumed << " phase " << p;
                EXPECT_EQ(std::memcmp(before.data(), r.rx, before.size() * sizeof(framerec)), 0)
                    << "the trials leave the records as they were";
                EXPECT_EQ(d.gsfieldorder, bottomfieldfirst);
            }
        }
    }
}

// The trials read the run's records and work on values of their own: on
// records the detection has already filled (phases, cuts, jitter, pull
// list) they measure as on fresh measurements, and the records, the pull
// list and the run's order stay byte for byte as they were.
TEST_F(FreshRecords, TrialsReadTheRunsRecordsAndLeaveThemAsTheyWere) {
    const int n = 200;
    for (fieldorder recorded : {bottomfieldfirst, topfieldfirst}) {
        cadence(r, d, n, 2, recorded);
        const ordertrial freshbottom = trialfieldorder(r, n, bottomfieldfirst);
        const ordertrial freshtop = trialfieldorder(r, n, topfieldfirst);

        d.gsfieldorder = recorded;
        std::string out;
        ASSERT_EQ(runmoin(r, d, 0, out), recorded == topfieldfirst ? resulttop32 : resultbottom32);
        const size_t recordbytes = size_t(r.rxcapacity) * sizeof(framerec);
        const size_t pullbytes = size_t(r.rxcapacity) * pullentriesperrecord * sizeof(pullrec);
        const std::vector<char> records(reinterpret_cast<const char *>(r.rx),
                                        reinterpret_cast<const char *>(r.rx) + recordbytes);
        const std::vector<char> pulls(reinterpret_cast<const char *>(r.pux),
                                      reinterpret_cast<const char *>(r.pux) + pullbytes);
        const int numpux = r.numpux;

        for (fieldorder order : {bottomfieldfirst, topfieldfirst}) {
            const ordertrial trial = trialfieldorder(r, n, order);
            const ordertrial &fresh = order == bottomfieldfirst ? freshbottom : freshtop;
            EXPECT_EQ(trial.code, fresh.code) << "recorded " << recorded << " trial " << order;
            EXPECT_EQ(trial.confidence, fresh.confidence)
                << "recorded " << recorded << " trial " << order;
        }
        EXPECT_EQ(measurefieldorder(r, n, bottomfieldfirst), recorded);
        EXPECT_EQ(std::memcmp(records.data(), r.rx, recordbytes), 0) << "recorded " << recorded;
        EXPECT_EQ(std::memcmp(pulls.data(), r.pux, pullbytes), 0) << "recorded " << recorded;
        EXPECT_EQ(r.numpux, numpux);
        EXPECT_EQ(d.gsfieldorder, recorded);
    }
}

// Without a cadence neither order is found: the presumed one stays.
TEST_F(FreshRecords, WithoutCadenceThePresumedOrderStays) {
    const int n = 100;
    for (fieldorder presumed : {bottomfieldfirst, topfieldfirst}) {
        freshrecords(r, d, n);
        for (int k = 0; k < n; k++) {
            r.rx[k].r1 = changediff(k);
            r.rx[k].r2 = changediff(k + 3);
            r.rx[k].avg = 100;
        }
        EXPECT_EQ(trialfieldorder(r, n, bottomfieldfirst).code, -1);
        EXPECT_EQ(trialfieldorder(r, n, topfieldfirst).code, -1);
        EXPECT_EQ(measurefieldorder(r, n, presumed), presumed);
    }
}

} // namespace

namespace {

// Frames [0, n) of a clean 2:3:3:2 cadence of phase p, bottom field first:
// the earlier field (field 2) repeats at cycle position 2, the later one at
// position 3.
void advancedcadence(records &r, detection &d, int n, int p) {
    freshrecords(r, d, n);
    for (int k = 0; k < n; k++) {
        const int q = ((k + p) % 5 + 5) % 5;
        r.rx[k].r1 = q == advancedwholeposition ? repeatdiff(k) : changediff(k);
        r.rx[k].r2 = q == advancedmixedposition ? repeatdiff(k + 3) : changediff(k + 5);
        r.rx[k].avg = 100;
        r.rx[k].xtoy = 1;
    }
}

// Every picture from one whole source frame: no entry weaves two frames,
// none takes the mixed frame, four entries for five frames.
TEST_F(FreshRecords, AdvancedPulldownLeavesTheMixedFrameOut) {
    const int n = 200;
    for (int p = 0; p < 5; p++) {
        advancedcadence(r, d, n, p);
        std::string out;
        const int code = runmoin(r, d, 0, out);
        std::string marks;
        for (int i = 0; i < n; i++)
            marks += char('0' + r.rx[i].cadence + 2 * r.rx[i].cut);
        ASSERT_EQ(code, resultbottom2332) << out << " phase " << p << " " << marks;
        EXPECT_EQ(out, "found 2:3:3:2 cadence\n");
        ASSERT_GT(r.numpux, n * 3 / 4);
        EXPECT_LE(r.numpux, n * 4 / 5 + 1);
        for (int j = 0; j < r.numpux; j++) {
            const pullrec &e = r.pux[j];
            EXPECT_EQ(e.kind, pullframe) << "entry " << j << " phase " << p;
            EXPECT_EQ(e.first, e.second) << "entry " << j << " phase " << p;
            EXPECT_NE((e.first + r.rx[e.first].cutphase) % 5, advancedmixedposition)
                << "entry " << j << " phase " << p;
        }
        // A 3:2 cadence is no 2:3:3:2 one.
        cadence(r, d, n, p, bottomfieldfirst);
        EXPECT_EQ(markadvanced(r, d, n), 0);
    }
}

} // namespace

namespace {

// The field match of a telecined movie: across the border of frames i - 1
// and i the later and the earlier field show one picture in the frames of
// `joined` positions of each cycle of five (comb `match`), two pictures
// elsewhere (comb `combed`); the weave of the other order's neighbours is
// always two pictures.
void matchrecords(records &r, int n, fieldorder order, std::vector<int> joined, double match,
                  double combed) {
    freshrecords(r, n);
    for (int i = 0; i < n; i++) {
        framerec &f = r.rx[i];
        f.matched = 1;
        const bool one = std::find(joined.begin(), joined.end(), i % phasecount) != joined.end();
        const double mine = one ? match + 0.001 * (i % 7) : combed;
        (order == bottomfieldfirst ? f.comb2prev : f.comb1prev) = mine;
        (order == bottomfieldfirst ? f.comb1prev : f.comb2prev) = combed + 0.01 * (i % 3);
    }
}

struct MatchOrderCase {
    const char *name;
    fieldorder order;        // the order the fields pair up in
    std::vector<int> joined; // positions whose neighbours across the border match
    double match;
    double combed;
    int frames;
    bool confirmsbottom;
    bool confirmstop;
};

class MatchOrder : public testing::TestWithParam<MatchOrderCase> {};

// The match confirms the order its fields pair up in, on clean and on grainy
// sources, in 3:2 and 2:3:3:2; it confirms neither where nothing tells them
// apart (a still shot: every weave matches) or where too few frames vote.
// The ratio of the combs decides against the floor: a weave three times the
// floor is two pictures, one under twice the floor a match.
TEST_P(MatchOrder, ConfirmsTheOrderTheFieldsPairUpIn) {
    const MatchOrderCase &c = GetParam();
    records r;
    matchrecords(r, c.frames, c.order, c.joined, c.match, c.combed);
    EXPECT_EQ(matchconfirms(r, c.frames, bottomfieldfirst), c.confirmsbottom);
    EXPECT_EQ(matchconfirms(r, c.frames, topfieldfirst), c.confirmstop);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatchOrder,
    testing::Values(
        MatchOrderCase{"clean32bottom", bottomfieldfirst, {0, 1, 2}, 0.07, 3.0, 100, true, false},
        MatchOrderCase{"clean32top", topfieldfirst, {0, 1, 2}, 0.07, 3.0, 100, false, true},
        MatchOrderCase{"grain2332bottom", bottomfieldfirst, {1, 2}, 1.0, 3.5, 100, true, false},
        MatchOrderCase{"chroma2332top", topfieldfirst, {1, 2}, 8.3, 33.0, 100, false, true},
        // The other order's weave under three times the floor: no vote.
        MatchOrderCase{"weakcontrast", bottomfieldfirst, {0, 1, 2}, 1.0, 2.9, 100, false, false},
        MatchOrderCase{"still", bottomfieldfirst, {0, 1, 2, 3, 4}, 0.07, 0.07, 100, false, false},
        MatchOrderCase{"toofewframes", bottomfieldfirst, {0, 1, 2}, 0.07, 3.0, 12, false, false}),
    [](const testing::TestParamInfo<MatchOrderCase> &i) { return std::string(i.param.name); });

// Records without the match (an analysis file written before it was kept)
// leave the order to the cadence.
TEST(MatchOrderWithout, RecordsWithoutTheMatchConfirmEitherOrder) {
    records r;
    freshrecords(r, 100);
    EXPECT_TRUE(matchconfirms(r, 100, bottomfieldfirst));
    EXPECT_TRUE(matchconfirms(r, 100, topfieldfirst));
}

} // namespace
