// The Cadenzo executable started as a child process that the test watches
// while it runs: its standard output read as it comes, signals sent to it,
// its threads counted, and how it ended.
#pragma once

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

struct Child {
    pid_t pid = -1;
    int out = -1;       // read end of the child's standard output
    std::string got;    // standard output read so far
    int waitstatus = 0; // as waitpid gives it, once ended
};

// Starts `program` with `args`, its standard output into a pipe (or
// /dev/null when `readout` is false) and its standard error into
// `errpath` (or /dev/null).
inline Child startchild(const std::string &program, const std::vector<std::string> &args,
                        const std::string &errpath = "", bool readout = true) {
    Child c;
    int p[2] = {-1, -1};
    if (readout && pipe2(p, O_CLOEXEC) != 0)
        return c;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (readout)
        posix_spawn_file_actions_adddup2(&fa, p[1], 1);
    else
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, errpath.empty() ? "/dev/null" : errpath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&c.pid, program.c_str(), &fa, nullptr, argv.data(), environ) != 0)
        c.pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    if (readout) {
        close(p[1]);
        c.out = p[0];
    }
    return c;
}

// Reads the child's standard output until `done` holds for what was read
// (true) or the output ends (false).
inline bool readuntil(Child &c, const std::function<bool(const std::string &)> &done) {
    char buf[4096];
    while (!done(c.got)) {
        ssize_t n = read(c.out, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        c.got.append(buf, size_t(n));
    }
    return true;
}

// Reads the rest of the output and waits for the child to end.
inline void waitchild(Child &c) {
    if (c.out >= 0) {
        readuntil(c, [](const std::string &) { return false; });
        close(c.out);
        c.out = -1;
    }
    while (waitpid(c.pid, &c.waitstatus, 0) < 0 && errno == EINTR) {
    }
}

// Threads of a running process, 0 once it is gone.
inline int threadcount(pid_t pid) {
    DIR *d = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    if (!d)
        return 0;
    int n = 0;
    while (dirent *e = readdir(d))
        if (e->d_name[0] != '.')
            n++;
    closedir(d);
    return n;
}

// The names in a folder, sorted.
inline std::vector<std::string> listfolder(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}
