// Sources in containers other than QuickTime (Matroska, MXF, MPEG program
// and transport streams, AVI): their samples copied, as they are, into a
// QuickTime movie of their own in a temporary file that has no name, which
// the reading side then opens as it opens any QuickTime movie. The copy
// takes the picture's stream and every sound stream the mov muxer takes;
// pictures are timed on the grid of the stream's frame rate, so that
// containers that round times (Matroska keeps milliseconds) give every
// sample the same duration.
#pragma once

#include <string>

#include "toolbox/types.h"

// The copy of a source: its file descriptor (open for reading and writing,
// its name removed at once) and a path that opens the same file.
struct RewrappedSource {
    RewrappedSource() = default;
    RewrappedSource(const RewrappedSource &) = delete;
    RewrappedSource &operator=(const RewrappedSource &) = delete;
    RewrappedSource(RewrappedSource &&other) noexcept;
    RewrappedSource &operator=(RewrappedSource &&other) noexcept;
    ~RewrappedSource(); // closes the descriptor: the file goes with it

    int fd = -1;
    std::string path; // "/proc/self/fd/<fd>"
};

// The containers a source may come in besides QuickTime: libavformat's
// names of their demuxers. No other demuxer is ever tried on a source (some
// read other files or URLs named inside the file).
bool IsRewrappableFormatInternal(const char *demuxerName);

// Copies the source at `path` into a QuickTime movie in a nameless file in
// $TMPDIR (else /tmp). badFileFormat when the file is not in one of the
// containers above, cannot be demuxed, or holds neither a picture nor a
// sound stream that can be copied (or more samples than the reading side
// takes); dskFulErr / ioErr when the copy cannot be written.
OSErr RewrapSourceInternal(const std::string &path, RewrappedSource *out);
