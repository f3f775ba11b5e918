// Atom containers to and from files.
#include <cstdlib>

#include "mvu_utils/mvu_utils.h"
#include "mvu_utils/nr_atoms.h"
#include "toolbox/files.h"
#include "toolbox/memory.h"

// Each step runs only while err is 0, so the first failure skips the rest and falls through to the
// shared closing and disposal below. With a null container argument the file is still read and
// checked, then the copy is disposed of.
int nr_file_to_atom_container(const char *path, QTAtomContainer *container) {
    if (container)
        *container = nullptr;
    FSSpec fileSpec;
    OSErr err = NativePathNameToFSSpec(path, &fileSpec, 0);
    if (err < 0) {
        NR_REPORT("NativePathNameToFSSpec", err);
        return err;
    }
    short ref = 0;
    bool opened = false;
    long length = 0;
    Handle h = nullptr;
    err = FSpOpenDF(&fileSpec, fsRdPerm, &ref);
    if (err)
        NR_REPORT("FSpOpenDF", err);
    else
        opened = true;
    if (!err) {
        err = GetEOF(ref, &length);
        if (err)
            NR_REPORT("GetEOF", err);
    }
    if (!err) {
        h = NewHandleClear(length);
        err = MemError();
        if (err)
            NR_REPORT("NewHandleClear", err);
    }
    if (!err) {
        // FSRead overwrites the count with the number of bytes it read, so it gets a copy of the
        // length.
        long count = length;
        err = FSRead(ref, &count, *h);
        if (err)
            NR_REPORT("FSRead", err);
    }
    // An opened file is closed whatever happened before; a closing error counts only when nothing
    // failed earlier.
    if (opened) {
        OSErr closeErr = FSClose(ref);
        if (closeErr)
            NR_REPORT("FSClose", closeErr);
        if (!err)
            err = closeErr;
    }
    // The bytes come from outside: only a well-formed container is taken.
    if (!err) {
        err = QTCheckAtomContainer(h);
        if (err)
            NR_REPORT("QTCheckAtomContainer", err);
    }
    if (err) {
        // The handle is null when the failure came before or during its allocation.
        if (h)
            QTDisposeAtomContainer(h);
        return err;
    }
    if (container)
        *container = h;
    else
        QTDisposeAtomContainer(h);
    return 0;
}

int nr_atom_container_to_file(QTAtomContainer container, const char *path) {
    FSSpec fileSpec;
    OSErr err = NativePathNameToFSSpec(path, &fileSpec, 0);
    if (err == 0) {
        // The path led to an existing file, which has to go first because FSpCreate refuses a name
        // already in use.
        err = FSpDelete(&fileSpec);
        if (err) {
            NR_REPORT("FSpDelete", err);
            return err;
        }
    } else if (err == fnfErr) {
        // A missing file is no failure here: the file specification is still filled in, and
        // FSpCreate needs just that.
        err = 0;
    } else if (err < 0) {
        NR_REPORT("NativePathNameToFSSpec", err);
        return err;
    }
    short ref = 0;
    bool opened = false;
    err = FSpCreate(&fileSpec, FOUR_CHAR_CODE("qlmz"), FOUR_CHAR_CODE("data"), smSystemScript);
    if (err)
        NR_REPORT("FSpCreate", err);
    if (!err) {
        err = FSpOpenDF(&fileSpec, fsRdWrPerm, &ref);
        if (err)
            NR_REPORT("FSpOpenDF", err);
        else
            opened = true;
    }
    if (!err) {
        // A null container leaves an empty file.
        long count = container ? long(GetHandleSize(container)) : 0;
        err = FSWrite(ref, &count, container ? *container : nullptr);
        if (err)
            NR_REPORT("FSWrite", err);
    }
    if (opened) {
        OSErr closeErr = FSClose(ref);
        if (closeErr)
            NR_REPORT("FSClose", closeErr);
        if (!err)
            err = closeErr;
    }
    return err;
}
