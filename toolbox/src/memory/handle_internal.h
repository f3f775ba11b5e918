// memory/: relocatable blocks and handles, the storage that the rest of
// the toolbox and its callers pass data in. Depends on nothing else of the
// toolbox.
//
// Handles whose block refers to storage kept outside it (a picture that
// shares its decoded pixels with the movie's picture cache).
#pragma once

#include "toolbox/memory.h"

// `release(data)` is called once when `h` is disposed, before its block is
// freed. A handle has at most one; a later call replaces it.
void AttachHandleRelease(Handle h, void (*release)(void *), void *data);
