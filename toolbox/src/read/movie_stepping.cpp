// Stepping through a movie's video samples: the sample table in display
// order with each sample's start and end in movie time.
#include <algorithm>
#include <climits>
#include <numeric>

#include "movies/track_times.h"
#include "read/movie_reader.h"
#include "toolbox/movie_queries.h"
#include "toolbox/movies.h"

// Builds the sample tables once and keeps them in the reader, so later calls return the same
// object. A failed build is remembered too: `videoFailed` makes later calls fail with
// badFileFormat without trying again.
VideoDecoder *MovieVideoDecoder(Movie m) {
    if (!m || !m->reader) {
        SetMoviesErrorInternal(invalidMovie);
        return nullptr;
    }
    MovieReader &r = *m->reader;
    if (r.video)
        return r.video.get();
    if (r.videoFailed) {
        SetMoviesErrorInternal(badFileFormat);
        return nullptr;
    }
    // The first enabled video track, else the first video track.
    size_t chosen = m->tracks.size();
    // Track records and atom tracks are paired by index, so the scan stops at the shorter list.
    // `chosen` left at the track count means neither pass found a video track.
    for (int pass = 0; pass < 2 && chosen == m->tracks.size(); pass++)
        for (size_t i = 0; i < m->tracks.size() && i < m->atoms.tracks.size(); i++) {
            const TrackRecord &t = *m->tracks[i];
            if (t.media && t.media->mediaType == VideoMediaType && (pass == 1 || t.enabled)) {
                chosen = i;
                break;
            }
        }
    auto v = std::make_unique<VideoDecoder>();
    if (chosen == m->tracks.size() ||
        BuildSampleEntries(m->atoms.tracks[chosen], r.fileSize, &v->samples) != noErr ||
        v->samples.empty()) {
        r.videoFailed = true;
        SetMoviesErrorInternal(badFileFormat);
        return nullptr;
    }
    v->track = m->tracks[chosen].get();
    v->atoms = &m->atoms.tracks[chosen];
    v->streamIndex = v->track->streamIndex;
    const size_t n = v->samples.size();
    v->decodeOfDisplay.resize(n);
    std::iota(v->decodeOfDisplay.begin(), v->decodeOfDisplay.end(), 0);
    // Stable, so samples with equal pts keep their decode order. Stored pts 0, 3, 1, 2 give
    // decodeOfDisplay 0, 2, 3, 1 and, as its inverse, displayOfDecode 0, 3, 1, 2.
    std::stable_sort(v->decodeOfDisplay.begin(), v->decodeOfDisplay.end(),
                     [&](int32_t a, int32_t b) {
                         return v->samples[size_t(a)].pts < v->samples[size_t(b)].pts;
                     });
    v->displayOfDecode.resize(n);
    for (size_t d = 0; d < n; d++)
        v->displayOfDecode[size_t(v->decodeOfDisplay[d])] = int32_t(d);
    // Movie times. A sample ends where the next later start begins, so that
    // samples sharing one movie time (a movie time scale coarser than the
    // frame rate) do not give zero durations.
    v->movieStart.resize(n);
    v->movieEnd.resize(n);
    for (size_t d = 0; d < n; d++)
        v->movieStart[d] = MediaToMovieTime(*v->atoms, m->atoms.timeScale,
                                            v->samples[size_t(v->decodeOfDisplay[d])].pts);
    const SampleEntry &last = v->samples[size_t(v->decodeOfDisplay[n - 1])];
    int64_t end = MediaToMovieTime(*v->atoms, m->atoms.timeScale, last.pts + last.duration);
    // Goes backwards with `end` holding the nearest strictly later start, or at first the last
    // sample's own end. Starts 0, 1, 1, 2 and a last end of 3 give ends 1, 2, 2, 3. The max keeps
    // each duration at least one unit, even for a last sample that rounds to nothing.
    for (size_t d = n; d-- > 0;) {
        end = std::max(end, v->movieStart[d] + 1);
        v->movieEnd[d] = end;
        if (d > 0 && v->movieStart[d - 1] < v->movieStart[d])
            end = v->movieStart[d];
    }
    r.video = std::move(v);
    return r.video.get();
}

