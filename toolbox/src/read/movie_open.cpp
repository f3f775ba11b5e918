// Opening movie files and making movies of them: libavformat must accept the
// file, and the header atoms give the movie's, tracks' and media's facts. A
// source in another container is read from a QuickTime copy of it.
#include <cerrno>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

#include "common/big_endian.h"
#include "common/file_input.h"
#include "read/movie_reader.h"
#include "read/source_rewrap.h"
#include "toolbox/movie_files.h"
#include "toolbox/movies.h"

namespace {

// The largest movie box the toolbox opens a movie with, in pixels: 8192 x
// 4320. Every picture of a movie is drawn into a world of the box's size at
// 4 bytes a pixel, and a track header can claim a box of 32767 x 32767, a
// world of 4 GB; a larger box is refused rather than allocated.
constexpr int64_t kMaxBoxPixels = int64_t(8192) * 4320;

// Movie box: the bounds of the track rectangles through their matrices.
// Corners map as x' = a x + c y + tx, y' = b x + d y + ty (16.16 values).
void transformBounds(const MatrixRecord &m, double l, double t, double r, double b, double *out) {
    const double a = m.matrix[0][0] / 65536.0, bb = m.matrix[0][1] / 65536.0;
    const double c = m.matrix[1][0] / 65536.0, d = m.matrix[1][1] / 65536.0;
    const double tx = m.matrix[2][0] / 65536.0, ty = m.matrix[2][1] / 65536.0;
    const double xs[4] = {l, r, l, r}, ys[4] = {t, t, b, b};
    out[0] = out[1] = INFINITY;
    out[2] = out[3] = -INFINITY;
    for (int i = 0; i < 4; i++) {
        double x = a * xs[i] + c * ys[i] + tx, y = bb * xs[i] + d * ys[i] + ty;
        out[0] = std::fmin(out[0], x);
        out[1] = std::fmin(out[1], y);
        out[2] = std::fmax(out[2], x);
        out[3] = std::fmax(out[3], y);
    }
}

short clampShort(double v) {
    v = std::round(v);
    if (v < -32768)
        return -32768;
    if (v > 32767)
        return 32767;
    return short(v);
}

bool isVisualTrack(const AtomTrack &t) {
    return t.width != 0 && t.height != 0;
}

void computeBox(MovieRecord *m) {
    double box[4] = {INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const auto &t : m->atoms.tracks) {
        if (!t.enabled || !isVisualTrack(t))
            continue;
        double tb[4], mb[4];
        transformBounds(t.matrix, 0, 0, t.width / 65536.0, t.height / 65536.0, tb);
        transformBounds(m->matrix, tb[0], tb[1], tb[2], tb[3], mb);
        box[0] = std::fmin(box[0], mb[0]);
        box[1] = std::fmin(box[1], mb[1]);
        box[2] = std::fmax(box[2], mb[2]);
        box[3] = std::fmax(box[3], mb[3]);
    }
    if (box[0] > box[2]) {
        m->box = Rect{0, 0, 0, 0};
        return;
    }
    m->box.left = clampShort(box[0]);
    m->box.top = clampShort(box[1]);
    m->box.right = clampShort(box[2]);
    m->box.bottom = clampShort(box[3]);
}

// Display duration of a track's media: from the first display start to the
// last display end; the sum of the sample durations without composition
// offsets. Saturates instead of overflowing on hostile tables.
int64_t displayDuration(const AtomTrack &t) {
    int64_t sum = 0, samples = 0;
    for (const auto &e : t.stts) {
        int64_t part = 0;
        if (__builtin_mul_overflow(int64_t(e.count), int64_t(e.delta), &part) ||
            __builtin_add_overflow(sum, part, &sum))
            return INT64_MAX;
        samples += e.count;
    }
    // Composition offsets move display times; walk the samples (the tables'
    // own size bounds the walk, as the sample table does).
    if (t.ctts.empty() || samples > (int64_t(1) << 22))
        return sum;
    int64_t lo = INT64_MAX, hi = INT64_MIN, dts = 0;
    size_t ci = 0;
    uint32_t used = 0;
    for (const auto &e : t.stts) {
        for (uint32_t k = 0; k < e.count; k++) {
            while (ci < t.ctts.size() && used >= t.ctts[ci].count) {
                ci++;
                used = 0;
            }
            int64_t off = 0;
            if (ci < t.ctts.size()) {
                off = t.ctts[ci].offset;
                used++;
            }
            lo = std::min(lo, dts + off);
            hi = std::max(hi, dts + off + e.delta);
            dts += e.delta;
        }
    }
    return hi > lo ? hi - lo : 0;
}

std::unique_ptr<TrackRecord> makeTrack(MovieRecord *m, const AtomTrack &a,
                                       const AVFormatContext *fmt) {
    auto t = std::make_unique<TrackRecord>();
    t->movie = m;
    t->enabled = a.enabled;
    t->matrix = a.matrix;
    t->width = a.width;
    t->height = a.height;
    t->volume = a.volume;
    for (unsigned i = 0; i < fmt->nb_streams; i++)
        if (fmt->streams[i]->id == int(a.trackId))
            t->streamIndex = int(i);
    t->media = std::make_unique<MediaRecord>();
    MediaRecord &media = *t->media;
    media.track = t.get();
    media.mediaType = a.handlerType;
    media.timeScale = TimeScale(a.mediaTimeScale);
    media.sampleCount = long(TrackSampleCount(a));
    media.displayDuration = displayDuration(a);
    media.sampleDescriptionCount = long(a.descriptionCount);
    if (!a.descriptions.empty() && a.descriptions[0].size() >= 8) {
        media.dataFormat = ReadBigEndian32(a.descriptions[0].data() + 4);
    }
    return t;
}

void silenceFFmpeg() {
    // The toolbox reports through its error codes; FFmpeg's own messages
    // would break the tool's one-line failures.
    static bool done = false;
    if (!done) {
        av_log_set_level(AV_LOG_QUIET);
        done = true;
    }
}

} // namespace

