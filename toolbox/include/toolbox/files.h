// File services on POSIX paths.
#pragma once

#include "toolbox/types.h"

// Fills `fileSpec` with `path`. 0 when the file exists, fnfErr (-43) when it does
// not (the file spec is filled all the same, so that a file can be made there),
// paramErr for an empty or missing path.
OSErr NativePathNameToFSSpec(const char *path, FSSpec *fileSpec, long flags);

// Access permissions of FSpOpenDF.
constexpr short fsCurPerm = 0; // read and write when allowed, else read
constexpr short fsRdPerm = 1;
constexpr short fsWrPerm = 2;
constexpr short fsRdWrPerm = 3;

constexpr OSErr tmfoErr = -42; // too many files open

// Script codes of FSpCreate; they are recorded nowhere.
constexpr short smSystemScript = -1;

// Finder information of a file. The type and creator are kept in an extended
// attribute of the file where the file system allows it; a file without one
// reports type 0 and creator 0.
struct FInfo {
    OSType fdType;
    OSType fdCreator;
    unsigned short fdFlags; // always 0 here
};

// Opens the file's data (its whole contents) and gives a file reference
// number in `refNum`. fnfErr when the file is missing, permErr when the
// permission is refused, tmfoErr when too many files are open.
OSErr FSpOpenDF(const FSSpec *fileSpec, signed char permission, short *refNum);
// Length of the open file in bytes.
OSErr GetEOF(short refNum, long *logEOF);
// Reads *count bytes from the current position; *count becomes the number
// read, and eofErr tells that the end came first.
OSErr FSRead(short refNum, long *count, void *buffPtr);
// Writes *count bytes at the current position; *count becomes the number
// written. wrPermErr on a file opened for reading only.
OSErr FSWrite(short refNum, long *count, const void *buffPtr);
OSErr FSClose(short refNum);
// Creates an empty file with a type and creator; dupFNErr when it exists.
OSErr FSpCreate(const FSSpec *fileSpec, OSType creator, OSType fileType, short scriptTag);
// Removes the file; fnfErr when it is missing.
OSErr FSpDelete(const FSSpec *fileSpec);
// Type and creator of an existing file; fnfErr when it is missing.
OSErr FSpGetFInfo(const FSSpec *fileSpec, FInfo *fndrInfo);
// Records a new type and creator (fdFlags is ignored).
OSErr FSpSetFInfo(const FSSpec *fileSpec, const FInfo *fndrInfo);
