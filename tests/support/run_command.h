// Runs a command through the shell and captures its standard output and
// exit status, for tests that drive the Cadenzo executable as a user would.
#pragma once

#include <cstdio>
#include <string>
#include <sys/wait.h>

struct CommandResult {
    int status; // exit status 0..255, or -1 when the command did not exit
    std::string out;
};

inline CommandResult runcommand(const std::string &command) {
    CommandResult r{-1, {}};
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
