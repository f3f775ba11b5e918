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

namespace {

// Frames a second the converted video's timecode counts: 24, non-drop, as
// film is counted at 24000/1001 frames a second.
constexpr int kFilmTimeCodeFrames = 24;

// A movie time scale whose unit (0.1 ms) is small against a millisecond.
constexpr int32_t kFineMovieScale = 10000;

// The frame that holds the first field an entry takes of its picture, and
// which of the frame's fields (0 the earlier, 1 the later) that is.
void firstfieldof(const pullrec &entry, int *frame, int *field) {
    *frame = entry.first;
    *field = 0;
    if (entry.kind == pullframe && entry.first != entry.second)
        *field = 1; // the later field of `first` woven with the next frame's
    else if (entry.kind == pullfield)
        *field = entry.laterfield;
}

} // namespace

namespace {

// The first kept source frame: the one the range's first pull-list entry
// starts with (det.gsfirst without an entry), its exact start on the
// source's timeline, and where the film picture it begins lies from that
// start, in half-fields: frames of film with a cadence phase move the start
// to the picture's own instant, others start with their frame.
sourcetime firstframestart(const sourcemovie &src, const records &recs, const detection &det,
                           int *halffields) {
    int frame = det.gsfirst;
    *halffields = 0;
    if (det.gsfirstpux >= 0 && det.gsfirstpux < recs.numpux) {
        const pullrec &entry = recs.pux[det.gsfirstpux];
        int field = 0;
        firstfieldof(entry, &frame, &field);
        if (frame >= 0 && frame < recs.numrx && entry.kind != pullblend) {
            const framerec &f = recs.rx[frame];
            if (f.video == videonone && f.cutphase >= 0 && f.cutphase < phasecount)
                *halffields = filmpicturestart((frame + f.cutphase) % phasecount, field,
                                               f.cadence == cadenceadvanced);
        }
    }
    if (frame < 0 || frame >= recs.numrx)
        frame = det.gsfirst;
    const int movietime =
        frame >= 0 && frame < recs.numrx ? recs.rx[frame].mt : mgetistart(src, det);
    sourcetime t;
    if (GetMovieVideoSampleStart(src.gsmo, movietime, &t.start, &t.scale) != noErr) {
        // No exact start known: the frame's movie time.
        t.start = movietime;
        t.scale = src.gsmo_time_scale;
    }
    return t;
}

} // namespace

sourcetime firstpicturestart(const sourcemovie &src, const records &recs, const detection &det) {
    int halffields = 0;
    const sourcetime t = firstframestart(src, recs, det, &halffields);
    return shiftbyhalffields(t, halffields, src.gssampleCount, src.gsduration, src.gstimeScale);
}

bool firstframetimecode(const sourcemovie &src, const records &recs, const detection &det,
                        MovieTimeCode *tc) {
    int halffields = 0;
    const sourcetime t = firstframestart(src, recs, det, &halffields);
    MovieTimeCode source;
    if (GetMovieTimeCodeAt(src.gsmo, t.start, t.scale, &source) != noErr)
        return false;
    // Hours, minutes and seconds as they are; the frames of the second
    // scaled to the film's count, rounded down.
    *tc = source;
    tc->framesPerSecond = short(kFilmTimeCodeFrames);
    tc->dropFrame = false;
    if (source.framesPerSecond > 0)
        tc->frames = short(source.frames * kFilmTimeCodeFrames / source.framesPerSecond);
    return true;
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
    // source's timeline that the output pictures cover: from the instant the
    // range's first film picture began, for as long as the new video lasts.
    // Soft telecine: the coded frames are the film's, one output sample
    // each at film rate.
    out.outtiming = MovieVideoRepeatsFields(src.gsmo)
                        ? filmframetiming()
                        : outputframetiming(src.gssampleCount, src.gsduration, src.gstimeScale);
    if (out.outtiming.scale <= 0)
        failsource(src,
                   "no frame duration of the converted video follows from its %d samples "
                   "over %lld units of 1/%lld s",
                   src.gssampleCount, static_cast<long long>(src.gsduration),
                   static_cast<long long>(src.gstimeScale));
    const sourcetime first = firstpicturestart(src, recs, det);
    const int64_t frames = int64_t(det.gslastpux) - det.gsfirstpux + 1;
    const exactrange range = soundrange(first.start, first.scale, frames, out.outtiming);
    if (range.start < 0) {
        // The first picture began before the source's presentation: the
        // copied tracks start later than the video by that much, with
        // nothing before. The file states that delay in whole units of the
        // movie's time scale, rounded down: units of the range's, made fine
        // enough that the rounding stays far below a millisecond.
        const int32_t k = (kFineMovieScale + range.scale - 1) / range.scale;
        SetMovieTimeScale(out.gsomo, range.scale <= INT32_MAX / k ? range.scale * k : range.scale);
    }
    err = InsertMovieSegmentExact(src.gsmo, out.gsomo, range.start, range.duration, range.scale);
    if (err != noErr)
        failoutputwrite(out, "cannot copy the tracks of the source into the movie", err);
    TimeScale timescale = out.outtiming.scale;

    // The timecode of the first kept source frame, before its track goes.
    MovieTimeCode timecode;
    const bool hastimecode = firstframetimecode(src, recs, det, &timecode);

    // Remove every copied video track, and every timecode track: the new
    // video counts its own (below). The later tracks move down by one, so
    // the same index is looked at again.
    for (long n = 1; n <= GetMovieTrackCount(out.gsomo);) {
        Track track = GetMovieIndTrack(out.gsomo, n);
        Media media = GetTrackMedia(track);
        OSType mediatype = 0;
        GetMediaHandlerDescription(media, &mediatype, nullptr, nullptr);
        if (mediatype == VideoMediaType || mediatype == TimeCodeMediaType) {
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
    if (hastimecode && (err = SetTrackStartTimeCode(out.gsotrack, &timecode)) != noErr)
        failoutputwrite(out, "cannot give the converted video its timecode", err);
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
