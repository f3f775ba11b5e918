// File specifications from native path names.
#include "toolbox/files.h"

#include <sys/stat.h>

OSErr NativePathNameToFSSpec(const char *path, FSSpec *fileSpec, long /*flags*/) {
    if (!path || !*path || !fileSpec)
        return paramErr;
    fileSpec->path = path;
    struct stat st;
    if (stat(path, &st) != 0)
        return fnfErr;
    return noErr;
}
