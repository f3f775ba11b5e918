// Movie, track and media queries. They read the records only, so that they
// answer alike for movies opened from files and movies being made.
#include <algorithm>
#include <climits>
#include <cstring>

extern "C" {
#include <libavutil/mathematics.h>
}

#include "common/big_endian.h"
#include "movies/movie_internal.h"
#include "movies/track_times.h"
#include "toolbox/memory.h"
#include "toolbox/movie_queries.h"
#include "toolbox/movies.h"

namespace {

// One in each of the two formats a matrix mixes: 16.16 for most entries, 2.30 for the last column.
constexpr Fixed kFixedOne = 0x10000;
constexpr Fract kFractOne = 0x40000000;

// Success is recorded as well as failure, so a query that passes this check clears the error of an
// earlier call. okTrack and okMedia work the same way.
bool okMovie(Movie m) {
    SetMoviesErrorInternal(m ? noErr : invalidMovie);
    return m != nullptr;
}
bool okTrack(Track t) {
    SetMoviesErrorInternal(t ? noErr : invalidTrack);
    return t != nullptr;
}
bool okMedia(Media m) {
    SetMoviesErrorInternal(m ? noErr : invalidMedia);
    return m != nullptr;
}

bool isVisualMediaType(OSType type, const TrackRecord &t) {
    switch (type) {
    case FOUR_CHAR_CODE("vide"):
    case FOUR_CHAR_CODE("text"):
    case FOUR_CHAR_CODE("sbtl"):
    case FOUR_CHAR_CODE("clcp"):
    case FOUR_CHAR_CODE("subp"):
    case FOUR_CHAR_CODE("mpeg"):
    case FOUR_CHAR_CODE("sprt"):
    case FOUR_CHAR_CODE("qd3d"):
    case FOUR_CHAR_CODE("flsh"):
    case FOUR_CHAR_CODE("pict"):
        return true;
    case FOUR_CHAR_CODE("tmcd"):
        // A timecode track is seen only when it has a size of its own.
        return t.width != 0 && t.height != 0;
    default:
        return false;
    }
}

// A track without media has type 0, which matches no characteristic.
bool hasCharacteristic(const TrackRecord &t, OSType c) {
    const OSType type = t.media ? t.media->mediaType : 0;
    switch (c) {
    case FOUR_CHAR_CODE("eyes"):
        return isVisualMediaType(type, t);
    case FOUR_CHAR_CODE("ears"):
        return type == FOUR_CHAR_CODE("soun") || type == FOUR_CHAR_CODE("mpeg");
    case FOUR_CHAR_CODE("vfrr"):
        return type == FOUR_CHAR_CODE("vide") || type == FOUR_CHAR_CODE("mpeg");
    default:
        return false;
    }
}

} // namespace

void GetMovieBox(Movie theMovie, Rect *boxRect) {
    if (!boxRect)
        return;
    *boxRect = okMovie(theMovie) ? theMovie->box : Rect{};
}

TimeValue GetMovieDuration(Movie theMovie) {
    if (!okMovie(theMovie))
        return 0;
    // The longest track, each through its edits (movie time).
    int64_t longest = 0;
    // Atom tracks are paired with the movie's tracks by position, so both lists must keep the same
    // order.
    const AtomMovie &atoms = theMovie->atoms;
    for (size_t i = 0; i < theMovie->tracks.size(); i++) {
        const TrackRecord &t = *theMovie->tracks[i];
        int64_t d = 0;
        if (t.copiedFrom) {
            d = t.copiedScale > 0 ? av_rescale_rnd(t.copiedDuration, t.copiedFrom->timeScale,
                                                   t.copiedScale, AV_ROUND_UP)
                                  : t.copiedDuration;
        } else if (i < atoms.tracks.size()) {
            const AtomTrack &a = atoms.tracks[i];
            // Without edits the whole media plays once, and its duration is converted to movie
            // time. With edits the segment durations are already in movie time and are summed, so
            // a media shown twice counts twice.
            if (a.edits.empty())
                d = MediaToMovieTime(a, atoms.timeScale, t.media ? t.media->displayDuration : 0);
            for (const auto &e : a.edits)
                d += e.segmentDuration;
        } else if (t.media && t.media->timeScale > 0) {
            // Rounding up keeps the last partial unit: 1001 media units at 30000 a second are
            // 20.02 units at 600 a second, and count as 21.
            d = av_rescale_rnd(t.media->displayDuration, theMovie->timeScale, t.media->timeScale,
                               AV_ROUND_UP);
        }
        longest = std::max(longest, d);
    }
    // The sum is kept in 64 bits and capped here, so that an overlong movie does not turn into a
    // negative duration.
    return TimeValue(std::min<int64_t>(longest, INT32_MAX));
}

TimeScale GetMovieTimeScale(Movie theMovie) {
    return okMovie(theMovie) ? theMovie->timeScale : 0;
}

