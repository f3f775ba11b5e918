// Movie opening on arbitrary bytes: they are written to a file, which is
// opened through the toolbox as the tool opens its source; the movie, track
// and media queries run, the video samples are stepped through, and the
// movie is disposed of.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "toolbox/toolbox.h"

inline void fuzzmovieopen(const uint8_t *data, size_t size) {
    static const std::string path = "/tmp/cadenzo_fuzz_movie_" + std::to_string(getpid()) + ".mov";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    bool written = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !written)
        return;
    EnterMovies();
    FSSpec fileSpec;
    short ref = 0;
    if (NativePathNameToFSSpec(path.c_str(), &fileSpec, 0) != noErr ||
        OpenMovieFile(&fileSpec, &ref, 0) != noErr) {
        unlink(path.c_str());
        return;
    }
    Movie movie = nullptr;
    short resId = 0;
    OSErr err = NewMovieFromFile(&movie, ref, &resId, nullptr, short(newMovieActive), nullptr);
    CloseMovieFile(ref);
    unlink(path.c_str());
    if (err != noErr || !movie)
        return;

    Rect box;
    GetMovieBox(movie, &box);
    GetMovieDuration(movie);
    GetMovieTimeScale(movie);
    MatrixRecord matrix;
    GetMovieMatrix(movie, &matrix);
    GetMatrixType(&matrix);
    GetMovieIndTrackType(movie, 1, VideoMediaType, movieTrackMediaType);
    GetMovieIndTrackType(movie, 2, VisualMediaCharacteristic, movieTrackCharacteristic);
    GetMovieIndTrackType(movie, 1, kCharacteristicHasVideoFrameRate,
                         movieTrackCharacteristic | movieTrackEnabledOnly);
    const long tracks = GetMovieTrackCount(movie);
    for (long i = 1; i <= tracks; i++) {
        Track track = GetMovieIndTrack(movie, i);
        GetTrackMatrix(track, &matrix);
        Media media = GetTrackMedia(track);
        OSType type = 0;
        GetMediaHandlerDescription(media, &type, nullptr, nullptr);
        GetMediaHandler(media);
        GetMediaSampleCount(media);
        GetMediaDisplayDuration(media);
        GetMediaTimeScale(media);
        const long descriptions = GetMediaSampleDescriptionCount(media);
        for (long d = 1; d <= descriptions && d <= 4; d++) {
            SampleDescriptionHandle desc = reinterpret_cast<SampleDescriptionHandle>(NewHandle(0));
            GetMediaSampleDescription(media, d, desc);
            DisposeHandle(reinterpret_cast<Handle>(desc));
        }
    }

    // The walk of the analysis pass: every step must move forward in time.
    const OSType visual = VisualMediaCharacteristic;
    TimeValue time = 0, next = 0, duration = 1;
    for (int steps = 0; duration != 0; steps++) {
        GetMovieNextInterestingTime(movie, nextTimeMediaSample, 1, &visual, time, 0x00010000, &next,
                                    &duration);
        if (duration != 0 && (next <= time || steps > (1 << 22)))
            __builtin_trap();
        time = next;
    }
    DisposeMovie(movie);
}
