// File services on POSIX paths.
#pragma once

#include "toolbox/types.h"

// Fills `spec` with `path`. 0 when the file exists, fnfErr (-43) when it does
// not (the spec is filled all the same, so that a file can be made there),
// paramErr for an empty or missing path.
OSErr NativePathNameToFSSpec(const char *path, FSSpec *spec, long flags);
