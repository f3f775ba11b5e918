// Making movies: new movie files, segment copies, new tracks and media,
// adding samples, and writing the movie into its file.
#pragma once

#include "toolbox/image_description.h"
#include "toolbox/types.h"

// Flags of CreateMovieFile and FlattenMovie.
constexpr long createMovieFileDeleteCurFile = 0x80000000L;
constexpr long createMovieFileDontCreateResFile = 0x10000000L;
constexpr long newMovieDontAskUnresolvedDataRefs = 0x00000004L;
constexpr long flattenAddMovieToDataFork = 0x00000001L;
constexpr short movieInDataForkResID = -1;
constexpr short smCurrentScript = -2;

// The container of a movie file, which follows its name: MP4 for a name
// ending in .mp4, Matroska for .mkv, MXF for .mxf (in any case), QuickTime
// for any other name. Its words for a message ("an MP4 file") and the
// ending its files have ("mp4", "mkv", "mxf", "mov").
const char *MovieFileContainerName(const char *path);
const char *MovieFileEnding(const char *path);

// Whether the movie file named `path` can hold a new video track of `code`
// (width x height pixels, progressive, `rate` frames a second) and a copy of
// every track of `source` (may be nullptr) that is neither video nor
// timecode (a new video's timecode is written anew, SetTrackStartTimeCode): the
// container's muxer is asked to write the file's header for them, into
// nothing. noErr; noCodecErr with *refused the sample format and
// *refusedMedia the media type ('vide', 'soun', ...) of the first track it
// refuses; memFullErr.
OSErr MovieFileCanHold(const char *path, OSType code, short width, short height, double rate,
                       Movie source, OSType *refused, OSType *refusedMedia);

// Creates (or with createMovieFileDeleteCurFile replaces) the movie file of
// `fileSpec`, opens it for writing and makes an empty movie for it.
OSErr CreateMovieFile(const FSSpec *fileSpec, OSType creator, short scriptTag,
                      long createMovieFileFlags, short *resRefNum, Movie *newmovie);

// Copies [srcIn, srcIn + srcDuration) of every track of srcMovie (movie time
// of srcMovie) into dstMovie at dstIn (movie time of dstMovie).
OSErr InsertMovieSegment(Movie srcMovie, Movie dstMovie, TimeValue srcIn, TimeValue srcDuration,
                         TimeValue dstIn);

// InsertMovieSegment with the range in units of 1/scale second of srcMovie's
// timeline, finer than its movie time scale where that is needed: the range
// is kept exactly (PCM sound is cut on the sample nearest to its ends).
// dstIn is 0: copies start at the new movie's time 0. srcIn may lie before
// srcMovie's time 0: what the source does not show there stays empty, and
// each copied track starts as much later in the new movie.
OSErr InsertMovieSegmentExact(Movie srcMovie, Movie dstMovie, int64_t srcIn, int64_t srcDuration,
                              TimeScale scale);

void DisposeMovieTrack(Track theTrack);

// A new track of width x height (16.16) and volume (8.8); GetMoviesError
// tells a failure.
Track NewMovieTrack(Movie theMovie, Fixed width, Fixed height, ShortFixed trackVolume);

// A new, empty media of `mediaType` for the track. A null data reference
// keeps the samples in the movie's own file.
Media NewTrackMedia(Track theTrack, OSType mediaType, TimeScale timeScale, Handle dataRef,
                    OSType dataRefType);

OSErr BeginMediaEdits(Media theMedia);
OSErr EndMediaEdits(Media theMedia);

// Appends `numberOfSamples` samples of `size` bytes from dataIn at inOffset,
// each lasting durationPerSample media units. sampleFlags 0: sync sample.
OSErr AddMediaSample(Media theMedia, Handle dataIn, long inOffset, unsigned long size,
                     TimeValue durationPerSample, SampleDescriptionHandle sampleDescriptionH,
                     long numberOfSamples, short sampleFlags, TimeValue *sampleTime);

// AddMediaSample for samples added in decode order that are shown
// `displayOffset` (>= 0) media units after their decode time, the sum of
// the durations of the samples before them (B-frames' references are shown
// after the B-frames decoded next). The media's time is its display time,
// moved back by the least display delay of its samples, so that its first
// picture shows at media time 0 as without offsets.
OSErr AddMediaSampleShownAfter(Media theMedia, Handle dataIn, long inOffset, unsigned long size,
                               TimeValue durationPerSample, TimeValue displayOffset,
                               SampleDescriptionHandle sampleDescriptionH, long numberOfSamples,
                               short sampleFlags, TimeValue *sampleTime);

// Appends the video sample of `source` shown at `time` (movie time), byte
// for byte, as AddMediaSample would with the bytes GetMovieVideoSample
// gives, one sample of durationPerSample media units. The bytes are not read
// now: the written movie copies them from the source's file, which stays
// open for it (also after the source movie is disposed).
OSErr AddMediaSampleFromMovie(Media theMedia, Movie source, TimeValue time,
                              TimeValue durationPerSample,
                              SampleDescriptionHandle sampleDescriptionH, short sampleFlags);

TimeValue GetMediaDuration(Media theMedia);

// Places [mediaTime, mediaTime + mediaDuration) of the track's media at
// trackStart (movie time) at mediaRate (16.16, 1.0 = 0x10000).
OSErr InsertMediaIntoTrack(Track theTrack, TimeValue trackStart, TimeValue mediaTime,
                           TimeValue mediaDuration, Fixed mediaRate);

// Writes the movie into the open movie file resRefNum.
OSErr AddMovieResource(Movie theMovie, short resRefNum, short *resId, const unsigned char *resName);

// Writes a self-contained copy of the movie into a new file; GetMoviesError
// tells a failure.
void FlattenMovie(Movie theMovie, long movieFlattenFlags, const FSSpec *theFile, OSType creator,
                  short scriptTag, long createMovieFileFlags, short *resId,
                  const unsigned char *resName);

void SetMovieTimeScale(Movie theMovie, TimeScale timeScale);
void SetMediaTimeScale(Media theMedia, TimeScale scale);
