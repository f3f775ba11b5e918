// A track's media times and the movie's times, through the track's edits.
#include "movies/track_times.h"

#include <climits>

extern "C" {
#include <libavutil/mathematics.h>
}

FirstEdit FirstShowingEdit(const AtomTrack &t) {
    FirstEdit f;
    for (const auto &e : t.edits) {
        if (e.mediaTime == -1) {
            f.movieStart += e.segmentDuration;
            continue;
        }
        f.mediaTime = e.mediaTime;
        f.movieEnd = f.movieStart + e.segmentDuration;
        break;
    }
    return f;
}

int64_t MediaToMovieTime(const AtomTrack &t, uint32_t movieTimeScale, int64_t mediaTime) {
    FirstEdit f = FirstShowingEdit(t);
    if (t.mediaTimeScale == 0)
        return f.movieStart;
    // Rounded up, so that the movie time of a sample's start maps back into
    // that sample (MovieToMediaTime rounds down).
    return f.movieStart +
           av_rescale_rnd(mediaTime - f.mediaTime, movieTimeScale, t.mediaTimeScale, AV_ROUND_UP);
}

int64_t MovieToMediaTime(const AtomTrack &t, uint32_t movieTimeScale, int64_t movieTime) {
    FirstEdit f = FirstShowingEdit(t);
    if (movieTimeScale == 0)
        return f.mediaTime;
    return f.mediaTime + av_rescale_rnd(movieTime - f.movieStart, t.mediaTimeScale, movieTimeScale,
                                        AV_ROUND_DOWN);
}
