/*
 * Fills a file spec from a path, which stays stored even when stat() fails.
 */
#include "toolbox/files.h"

#include <sys/stat.h>

OSErr NativePathNameToFSSpec(const char *path, FSSpec *spec, long /*flags*/) {
    if (!path || !*path || !spec)
        return paramErr;
    spec->path = path;
    struct stat st;
    if (stat(path, &st) != 0)
        return fnfErr;
    return noErr;
}
