// Timecode: reading the timecode a movie's timecode track gives a time of
// its timeline, and giving a new video track a start timecode, which the
// written movie holds in a timecode track of its own that the video refers
// to.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

// A timecode as it is shown: hours, minutes, seconds and frames, with the
// counting it follows.
struct MovieTimeCode {
    short hours = 0;
    short minutes = 0;
    short seconds = 0;
    short frames = 0;          // 0 .. framesPerSecond - 1
    short framesPerSecond = 0; // frames counted a second (30 for 29.97 video)
    Boolean dropFrame = false; // 29.97 drop-frame counting (frames 0 and 1 skipped
                               // each minute but every tenth)
};

// The timecode that the movie's timecode track (the one its video refers
// to, else the first) gives at `time` units of 1/scale second of the movie's
// timeline: its first sample's timecode counted on by the whole timecode
// frames from the track's start to `time` (none before it). paramErr for a
// movie without a timecode track or with one that cannot be read, or a
// scale that is not positive; invalidMovie for a movie not opened from a
// file.
OSErr GetMovieTimeCodeAt(Movie theMovie, int64_t time, TimeScale scale, MovieTimeCode *tc);

// The timecode the samples of video track `theTrack` of a new movie start
// with; the written movie holds it in a timecode track that counts
// tc->framesPerSecond frames a second (non-drop unless tc->dropFrame), one
// frame for each of the video's samples, and that the video refers to.
// paramErr for a timecode out of range or a track that holds no new video.
OSErr SetTrackStartTimeCode(Track theTrack, const MovieTimeCode *tc);
