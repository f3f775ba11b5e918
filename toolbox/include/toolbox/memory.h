// Memory services: relocatable blocks (handles) and the last memory error.
// A handle points to a master pointer that points to the block; the block
// never moves here, so locking only records the state for the caller.
#pragma once

#include "toolbox/types.h"

Handle NewHandle(Size byteCount);           // nullptr and MemError() memFullErr when out of memory
Handle NewHandleClear(Size byteCount);      // as NewHandle, every byte 0
void DisposeHandle(Handle h);               // nullptr is accepted and ignored
Size GetHandleSize(Handle h);               // 0 for nullptr (MemError() nilHandleErr)
void SetHandleSize(Handle h, Size newSize); // keeps the first min(old, new) bytes
void HLock(Handle h);
void HLockHi(Handle h);
void HUnlock(Handle h);
OSErr MemError(); // result of the last call above
