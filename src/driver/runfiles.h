// The files a run makes under temporary names beside its output, and the
// checks made before any work: a run that does not finish (a failing stage
// ends the process with exit(), or SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGUSR1,
// SIGUSR2 or SIGALRM stops it) leaves none of them behind and never harms the
// source. What a run killed outright (SIGKILL) leaves, a later run in the
// same folder removes.
#pragma once

#include <string>

// The temporary files of a run, one of each at most.
enum class TempFile { Movie = 0, Analysis = 1, Page = 2 };
constexpr int kTempFiles = 3;

// Removes the owned temporary files at exit and on the stopping signals;
// a signal then ends the process as that signal would have (the shell sees
// 128 + its number). Called once, before any temporary file is made.
void installcleanup();

// Makes `path` exclusively (it must not exist: never through an existing
// file or link) and owns it as `which` until released. Returns 0, or the
// errno of the failed creation (nothing is owned then).
int makeowned(TempFile which, const std::string &path);

// Gives up the file (it was renamed into place, or is to stay): it is no
// longer removed.
void release(TempFile which);

// The folder holding `path`: what comes before its last '/', "." when it
// has none, "/" for a file in the root.
std::string folderof(const std::string &path);

// The name of `path` after its folder.
std::string nameof(const std::string &path);

// True when `a` and `b` both exist and are one file (the same device and
// inode: also through hard and symbolic links or another spelling).
bool samefile(const std::string &a, const std::string &b);

// The temporary name "temp_<pid>_<seconds>.<ext>" in the folder of `out`.
std::string tempname(const std::string &out, const char *ext);

// Removes from `folder` the temporary files of runs that ended without
// removing them (killed outright): names exactly "temp_<pid>_<seconds>."
// with "mov", "vtctxt" or "html" after it, where no process <pid> runs;
// only regular files (no link, no folder) of this process's user.
void removestaletemps(const std::string &folder);
