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

#include <utility>

#include "console/console.h"
#include "movie/output_timing.h"
#include "runstate/runstate.h"

outputmovie::outputmovie(outputmovie &&other) noexcept
    : gsoutname(std::move(other.gsoutname)), gsotempname(std::move(other.gsotempname)),
      gsomo(other.gsomo), gsotrack(other.gsotrack), gsomedia(other.gsomedia),
      gssResRefNum(other.gssResRefNum), gsfs(other.gsfs), outtiming(other.outtiming),
      sourcedesc(other.sourcedesc), nativedata(other.nativedata) {
    other.gsomo = nullptr;
    other.gsotrack = nullptr;
    other.gsomedia = nullptr;
    other.sourcedesc = nullptr;
    other.nativedata = nullptr;
}

outputmovie::~outputmovie() {
    if (nativedata)
        DisposeHandle(nativedata);
    if (sourcedesc)
        DisposeHandle(reinterpret_cast<Handle>(sourcedesc));
    if (gsomo)
        DisposeMovie(gsomo);
}

TimeValue moutframeduration(const outputmovie &out) {
    return out.outtiming.duration;
}

int mgetistart(const sourcemovie &src, const detection &det) {
    // Source movie time of frame det.gsfirst: units of src.gsmo_time_scale, the
    // division first, truncated toward zero.
    return int(src.gsmo_time_scale * (det.gsfirst / src.gsfps));
}

int mgetiend(const sourcemovie &src, const records &recs, const detection &det) {
    // With a 3:2 cadence the range ends after the last source frame that the
    // range's last entry takes, so that the sound lasts as long as the
    // pictures made from those frames; otherwise at frame det.gslast.
    int end = det.gslast;
    if (det.gsremove == removepulldown && det.gslastpux >= det.gsfirstpux &&
        det.gslastpux < recs.numpux) {
        const pullrec &last = recs.pux[det.gslastpux];
        end = (last.first > last.second ? last.first : last.second) + 1;
    }
    return int(src.gsmo_time_scale * (end / src.gsfps));
}

outputmovie mopenoutmovie(const sourcemovie &src, const char *path, const std::string &outname,
                          const records &recs, const detection &det) {
    outputmovie out;
    out.gsoutname = outname;
    // The driver has made the file already, exclusively and beside the
    // output, before the analysis; it is made here when it is not there.
    // Never through a link of that name. Both early failures end with status
    // -1 (255): the run has failed, whatever was asked of it.
    out.gsotempname = path;
    int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int e = errno;
        failoutput(out, "cannot make its temporary file %s: %s", path, std::strerror(e));
    }
    close(fd);

    OSErr err = NativePathNameToFSSpec(path, &out.gsfs, 0);
    if (err != noErr)
        failoutputwrite(out, "cannot name the movie file", err);

    err = CreateMovieFile(&out.gsfs, FOUR_CHAR_CODE("TVOD"), smCurrentScript,
                          createMovieFileDeleteCurFile | createMovieFileDontCreateResFile |
                              newMovieDontAskUnresolvedDataRefs,
                          &out.gssResRefNum, &out.gsomo);
    if (err != noErr)
        failoutputwrite(out, "cannot make the movie file", err);

    if (det.gsremove != removepulldown) {
        // Every track's content range, starting at time 0 of the new movie.
        int istart = mgetistart(src, det);
        int iend = mgetiend(src, recs, det);
        err = InsertMovieSegment(src.gsmo, out.gsomo, istart, iend - istart, 0);
        if (err != noErr)
            failoutputwrite(out, "cannot copy the tracks of the source into the movie", err);
        return out;
    }

    // With the cadence removed, every output sample lasts exactly 5/4 of a
    // source frame, and the other tracks copy exactly the stretch of the
    // source's timeline that the output pictures cover: from the start of
    // the range's first source frame, for as long as the new video lasts.
    out.outtiming = outputframetiming(src.gssampleCount, src.gsduration, src.gstimeScale);
    if (out.outtiming.scale <= 0)
        failsource(src,
                   "no frame duration of the converted video follows from its %d samples "
                   "over %lld units of 1/%lld s",
                   src.gssampleCount, static_cast<long long>(src.gsduration),
                   static_cast<long long>(src.gstimeScale));
    int64_t first = 0;
    TimeScale firstscale = 0;
    const int firsttime = det.gsfirst >= 0 && det.gsfirst < recs.numrx ? recs.rx[det.gsfirst].mt
                                                                       : mgetistart(src, det);
    if (GetMovieVideoSampleStart(src.gsmo, firsttime, &first, &firstscale) != noErr) {
        // No exact start known: the frame's movie time.
        first = firsttime;
        firstscale = src.gsmo_time_scale;
    }
    const int64_t frames = int64_t(det.gslastpux) - det.gsfirstpux + 1;
    const exactrange range = soundrange(first, firstscale, frames, out.outtiming);
    err = InsertMovieSegmentExact(src.gsmo, out.gsomo, range.start, range.duration, range.scale);
    if (err != noErr)
        failoutputwrite(out, "cannot copy the tracks of the source into the movie", err);
    TimeScale timescale = out.outtiming.scale;

    // Remove every copied video track; the later tracks move down by one,
    // so the same index is looked at again.
    for (long n = 1; n <= GetMovieTrackCount(out.gsomo);) {
        Track track = GetMovieIndTrack(out.gsomo, n);
        Media media = GetTrackMedia(track);
        OSType mediatype = 0;
        GetMediaHandlerDescription(media, &mediatype, nullptr, nullptr);
        if (mediatype == VideoMediaType) {
            DisposeMovieTrack(track);
        } else {
            n++;
        }
    }

    out.gsotrack =
        NewMovieTrack(out.gsomo, Fixed(src.gsmoxsize) << 16, Fixed(src.gsmoysize) << 16, 0);
    if ((err = GetMoviesError()) != noErr)
        failoutputwrite(out, "cannot make the track of the converted video", err);
    // No data reference: the samples go into the output file itself.
    out.gsomedia = NewTrackMedia(out.gsotrack, VideoMediaType, timescale, nullptr, 0);
    if ((err = GetMoviesError()) != noErr)
        failoutputwrite(out, "cannot make the media of the converted video", err);
    // The samples' spool is made here, beside the output.
    if ((err = BeginMediaEdits(out.gsomedia)) != noErr)
        failoutputwrite(out, "cannot begin the converted video", err);
    return out;
}

void mcloseoutmovie(outputmovie &out, const char *path, const detection &det) {
    if (det.gsremove == removepulldown) {
        EndMediaEdits(out.gsomedia);
        TimeValue duration = GetMediaDuration(out.gsomedia);
        const OSErr err = InsertMediaIntoTrack(out.gsotrack, 0, 0, duration, 0x00010000);
        if (err != noErr)
            failoutputwrite(out, "cannot place the converted video in its track", err);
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
    OSErr err = AddMovieResource(out.gsomo, out.gssResRefNum, &resid, name);
    if (err != noErr)
        failoutputwrite(out, "cannot write the movie", err);
    CloseMovieFile(out.gssResRefNum);
    std::fflush(stdout);
}
