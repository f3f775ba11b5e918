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

#include "runstate/runstate.h"

namespace {

[[noreturn]] void endrun(int status) {
    std::fflush(stdout);
    std::exit(status);
}

} // namespace

int mgetistart() {
    // Source movie time of frame gsfirst: units of gsmo_time_scale, the
    // division first, truncated toward zero.
    return int(gsmo_time_scale * (gsfirst / gsfps));
}

int mgetiend() {
    return int(gsmo_time_scale * (gslast / gsfps));
}

void mopenoutmovie(const char *path) {
    // The file is created exclusively: never through an existing file or a
    // link of that name. Both early failures end with status -1 (255): the
    // run has failed, whatever was asked of it.
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        int e = errno;
        std::printf("error in fopen for %s\n", path);
        std::fflush(stdout);
        errno = e;
        std::perror("fopen");
        endrun(-1);
    }
    close(fd);

    OSErr err = NativePathNameToFSSpec(path, &gsfs, 0);
    if (err != noErr) {
        std::printf("PathToFSSpec for name %s is error: %d\n", path, err);
        endrun(-1);
    }

    err = CreateMovieFile(&gsfs, FOUR_CHAR_CODE("TVOD"), smCurrentScript,
                          createMovieFileDeleteCurFile | createMovieFileDontCreateResFile |
                              newMovieDontAskUnresolvedDataRefs,
                          &gssResRefNum, &gsomo);
    if (err != noErr) {
        std::printf("error: CreateMovieFile for %s (%d)\n", path, err);
        endrun(-1);
    }

    // Every track's content range, starting at time 0 of the new movie.
    int istart = mgetistart();
    int iend = mgetiend();
    if (InsertMovieSegment(gsmo, gsomo, istart, iend - istart, 0) != noErr) {
        std::printf("error during InsertMovieSegment\n");
        endrun(-1);
    }

    // Time scale of the new media: the source video's media units per
    // second, unless a copied video track gives its own below.
    TimeScale timescale = TimeScale(gsfps * (double(gsduration) / gssampleCount));

    if (gsremove != removepulldown)
        return;

    // Remove every copied video track; the later tracks move down by one,
    // so the same index is looked at again.
    for (long n = 1; n <= GetMovieTrackCount(gsomo);) {
        Track track = GetMovieIndTrack(gsomo, n);
        Media media = GetTrackMedia(track);
        OSType mediatype = 0;
        GetMediaHandlerDescription(media, &mediatype, nullptr, nullptr);
        if (mediatype == VideoMediaType) {
            timescale = GetMediaTimeScale(media);
            DisposeMovieTrack(track);
        } else {
            n++;
        }
    }

    gsotrack = NewMovieTrack(gsomo, Fixed(gsmoxsize) << 16, Fixed(gsmoysize) << 16, 0);
    if (GetMoviesError() != noErr) {
        std::printf("error: NewMovieTrack \n");
        endrun(-1);
    }
    // No data reference: the samples go into the output file itself.
    gsomedia = NewTrackMedia(gsotrack, VideoMediaType, timescale, nullptr, 0);
    if (GetMoviesError() != noErr) {
        std::printf("error: NewTrackMedia \n");
        endrun(-1);
    }
    BeginMediaEdits(gsomedia);
}

void mcloseoutmovie(const char *path) {
    if (gsremove == removepulldown) {
        EndMediaEdits(gsomedia);
        TimeValue duration = GetMediaDuration(gsomedia);
        InsertMediaIntoTrack(gsotrack, 0, 0, duration, 0x00010000);
        if (GetMoviesError() != noErr) {
            std::printf("error: InsertMediaIntoTrack \n");
            endrun(-1);
        }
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
    if (err != noErr) {
        std::printf("AddMovieResource failed %d\n", err);
        endrun(-1);
    }
    CloseMovieFile(gssResRefNum);
    std::fflush(stdout);
}
