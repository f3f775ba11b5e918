// files/: data forks of POSIX files (open, read, write, create, delete,
// the Finder type and creator) and file specifications from paths. Depends
// on the public headers only; no FFmpeg. (No header of its own: the public
// files.h is its interface.)
//
// Data-fork access on POSIX files: open, read, write, close, create, delete,
// and the Finder type and creator kept in an extended attribute.
#include "toolbox/files.h"

#include "common/big_endian.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// File reference numbers of open data forks start here, away from the
// numbers of open movie files (1 and up).
constexpr short kFirstRefNum = 0x4000;
// Slots 0 to 63 give reference numbers 0x4000 to 0x403F, which fit in a short.
constexpr int kMaxOpenFiles = 64;
constexpr const char *kFinderInfoAttribute = "user.cadenzo.finderinfo";

// A negative fd marks a free slot; lookup and the search in FSpOpenDF both rely on it.
struct OpenFile {
    int fd = -1;
    bool writable = false;
};

std::array<OpenFile, kMaxOpenFiles> g_files;

// Codes without a case of their own, EIO among them, become ioErr.
OSErr errnoToOSErr(int e) {
    switch (e) {
    case ENOENT:
    case ENOTDIR:
        return fnfErr;
    case EACCES:
    case EPERM:
    case EROFS:
        return permErr;
    case EEXIST:
        return dupFNErr;
    case ENOSPC:
    case EDQUOT:
        return dskFulErr;
    case EMFILE:
    case ENFILE:
        return tmfoErr;
    case EISDIR:
    case ENAMETOOLONG:
        return paramErr;
    default:
        return ioErr;
    }
}

// Turns a reference number back into its slot, 0x4002 into slot 2. Null means the number is out of
// range or its slot is closed, which the callers report as rfNumErr.
OpenFile *lookup(short refNum) {
    int i = refNum - kFirstRefNum;
    if (i < 0 || i >= kMaxOpenFiles || g_files[size_t(i)].fd < 0)
        return nullptr;
    return &g_files[size_t(i)];
}

bool validSpec(const FSSpec *fileSpec) {
    return fileSpec && !fileSpec->path.empty();
}

// Type then creator, 8 bytes big-endian. A file system without extended
// attributes simply keeps none.
void writeFinderInfo(const char *path, OSType fileType, OSType creator) {
    // FSpGetFInfo reads the same layout back, type at byte 0 and creator at byte 4, so the two
    // must change together.
    unsigned char buf[8];
    WriteBigEndian32(buf, fileType);
    WriteBigEndian32(buf + 4, creator);
    (void)setxattr(path, kFinderInfoAttribute, buf, sizeof buf, 0);
}

} // namespace

OSErr FSpOpenDF(const FSSpec *fileSpec, signed char permission, short *refNum) {
    if (!validSpec(fileSpec) || !refNum)
        return paramErr;
    *refNum = 0;
    // The slot is found before the file is opened, so a full table needs no descriptor closed
    // again. The lowest free slot wins, which means a closed file's number is soon given to
    // another.
    int slot = -1;
    for (int i = 0; i < kMaxOpenFiles; ++i) {
        if (g_files[size_t(i)].fd < 0) {
            slot = i;
            break;
        }
    }
    if (slot < 0)
        return tmfoErr;
    int flags;
    bool writable;
    switch (permission) {
    case fsRdPerm:
        flags = O_RDONLY;
        writable = false;
        break;
    case fsWrPerm:
        flags = O_WRONLY;
        writable = true;
        break;
    case fsRdWrPerm:
        flags = O_RDWR;
        writable = true;
        break;
    // Tries for read and write first; the retry below settles for reading.
    case fsCurPerm:
        flags = O_RDWR;
        writable = true;
        break;
    default:
        return paramErr;
    }
    int fd = open(fileSpec->path.c_str(), flags | O_CLOEXEC);
    // Only fsCurPerm falls back; fsRdWrPerm on a read-only file fails with permErr. Clearing
    // `writable` makes a later FSWrite answer wrPermErr, and if the second open fails too, its
    // errno is the one reported.
    if (fd < 0 && permission == fsCurPerm && (errno == EACCES || errno == EROFS)) {
        fd = open(fileSpec->path.c_str(), O_RDONLY | O_CLOEXEC);
        writable = false;
    }
    if (fd < 0)
        return errnoToOSErr(errno);
    struct stat st;
    // A directory can be opened for reading, so the type is checked on the descriptor itself, and
    // anything but a regular file is closed again.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return paramErr;
    }
    // The slot is taken only here, so every failure above leaves it free.
    g_files[size_t(slot)] = OpenFile{fd, writable};
    *refNum = short(kFirstRefNum + slot);
    return noErr;
}