void MovieReaderDeleter::operator()(MovieReader *r) const {
    delete r;
}

OSErr OpenMovieFile(const FSSpec *fileSpec, short *resRefNum, signed char permission) {
    if (!fileSpec || !resRefNum) {
        SetMoviesErrorInternal(paramErr);
        return paramErr;
    }
    *resRefNum = 0;
    struct stat st {};
    OSErr err = noErr;
    if (stat(fileSpec->path.c_str(), &st) != 0)
        err = errno == ENOENT ? fnfErr : ioErr;
    else if (S_ISDIR(st.st_mode))
        err = badFileFormat;
    else if (access(fileSpec->path.c_str(), R_OK) != 0)
        err = permErr;
    if (err == noErr) {
        bool writable = permission == fsRdWrPerm;
        short ref = RegisterMovieFileInternal(fileSpec->path, writable);
        if (ref == 0)
            err = tmfoErr;
        else
            *resRefNum = ref;
    }
    SetMoviesErrorInternal(err);
    return err;
}

OSErr CloseMovieFile(short resRefNum) {
    if (!LookupMovieFileInternal(resRefNum)) {
        SetMoviesErrorInternal(rfNumErr);
        return rfNumErr;
    }
    ForgetMovieFileInternal(resRefNum);
    SetMoviesErrorInternal(noErr);
    return noErr;
}

namespace {

// The movie of the QuickTime (or MP4) file at `path`: libavformat must take
// it as such and its header atoms must read cleanly. The error code, which
// the caller records.
OSErr openQuickTimeMovie(const std::string &path, std::unique_ptr<MovieRecord> *out) {
    auto reader = std::make_unique<MovieReader>();
    reader->path = path;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
        return badFileFormat;
    reader->fileSize = st.st_size;

    // libavformat must take the file as a QuickTime movie ...
    const AVInputFormat *mov = av_find_input_format("mov");
    if (!mov || OpenFileInputInternal(path, mov, &reader->format) < 0)
        return badFileFormat;
    const AVFormatContext *fmt = reader->format.get();
    // ... and its header atoms must read cleanly.
    AtomMovie atoms;
    OSErr err = ReadMovieAtoms(path, &atoms);
    if (err != noErr)
        return err == ioErr ? ioErr : badFileFormat;
    reader->file.reset(std::fopen(path.c_str(), "rb"));
    if (!reader->file)
        return ioErr;

    auto movie = std::make_unique<MovieRecord>();
    movie->path = path;
    movie->atoms = std::move(atoms);
    movie->timeScale = TimeScale(movie->atoms.timeScale);
    movie->matrix = movie->atoms.matrix;
    for (const auto &a : movie->atoms.tracks)
        movie->tracks.push_back(makeTrack(movie.get(), a, fmt));
    movie->reader.reset(reader.release());
    computeBox(movie.get());
    const Rect &box = movie->box;
    if (int64_t(box.right - box.left) * int64_t(box.bottom - box.top) > kMaxBoxPixels)
        return badFileFormat;
    // A movie whose video samples lie past the end of the file (truncated)
    // or whose sample tables disagree is refused here, not at the first
    // picture.
    for (const auto &a : movie->atoms.tracks) {
        std::vector<SampleEntry> samples;
        if (a.handlerType == FOUR_CHAR_CODE("vide") &&
            BuildSampleEntries(a, movie->reader->fileSize, &samples) != noErr)
            return badFileFormat;
    }
    *out = std::move(movie);
    return noErr;
}

// The movie of a source in another container (Matroska, MXF, MPEG program
// or transport stream, AVI): its QuickTime copy opened as above, kept with
// the movie. badFileFormat when it is in none of them.
OSErr openRewrappedMovie(const std::string &path, std::unique_ptr<MovieRecord> *out) {
    RewrappedSource copy;
    OSErr err = RewrapSourceInternal(path, &copy);
    if (err != noErr)
        return err;
    std::unique_ptr<MovieRecord> movie;
    err = openQuickTimeMovie(copy.path, &movie);
    if (err != noErr)
        return err;
    movie->reader->rewrapped = std::move(copy);
    *out = std::move(movie);
    return noErr;
}

} // namespace

OSErr NewMovieFromFile(Movie *theMovie, short resRefNum, short *resId, unsigned char *, short,
                       Boolean *dataRefWasChanged) {
    silenceFFmpeg();
    if (dataRefWasChanged)
        *dataRefWasChanged = 0;
    if (!theMovie) {
        SetMoviesErrorInternal(paramErr);
        return paramErr;
    }
    *theMovie = nullptr;
    MovieFileRecord *f = LookupMovieFileInternal(resRefNum);
    if (!f) {
        SetMoviesErrorInternal(rfNumErr);
        return rfNumErr;
    }
    std::unique_ptr<MovieRecord> movie;
    OSErr err = openQuickTimeMovie(f->path, &movie);
    // Not a QuickTime movie: a source of another container, or nothing the
    // toolbox opens (the same failure).
    if (err == badFileFormat)
        err = openRewrappedMovie(f->path, &movie);
    if (err != noErr) {
        SetMoviesErrorInternal(err);
        return err;
    }
    if (resId)
        *resId = -1; // the movie is in the data fork
    *theMovie = movie.release();
    SetMoviesErrorInternal(noErr);
    return noErr;
}

void DisposeMovie(Movie theMovie) {
    delete theMovie;
    SetMoviesErrorInternal(noErr);
}
