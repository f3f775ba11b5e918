// The source movie: opening it, refusing what the tool cannot work on, and
// the facts of its video that the later stages read from the run state.
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "console/console.h"
#include "runstate/runstate.h"
#include "movie/movie.h"
#include "mvu_utils/mvu_utils.h"

namespace {

// The 'fiel' atom: field count (1 progressive, 2 interlaced), then the
// detail, which for two fields tells which comes first in time: 1 (fields
// stored apart) and 9 (interleaved, the first line earliest) the top one, 6
// and 14 (interleaved, the first line latest) the bottom one.
constexpr uint8_t kFielInterlaced = 2;
constexpr uint8_t kFielTopFirst = 1;
constexpr uint8_t kFielBottomFirst = 6;
constexpr uint8_t kFielFirstLineEarliest = 9;
constexpr uint8_t kFielFirstLineLatest = 14;

std::optional<fieldorder> statedfieldorder(ImageDescriptionHandle desc) {
    Handle fiel = nullptr;
    if (GetImageDescriptionExtension(desc, &fiel, FOUR_CHAR_CODE("fiel"), 1) != noErr || !fiel)
        return std::nullopt;
    std::optional<fieldorder> order;
    if (GetHandleSize(fiel) >= 2) {
        const auto *p = reinterpret_cast<const uint8_t *>(*fiel);
        if (p[0] == kFielInterlaced && (p[1] == kFielTopFirst || p[1] == kFielFirstLineEarliest))
            order = topfieldfirst;
        else if (p[0] == kFielInterlaced &&
                 (p[1] == kFielBottomFirst || p[1] == kFielFirstLineLatest))
            order = bottomfieldfirst;
    }
    DisposeHandle(fiel);
    return order;
}

// The source's 'colr' payload into src.gscolr (gscolrsize 0 without one).
void keepcolour(sourcemovie &src, ImageDescriptionHandle desc) {
    src.gscolrsize = 0;
    Handle colr = nullptr;
    if (GetImageDescriptionExtension(desc, &colr, FOUR_CHAR_CODE("colr"), 1) != noErr || !colr)
        return;
    if (GetHandleSize(colr) >= colrbytes) {
        std::memcpy(src.gscolr, *colr, colrbytes);
        src.gscolrsize = colrbytes;
    }
    DisposeHandle(colr);
}

} // namespace

OSType mgetCodecType(sourcemovie &src, Movie movie) {
    MatrixRecord matrix;
    GetMovieMatrix(movie, &matrix);
    if (GetMatrixType(&matrix) > scaleTranslateMatrixType)
        failsource(src, "the movie's matrix rotates or skews its picture, which Cadenzo cannot "
                        "work on");

    Track track = GetMovieIndTrackType(movie, 1, VideoMediaType, movieTrackMediaType);
    if (!track)
        failsource(src, "the movie has no video track: nothing to convert");

    if (GetMovieIndTrackType(movie, 2, VisualMediaCharacteristic, movieTrackCharacteristic)) {
        std::printf("WARNING: movie has a second video Track\n");
        std::fflush(stdout);
    }

    GetTrackMatrix(track, &matrix);
    if (GetMatrixType(&matrix) > scaleTranslateMatrixType)
        failsource(src, "the video track's matrix rotates or skews its picture, which Cadenzo "
                        "cannot work on");

    Media media = GetTrackMedia(track);
    const long descriptions = GetMediaSampleDescriptionCount(media);
    if (descriptions != 1)
        failsource(src,
                   "the video track has %ld sample descriptions; Cadenzo works on a track of "
                   "one",
                   descriptions);

    SampleDescriptionHandle desc = reinterpret_cast<SampleDescriptionHandle>(NewHandle(0));
    if (!desc)
        failsource(src, "out of memory for the video's sample description");
    GetMediaSampleDescription(media, 1, desc);
    if (const OSErr err = GetMoviesError(); err != noErr)
        failsource(src, "cannot read the video's sample description: %s", MoviesErrorText(err));
    // Released once read: nothing else uses it, and a handle left behind
    // would show as a leak to the sanitizer build.
    OSType code = (*desc)->dataFormat;
    src.gsstatedfieldorder = statedfieldorder(reinterpret_cast<ImageDescriptionHandle>(desc));
    keepcolour(src, reinterpret_cast<ImageDescriptionHandle>(desc));
    DisposeHandle(reinterpret_cast<Handle>(desc));
    return code;
}

void MovieGetVideoMediaAndMediaHandler(Movie movie, Media *media, MediaHandler *handler) {
    assert(movie && media && handler);
    *media = nullptr;
    *handler = nullptr;
    Track track = GetMovieIndTrackType(movie, 1, kCharacteristicHasVideoFrameRate,
                                       movieTrackCharacteristic | movieTrackEnabledOnly);
    if (!track)
        return;
    *media = GetTrackMedia(track);
    if (*media)
        *handler = GetMediaHandler(*media);
}

OSErr MediaGetStaticFrameRate(sourcemovie &src, Media media, double *rate) {
    assert(media && rate);
    *rate = 0;
    src.gssampleCount = int(GetMediaSampleCount(media));
    OSErr err = GetMoviesError();
    if (src.gssampleCount == 0 || err != noErr)
        return err;
    src.gsduration = GetMediaDisplayDuration(media);
    if ((err = GetMoviesError()) != noErr)
        return err;
    src.gstimeScale = GetMediaTimeScale(media);
    if ((err = GetMoviesError()) != noErr)
        return err;
    *rate = double(src.gssampleCount) * double(src.gstimeScale) / double(src.gsduration);
    return noErr;
}

OSErr MovieGetStaticFrameRate(sourcemovie &src, Movie movie, double *rate) {
    assert(movie && rate);
    *rate = 0;
    Media media = nullptr;
    MediaHandler handler = nullptr;
    MovieGetVideoMediaAndMediaHandler(movie, &media, &handler);
    if (!media || !handler)
        return noErr;
    return MediaGetStaticFrameRate(src, media, rate);
}

void mopenmovie(sourcemovie &src, const char *path) {
    src.gssourcename = path;
    src.gsmo = nr_new_movie_from_file(path);
    if (!src.gsmo)
        failrun("could not open movie %s: %s", path, MoviesErrorText(GetMoviesError()));
    Rect box;
    GetMovieBox(src.gsmo, &box);
    src.gsmoxsize = box.right - box.left;
    src.gsmoysize = box.bottom - box.top;
    src.gsmo_time_scale = GetMovieTimeScale(src.gsmo);
    MovieGetStaticFrameRate(src, src.gsmo, &src.gsfps);
    src.gscodecType = mgetCodecType(src, src.gsmo);
    // A rate that could not be measured (no enabled video, no samples, no
    // duration) would make the later stages divide by zero: refuse the movie.
    if (!(src.gsfps > 0) || src.gssampleCount <= 0 || src.gsduration <= 0 || src.gstimeScale <= 0)
        failsource(src, "the movie has no measurable video frame rate (no enabled video track "
                        "with samples and a duration)");
    if (src.gsmoxsize <= 0 || src.gsmoysize <= 0)
        failsource(src, "the movie's picture is empty (%d x %d)", src.gsmoxsize, src.gsmoysize);
}
