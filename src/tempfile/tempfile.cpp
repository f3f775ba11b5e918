#include "tempfile/tempfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::FILE *opentempforwriting(const char *path) {
    // O_NONBLOCK: a FIFO put in the file's place must not hold the run
    // waiting for a reader; it is refused below, and the flag taken off a
    // regular file before any write.
    int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    int err = 0;
    if (fstat(fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = EINVAL;
    else if (st.st_nlink != 1)
        err = EMLINK;
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || ftruncate(fd, 0) != 0)
        err = errno;
    std::FILE *f = err == 0 ? fdopen(fd, "wb") : nullptr;
    if (!f) {
        err = err != 0 ? err : errno;
        close(fd);
        errno = err;
    }
    return f;
}
