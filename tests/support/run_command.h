// Runs a command through the shell and captures its standard output (and,
// with runsplit, its standard error apart) and exit status, for tests that
// drive the Cadenzo executable as a user would.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

struct CommandResult {
    int status; // exit status 0..255, or -1 when the command did not exit
    std::string out;
    std::string err; // standard error, filled by runsplit only
};

inline CommandResult runcommand(const std::string &command) {
    CommandResult r{-1, {}, {}};
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    int st = pclose(p);
    if (st != -1 && WIFEXITED(st))
        r.status = WEXITSTATUS(st);
    return r;
}

// Quotes a string for the shell.
inline std::string shellquote(const std::string &s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// A fresh empty directory under the test build's scratch area.
inline std::string scratchdir(const std::string &name) {
    std::string dir = std::string(CADENZO_TEST_TMP) + "/" + name;
    std::string cmd = "rm -rf " + shellquote(dir) + " && mkdir -p " + shellquote(dir);
    if (std::system(cmd.c_str()) != 0)
        return {};
    return dir;
}

// runcommand with the command's standard error captured into `err`.
inline CommandResult runsplit(const std::string &command) {
    char path[] = "/tmp/cadenzo_stderr_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return CommandResult{-1, {}, {}};
    close(fd);
    CommandResult r = runcommand("{ " + command + " ; } 2>" + shellquote(path));
    if (FILE *f = std::fopen(path, "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            r.err.append(buf, n);
        std::fclose(f);
    }
    std::remove(path);
    return r;
}
