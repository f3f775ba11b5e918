/*
 * Gives FFmpeg's I/O layer write and seek callbacks over a file descriptor reached through the
 * opaque pointer, and sorts FFmpeg errors into OSErr codes.
 */
#include "common/fd_output.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

#include "common/ffmpeg_failure.h"

int WriteToFdInternal(void *opaque, uint8_t *buf, int size) {
    const int fd = *static_cast<int *>(opaque);
    int done = 0;
    while (done < size) {
        ssize_t n = write(fd, buf + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A zero return sets no errno, so EIO stands in; retrying it could loop forever.
        if (n <= 0)
            return AVERROR(n < 0 ? errno : EIO);
        done += int(n);
    }
    return size;
}

int64_t SeekFdInternal(void *opaque, int64_t offset, int whence) {
    const int fd = *static_cast<int *>(opaque);
    // A size query, answered without moving the file position.
    if (whence & AVSEEK_SIZE) {
        struct stat st;
        return fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    // lseek does not know FFmpeg's force flag, so it is masked off.
    off_t r = lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return r < 0 ? AVERROR(errno) : int64_t(r);
}

OSErr WriteFailureInternal(int ret) {
    // An exhausted quota counts as a full disk.
    if (ret == AVERROR(ENOSPC) || ret == AVERROR(EDQUOT))
        return FfmpegFailure(dskFulErr, ret);
    if (ret == AVERROR(ENOMEM))
        return FfmpegFailure(memFullErr, ret);
    return FfmpegFailure(ioErr, ret);
}
