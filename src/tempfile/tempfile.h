// Opening a run's temporary file for writing. The driver makes each
// temporary file exclusively beside its output; a writer opens it again by
// name later, when the folder may have changed under it (another user who
// can write the folder may have put a symbolic or hard link in its place).
// Below every stage; includes nothing of the tool.
#pragma once

#include <cstdio>

// Opens `path` for writing from its start (created when it is not there,
// emptied when it is), as a stream. Never through a symbolic link, and only
// a regular file that has no other name: a link put in the temporary file's
// place fails the open and the file it leads to stays as it is. Returns the
// stream, or nullptr with errno set (ELOOP for a symbolic link, EMLINK for a
// file with another name, EINVAL for what is not a regular file).
std::FILE *opentempforwriting(const char *path);
