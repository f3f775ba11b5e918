// The output movie: created under the temporary name with the source's
// content range of every track; with a 3:2 cadence the copied video is
// replaced by a new, empty video track that the reconstruction fills.
#include "movie/movie.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "console/console.h"
#include "movie/output_timing.h"
#include "runstate/runstate.h"

namespace {

// The new video's sample duration and time scale, set when it is made.
outputtiming outtiming;

} // namespace

TimeValue moutframeduration() {
    return outtiming.duration;
}

int mgetistart(const detection &det) {
    // Source movie time of frame det.gsfirst: units of gsmo_time_scale, the
    // division first, truncated toward zero.
    return int(gsmo_time_scale * (det.gsfirst / gsfps));
}

int mgetiend(const records &recs, const detection &det) {
    // With a 3:2 cadence the range ends after the last source frame that the
    // range's last entry takes, so that the sound lasts as long as the
    // pictures made from those frames; otherwise at frame det.gslast.
    int end = det.gslast;
    if (det.gsremove == removepulldown && det.gslastpux >= det.gsfirstpux &&
        det.gslastpux < recs.numpux) {
        const pullrec &last = recs.pux[det.gslastpux];
        end = (last.first > last.second ? last.first : last.second) + 1;
    }
    return int(gsmo_time_scale * (end / gsfps));
}

void mopenoutmovie(const char *path, const records &recs, const detection &det) {
    // The driver has made the file already, exclusively and beside the
    // output, before the analysis; it is made here when it is not there.
    // Never through a link of that name. Both early failures end with status
    // -1 (255): the run has failed, whatever was asked of it.
    gsotempname = path;
    int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int e = errno;
        failoutput("cannot make its temporary file %s: %s", path, std::strerror(e));
    }
    close(fd);

    OSErr err = NativePathNameToFSSpec(path, &gsfs, 0);
    if (err != noErr)
        failoutputwrite("cannot name the movie file", err);

    err = CreateMovieFile(&gsfs, FOUR_CHAR_CODE("TVOD"), smCurrentScript,
                          createMovieFileDeleteCurFile | createMovieFileDontCreateResFile |
                              newMovieDontAskUnresolvedDataRefs,
                          &gssResRefNum, &gsomo);
    if (err != noErr)
        failoutputwrite("cannot make the movie file", err);

    if (det.gsremove != removepulldown) {
        // Every track's content range, starting at time 0 of the new movie.
        int istart = mgetistart(det);
        int iend = mgetiend(recs, det);
        err = InsertMovieSegment(gsmo, gsomo, istart, iend - istart, 0);
        if (err != noErr)
            failoutputwrite("cannot copy the tracks of the source into the movie", err);
        return;
    }

    // With the cadence removed, every output sample lasts exactly 5/4 of a
    // source frame, and the other tracks copy exactly the stretch of the
    // source's timeline that the output pictures cover: from the start of
    // the range's first source frame, for as long as the new video lasts.
    outtiming = outputframetiming(gssampleCount, gsduration, gstimeScale);
    if (outtiming.scale <= 0)
        failsource("no frame duration of the converted video follows from its %d samples "
                   "over %lld units of 1/%lld s",
                   gssampleCount, static_cast<long long>(gsduration),
                   static_cast<long long>(gstimeScale));
    int64_t first = 0;
    TimeScale firstscale = 0;
    const int firsttime =
        det.gsfirst >= 0 && det.gsfirst < recs.numrx ? recs.rx[det.gsfirst].mt : mgetistart(det);
    if (GetMovieVideoSampleStart(gsmo, firsttime, &first, &firstscale) != noErr) {
        // No exact start known: the frame's movie time.
        first = firsttime;
        firstscale = gsmo_time_scale;
    }
    const int64_t frames = int64_t(det.gslastpux) - det.gsfirstpux + 1;
    const exactrange range = soundrange(first, firstscale, frames, outtiming);
    err = InsertMovieSegmentExact(gsmo, gsomo, range.start, range.duration, range.scale);
    if (err != noErr)
        failoutputwrite("cannot copy the tracks of the source into the movie", err);
    TimeScale timescale = outtiming.scale;

    // Remove every copied video track; the later tracks move down by one,
    // so the same index is looked at again.
    for (long n = 1; n <= GetMovieTrackCount(gsomo);) {
        Track track = GetMovieIndTrack(gsomo, n);
        Media media = GetTrackMedia(track);
        OSType mediatype = 0;
        GetMediaHandlerDescription(media, &mediatype, nullptr, nullptr);
        if (mediatype == VideoMediaType) {
            DisposeMovieTrack(track);
        } else {
            n++;
        }
    }

    gsotrack = NewMovieTrack(gsomo, Fixed(gsmoxsize) << 16, Fixed(gsmoysize) << 16, 0);
    if ((err = GetMoviesError()) != noErr)
        failoutputwrite("cannot make the track of the converted video", err);
    // No data reference: the samples go into the output file itself.
    gsomedia = NewTrackMedia(gsotrack, VideoMediaType, timescale, nullptr, 0);
    if ((err = GetMoviesError()) != noErr)
        failoutputwrite("cannot make the media of the converted video", err);
    // The samples' spool is made here, beside the output.
    if ((err = BeginMediaEdits(gsomedia)) != noErr)
        failoutputwrite("cannot begin the converted video", err);
}

void mcloseoutmovie(const char *path, const detection &det) {
    if (det.gsremove == removepulldown) {
        EndMediaEdits(gsomedia);
        TimeValue duration = GetMediaDuration(gsomedia);
        const OSErr err = InsertMediaIntoTrack(gsotrack, 0, 0, duration, 0x00010000);
        if (err != noErr)
            failoutputwrite("cannot place the converted video in its track", err);
    } else {
        std::printf("movie might need to get flattened via mvpack\n");
    }

    // The path as the movie's name, length-prefixed (at most 255 bytes).
    Str255 name;
    size_t len = std::strlen(path);
    if (len > 255)
        len = 255;
    name[0] = (unsigned char)len;
    std::memcpy(name + 1, path, len);
    short resid = movieInDataForkResID;
    OSErr err = AddMovieResource(gsomo, gssResRefNum, &resid, name);
    if (err != noErr)
        failoutputwrite("cannot write the movie", err);
    CloseMovieFile(gssResRefNum);
    std::fflush(stdout);
}
