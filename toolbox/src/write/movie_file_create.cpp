// Movie files on the writing side: creating a file and its empty movie,
// writing a movie into its open file, and flattening a movie into a new one.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "movies/call_result.h"
#include "toolbox/movie_edit.h"
#include "toolbox/movies.h"
#include "write/movie_writer.h"

namespace {

OSErr codeOfErrno(int e) {
    switch (e) {
    case EEXIST:
        return dupFNErr;
    case EACCES:
    case EPERM:
    case EROFS:
        return permErr;
    case ENOENT:
    case ENOTDIR:
        return fnfErr;
    case ENOSPC:
    case EDQUOT:
        return dskFulErr;
    default:
        return ioErr;
    }
}

} // namespace

OSErr ErrnoFailureInternal(int e) {
    const OSErr err = codeOfErrno(e);
    NoteMoviesErrorCauseInternal(err, std::strerror(e));
    return err;
}

std::string DirectoryOfInternal(const std::string &path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

int CreateMovieFileExclusiveInternal(const std::string &path, bool deleteCurrent, OSErr *err) {
    *err = noErr;
    if (path.empty()) {
        *err = paramErr;
        return -1;
    }
    if (deleteCurrent) {
        // Remove the name only (a link is removed, never its target); a
        // directory of that name is not a movie file to replace.
        struct stat st;
        if (lstat(path.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) {
                *err = dupFNErr;
                return -1;
            }
            if (unlink(path.c_str()) != 0) {
                *err = ErrnoFailureInternal(errno);
                return -1;
            }
        }
    }
    // O_EXCL: should anything take the name between the removal and here,
    // the creation fails rather than writing through it.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        *err = ErrnoFailureInternal(errno);
    return fd;
}

OSErr CreateMovieFile(const FSSpec *fileSpec, OSType /*creator*/, short /*scriptTag*/,
                      long createMovieFileFlags, short *resRefNum, Movie *newmovie) {
    // The creator code and script belong to the Finder's file information,
    // which this file system does not keep; no resource fork is ever made.
    if (resRefNum)
        *resRefNum = 0;
    if (newmovie)
        *newmovie = nullptr;
    if (!fileSpec || !newmovie)
        return MoviesCallResult(paramErr);
    OSErr err = noErr;
    bool deleteCurrent = (createMovieFileFlags & createMovieFileDeleteCurFile) != 0;
    int fd = CreateMovieFileExclusiveInternal(fileSpec->path, deleteCurrent, &err);
    if (fd < 0)
        return MoviesCallResult(err);
    short ref = RegisterMovieFileInternal(fileSpec->path, true);
    if (ref == 0) {
        close(fd);
        unlink(fileSpec->path.c_str());
        return MoviesCallResult(memFullErr);
    }
    auto *movie = new MovieRecord;
    movie->path = fileSpec->path;
    movie->timeScale = 600;
    for (int i = 0; i < 3; i++)
        movie->matrix.matrix[i][i] = i == 2 ? 0x40000000 : 0x00010000;
    movie->writer.reset(new MovieWriter);
    movie->writer->fd = fd;
    movie->writer->directory = DirectoryOfInternal(fileSpec->path);
    LookupMovieFileInternal(ref)->movie = movie;
    if (resRefNum)
        *resRefNum = ref;
    *newmovie = movie;
    SetMoviesErrorInternal(noErr);
    return noErr;
}

OSErr AddMovieResource(Movie theMovie, short resRefNum, short *resId,
                       const unsigned char * /*resName*/) {
    // The movie goes into the data fork, the only place it can go here; the
    // resource name has no place in that form and is not written.
    if (!theMovie)
        return MoviesCallResult(invalidMovie);
    MovieFileRecord *file = LookupMovieFileInternal(resRefNum);
    if (!file)
        return MoviesCallResult(rfNumErr);
    if (!file->writable || !file->movie || !file->movie->writer)
        return MoviesCallResult(wrPermErr);
    MovieWriter *w = file->movie->writer.get();
    if (w->fd < 0) // already written: a movie file takes one movie
        return MoviesCallResult(wrPermErr);
    int fd = w->fd;
    w->fd = -1;
    OSErr err = WriteMovieToFileInternal(theMovie, fd, file->path);
    if (err != noErr)
        return MoviesCallResult(err);
    if (resId)
        *resId = movieInDataForkResID;
    SetMoviesErrorInternal(noErr);
    return noErr;
}

void FlattenMovie(Movie theMovie, long /*movieFlattenFlags*/, const FSSpec *theFile,
                  OSType /*creator*/, short /*scriptTag*/, long createMovieFileFlags, short *resId,
                  const unsigned char * /*resName*/) {
    // Every written movie is self-contained and kept in the data fork, which
    // is what flattening asks for; the flags that choose otherwise do not
    // apply here.
    if (!theMovie || !theFile) {
        MoviesCallResult(paramErr);
        return;
    }
    OSErr err = noErr;
    int fd = CreateMovieFileExclusiveInternal(
        theFile->path, (createMovieFileFlags & createMovieFileDeleteCurFile) != 0, &err);
    if (fd < 0) {
        MoviesCallResult(err);
        return;
    }
    err = WriteMovieToFileInternal(theMovie, fd, theFile->path);
    if (err != noErr) {
        unlink(
            theFile->path.c_str()); // ours since the exclusive creation; half a movie helps no one
        MoviesCallResult(err);
        return;
    }
    if (resId)
        *resId = movieInDataForkResID;
    SetMoviesErrorInternal(noErr);
}

void MovieWriterDeleter::operator()(MovieWriter *w) const {
    if (w && w->fd >= 0)
        close(w->fd);
    delete w;
}