OSErr GetEOF(short refNum, long *logEOF) {
    OpenFile *f = lookup(refNum);
    if (!f)
        return rfNumErr;
    if (!logEOF)
        return paramErr;
    struct stat st;
    if (fstat(f->fd, &st) != 0)
        return errnoToOSErr(errno);
    *logEOF = long(st.st_size);
    return noErr;
}

OSErr FSRead(short refNum, long *count, void *buffPtr) {
    OpenFile *f = lookup(refNum);
    if (!f)
        return rfNumErr;
    // A null buffer is accepted when the count is zero, since nothing will be copied.
    if (!count || *count < 0 || (*count > 0 && !buffPtr))
        return paramErr;
    long want = *count;
    long done = 0;
    auto *p = static_cast<char *>(buffPtr);
    // read() may deliver less than asked, so it is repeated until the count is met or the file
    // ends. Asking for 10 bytes with 4 left gets 4, then 0, and returns eofErr with *count at 4.
    while (done < want) {
        ssize_t n = read(f->fd, p + done, size_t(want - done));
        if (n < 0) {
            // A signal arriving before any data is not a failure; the same read is tried again.
            if (errno == EINTR)
                continue;
            *count = done;
            return ioErr;
        }
        if (n == 0)
            break;
        done += long(n);
    }
    *count = done;
    return done < want ? eofErr : noErr;
}

OSErr FSWrite(short refNum, long *count, const void *buffPtr) {
    OpenFile *f = lookup(refNum);
    if (!f)
        return rfNumErr;
    if (!count || *count < 0 || (*count > 0 && !buffPtr))
        return paramErr;
    if (!f->writable)
        return wrPermErr;
    long want = *count;
    long done = 0;
    auto *p = static_cast<const char *>(buffPtr);
    // A write may be partial, so the rest is sent in further rounds. On an error *count tells how
    // many bytes did go out, and the file position has moved by as many.
    while (done < want) {
        ssize_t n = write(f->fd, p + done, size_t(want - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *count = done;
            return errnoToOSErr(errno);
        }
        done += long(n);
    }
    *count = done;
    return noErr;
}

OSErr FSClose(short refNum) {
    OpenFile *f = lookup(refNum);
    if (!f)
        return rfNumErr;
    // The slot is freed even when close() fails: Linux has released the descriptor by then, and
    // closing it again could hit another file that reused the number.
    int rc = close(f->fd);
    *f = OpenFile{};
    return rc == 0 ? noErr : ioErr;
}

OSErr FSpCreate(const FSSpec *fileSpec, OSType creator, OSType fileType, short /*scriptTag*/) {
    if (!validSpec(fileSpec))
        return paramErr;
    // O_EXCL makes an existing file fail with dupFNErr instead of being opened. The new file is
    // closed at once; writing needs FSpOpenDF.
    int fd = open(fileSpec->path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errnoToOSErr(errno);
    close(fd);
    // The creator comes first in this call's parameters, but writeFinderInfo takes the type first.
    writeFinderInfo(fileSpec->path.c_str(), fileType, creator);
    return noErr;
}

OSErr FSpDelete(const FSSpec *fileSpec) {
    if (!validSpec(fileSpec))
        return paramErr;
    if (unlink(fileSpec->path.c_str()) != 0)
        return errnoToOSErr(errno);
    return noErr;
}

OSErr FSpGetFInfo(const FSSpec *fileSpec, FInfo *fndrInfo) {
    if (!validSpec(fileSpec) || !fndrInfo)
        return paramErr;
    struct stat st;
    if (stat(fileSpec->path.c_str(), &st) != 0)
        return errnoToOSErr(errno);
    *fndrInfo = FInfo{0, 0, 0};
    unsigned char buf[8];
    ssize_t n = getxattr(fileSpec->path.c_str(), kFinderInfoAttribute, buf, sizeof buf);
    // A missing attribute, or one of another size, leaves the zeros set above, and the call still
    // succeeds.
    if (n == ssize_t(sizeof buf)) {
        fndrInfo->fdType = ReadBigEndian32(buf);
        fndrInfo->fdCreator = ReadBigEndian32(buf + 4);
    }
    return noErr;
}

OSErr FSpSetFInfo(const FSSpec *fileSpec, const FInfo *fndrInfo) {
    if (!validSpec(fileSpec) || !fndrInfo)
        return paramErr;
    // writeFinderInfo reports nothing, so this check is what turns a missing file into an error.
    struct stat st;
    if (stat(fileSpec->path.c_str(), &st) != 0)
        return errnoToOSErr(errno);
    writeFinderInfo(fileSpec->path.c_str(), fndrInfo->fdType, fndrInfo->fdCreator);
    return noErr;
}
