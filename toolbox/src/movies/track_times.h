// Times of a track of a movie opened from a file: its media's times and
// the movie's, through the first edit of the track's edit list.
#pragma once

#include <climits>
#include <cstdint>

#include "atoms/atom_reader.h"

// The first edit that shows media: leading empty edits move it later.
struct FirstEdit {
    int64_t movieStart = 0; // movie time where the media starts showing
    int64_t mediaTime = 0;  // media time shown there
    int64_t movieEnd = INT64_MAX;
};
FirstEdit FirstShowingEdit(const AtomTrack &t);

// Movie time of a media time of a track, rounded up, through the track's
// first edit (leading empty edits move it later).
int64_t MediaToMovieTime(const AtomTrack &t, uint32_t movieTimeScale, int64_t mediaTime);
// Media time at a movie time, rounded down.
int64_t MovieToMediaTime(const AtomTrack &t, uint32_t movieTimeScale, int64_t movieTime);
