#include "driver/runfiles.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The signals that stop a run: interrupt (Ctrl-C), termination, the
// terminal going away, a reader of standard output that went away, and the
// others whose default action ends a process quietly (the user signals, an
// alarm a wrapper set).
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM};

// The endings of the temporary files: the movie (in each container it may
// be written in), the analysis file, the page.
constexpr const char *kTempEndings[] = {"mov", "mp4", "mkv", "mxf", "vtctxt", "html"};
// The most digits of a process id or of seconds in a temporary file's name;
// more is no name of ours.
constexpr size_t kMostNameDigits = 19;

// The digits at `at` in `name` up to `stop`, as a number; false when there
// are none, too many, or another character comes first.
bool digitsupto(const std::string &name, size_t &at, char stop, unsigned long long &value) {
    const size_t end = name.find(stop, at);
    if (end == std::string::npos || end == at || end - at > kMostNameDigits)
        return false;
    value = 0;
    for (size_t k = at; k < end; k++) {
        if (name[k] < '0' || name[k] > '9')
            return false;
        value = value * 10 + unsigned(name[k] - '0');
    }
    at = end + 1;
    return true;
}

// True when `name` is exactly "temp_<pid>_<seconds>.<ending>" with one of
// kTempEndings, the pid in `pid`.
bool istempname(const std::string &name, pid_t &pid) {
    constexpr const char *kPrefix = "temp_";
    if (name.rfind(kPrefix, 0) != 0)
        return false;
    size_t at = std::strlen(kPrefix);
    unsigned long long id = 0, seconds = 0;
    if (!digitsupto(name, at, '_', id) || !digitsupto(name, at, '.', seconds))
        return false;
    const std::string ending = name.substr(at);
    bool known = false;
    for (const char *e : kTempEndings)
        known = known || ending == e;
    if (!known || id == 0 || id > (unsigned long long)(INT_MAX))
        return false;
    pid = pid_t(id);
    return true;
}

// An owned file. The path is written while `owned` is false and only read
// while it is true, so the signal handler never sees a half-written path;
// lock-free atomics are safe to read in a handler.
struct Owned {
    char path[PATH_MAX];
    std::atomic<bool> owned{false};
};
Owned files[kTempFiles];
static_assert(std::atomic<bool>::is_always_lock_free);

// Async-signal-safe: unlink only.
void removeowned() {
    for (Owned &f : files)
        if (f.owned.exchange(false))
            unlink(f.path);
}

void atexitcleanup() {
    removeowned();
}

void onstopsignal(int sig) {
    const int saved = errno;
    removeowned();
    // End as the signal would have without this handler: the default
    // action, delivered once this handler returns and unblocks it.
    signal(sig, SIG_DFL);
    raise(sig);
    errno = saved;
}

void setstopsignalsblocked(bool blocked, sigset_t *old) {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kStopSignals)
        sigaddset(&set, s);
    pthread_sigmask(blocked ? SIG_BLOCK : SIG_SETMASK, blocked ? &set : old,
                    blocked ? old : nullptr);
}

} // namespace

void installcleanup() {
    std::atexit(atexitcleanup);
    struct sigaction sa {};
    sa.sa_handler = onstopsignal;
    sigemptyset(&sa.sa_mask);
    for (int s : kStopSignals) {
        // A signal ignored when the run started (nohup, a shell's background
        // job) stays ignored.
        struct sigaction old {};
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        sigaction(s, &sa, nullptr);
    }
}

int makeowned(TempFile which, const std::string &path) {
    Owned &f = files[int(which)];
    if (f.owned.load() || path.size() >= sizeof f.path)
        return ENAMETOOLONG;
    // No stopping signal between the creation and the taking over: the file
    // is either not there or owned.
    sigset_t old;
    setstopsignalsblocked(true, &old);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    int err = fd < 0 ? errno : 0;
    if (fd >= 0) {
        std::memcpy(f.path, path.c_str(), path.size() + 1);
        f.owned.store(true);
        close(fd);
    }
    setstopsignalsblocked(false, &old);
    return err;
}

void release(TempFile which) {
    files[int(which)].owned.store(false);
}

std::string folderof(const std::string &path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    // "a//b": the folder is "a"; "/b" and "//b": the root.
    size_t end = path.find_last_not_of('/', slash);
    if (end == std::string::npos)
        return "/";
    return path.substr(0, end + 1);
}

std::string nameof(const std::string &path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool samefile(const std::string &a, const std::string &b) {
    struct stat sa {
    }, sb{};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::string tempname(const std::string &out, const char *ext) {
    std::string folder = folderof(out);
    std::string name = "temp_" + std::to_string(getpid()) + "_" +
                       std::to_string(long(std::time(nullptr))) + "." + ext;
    if (out.find('/') == std::string::npos)
        return name; // the working directory, named as before
    return (folder == "/" ? folder : folder + "/") + name;
}

void removestaletemps(const std::string &folder) {
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return;
    const std::string prefix = folder == "/" ? folder : folder + "/";
    while (const dirent *entry = readdir(dir)) {
        pid_t pid = 0;
        if (!istempname(entry->d_name, pid) || pid == getpid())
            continue;
        // Only a process that is not there: a running one (of any user, on
        // this machine) still writes its file.
        if (kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        const std::string path = prefix + entry->d_name;
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())
            continue;
        unlink(path.c_str());
    }
    closedir(dir);
}
