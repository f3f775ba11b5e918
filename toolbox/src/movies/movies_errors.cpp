// Failures in words: the toolbox's result codes as plain text for the
// failure lines of the tool, and the cause the toolbox noted with its last
// failure (the system's errno text or FFmpeg's own), which it keeps for the
// session and never prints itself.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "toolbox/atoms.h"
#include "toolbox/components.h"
#include "toolbox/movies.h"
#include "toolbox/files.h"
#include "toolbox/gworld.h"

namespace {

struct ErrorWords {
    OSErr code;
    const char *words;
};

// Every code the toolbox returns, in the words a user reads.
constexpr ErrorWords kWords[] = {
    {noErr, "no error"},
    {dskFulErr, "the disk is full"},
    {ioErr, "an input/output error"},
    {eofErr, "the file ends too early"},
    {fnOpnErr, "the file is not open"},
    {tmfoErr, "too many files are open"},
    {fnfErr, "no such file or folder"},
    {dupFNErr, "a file of that name is in the way"},
    {paramErr, "an invalid request to the movie toolbox"},
    {rfNumErr, "no such open movie file"},
    {permErr, "permission denied"},
    {wrPermErr, "the file is not open for writing"},
    {memFullErr, "out of memory"},
    {nilHandleErr, "out of memory (no block)"},
    {memLockedErr, "a memory block is locked"},
    {cDepthErr, "a pixel format the movie toolbox cannot make"},
    {badFileFormat, "not a movie FFmpeg can read"},
    {invalidMovie, "no such movie"},
    {invalidTrack, "no such track"},
    {invalidMedia, "no such media"},
    {invalidDuration, "a duration out of range"},
    {invalidTime, "a time out of range"},
    {cantCreateSingleForkFile, "the movie file cannot be made"},
    {cannotFindAtomErr, "no such atom"},
    {notLeafAtomErr, "the atom holds other atoms, not data"},
    {atomIndexInvalidErr, "no atom at that index"},
    {duplicateAtomTypeAndIDErr, "an atom of that type and ID is there already"},
    {invalidAtomErr, "no such atom in the container"},
    {invalidAtomContainerErr, "a malformed atom container"},
    {invalidAtomTypeErr, "an invalid atom type"},
    {cannotBeLeafAtomErr, "the atom holds data and cannot hold other atoms"},
    {invalidComponentID, "no such codec component"},
    {noCodecErr, "no encoder for this codec"},
    {codecErr, "the codec failed on the picture"},
};

// The cause noted with the last failure: its code (noErr for none) and
// text. The read-ahead worker also records results: the code is atomic,
// and a text is only read under the code it was written for.
std::atomic<int> g_causeCode{noErr};
char g_cause[256] = "";
char g_text[512] = "";
char g_unknown[32] = "";

} // namespace

const char *MoviesErrorWords(OSErr err) {
    for (const ErrorWords &w : kWords)
        if (w.code == err)
            return w.words;
    std::snprintf(g_unknown, sizeof g_unknown, "error %d", int(err));
    return g_unknown;
}

const char *MoviesErrorText(OSErr err) {
    const char *words = MoviesErrorWords(err);
    if (err == noErr || g_causeCode.load() != err || g_cause[0] == '\0' ||
        std::strcmp(g_cause, words) == 0)
        return words;
    std::snprintf(g_text, sizeof g_text, "%s (%s)", words, g_cause);
    return g_text;
}

void NoteMoviesErrorCauseInternal(OSErr err, const char *cause) {
    g_causeCode.store(noErr);
    if (err == noErr || !cause)
        return;
    std::snprintf(g_cause, sizeof g_cause, "%s", cause);
    g_causeCode.store(err);
}

void ForgetMoviesErrorCauseInternal(OSErr err) {
    // A later failure of the same code keeps the cause: the call that
    // passes a failure up records its code once more.
    if (g_causeCode.load() != err)
        g_causeCode.store(noErr);
}
