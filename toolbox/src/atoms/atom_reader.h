// atoms/: QuickTime atoms: atom containers kept in handles (the public
// atoms.h), and the reader of a movie file's header atoms that the reading
// side builds on. No FFmpeg; the containers depend on memory's handles.
//
// Reader of a movie file's header atoms ('moov' and what it holds): the facts
// of the movie, its tracks and their sample tables, read directly from the
// file where libavformat does not expose them (track header matrix and
// enabled flag, edit lists, sample tables in the file's own units).
//
// The file is untrusted input: every atom size is checked against its parent
// and the file, every table's entry count against the bytes that hold it,
// nothing is read past a buffer, and containers nest at most kMaxAtomDepth
// deep. Unknown atom kinds are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/types.h"

constexpr int kMaxAtomDepth = 12;
// The header atoms are read into memory whole; a 'moov' above this size is
// refused rather than allocated (a movie of millions of samples stays far
// below it).
constexpr int64_t kMaxMovieAtomBytes = int64_t(256) << 20;

struct EditEntry {
    int64_t segmentDuration; // movie time units
    int64_t mediaTime;       // media time units; -1 for an empty edit
    Fixed rate;              // 16.16
};

struct SttsEntry {
    uint32_t count;
    uint32_t delta; // media units
};
struct CttsEntry {
    uint32_t count;
    int32_t offset; // media units, signed (version 1 and common use)
};
struct StscEntry {
    uint32_t firstChunk; // 1-based
    uint32_t samplesPerChunk;
    uint32_t descriptionIndex;
};

struct AtomTrack {
    uint32_t trackId = 0;
    bool enabled = false;
    MatrixRecord matrix{};
    Fixed width = 0; // 16.16
    Fixed height = 0;
    int16_t volume = 0;
    std::vector<EditEntry> edits;
    OSType handlerType = 0; // media handler subtype: 'vide', 'soun', ...
    uint32_t mediaTimeScale = 0;
    uint64_t mediaDuration = 0; // media header duration
    // Sample descriptions: the raw entries (size, format, payload) as in the file.
    uint32_t descriptionCount = 0;
    std::vector<std::vector<uint8_t>> descriptions;
    // Sample tables, as in the file.
    std::vector<SttsEntry> stts;
    std::vector<CttsEntry> ctts;
    std::vector<uint32_t> stss; // 1-based sync sample numbers; empty with hasStss false: all sync
    bool hasStss = false;
    std::vector<StscEntry> stsc;
    uint32_t stszSampleSize = 0; // nonzero: every sample this size
    uint32_t stszCount = 0;
    std::vector<uint32_t> stszSizes;
    std::vector<uint64_t> chunkOffsets;
};

struct AtomMovie {
    uint32_t timeScale = 0;
    uint64_t duration = 0;
    MatrixRecord matrix{};
    std::vector<AtomTrack> tracks;
};

// Reads the header atoms of the file at `path`. noErr, or badFileFormat when
// the file holds no well-formed 'moov' (sizes that do not fit, no movie
// header, a time scale of 0), ioErr when it cannot be read.
OSErr ReadMovieAtoms(const std::string &path, AtomMovie *movie);

// The same on a 'moov' payload already in memory (for tests and fuzzing).
OSErr ParseMovieAtom(const uint8_t *data, size_t size, AtomMovie *movie);

// Number of samples of a track: from the sample size table, or from the
// time-to-sample table when that is missing.
int64_t TrackSampleCount(const AtomTrack &t);

// One sample of a track, in decode order.
struct SampleEntry {
    int64_t offset;    // file offset of its bytes
    uint32_t size;     // bytes
    int64_t dts;       // decode time, media units
    int64_t pts;       // display time (decode time plus composition offset), media units
    uint32_t duration; // media units
    bool sync;
};

// Expands the tables of a track into one entry per sample (decode order).
// paramErr when the tables disagree (sizes, chunks or times missing for some
// samples, offsets past the end of the file of `fileSize` bytes).
OSErr BuildSampleEntries(const AtomTrack &t, int64_t fileSize, std::vector<SampleEntry> *out);
