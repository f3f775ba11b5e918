// Test movies of many kinds of content with known pictures, for scoring a
// conversion frame by frame against the pictures its source showed.
//
// Every content kind is a source of pictures of its own (ffmpeg's test
// sources as they are, flat animation with held drawings, dark pictures,
// heavy grain, still shots, fast pans). Film is telecined by ffmpeg's
// telecine filter (3:2 or 2:3:3:2, either field order), mostly from 4:2:2 so
// that a field's chroma stays its own picture's; interlaced video is woven
// here from 59.94 instants a second, progressive video is 29.97 pictures a
// second. A movie is spliced field by field from these streams with edits
// at random positions (a fixed seed per movie), and the generator keeps,
// for every field of the movie, the picture it shows: so scoring needs no
// guessing beyond matching decoded fields with known pictures.
//
// Frames are 'uyvy422' (the '2vuy' movie's own bytes); scoring looks at the
// luma only (8-bit, 16..235 as stored).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include <unistd.h>

#include "e2e/movie_check.h"
#include "support/file_io.h"

namespace matchmovies {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr size_t kLineBytes = size_t(kWidth) * 2; // uyvy422: 2 bytes a pixel
constexpr size_t kFrameBytes = kLineBytes * kHeight;
constexpr size_t kLumaSize = size_t(kWidth) * kHeight;

// Seconds: a field at 59.94, a source frame at 29.97, an output frame at
// 23.976.
constexpr double kFieldTime = 1001.0 / 60000.0;
constexpr double kOutputFrameTime = 1001.0 / 24000.0;

// Pictures each content kind makes (12 s of film at 23.976), and the
// instants of a video stretch (59.94 a second, 8 s).
constexpr int kFilmPictures = 288;
constexpr int kVideoInstants = 480;

// Two pictures of one source closer than this (mean absolute luma
// difference, 0..255) cannot be told apart in a converted movie and count as
// one picture held (drawings on twos, a still shot).
constexpr double kSamePicture = 0.6;

enum class Kind {
    testsrc2,
    smptebars,
    mandelbrot,
    life,
    cellauto,
    twos,       // flat animation, the drawing moves every 2nd picture
    threes,     // ... every 3rd picture
    dark,       // low-contrast pictures, luma 16..40
    grain,      // heavy temporal grain
    still,      // one picture held, grain alone changing
    pan,        // a fast horizontal scroll
    interlaced, // video: 59.94 instants a second, two to a frame
    progressive // video: 29.97 pictures a second
};

inline const char *kindname(Kind k) {
    static const char *const names[] = {"testsrc2", "smptebars",  "mandelbrot", "life",  "cellauto",
                                        "twos",     "threes",     "dark",       "grain", "still",
                                        "pan",      "interlaced", "progressive"};
    return names[int(k)];
}

// The ffmpeg inputs and the start of the filter graph of a kind's pictures
// at its own rate, 4:2:2 planar: open, for more of the chain after it.
inline std::string kindgraph(Kind k) {
    const std::string size = "s=" + std::to_string(kWidth) + "x" + std::to_string(kHeight);
    const std::string film = size + ":r=24000/1001";
    auto lavfi = [](const std::string &s) { return "-f lavfi -i " + shellquote(s) + " "; };
    switch (k) {
    case Kind::testsrc2:
        return lavfi("testsrc2=" + film) + "-filter_complex \"[0:v]format=yuv422p";
    case Kind::smptebars:
        return lavfi("smptebars=" + film) + "-filter_complex \"[0:v]format=yuv422p";
    case Kind::mandelbrot:
        return lavfi("mandelbrot=" + film) + "-filter_complex \"[0:v]format=yuv422p";
    case Kind::life:
        return lavfi("life=" + film + ":seed=7:mold=10:life_color=#f0e080:death_color=#304080") +
               "-filter_complex \"[0:v]format=yuv422p";
    case Kind::cellauto:
        return lavfi("cellauto=" + film + ":rule=110:seed=3") +
               "-filter_complex \"[0:v]format=yuv422p";
    case Kind::twos:
    case Kind::threes: {
        // A flat background; a box that moves 9 pixels every 2nd (3rd)
        // picture, and a bar that moves with it on a path of its own.
        const std::string every = k == Kind::twos ? "2" : "3";
        const std::string background = k == Kind::twos ? "0x3a6f9a" : "0x6a4f3a";
        return lavfi("color=c=" + background + ":" + film) +
               lavfi("color=c=0xf0c040:s=60x60:r=24000/1001") +
               lavfi("color=c=0x802020:s=24x120:r=24000/1001") +
               "-filter_complex \"[0:v][1:v]overlay=x='10+9*floor(n/" + every +
               ")':y='60+40*sin(floor(n/" + every + ")/5)':shortest=1[a];[a][2:v]overlay=x='280-" +
               "7*floor(n/" + every + ")':y=20:shortest=1,format=yuv422p";
    }
    case Kind::dark:
        return lavfi("testsrc2=" + film) +
               "-filter_complex \"[0:v]format=yuv422p,lutyuv=y='16+(val-16)*24/219':u='128+(val-"
               "128)/8':v='128+(val-128)/8'";
    case Kind::grain:
        return lavfi("testsrc2=" + film) +
               "-filter_complex \"[0:v]format=yuv422p,noise=c0s=45:c0f=t+u:all_seed=11";
    case Kind::still:
        return lavfi("testsrc2=" + film) + "-filter_complex \"[0:v]trim=end_frame=1,loop=loop=" +
               std::to_string(kFilmPictures) +
               ":size=1,setpts=N/(24000/1001)/TB,format=yuv422p,noise=c0s=6:c0f=t:all_seed=5";
    case Kind::pan:
        return lavfi("testsrc2=" + film) +
               "-filter_complex \"[0:v]scroll=horizontal=0.11,format=yuv422p";
    case Kind::interlaced:
        return lavfi("testsrc=" + size + ":r=60000/1001") +
               "-filter_complex \"[0:v]scroll=horizontal=0.01,format=yuv422p,lutyuv=y='val*0.8+20'";
    case Kind::progressive:
        return lavfi("mandelbrot=" + size + ":r=30000/1001:start_scale=2:end_scale=0.05") +
               "-filter_complex \"[0:v]scroll=vertical=0.02,format=yuv422p";
    }
    return {};
}

inline const unsigned char *frameat(const std::string &frames, size_t i) {
    return reinterpret_cast<const unsigned char *>(frames.data()) + i * kFrameBytes;
}

// The luma of uyvy422 frames as 8-bit grey frames.
inline std::string lumaof(const std::string &frames) {
    const size_t n = frames.size() / kFrameBytes;
    std::string y(n * kLumaSize, '\0');
    for (size_t i = 0; i < n * kLumaSize; i++)
        y[i] = frames[2 * i + 1];
    return y;
}

// Mean absolute difference of the lumas of two uyvy422 frames.
inline double lumamad(const unsigned char *a, const unsigned char *b) {
    uint64_t sum = 0;
    for (size_t i = 1; i < kFrameBytes; i += 2)
        sum += uint64_t(std::abs(int(a[i]) - int(b[i])));
    return double(sum) / double(kLumaSize);
}

// True when line y of two uyvy422 frames has the same luma.
inline bool samelumaline(const unsigned char *a, const unsigned char *b, int y) {
    const unsigned char *pa = a + size_t(y) * kLineBytes;
    const unsigned char *pb = b + size_t(y) * kLineBytes;
    for (size_t x = 1; x < kLineBytes; x += 2)
        if (pa[x] != pb[x])
            return false;
    return true;
}

// How a stream was telecined (film) and which order its fields run in.
enum class Pattern { p23, p2332 };
enum class Order { bff, tff };

// The lines (0: even, 1: odd) of the earlier field of a frame.
inline int firstlines(Order o) {
    return o == Order::bff ? 1 : 0;
}

// A stream of frames and, for each of its fields in time order (field 2j
// the earlier of frame j), the index of the picture it shows.
struct Stream {
    Kind kind{};
    std::string pictures;     // uyvy422 pictures
    std::string frames;       // uyvy422 frames, fields in the stream's order
    std::vector<int> picture; // per field
};

// A folder of the test executable's shared material: streams are made once
// and kept (written under a private name and renamed into place, since
// tests run in processes of their own, two at a time).
inline std::string cachedir() {
    std::string dir = std::string(CADENZO_TEST_TMP) + "/matchmovies";
    std::system(("mkdir -p " + shellquote(dir)).c_str());
    return dir;
}

inline bool makefile(const std::string &path, const std::string &ffmpegargs) {
    if (access(path.c_str(), R_OK) == 0)
        return true;
    const std::string part = path + ".part" + std::to_string(getpid());
    return ffmpeg(ffmpegargs + " -f rawvideo -pix_fmt uyvy422 " + shellquote(part)) &&
           std::rename(part.c_str(), path.c_str()) == 0;
}

// The pictures of a kind at its own rate (count of them).
inline std::string makepictures(Kind k, int count) {
    const std::string path =
        cachedir() + "/" + kindname(k) + "." + std::to_string(count) + ".pictures";
    if (!makefile(path, kindgraph(k) + ",trim=end_frame=" + std::to_string(count) +
                            ",format=uyvy422[o]\" -map \"[o]\""))
        return {};
    return readfile(path);
}

// Labels every field of telecined `frames` with the picture whose luma lines
// it holds exactly (telecine copies lines), the first such picture at or
// after its predecessor's; false when a field is none of those (a field out
// of time order, or one the filter did not copy).
inline bool labelfields(Stream &s, Order o) {
    const size_t nframes = s.frames.size() / kFrameBytes;
    const int npictures = int(s.pictures.size() / kFrameBytes);
    s.picture.assign(2 * nframes, -1);
    int from = 0;
    for (size_t f = 0; f < 2 * nframes; f++) {
        const int lines = (firstlines(o) + int(f % 2)) % 2;
        const unsigned char *frame = frameat(s.frames, f / 2);
        // Fields run in time order: no field shows a picture before its
        // predecessor's.
        for (int p = from; p < npictures && p < from + 4; p++) {
            bool same = true;
            for (int y = lines; y < kHeight && same; y += 2)
                same = samelumaline(frame, frameat(s.pictures, size_t(p)), y);
            if (same) {
                s.picture[f] = p;
                break;
            }
        }
        if (s.picture[f] < 0)
            return false;
        from = s.picture[f];
    }
    return true;
}

// Film of kind k telecined by ffmpeg's telecine filter: from 4:2:2, or with
// `from420` in ffmpeg's default 4:2:0 path, as a user would write it.
inline Stream filmstream(Kind k, Pattern pattern, Order o, bool from420) {
    Stream s;
    s.kind = k;
    s.pictures = makepictures(k, kFilmPictures);
    const std::string name =
        std::string(kindname(k)) + (pattern == Pattern::p23 ? ".23" : ".2332") +
        (o == Order::bff ? ".bff" : ".tff") + (from420 ? ".420" : "") + ".telecined";
    const std::string path = cachedir() + "/" + name;
    const std::string telecine = std::string("telecine=first_field=") +
                                 (o == Order::bff ? "bottom" : "top") +
                                 ":pattern=" + (pattern == Pattern::p23 ? "23" : "2332");
    if (s.pictures.empty() ||
        !makefile(path, kindgraph(k) + ",trim=end_frame=" + std::to_string(kFilmPictures) +
                            (from420 ? ",format=yuv420p," : ",") + telecine +
                            ",format=uyvy422[o]\" -map \"[o]\""))
        return {};
    s.frames = readfile(path);
    if (!labelfields(s, o))
        return {};
    return s;
}

// Interlaced video woven here from 59.94 instants a second: frame j holds
// instant 2j on the earlier field's lines and 2j + 1 on the other's.
inline Stream interlacedstream(Order o) {
    Stream s;
    s.kind = Kind::interlaced;
    s.pictures = makepictures(Kind::interlaced, kVideoInstants);
    const size_t n = s.pictures.size() / kFrameBytes / 2;
    s.frames.assign(n * kFrameBytes, '\0');
    for (size_t j = 0; j < n; j++)
        for (int t = 0; t < 2; t++) {
            const int lines = (firstlines(o) + t) % 2;
            for (int y = lines; y < kHeight; y += 2)
                std::memcpy(&s.frames[j * kFrameBytes + size_t(y) * kLineBytes],
                            frameat(s.pictures, 2 * j + size_t(t)) + size_t(y) * kLineBytes,
                            kLineBytes);
            s.picture.push_back(int(2 * j) + t);
        }
    return s;
}

// Progressive video at 29.97: each frame one picture, both its fields.
inline Stream progressivestream() {
    Stream s;
    s.kind = Kind::progressive;
    s.pictures = makepictures(Kind::progressive, kVideoInstants / 2);
    s.frames = s.pictures;
    for (size_t j = 0; j < s.pictures.size() / kFrameBytes; j++) {
        s.picture.push_back(int(j));
        s.picture.push_back(int(j));
    }
    return s;
}

// The edits a movie can carry.
enum class Edit {
    cut,        // a scene cut to a shot of other content
    splice,     // a cut to the same source seconds later (a similar shot)
    jump,       // a jump cut inside the shot: a few pictures left out
    drop,       // one field left out: the fields after it on the other lines
    stall,      // one source frame shown twice
    interlaced, // a stretch of interlaced video, then film again
    progressive // a stretch of progressive video, then film again
};

inline const char *editname(Edit e) {
    static const char *const names[] = {"cut",   "splice",     "jump",       "drop",
                                        "stall", "interlaced", "progressive"};
    return names[int(e)];
}

// What a field of a movie shows: a picture of one of the movie's streams.
struct FieldLabel {
    int stream;
    int picture;
    bool moved; // on the other field's lines (after a dropped field)
};

// A generated movie: its frames, and what each field (in time order) shows.
struct Movie {
    Order order{};
    std::vector<const Stream *> streams;
    std::string frames;
    std::vector<FieldLabel> fields;
    bool complete = true; // false when a stream ran out before its stretch ended
};

// Movie field m (time order) placed from field f of stream s: on the lines
// the movie's order gives it, which are the stream's own lines unless a
// field was dropped before it.
inline void putfield(Movie &m, int s, size_t f) {
    const size_t at = m.fields.size();
    const int lines = (firstlines(m.order) + int(at % 2)) % 2;
    const bool moved = f % 2 != at % 2;
    if (at % 2 == 0)
        m.frames.append(kFrameBytes, '\0');
    const unsigned char *src = frameat(m.streams[size_t(s)]->frames, f / 2);
    unsigned char *dst =
        reinterpret_cast<unsigned char *>(&m.frames[m.frames.size() - kFrameBytes]);
    for (int y = lines; y < kHeight; y += 2) {
        // A moved field's line y is its own line y - 1 (odd lines) or y + 1.
        const int from = moved ? (y % 2 ? y - 1 : y + 1) : y;
        std::memcpy(dst + size_t(y) * kLineBytes, src + size_t(from) * kLineBytes, kLineBytes);
    }
    m.fields.push_back(FieldLabel{s, m.streams[size_t(s)]->picture[f], moved});
}

// A movie of the film of streams[0] with `edits` at random positions, each
// stretch 40 to 90 fields long: streams[1] is the film a scene cut goes to,
// streams[2] and streams[3] the interlaced and progressive video (null where
// the edits need none).
inline Movie splice(Order order, const std::vector<const Stream *> &streams,
                    const std::vector<Edit> &edits, unsigned seed) {
    Movie m;
    m.order = order;
    m.streams = streams;
    std::mt19937 rng(seed);
    auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto run = [&](int s, size_t &f, int count) {
        for (int i = 0; i < count; i++, f++) {
            if (f >= streams[size_t(s)]->picture.size()) {
                m.complete = false;
                return;
            }
            putfield(m, s, f);
        }
    };
    // The film's next unused field of each film stream, so that no picture
    // comes back later in the movie.
    std::vector<size_t> next(streams.size(), 0);
    int s = 0;
    size_t f = size_t(between(0, 9)); // any position of the cadence
    auto startat = [&](int stream, size_t from) {
        s = stream;
        f = from + (from % 2 != m.fields.size() % 2 ? 1 : 0);
    };
    startat(0, f);
    run(s, f, between(40, 90));
    for (Edit e : edits) {
        next[size_t(s)] = std::max(next[size_t(s)], f);
        switch (e) {
        case Edit::cut:
            startat(1, next[1] + size_t(between(0, 9)));
            break;
        case Edit::splice:
            startat(s, f + size_t(between(150, 200)));
            break;
        case Edit::jump:
            // 2 to 8 fields: a picture or three left out, the cadence broken.
            f += size_t(2 * between(1, 4));
            break;
        case Edit::drop:
            f += 1;
            break;
        case Edit::stall: {
            // The last whole frame again (both its fields, on their lines).
            if (m.fields.size() % 2 == 1)
                putfield(m, s, f++);
            const std::string last = m.frames.substr(m.frames.size() - kFrameBytes);
            const FieldLabel a = m.fields[m.fields.size() - 2];
            const FieldLabel b = m.fields[m.fields.size() - 1];
            m.frames += last;
            m.fields.push_back(a);
            m.fields.push_back(b);
            break;
        }
        case Edit::interlaced:
        case Edit::progressive: {
            const int video = e == Edit::interlaced ? 2 : 3;
            // Progressive frames start on a frame's first field.
            if (m.fields.size() % 2 == 1)
                putfield(m, s, f++);
            next[size_t(s)] = std::max(next[size_t(s)], f);
            size_t v = next[size_t(video)];
            run(video, v, 2 * between(25, 45));
            next[size_t(video)] = v;
            startat(0, next[0] + size_t(between(20, 29)));
            break;
        }
        }
        run(s, f, between(40, 90));
    }
    // End on a whole frame.
    if (m.fields.size() % 2 == 1)
        putfield(m, s, f++);
    return m;
}

// The movie as a '2vuy' QuickTime movie at 29.97 stating its field order.
inline bool writemovie(const Movie &m, const std::string &path) {
    const std::string raw = path + ".uyvy";
    const bool ok = writefile(raw, m.frames) &&
                    ffmpeg("-f rawvideo -pix_fmt uyvy422 -s " + std::to_string(kWidth) + "x" +
                           std::to_string(kHeight) + " -r 30000/1001 -i " + shellquote(raw) +
                           " -vf setfield=" + (m.order == Order::bff ? "bff" : "tff") +
                           " -c:v rawvideo -pix_fmt uyvy422 -tag:v 2vuy " + shellquote(path));
    std::remove(raw.c_str());
    return ok;
}

} // namespace matchmovies
