// Questions about movies, tracks and media, and stepping through the
// samples of a movie. Every call sets GetMoviesError (invalidMovie,
// invalidTrack or invalidMedia for a null object).
#pragma once

#include "toolbox/image_description.h"
#include "toolbox/types.h"

// The media handler of a media: here the media itself answers for it.
using MediaHandler = MediaRecord *;

constexpr OSType VideoMediaType = FOUR_CHAR_CODE("vide");
constexpr OSType SoundMediaType = FOUR_CHAR_CODE("soun");
constexpr OSType TextMediaType = FOUR_CHAR_CODE("text");
constexpr OSType TimeCodeMediaType = FOUR_CHAR_CODE("tmcd");
constexpr OSType VisualMediaCharacteristic = FOUR_CHAR_CODE("eyes");
constexpr OSType AudioMediaCharacteristic = FOUR_CHAR_CODE("ears");
constexpr OSType kCharacteristicHasVideoFrameRate = FOUR_CHAR_CODE("vfrr");

// Flags of GetMovieIndTrackType.
constexpr long movieTrackMediaType = 1L << 0;
constexpr long movieTrackCharacteristic = 1L << 1;
constexpr long movieTrackEnabledOnly = 1L << 2;

// Flags of GetMovieNextInterestingTime.
constexpr short nextTimeMediaSample = 1 << 0;
constexpr short nextTimeMediaEdit = 1 << 1;
constexpr short nextTimeTrackEdit = 1 << 2;
constexpr short nextTimeSyncSample = 1 << 3;
constexpr short nextTimeStep = 1 << 4;
constexpr short nextTimeEdgeOK = 1 << 14;

// Matrix types of GetMatrixType.
constexpr short identityMatrixType = 0;
constexpr short translateMatrixType = 1;
constexpr short scaleMatrixType = 2;
constexpr short scaleTranslateMatrixType = 3;
constexpr short linearMatrixType = 4;          // rotates or skews
constexpr short linearTranslateMatrixType = 5; // rotates or skews, and moves
constexpr short perspectiveMatrixType = 6;

// The movie box: the bounds of its enabled visual tracks' rectangles (track
// header size through the track matrix), through the movie matrix.
void GetMovieBox(Movie theMovie, Rect *boxRect);
TimeValue GetMovieDuration(Movie theMovie); // movie time units
TimeScale GetMovieTimeScale(Movie theMovie);
void GetMovieMatrix(Movie theMovie, MatrixRecord *matrix);
void GetTrackMatrix(Track theTrack, MatrixRecord *matrix);
short GetMatrixType(const MatrixRecord *m);

// The index-th (1 and up) track, in track order, whose media type (flag
// movieTrackMediaType) or characteristic (movieTrackCharacteristic: 'eyes'
// for visual media, 'ears' for sound, 'vfrr' for video) is queryType; with
// movieTrackEnabledOnly only enabled tracks count. nullptr when none.
Track GetMovieIndTrackType(Movie theMovie, long index, OSType queryType, long flags);
long GetMovieTrackCount(Movie theMovie);
Track GetMovieIndTrack(Movie theMovie, long index); // 1 and up; nullptr past the end
Media GetTrackMedia(Track theTrack);
Boolean GetTrackEnabled(Track theTrack);
Movie GetTrackMovie(Track theTrack);
Track GetMediaTrack(Media theMedia);

MediaHandler GetMediaHandler(Media theMedia);
// The media type ('vide', 'soun', ...); creatorName (may be nullptr) gets an
// empty string and creatorManufacturer (may be nullptr) 0.
void GetMediaHandlerDescription(Media theMedia, OSType *mediaType, Str255 creatorName,
                                OSType *creatorManufacturer);
long GetMediaSampleCount(Media theMedia);
TimeValue64 GetMediaDisplayDuration(Media theMedia); // media time units
TimeScale GetMediaTimeScale(Media theMedia);
long GetMediaSampleDescriptionCount(Media theMedia);
// Resizes descH and fills it with description `index` (1 and up). For
// video media it is an ImageDescription followed by the file's extension
// atoms (see image_description.h); for other media a SampleDescription
// followed by the rest of the file's entry, as it is in the file.
void GetMediaSampleDescription(Media theMedia, long index, SampleDescriptionHandle descH);

// Stepping. With nextTimeMediaSample and the characteristic 'eyes' (or the
// media type 'vide'): the start (movie time) and duration (movie time) of
// the first video sample, in display order, whose start is strictly after
// `time` (at or after with nextTimeEdgeOK); interestingDuration 0 and
// interestingTime -1 when no sample is left. The rate must be positive.
void GetMovieNextInterestingTime(Movie theMovie, short interestingTimeFlags, short numMediaTypes,
                                 const OSType *whichMediaTypes, TimeValue time, Fixed rate,
                                 TimeValue *interestingTime, TimeValue *interestingDuration);

// The exact start, on the movie's timeline, of the video sample (the one
// stepping goes through) shown at movie time `time`: *start units of
// 1/(*scale) second, where *scale is the least common multiple of the movie's
// and the video media's time scales. Negative when the track's first edit
// hides the sample's beginning. paramErr when no sample is shown at `time`
// or the scale would not fit.
OSErr GetMovieVideoSampleStart(Movie theMovie, TimeValue time, int64_t *start, TimeScale *scale);

// Whether every sample of the video track (the one stepping goes through)
// decodes on its own with the track's sample description: a codec that codes
// each frame by itself, every sample a sync sample, stored in display order.
// Such samples can be taken into a new media unchanged.
Boolean MovieVideoSamplesStandAlone(Movie theMovie);

// The compressed bytes of the video sample shown at movie time `time` into
// `data` (resized to hold them), their count in *size.
OSErr GetMovieVideoSample(Movie theMovie, TimeValue time, Handle data, long *size);