// On failure the caller's matrix is left as it was. A null matrix ends the test before okMovie
// runs, so the recorded error does not change either.
void GetMovieMatrix(Movie theMovie, MatrixRecord *matrix) {
    if (matrix && okMovie(theMovie))
        *matrix = theMovie->matrix;
}

void GetTrackMatrix(Track theTrack, MatrixRecord *matrix) {
    if (matrix && okTrack(theTrack))
        *matrix = theTrack->matrix;
}

// The tests run from the most general kind to the simplest, and each relies on the earlier ones
// having failed. A matrix that doubles the width (0x20000 in x[0][0]) and moves by 10 passes the
// first two tests and is scaleTranslateMatrixType. Null is answered as the most general kind.
short GetMatrixType(const MatrixRecord *m) {
    if (!m)
        return perspectiveMatrixType;
    const auto &x = m->matrix;
    if (x[0][2] != 0 || x[1][2] != 0 || x[2][2] != kFractOne)
        return perspectiveMatrixType;
    const bool moves = x[2][0] != 0 || x[2][1] != 0;
    // Any rotation or skew makes the matrix linear, whatever its scale entries hold.
    if (x[0][1] != 0 || x[1][0] != 0)
        return moves ? linearTranslateMatrixType : linearMatrixType;
    const bool scales = x[0][0] != kFixedOne || x[1][1] != kFixedOne;
    if (scales)
        return moves ? scaleTranslateMatrixType : scaleMatrixType;
    return moves ? translateMatrixType : identityMatrixType;
}

// The index starts at 1 and counts matching tracks only: with sound, video, video, index 2 for
// video gives the third track. No match, or an index below 1, returns null while the recorded
// error stays noErr.
Track GetMovieIndTrackType(Movie theMovie, long index, OSType queryType, long flags) {
    if (!okMovie(theMovie))
        return nullptr;
    long seen = 0;
    for (const auto &t : theMovie->tracks) {
        // Skipped before counting, so with this flag disabled tracks do not use up an index.
        if ((flags & movieTrackEnabledOnly) && !t->enabled)
            continue;
        bool match = false;
        // The media type wins when both flags are given; with neither flag no track matches.
        if (flags & movieTrackMediaType)
            match = t->media && t->media->mediaType == queryType;
        else if (flags & movieTrackCharacteristic)
            match = hasCharacteristic(*t, queryType);
        if (match && ++seen == index)
            return t.get();
    }
    return nullptr;
}

long GetMovieTrackCount(Movie theMovie) {
    return okMovie(theMovie) ? long(theMovie->tracks.size()) : 0;
}

Track GetMovieIndTrack(Movie theMovie, long index) {
    if (!okMovie(theMovie))
        return nullptr;
    // Unlike GetMovieIndTrackType, an index out of range is recorded as an error.
    if (index < 1 || size_t(index) > theMovie->tracks.size()) {
        SetMoviesErrorInternal(invalidTrack);
        return nullptr;
    }
    return theMovie->tracks[size_t(index - 1)].get();
}

// A track that has no media yet gives null with noErr recorded.
Media GetTrackMedia(Track theTrack) {
    if (!okTrack(theTrack))
        return nullptr;
    return theTrack->media.get();
}

// A disabled track and a null one both answer false; only the recorded error tells them apart.
Boolean GetTrackEnabled(Track theTrack) {
    return okTrack(theTrack) && theTrack->enabled;
}

Movie GetTrackMovie(Track theTrack) {
    return okTrack(theTrack) ? theTrack->movie : nullptr;
}

Track GetMediaTrack(Media theMedia) {
    return okMedia(theMedia) ? theMedia->track : nullptr;
}

// The media serves as its own handler, so the result is valid only as long as the media is.
MediaHandler GetMediaHandler(Media theMedia) {
    return okMedia(theMedia) ? theMedia : nullptr;
}

// Each output is optional and is set even on failure. The creator is always reported as unknown:
// an empty Pascal string, whose length byte is 0, and manufacturer 0.
void GetMediaHandlerDescription(Media theMedia, OSType *mediaType, Str255 creatorName,
                                OSType *creatorManufacturer) {
    bool ok = okMedia(theMedia);
    if (mediaType)
        *mediaType = ok ? theMedia->mediaType : 0;
    if (creatorName)
        creatorName[0] = 0;
    if (creatorManufacturer)
        *creatorManufacturer = 0;
}

long GetMediaSampleCount(Media theMedia) {
    return okMedia(theMedia) ? theMedia->sampleCount : 0;
}

TimeValue64 GetMediaDisplayDuration(Media theMedia) {
    return okMedia(theMedia) ? theMedia->displayDuration : 0;
}

TimeScale GetMediaTimeScale(Media theMedia) {
    return okMedia(theMedia) ? theMedia->timeScale : 0;
}

long GetMediaSampleDescriptionCount(Media theMedia) {
    return okMedia(theMedia) ? theMedia->sampleDescriptionCount : 0;
}

