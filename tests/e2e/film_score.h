// Scoring a conversion against the film pictures it came from: every field
// of every output frame (and of every source frame) is matched with the film
// picture it is nearest to, so that a test can say which pictures came out,
// which twice, which were lost and which output frames mix two pictures.
//
// Frames are 8-bit grey (ffmpeg's "gray"), field 1 the even lines and field
// 2 the odd lines, as the tool numbers them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>
#include <vector>

// Mean absolute difference (0..255) of lines parity, parity + 2, ... of two
// w x h grey frames; every other pixel of a line is enough to tell pictures
// apart and halves the time.
inline double fieldmad(const unsigned char *a, const unsigned char *b, int w, int h, int parity) {
    uint64_t sum = 0;
    uint64_t n = 0;
    for (int y = parity; y < h; y += 2) {
        const unsigned char *pa = a + size_t(y) * size_t(w);
        const unsigned char *pb = b + size_t(y) * size_t(w);
        for (int x = 0; x < w; x += 2) {
            sum += uint64_t(std::abs(int(pa[x]) - int(pb[x])));
            n++;
        }
    }
    return n ? double(sum) / double(n) : 0.0;
}

// What one field of a frame shows: the nearest film picture and how far from
// it the field is.
struct fieldmatch {
    int picture;
    double mad;
};

// What one frame shows.
struct framematch {
    fieldmatch field[2]; // field 1 (even lines), field 2 (odd lines)
};

// A coarse picture of one field: the mean of each of signaturecols x
// signaturerows blocks. Near pictures have near signatures, so the exact
// comparison runs only on the few nearest.
constexpr int signaturecols = 16;
constexpr int signaturerows = 8;
constexpr int exactcandidates = 6;

inline std::vector<float> fieldsignature(const unsigned char *f, int w, int h, int parity) {
    std::vector<float> sig(size_t(signaturecols * signaturerows), 0.0f);
    std::vector<int> n(sig.size(), 0);
    for (int y = parity; y < h; y += 2) {
        const int by = (y / 2) * signaturerows / ((h + 1) / 2);
        for (int x = 0; x < w; x++) {
            const size_t b = size_t(by * signaturecols + x * signaturecols / w);
            sig[b] += float(f[size_t(y) * size_t(w) + size_t(x)]);
            n[b]++;
        }
    }
    for (size_t b = 0; b < sig.size(); b++)
        sig[b] = n[b] ? sig[b] / float(n[b]) : 0.0f;
    return sig;
}

// Matches both fields of every frame of `frames` (count x w x h bytes) with
// the nearest of the film pictures `film`.
inline std::vector<framematch> matchframes(const std::string &frames, const std::string &film,
                                           int w, int h) {
    const size_t size = size_t(w) * size_t(h);
    const size_t nf = frames.size() / size;
    const size_t np = film.size() / size;
    auto at = [](const std::string &s, size_t i, size_t size) {
        return reinterpret_cast<const unsigned char *>(s.data()) + i * size;
    };
    std::vector<std::vector<float>> sigs[2];
    for (int parity = 0; parity < 2; parity++)
        for (size_t p = 0; p < np; p++)
            sigs[parity].push_back(fieldsignature(at(film, p, size), w, h, parity));
    std::vector<framematch> out(nf);
    for (size_t i = 0; i < nf; i++) {
        const unsigned char *f = at(frames, i, size);
        for (int parity = 0; parity < 2; parity++) {
            const std::vector<float> sig = fieldsignature(f, w, h, parity);
            std::vector<std::pair<float, size_t>> near;
            for (size_t p = 0; p < np; p++) {
                float d = 0;
                for (size_t b = 0; b < sig.size(); b++)
                    d += std::abs(sig[b] - sigs[parity][p][b]);
                near.emplace_back(d, p);
            }
            const size_t keep = std::min(near.size(), size_t(exactcandidates));
            std::partial_sort(near.begin(), near.begin() + long(keep), near.end());
            fieldmatch best{-1, std::numeric_limits<double>::max()};
            for (size_t c = 0; c < keep; c++) {
                double d = fieldmad(f, at(film, near[c].second, size), w, h, parity);
                if (d < best.mad)
                    best = fieldmatch{int(near[c].second), d};
            }
            out[i].field[parity] = best;
        }
    }
    return out;
}

// The score of a conversion.
struct filmscore {
    int frames = 0;         // output frames
    int clean = 0;          // both fields one picture, each within the tolerance
    int mixed = 0;          // the two fields nearest to two different pictures
    int single = 0;         // one field a picture's, the other not (rebuilt from one field)
    int unclear = 0;        // neither field near a picture (a blend)
    int duplicates = 0;     // clean or single frames of a picture shown before
    int outoforder = 0;     // clean or single frames of a picture earlier than the last one shown
    std::vector<int> lost;  // pictures with both fields in the source not shown whole
    std::vector<int> shown; // the picture of every clean or single frame, in output order
};

// Scores the output's matches against the source's: a picture counts as
// held by the source when some field 1 and some field 2 of the source frames
// [first, last] match it within `tolerance`.
inline filmscore scorefilm(const std::vector<framematch> &source, int first, int last,
                           const std::vector<framematch> &output, double tolerance) {
    filmscore s;
    std::set<int> held[2];
    for (int i = first; i <= last && i < int(source.size()); i++)
        for (int parity = 0; parity < 2; parity++)
            if (source[size_t(i)].field[parity].mad <= tolerance)
                held[parity].insert(source[size_t(i)].field[parity].picture);
    std::set<int> seen;  // shown at all
    std::set<int> whole; // shown with both fields
    int lastshown = -1;
    for (const framematch &m : output) {
        s.frames++;
        const fieldmatch &a = m.field[0];
        const fieldmatch &b = m.field[1];
        const bool exact[2] = {a.mad <= tolerance, b.mad <= tolerance};
        int picture = -1;
        if (exact[0] && exact[1] && a.picture != b.picture) {
            s.mixed++;
        } else if (exact[0] && exact[1]) {
            s.clean++;
            whole.insert(a.picture);
            picture = a.picture;
        } else if (exact[0] || exact[1]) {
            s.single++;
            picture = exact[0] ? a.picture : b.picture;
        } else {
            s.unclear++;
        }
        if (picture < 0)
            continue;
        if (!seen.insert(picture).second)
            s.duplicates++;
        if (picture < lastshown)
            s.outoforder++;
        lastshown = picture;
        s.shown.push_back(picture);
    }
    for (int p : held[0])
        if (held[1].count(p) && !whole.count(p))
            s.lost.push_back(p);
    return s;
}

// The score in one line, for a failing check.
inline std::string describe(const filmscore &s) {
    std::string d = "frames " + std::to_string(s.frames) + ", clean " + std::to_string(s.clean) +
                    ", mixed " + std::to_string(s.mixed) + ", single " + std::to_string(s.single) +
                    ", unclear " + std::to_string(s.unclear) + ", duplicates " +
                    std::to_string(s.duplicates) + ", out of order " +
                    std::to_string(s.outoforder) + ", lost";
    for (int p : s.lost)
        d += " " + std::to_string(p);
    return d;
}