// Searches movieStart for the next sample start. The results are preset to -1 and 0, so a caller
// tells the end of the samples from a failure by GetMoviesError: noErr at the end, an error code
// otherwise.
void GetMovieNextInterestingTime(Movie theMovie, short interestingTimeFlags, short numMediaTypes,
                                 const OSType *whichMediaTypes, TimeValue time, Fixed rate,
                                 TimeValue *interestingTime, TimeValue *interestingDuration) {
    if (interestingTime)
        *interestingTime = -1;
    if (interestingDuration)
        *interestingDuration = 0;
    if (!theMovie) {
        SetMoviesErrorInternal(invalidMovie);
        return;
    }
    bool wantsVideo = numMediaTypes == 0;
    for (short i = 0; i < numMediaTypes && whichMediaTypes; i++)
        if (whichMediaTypes[i] == VisualMediaCharacteristic || whichMediaTypes[i] == VideoMediaType)
            wantsVideo = true;
    // Only forward stepping through samples is offered.
    if (!(interestingTimeFlags & nextTimeMediaSample) || rate <= 0 || !wantsVideo) {
        SetMoviesErrorInternal(paramErr);
        return;
    }
    VideoDecoder *v = MovieVideoDecoder(theMovie);
    if (!v)
        return;
    const FirstEdit edit = FirstShowingEdit(*v->atoms);
    const bool edgeOK = (interestingTimeFlags & nextTimeEdgeOK) != 0;
    // With starts 0, 10, 20 and time 10, lower_bound gives 10 and upper_bound 20. Stepping on from
    // a returned time without the edge flag therefore moves past all samples that share that
    // start.
    auto it = edgeOK ? std::lower_bound(v->movieStart.begin(), v->movieStart.end(), int64_t(time))
                     : std::upper_bound(v->movieStart.begin(), v->movieStart.end(), int64_t(time));
    // Samples before the edit's start are not shown.
    it = std::lower_bound(it, v->movieStart.end(), edit.movieStart);
    SetMoviesErrorInternal(noErr);
    if (it == v->movieStart.end() || *it >= edit.movieEnd || *it > INT32_MAX)
        return;
    const size_t d = size_t(it - v->movieStart.begin());
    // A sample may run past the edit, so its duration is cut at the edit's end.
    const int64_t end = std::min(v->movieEnd[d], edit.movieEnd);
    if (interestingTime)
        *interestingTime = TimeValue(*it);
    if (interestingDuration)
        *interestingDuration = TimeValue(std::min<int64_t>(end - *it, INT32_MAX));
}

// Gives the exact start of the sample showing at `time`. Unlike SampleShownAt, it refuses a time
// before the first start or at or past the sample's end.
OSErr GetMovieVideoSampleStart(Movie theMovie, TimeValue time, int64_t *start, TimeScale *scale) {
    if (!start || !scale) {
        SetMoviesErrorInternal(paramErr);
        return paramErr;
    }
    VideoDecoder *v = MovieVideoDecoder(theMovie);
    if (!v)
        return GetMoviesError();
    const int64_t movieScale = theMovie->atoms.timeScale;
    const int64_t mediaScale = v->atoms->mediaTimeScale;
    // The last sample that starts at or before `time`, if it still shows then.
    auto it = std::upper_bound(v->movieStart.begin(), v->movieStart.end(), int64_t(time));
    if (movieScale <= 0 || mediaScale <= 0 || it == v->movieStart.begin()) {
        SetMoviesErrorInternal(paramErr);
        return paramErr;
    }
    const size_t d = size_t(it - v->movieStart.begin()) - 1;
    if (v->movieEnd[d] <= time) {
        SetMoviesErrorInternal(paramErr);
        return paramErr;
    }
    // The least common multiple, in which movie and media times are both whole; dividing first
    // keeps the product small. Scales 600 and 1000 give 3000: with an edit at 0 from media time 0,
    // pts 41 becomes 123/3000 s, where units of 1/600 s would have to round 24.6.
    const int64_t lcm = movieScale / std::gcd(movieScale, mediaScale) * mediaScale;
    if (lcm > INT32_MAX) {
        SetMoviesErrorInternal(paramErr);
        return paramErr;
    }
    const FirstEdit edit = FirstShowingEdit(*v->atoms);
    // Taken from the pts, since movieStart is already rounded to movie units.
    const int64_t pts = v->samples[size_t(v->decodeOfDisplay[d])].pts;
    *start = edit.movieStart * (lcm / movieScale) + (pts - edit.mediaTime) * (lcm / mediaScale);
    *scale = TimeScale(lcm);
    SetMoviesErrorInternal(noErr);
    return noErr;
}
