#include "driver/outputs.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "driver/runfiles.h"
#include "plot/plot.h"

namespace {

// The version lines an analysis file of ours starts with.
constexpr const char *kVersionLines[] = {"VERSION3", "VERSION2"};
// Bytes read of a file's start: the longest version line and its line end
// ("\r\n").
constexpr size_t kVersionBytes = sizeof "VERSION3\r\n" - 1;

// The first `count` bytes of `path` when it is a regular file (not a link);
// fewer when it is shorter; "" when it cannot be read. A FIFO put in its
// place holds nothing up: it is opened without waiting and refused.
std::string firstbytes(const std::string &path, size_t count) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string bytes;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        bytes.resize(count);
        size_t got = 0;
        while (got < count) {
            ssize_t n = read(fd, bytes.data() + got, count - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += size_t(n);
        }
        bytes.resize(got);
    }
    close(fd);
    return bytes;
}

} // namespace

std::string resultname(const std::string &out, int code) {
    return out + "." + std::to_string(code) + ".vtctxt";
}

bool isouranalysisfile(const std::string &path) {
    const std::string start = firstbytes(path, kVersionBytes);
    const std::string line = start.substr(0, start.find('\n'));
    if (line.size() == start.size())
        return false; // no line end in the first bytes
    for (const char *version : kVersionLines)
        if (line == version || line == std::string(version) + "\r")
            return true;
    return false;
}

bool isourpage(const std::string &path) {
    return isplotpagestart(firstbytes(path, kPlotPageStartBytes));
}

std::string whyrefused(const std::string &path, OutputKind kind) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? "" : std::string("cannot be checked: ") + std::strerror(errno);
    // The final rename would put the file in the link's place, whatever it
    // leads to: a link the user keeps, or one of the system's
    // ("/dev/stdout" with standard output going to a file).
    if (S_ISLNK(st.st_mode))
        return "is a symbolic link (name the file it leads to instead)";
    if (!S_ISREG(st.st_mode))
        return "is not a regular file (a device, a FIFO or a socket)";
    if (kind == OutputKind::Analysis && !isouranalysisfile(path))
        return "is not an analysis file of Cadenzo (its first line is no VERSION3 or VERSION2)";
    if (kind == OutputKind::Page && !isourpage(path))
        return "is not a cadence page of Cadenzo";
    return "";
}

void removeearlieranalysisfiles(const std::string &out, const int *codes, int count, int keep,
                                const std::string &source) {
    for (int k = 0; k < count; k++) {
        if (codes[k] == keep)
            continue;
        const std::string name = resultname(out, codes[k]);
        struct stat st {};
        if (lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || samefile(name, source) ||
            !isouranalysisfile(name))
            continue;
        unlink(name.c_str());
    }
}