namespace {

// The file's video sample description entry (86-byte fixed part, then
// extension atoms) into an ImageDescription handle.
OSErr fillImageDescription(const std::vector<uint8_t> &e, Handle h) {
    constexpr size_t kFileFixed = 86;
    if (e.size() < kFileFixed)
        return badFileFormat;
    // A 100-byte entry, for example, leaves 14 bytes of extension atoms. The size check above
    // keeps this subtraction from wrapping.
    const size_t ext = e.size() - kFileFixed;
    // Resizing may move the block, so *h is read only afterwards.
    SetHandleSize(h, kImageDescriptionFixedSize + long(ext));
    if (MemError() != noErr)
        return memFullErr;
    std::memset(*h, 0, size_t(kImageDescriptionFixedSize));
    auto *d = reinterpret_cast<ImageDescription *>(*h);
    const uint8_t *p = e.data();
    // The size is that of the handle's contents, not the one stored in the entry, because the
    // native fixed part need not be as long as the file's.
    d->idSize = int32_t(kImageDescriptionFixedSize + long(ext));
    d->cType = ReadBigEndian32(p + 4);
    d->dataRefIndex = int16_t(ReadBigEndian16(p + 14));
    d->version = int16_t(ReadBigEndian16(p + 16));
    d->revisionLevel = int16_t(ReadBigEndian16(p + 18));
    d->vendor = ReadBigEndian32(p + 20);
    d->temporalQuality = ReadBigEndian32(p + 24);
    d->spatialQuality = ReadBigEndian32(p + 28);
    d->width = int16_t(ReadBigEndian16(p + 32));
    d->height = int16_t(ReadBigEndian16(p + 34));
    d->hRes = Fixed(ReadBigEndian32(p + 36));
    d->vRes = Fixed(ReadBigEndian32(p + 40));
    d->dataSize = int32_t(ReadBigEndian32(p + 44));
    d->frameCount = int16_t(ReadBigEndian16(p + 48));
    std::memcpy(d->name, p + 50, 32);
    d->depth = int16_t(ReadBigEndian16(p + 82));
    d->clutID = int16_t(ReadBigEndian16(p + 84));
    // Extension atoms stay big-endian, as in the file; only the fixed fields are converted to
    // native order.
    if (ext)
        std::memcpy(*h + kImageDescriptionFixedSize, p + kFileFixed, ext);
    return noErr;
}

// Any other description: the 16-byte header in native form, the rest as in
// the file.
OSErr fillSampleDescription(const std::vector<uint8_t> &e, Handle h) {
    constexpr size_t kHeader = 16;
    if (e.size() < kHeader)
        return badFileFormat;
    const size_t rest = e.size() - kHeader;
    // The size may change here too, so the pointer d is taken from *h after this call.
    SetHandleSize(h, long(sizeof(SampleDescription) + rest));
    if (MemError() != noErr)
        return memFullErr;
    auto *d = reinterpret_cast<SampleDescription *>(*h);
    d->descSize = int32_t(sizeof(SampleDescription) + rest);
    d->dataFormat = ReadBigEndian32(e.data() + 4);
    d->resvd1 = 0;
    d->resvd2 = 0;
    d->dataRefIndex = int16_t(ReadBigEndian16(e.data() + 14));
    if (rest)
        std::memcpy(*h + sizeof(SampleDescription), e.data() + kHeader, rest);
    return noErr;
}

// The atom track at the same position as the media's track in its movie. A movie being made has no
// header atoms and gives null, as does a track added beyond them.
const AtomTrack *atomsOfMedia(Media m) {
    if (!m || !m->track || !m->track->movie)
        return nullptr;
    MovieRecord *movie = m->track->movie;
    for (size_t i = 0; i < movie->tracks.size(); i++)
        if (movie->tracks[i].get() == m->track && i < movie->atoms.tracks.size())
            return &movie->atoms.tracks[i];
    return nullptr;
}

} // namespace

void GetMediaSampleDescription(Media theMedia, long index, SampleDescriptionHandle descH) {
    if (!okMedia(theMedia))
        return;
    if (!descH) {
        SetMoviesErrorInternal(nilHandleErr);
        return;
    }
    const AtomTrack *a = atomsOfMedia(theMedia);
    // Indexes start at 1. A media without header atoms has no description to give, so any index is
    // a paramErr for it.
    if (!a || index < 1 || size_t(index) > a->descriptions.size()) {
        SetMoviesErrorInternal(paramErr);
        return;
    }
    const auto &e = a->descriptions[size_t(index - 1)];
    Handle h = reinterpret_cast<Handle>(descH);
    // The media type decides the layout, not the codec's code. Both fillers check the entry's
    // length before they resize, so a short entry leaves the caller's handle untouched.
    OSErr err = theMedia->mediaType == VideoMediaType ? fillImageDescription(e, h)
                                                      : fillSampleDescription(e, h);
    // Replaces the noErr that okMedia recorded with the outcome of the fill.
    SetMoviesErrorInternal(err);
}
