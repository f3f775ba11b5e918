// The toolbox's header-atom reader on arbitrary bytes taken as the payload of
// a 'moov' atom, then every track's tables expanded into sample entries.
#pragma once

#include <cstdint>
#include <vector>

#include "atoms/atom_reader.h"

inline void fuzzmovieatom(const uint8_t *data, size_t size) {
    AtomMovie movie;
    if (ParseMovieAtom(data, size, &movie) != noErr)
        return;
    for (const AtomTrack &t : movie.tracks) {
        // A file as long as the atom, and one of a megabyte, so that offsets
        // both inside and past the end are met. (A file of that size may
        // hold a sample for each of its bytes.)
        for (int64_t fileSize : {int64_t(size), int64_t(1) << 20}) {
            std::vector<SampleEntry> samples;
            if (BuildSampleEntries(t, fileSize, &samples) != noErr)
                continue;
            // What the reader gives back must agree with itself.
            if (int64_t(samples.size()) != TrackSampleCount(t))
                __builtin_trap();
            for (const SampleEntry &s : samples)
                if (s.offset < 0 || s.offset + int64_t(s.size) > fileSize)
                    __builtin_trap();
        }
    }
}
