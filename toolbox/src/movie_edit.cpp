// Making movies. Not built yet: every call fails with unimpErr so that no
// caller takes a movie for written.
#include "toolbox/movie_edit.h"

#include "movie_internal.h"
#include "toolbox/movies.h"

namespace {
constexpr OSErr unimpErr = -4;
// Records the error as well as returning it, because the calls below that return nothing, a
// pointer or a duration have no result code to give.
OSErr unbuilt() {
    SetMoviesErrorInternal(unimpErr);
    return unimpErr;
}
} // namespace

// As in the other calls here, the output parameters are never written, so a caller must check the
// result before reading them.
OSErr CreateMovieFile(const FSSpec *, OSType, short, long, short *, Movie *) {
    return unbuilt();
}
OSErr InsertMovieSegment(Movie, Movie, TimeValue, TimeValue, TimeValue) {
    return unbuilt();
}
void DisposeMovieTrack(Track) {
    unbuilt();
}
Track NewMovieTrack(Movie, Fixed, Fixed, ShortFixed) {
    unbuilt();
    return nullptr;
}
Media NewTrackMedia(Track, OSType, TimeScale, Handle, OSType) {
    unbuilt();
    return nullptr;
}
OSErr BeginMediaEdits(Media) {
    return unbuilt();
}
OSErr EndMediaEdits(Media) {
    return unbuilt();
}
OSErr AddMediaSample(Media, Handle, long, unsigned long, TimeValue, SampleDescriptionHandle, long,
                     short, TimeValue *) {
    return unbuilt();
}
TimeValue GetMediaDuration(Media) {
    // Zero could pass for the length of an empty media; the recorded error is what tells the two
    // apart.
    unbuilt();
    return 0;
}
OSErr InsertMediaIntoTrack(Track, TimeValue, TimeValue, TimeValue, Fixed) {
    return unbuilt();
}
OSErr AddMovieResource(Movie, short, short *, const unsigned char *) {
    return unbuilt();
}
void FlattenMovie(Movie, long, const FSSpec *, OSType, short, long, short *,
                  const unsigned char *) {
    unbuilt();
}
void SetMovieTimeScale(Movie, TimeScale) {
    unbuilt();
}
void SetMediaTimeScale(Media, TimeScale) {
    unbuilt();
}

// Both deleters free nothing, whatever pointer they get, so a type that comes to own resources
// needs a real body here.
void MovieWriterDeleter::operator()(MovieWriter *) const {}
void MediaEditDeleter::operator()(MediaEdit *) const {}
