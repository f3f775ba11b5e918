// Scoring a conversion of a generated movie (e2e/match_movies.h) against
// the pictures its fields showed: every output frame's two fields are matched
// with the movie's pictures, and the frames are counted as clean, combed,
// single or blends; pictures as lost or repeated; and every frame's time is
// held against the times the source showed its picture.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "e2e/match_movies.h"

namespace matchmovies {

// Two luma samples further apart than this (levels of 0..255) differ: above
// what a round trip through 8-bit RGB changes.
constexpr int kLevelNoise = 3;
// A field is a picture's when at most this share of its samples differ from
// the picture's (colour edges that the round trip through RGB clips);
// another picture of one source differs in more than this (the grain, or
// the moving part of a picture).
constexpr double kMatchShare = 0.01;
// Seconds of drift allowed: half an output frame, and where the source
// itself stalls, a source frame and a half.
constexpr double kDriftLimit = 0.021;
constexpr double kStallDriftLimit = 0.060;

// Share (0..1) of the samples (every other one of lines parity, parity + 2,
// ...) of two grey frames that differ by more than kLevelNoise.
inline double fielddiff(const unsigned char *a, const unsigned char *b, int parity) {
    int differ = 0;
    int n = 0;
    for (int y = parity; y < kHeight; y += 2) {
        const unsigned char *pa = a + size_t(y) * kWidth;
        const unsigned char *pb = b + size_t(y) * kWidth;
        for (int x = 0; x < kWidth; x += 2, n++)
            differ += std::abs(int(pa[x]) - int(pb[x])) > kLevelNoise ? 1 : 0;
    }
    return double(differ) / double(n);
}

// The pictures of a movie that can be told apart, each with what the movie
// showed of it.
struct Identity {
    int stream = 0;
    int picture = 0;                // the first picture of the stream it stands for
    std::vector<size_t> fields;     // movie fields (time order) that show it
    bool lines[2] = {false, false}; // shown on the even lines, the odd lines
    // Video: an instant of interlaced video (one field only) or a frame of
    // progressive video (at 23.976 one in five is left out): never lost.
    bool video = false;
};

// A reference frame to match against: an identity's picture, or that
// picture with its lines swapped in pairs (the fields after a dropped one).
struct Reference {
    int identity;
    std::string luma;
    std::vector<float> signature[2];
};

constexpr int kSignatureCols = 16;
constexpr int kSignatureRows = 8;
constexpr size_t kCandidates = 8;

inline std::vector<float> signatureof(const unsigned char *f, int parity) {
    std::vector<float> sig(size_t(kSignatureCols * kSignatureRows), 0.0f);
    std::vector<int> n(sig.size(), 0);
    for (int y = parity; y < kHeight; y += 2) {
        const int by = (y / 2) * kSignatureRows / (kHeight / 2);
        for (int x = 0; x < kWidth; x++) {
            const size_t b = size_t(by * kSignatureCols + x * kSignatureCols / kWidth);
            sig[b] += float(f[size_t(y) * kWidth + size_t(x)]);
            n[b]++;
        }
    }
    for (size_t b = 0; b < sig.size(); b++)
        sig[b] = n[b] ? sig[b] / float(n[b]) : 0.0f;
    return sig;
}

// The pictures a stream can tell apart: picture p stands for the first of a
// run of pictures that differ from it by no more than a converted field may.
inline std::vector<int> standins(const Stream &s) {
    const std::string luma = lumaof(s.pictures);
    const size_t n = luma.size() / kLumaSize;
    std::vector<int> of(n, 0);
    auto at = [&](size_t i) {
        return reinterpret_cast<const unsigned char *>(luma.data()) + i * kLumaSize;
    };
    for (size_t p = 1; p < n; p++) {
        const size_t rep = size_t(of[p - 1]);
        const bool same = fielddiff(at(p), at(rep), 0) <= kMatchShare &&
                          fielddiff(at(p), at(rep), 1) <= kMatchShare;
        of[p] = same ? int(rep) : int(p);
    }
    return of;
}

struct Score {
    int frames = 0;        // output frames
    int clean = 0;         // both fields one picture
    int combed = 0;        // the fields of two different pictures
    int single = 0;        // one field a picture's, the other made up
    int blends = 0;        // neither field a picture's
    int lost = 0;          // pictures with both fields in the source, never shown whole
    int repeated = 0;      // showings beyond what the source held the picture for
    int outoforder = 0;    // pictures shown after a later one
    double maxdrift = 0;   // ms, largest |drift| of a frame
    double enddrift = 0;   // ms, where the output ends against the source
    std::string detail;    // the faulty frames, for a failing check
    std::string frameslog; // with `perframe`: every frame's match, a line each
};

inline std::string scoreline(const Score &s) {
    char line[200];
    std::snprintf(line, sizeof line, "%5d %5d %6d %6d %6d %4d %8d %5d %8.1f %8.1f", s.frames,
                  s.clean, s.combed, s.single, s.blends, s.lost, s.repeated, s.outoforder,
                  s.maxdrift, s.enddrift);
    return line;
}

inline const char *scoreheading() {
    return "frames clean combed single blends lost repeated order maxdrift enddrift";
}

// Scores `output` (uyvy422 frames of a conversion, its first frame at the
// movie's first; `times` the frames' presentation times in seconds where
// they are known, else 1001/24000 s apart) against the movie it was made
// from;
// `perframe` also logs every frame's match: the first movie field (time
// order) of the picture each field matches, and the share of its samples
// that differ.
inline Score scoreoutput(const Movie &m, const std::string &output, bool perframe = false,
                         const std::vector<double> &times = {}) {
    // The identities the movie shows, in order of their first field.
    std::vector<std::vector<int>> stand(m.streams.size());
    for (size_t s = 0; s < m.streams.size(); s++)
        if (m.streams[s])
            stand[s] = standins(*m.streams[s]);
    std::map<std::pair<int, int>, int> index;
    std::vector<Identity> ids;
    std::vector<bool> moved;
    for (size_t i = 0; i < m.fields.size(); i++) {
        const FieldLabel &l = m.fields[i];
        const std::pair<int, int> key{l.stream, stand[size_t(l.stream)][size_t(l.picture)]};
        auto [it, added] = index.emplace(key, int(ids.size()));
        if (added) {
            Identity id;
            id.stream = key.first;
            id.picture = key.second;
            const Kind kind = m.streams[size_t(l.stream)]->kind;
            id.video = kind == Kind::interlaced || kind == Kind::progressive;
            ids.push_back(id);
            moved.push_back(false);
        }
        Identity &id = ids[size_t(it->second)];
        id.fields.push_back(i);
        const int lines = (firstlines(m.order) + int(i % 2)) % 2;
        id.lines[lines] = true;
        moved[size_t(it->second)] = moved[size_t(it->second)] || l.moved;
    }
    std::vector<Reference> refs;
    for (size_t k = 0; k < ids.size(); k++) {
        const Stream &s = *m.streams[size_t(ids[k].stream)];
        std::string y =
            lumaof(s.pictures.substr(size_t(ids[k].picture) * kFrameBytes, kFrameBytes));
        if (moved[k]) {
            std::string swapped(y.size(), '\0');
            for (int line = 0; line < kHeight; line++)
                std::memcpy(&swapped[size_t(line) * kWidth], &y[size_t(line ^ 1) * kWidth], kWidth);
            refs.push_back(Reference{int(k), swapped, {}});
        }
        refs.push_back(Reference{int(k), y, {}});
    }
    for (Reference &r : refs)
        for (int parity = 0; parity < 2; parity++)
            r.signature[parity] =
                signatureof(reinterpret_cast<const unsigned char *>(r.luma.data()), parity);

    // How far an output frame at t lies from when the source showed identity
    // k. A film picture is shown for a while: from its first field to the end
    // of its last, the output frame for 1001/24000 s from t; the drift is the
    // distance of the middle of the one from the middle of the other (a 3:2
    // or 2:3:3:2 cadence taken out exactly gives 4.2 ms either way). Each run
    // of the picture's fields counts on its own (a gap of a frame and a half
    // or less is one run: a stalled frame shows a picture again after one of
    // another); a run that lasts longer than an output frame (a held picture)
    // is as many pictures as output frames fit in it, one after another from
    // its start, each an output frame long. Video is an instant (a field or a progressive frame
    // when it was taken): the drift is t less that instant.
    auto drift = [&](size_t k, double t) {
        double best = std::numeric_limits<double>::max();
        const std::vector<size_t> &f = ids[k].fields;
        for (size_t from = 0; from < f.size();) {
            size_t to = from + 1;
            while (to < f.size() && f[to] - f[to - 1] <= 3)
                to++;
            const double start = double(f[from]) * kFieldTime;
            const double held = double(to - from) * kFieldTime;
            const int slots = std::max(1, int(std::lround(held / kOutputFrameTime)));
            for (int j = 0; j < slots; j++) {
                const double middle =
                    slots == 1 ? start + held / 2 : start + (double(j) + 0.5) * kOutputFrameTime;
                const double d = ids[k].video ? t - start : t + kOutputFrameTime / 2 - middle;
                if (std::abs(d) < std::abs(best))
                    best = d;
            }
            from = to;
        }
        return best;
    };

    Score s;
    const std::string luma = lumaof(output);
    s.frames = int(luma.size() / kLumaSize);
    // An output frame's time, the first frame's at 0.
    const bool timed = times.size() == size_t(s.frames) && !times.empty();
    auto timeof = [&](int o) {
        return timed ? times[size_t(o)] - times[0] : double(o) * kOutputFrameTime;
    };
    std::vector<int> shows(ids.size(), 0);
    std::vector<bool> whole(ids.size(), false);
    size_t lastposition = 0;
    bool anyshown = false;
    for (int o = 0; o < s.frames; o++) {
        const auto *f =
            reinterpret_cast<const unsigned char *>(luma.data()) + size_t(o) * kLumaSize;
        // The nearest references by signature, for either field.
        std::vector<size_t> cand;
        for (int parity = 0; parity < 2; parity++) {
            const std::vector<float> sig = signatureof(f, parity);
            std::vector<std::pair<float, size_t>> near;
            for (size_t r = 0; r < refs.size(); r++) {
                float d = 0;
                for (size_t b = 0; b < sig.size(); b++)
                    d += std::abs(sig[b] - refs[r].signature[parity][b]);
                near.emplace_back(d, r);
            }
            const size_t keep = std::min(near.size(), kCandidates);
            std::partial_sort(near.begin(), near.begin() + long(keep), near.end());
            for (size_t c = 0; c < keep; c++)
                cand.push_back(near[c].second);
        }
        std::sort(cand.begin(), cand.end());
        cand.erase(std::unique(cand.begin(), cand.end()), cand.end());
        // Per identity the least difference of each field.
        std::map<int, std::pair<double, double>> diff;
        for (size_t r : cand) {
            const auto *p = reinterpret_cast<const unsigned char *>(refs[r].luma.data());
            const double d0 = fielddiff(f, p, 0);
            const double d1 = fielddiff(f, p, 1);
            auto [it, added] = diff.emplace(refs[r].identity, std::make_pair(d0, d1));
            if (!added)
                it->second = {std::min(it->second.first, d0), std::min(it->second.second, d1)};
        }
        int both = -1, field[2] = {-1, -1};
        double bestboth = kMatchShare, bestfield[2] = {kMatchShare, kMatchShare};
        for (const auto &[k, d] : diff) {
            if (std::max(d.first, d.second) <= bestboth) {
                bestboth = std::max(d.first, d.second);
                both = k;
            }
            if (d.first <= bestfield[0]) {
                bestfield[0] = d.first;
                field[0] = k;
            }
            if (d.second <= bestfield[1]) {
                bestfield[1] = d.second;
                field[1] = k;
            }
        }
        int shown = -1;
        std::string what;
        if (both >= 0) {
            s.clean++;
            shown = both;
            whole[size_t(both)] = true;
        } else if (field[0] >= 0 && field[1] >= 0) {
            s.combed++;
            what = "combed";
        } else if (field[0] >= 0 || field[1] >= 0) {
            s.single++;
            shown = std::max(field[0], field[1]);
        } else {
            s.blends++;
            what = "blend";
        }
        double framedrift = 0;
        if (shown >= 0) {
            shows[size_t(shown)]++;
            const size_t position = ids[size_t(shown)].fields.front();
            if (anyshown && position < lastposition) {
                s.outoforder++;
                what = "out of order";
            }
            lastposition = position;
            anyshown = true;
            framedrift = drift(size_t(shown), timeof(o)) * 1000.0;
            if (std::abs(framedrift) > std::abs(s.maxdrift))
                s.maxdrift = framedrift;
        }
        if (perframe) {
            char line[200];
            const int at = both >= 0 ? both : shown;
            std::snprintf(line, sizeof line,
                          "%4d %-12s field0 %5d %.4f field1 %5d %.4f shows %5d drift %6.1f\n", o,
                          both >= 0      ? "clean"
                          : what.empty() ? "single"
                                         : what.c_str(),
                          field[0] >= 0 ? int(ids[size_t(field[0])].fields.front()) : -1,
                          field[0] >= 0 ? bestfield[0] : -1.0,
                          field[1] >= 0 ? int(ids[size_t(field[1])].fields.front()) : -1,
                          field[1] >= 0 ? bestfield[1] : -1.0,
                          at >= 0 ? int(ids[size_t(at)].fields.front()) : -1, framedrift);
            s.frameslog += line;
        }
        if (!what.empty() && s.detail.size() < 400) {
            s.detail += " frame " + std::to_string(o) + " " + what;
            for (int parity = 0; parity < 2; parity++)
                if (field[parity] >= 0)
                    s.detail += (parity ? "/" : " ") +
                                std::to_string(ids[size_t(field[parity])].fields.front());
            s.detail += ";";
        }
    }
    for (size_t k = 0; k < ids.size(); k++) {
        const double held = double(ids[k].fields.size()) * kFieldTime;
        const int allowed = std::max(1, int(std::lround(held / kOutputFrameTime)));
        if (shows[k] > allowed) {
            s.repeated += shows[k] - allowed;
            if (s.detail.size() < 400)
                s.detail += " repeated at field " + std::to_string(ids[k].fields.front()) + ";";
        }
        if (!ids[k].video && ids[k].lines[0] && ids[k].lines[1] && !whole[k]) {
            s.lost++;
            if (s.detail.size() < 400)
                s.detail += " lost at field " + std::to_string(ids[k].fields.front()) + ";";
        }
    }
    // The output ends a frame duration after its last frame (the last
    // spacing where the times are known).
    const double last = s.frames > 1 ? timeof(s.frames - 1) - timeof(s.frames - 2) : 0;
    const double end = s.frames > 0 ? timeof(s.frames - 1) + (timed ? last : kOutputFrameTime) : 0;
    s.enddrift = (end - double(m.fields.size()) * kFieldTime) * 1000;
    return s;
}

} // namespace matchmovies
