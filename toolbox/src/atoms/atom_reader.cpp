// Reader of a movie file's header atoms. One small function per atom kind;
// each gets the atom's payload as a bounded span and reads through checked
// getters only.
#include "atoms/atom_reader.h"

#include <cstdio>
#include <limits>
#include <memory>
#include <sys/stat.h>

#include "common/big_endian.h"

namespace {

// Turns the header atoms of a movie file into an AtomMovie, and a track's sample tables into one
// entry per sample. ReadMovieAtoms walks the top-level atoms, loads the payload of the first
// 'moov' and hands it to ParseMovieAtom, which reads the movie header and gives each 'trak' an
// AtomTrack of its own. parseTrackContainer descends through the nested containers, and the leaf
// parsers store their tables in that track much as the file has them. BuildSampleEntries is a
// later, separate step: it joins sizes, times, sync flags and chunk offsets, and makes the checks
// that need several tables or the file's size.
constexpr uint32_t fourcc(const char (&s)[5]) {
    return FOUR_CHAR_CODE(s);
}

// A bounded view of bytes with big-endian getters. A read past the end sets
// `bad` and gives 0; callers test `bad` (or `left()`) before trusting values.
struct Span {
    // Borrowed, not owned: the buffer has to outlive the span and every span cut from it.
    const uint8_t *p = nullptr;
    size_t n = 0;
    size_t pos = 0;
    bool bad = false;

    size_t left() const { return pos <= n ? n - pos : 0; }
    // Compares k with what is left instead of adding it to pos, so a huge k cannot wrap around.
    // Once bad is set, later reads fail too, which lets a parser read a run of fields and test bad
    // once at the end.
    bool need(size_t k) {
        if (bad || k > left()) {
            bad = true;
            return false;
        }
        return true;
    }
    uint8_t u8() {
        if (!need(1))
            return 0;
        return p[pos++];
    }
    uint16_t u16() {
        if (!need(2))
            return 0;
        uint16_t v = ReadBigEndian16(p + pos);
        pos += 2;
        return v;
    }
    uint32_t u32() {
        if (!need(4))
            return 0;
        uint32_t v = ReadBigEndian32(p + pos);
        pos += 4;
        return v;
    }
    uint64_t u64() {
        // The high word is read in a statement of its own because both reads move pos and must
        // happen in file order.
        uint64_t hi = u32();
        return (hi << 32) | u32();
    }
    void skip(size_t k) {
        if (need(k))
            pos += k;
    }
    // Cuts the next k bytes off as a span with its own position and moves this one past them. When
    // they are not there, the result is empty and bad is set on this span, not on the returned
    // one.
    Span sub(size_t k) {
        Span s;
        if (!need(k))
            return s;
        s.p = p + pos;
        s.n = k;
        pos += k;
        return s;
    }
};

// The next child atom of a container: its kind and payload. false at the end
// of the container or on a size that does not fit (the rest is then ignored,
// as a truncated tail).
bool nextAtom(Span &parent, uint32_t *type, Span *payload) {
    // Fewer than 8 bytes cannot hold a size and a kind, so a short remainder ends the walk.
    if (parent.left() < 8)
        return false;
    size_t start = parent.pos;
    uint64_t size = parent.u32();
    *type = parent.u32();
    size_t header = 8;
    // Size 1 means that the real size follows the kind as 64 bits, making the header 16 bytes
    // long.
    if (size == 1) {
        if (parent.left() < 8)
            return false;
        size = parent.u64();
        header = 16;
    } else if (size == 0) {
        // The size counts from the atom's first byte, header included. With n 100 and start 40 it
        // is 60, and the payload is the 52 bytes after the header.
        size = parent.n - start; // runs to the end of its parent
    }
    // Testing against header first keeps the subtraction from wrapping below zero. It also means
    // that each atom found uses up at least 8 bytes, so walking a container ends.
    if (size < header || size - header > parent.left())
        return false;
    *payload = parent.sub(size_t(size - header));
    return !payload->bad;
}

void readMatrix(Span &s, MatrixRecord *m) {
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            m->matrix[r][c] = Fixed(s.u32());
}

// Full-atom header: version (1 byte) and flags (3 bytes).
uint8_t versionFlags(Span &s, uint32_t *flags) {
    // A missing header reads as version 0 with bad set; the caller's own test of bad then refuses
    // the atom.
    uint32_t vf = s.u32();
    if (flags)
        *flags = vf & 0xFFFFFF;
    return uint8_t(vf >> 24);
}

bool parseMvhd(Span s, AtomMovie *m) {
    uint8_t version = versionFlags(s, nullptr);
    if (version == 1) {
        // Version 1 stores the two times in 64 bits each, version 0 in 32 bits, hence 16 bytes
        // here and 8 in the other branch.
        s.skip(16); // creation and modification times
        m->timeScale = s.u32();
        m->duration = s.u64();
    } else {
        s.skip(8);
        m->timeScale = s.u32();
        m->duration = s.u32();
    }
    s.skip(4 + 2 + 10); // preferred rate, volume, reserved
    readMatrix(s, &m->matrix);
    return !s.bad;
}

bool parseTkhd(Span s, AtomTrack *t) {
    uint32_t flags = 0;
    uint8_t version = versionFlags(s, &flags);
    // Bit 0 of the flags marks the track as enabled.
    t->enabled = (flags & 1) != 0;
    if (version == 1) {
        s.skip(16);
        t->trackId = s.u32();
        s.skip(4 + 8); // reserved, duration
    } else {
        s.skip(8);
        t->trackId = s.u32();
        s.skip(4 + 4);
    }
    s.skip(8 + 2 + 2); // reserved, layer, alternate group
    t->volume = int16_t(s.u16());
    s.skip(2);
    readMatrix(s, &t->matrix);
    t->width = Fixed(s.u32());
    t->height = Fixed(s.u32());
    return !s.bad;
}

bool parseElst(Span s, AtomTrack *t) {
    uint8_t version = versionFlags(s, nullptr);
    uint32_t count = s.u32();
    // An entry is 8 + 8 + 4 bytes in version 1 and 4 + 4 + 4 in version 0. Dividing the bytes left
    // by this bounds count without a product that could overflow.
    size_t entry = version == 1 ? 20 : 12;
    if (s.bad || count > s.left() / entry)
        return false;
    t->edits.clear();
    for (uint32_t i = 0; i < count; i++) {
        EditEntry e{};
        if (version == 1) {
            // Clearing the top bit keeps the duration from turning negative in the signed field.
            e.segmentDuration = int64_t(s.u64() & 0x7FFFFFFFFFFFFFFFull);
            e.mediaTime = int64_t(s.u64());
        } else {
            e.segmentDuration = s.u32();
            // Sign-extended through 32 bits, so 0xFFFFFFFF becomes -1, the media time that marks
            // an empty edit.
            e.mediaTime = int32_t(s.u32());
        }
        e.rate = Fixed(s.u32());
        t->edits.push_back(e);
    }
    return !s.bad;
}

bool parseMdhd(Span s, AtomTrack *t) {
    uint8_t version = versionFlags(s, nullptr);
    if (version == 1) {
        s.skip(16);
        t->mediaTimeScale = s.u32();
        t->mediaDuration = s.u64();
    } else {
        s.skip(8);
        t->mediaTimeScale = s.u32();
        t->mediaDuration = s.u32();
    }
    return !s.bad;
}

bool parseHdlr(Span s, AtomTrack *t) {
    versionFlags(s, nullptr);
    uint32_t componentType = s.u32();
    uint32_t subtype = s.u32();
    if (s.bad)
        return false;
    // A data handler ('dhlr' in 'minf') must not overwrite the media handler.
    if (componentType == fourcc("dhlr"))
        return true;
    // The first handler with a nonzero subtype is kept; a later one does not replace it.
    if (t->handlerType == 0)
        t->handlerType = subtype;
    return true;
}

bool parseStsd(Span s, AtomTrack *t) {
    versionFlags(s, nullptr);
    uint32_t count = s.u32();
    if (s.bad || count > s.left() / 8)
        return false;
    t->descriptionCount = count;
    t->descriptions.clear();
    for (uint32_t i = 0; i < count; i++) {
        size_t start = s.pos;
        uint32_t size = s.u32();
        // The 4 size bytes are already read, so only size - 4 more must follow: an entry of 86
        // needs 82 left.
        if (s.bad || size < 16 || size - 4 > s.left())
            return false;
        // Goes back to the entry's start so that the copy includes its size field. The bytes are
        // copied because the span's buffer does not outlive the parse.
        s.pos = start;
        Span e = s.sub(size);
        t->descriptions.emplace_back(e.p, e.p + e.n);
    }
    return !s.bad;
}

bool parseStts(Span s, AtomTrack *t) {
    versionFlags(s, nullptr);
    uint32_t count = s.u32();
    // Bounds count by the bytes present, 8 for each entry, before the table is resized for it. The
    // other table parsers do the same with their own entry sizes.
    if (s.bad || count > s.left() / 8)
        return false;
    t->stts.resize(count);
    for (auto &e : t->stts) {
        e.count = s.u32();
        e.delta = s.u32();
    }
    return !s.bad;
}

bool parseCtts(Span s, AtomTrack *t) {
    versionFlags(s, nullptr);
    uint32_t count = s.u32();
    if (s.bad || count > s.left() / 8)
        return false;
    t->ctts.resize(count);
    for (auto &e : t->ctts) {
        e.count = s.u32();
        // Read as signed whatever the atom's version, so a sample can be displayed before its
        // decode time.
        e.offset = int32_t(s.u32());
    }
    return !s.bad;
}

bool parseStss(Span s, AtomTrack *t) {
    versionFlags(s, nullptr);
    uint32_t count = s.u32();
    if (s.bad || count > s.left() / 4)
        return false;
    // Set even when the table is empty: a table without entries means that no sample is a sync
    // sample, while a missing table means that all are.
    t->hasStss = true;
    t->stss.resize(count);
    for (auto &v : t->stss)
        v = s.u32();
    return !s.bad;
}

bool parseStsc(Span s, AtomTrack *t) {
    versionFlags(s, nullptr);
    uint32_t count = s.u32();
    if (s.bad || count > s.left() / 12)
        return false;
    t->stsc.resize(count);
    for (auto &e : t->stsc) {
        // Chunk numbers count from 1. Their range and order are not checked here, since the chunk
        // count comes from another atom that may follow; BuildSampleEntries checks them.
        e.firstChunk = s.u32();
        e.samplesPerChunk = s.u32();
        e.descriptionIndex = s.u32();
    }
    return !s.bad;
}

bool parseStsz(Span s, AtomTrack *t) {
    versionFlags(s, nullptr);
    t->stszSampleSize = s.u32();
    t->stszCount = s.u32();
    if (s.bad)
        return false;
    // A nonzero size applies to every sample and no table follows. The count then has no bytes
    // here to be checked against, so BuildSampleEntries bounds it.
    if (t->stszSampleSize == 0) {
        if (t->stszCount > s.left() / 4)
            return false;
        t->stszSizes.resize(t->stszCount);
        for (auto &v : t->stszSizes)
            v = s.u32();
    }
    return !s.bad;
}

// One parser for both offset tables: wide selects the 64-bit entries of 'co64' over the 32-bit
// ones of 'stco'.
bool parseStco(Span s, AtomTrack *t, bool wide) {
    versionFlags(s, nullptr);
    uint32_t count = s.u32();
    size_t entry = wide ? 8 : 4;
    if (s.bad || count > s.left() / entry)
        return false;
    t->chunkOffsets.resize(count);
    for (auto &v : t->chunkOffsets)
        v = wide ? s.u64() : s.u32();
    return !s.bad;
}

// Containers inside a track: edts, mdia, minf, stbl. Leaves are handed to
// their parsers; everything else is skipped.
bool parseTrackContainer(Span s, AtomTrack *t, int depth) {
    if (depth > kMaxAtomDepth)
        return false;
    uint32_t type = 0;
    Span child;
    while (nextAtom(s, &type, &child)) {
        bool ok = true;
        switch (type) {
        case fourcc("tkhd"):
            ok = parseTkhd(child, t);
            break;
        case fourcc("edts"):
        case fourcc("mdia"):
        case fourcc("minf"):
        case fourcc("stbl"):
            ok = parseTrackContainer(child, t, depth + 1);
            break;
        case fourcc("elst"):
            ok = parseElst(child, t);
            break;
        case fourcc("mdhd"):
            ok = parseMdhd(child, t);
            break;
        case fourcc("hdlr"):
            ok = parseHdlr(child, t);
            break;
        case fourcc("stsd"):
            ok = parseStsd(child, t);
            break;
        case fourcc("stts"):
            ok = parseStts(child, t);
            break;
        case fourcc("ctts"):
            ok = parseCtts(child, t);
            break;
        case fourcc("stss"):
            ok = parseStss(child, t);
            break;
        case fourcc("stsc"):
            ok = parseStsc(child, t);
            break;
        case fourcc("stsz"):
            ok = parseStsz(child, t);
            break;
        case fourcc("stco"):
            ok = parseStco(child, t, false);
            break;
        case fourcc("co64"):
            ok = parseStco(child, t, true);
            break;
        default:
            break; // unknown kinds are skipped
        }
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

// Takes the payload of 'moov' without its header. The movie header and the tracks may come in
// either order. After an error, *movie may hold what was read up to that point.
OSErr ParseMovieAtom(const uint8_t *data, size_t size, AtomMovie *movie) {
    *movie = AtomMovie{};
    Span s{data, size};
    bool haveHeader = false;
    uint32_t type = 0;
    Span child;
    while (nextAtom(s, &type, &child)) {
        if (type == fourcc("mvhd")) {
            if (!parseMvhd(child, movie))
                return badFileFormat;
            haveHeader = true;
        } else if (type == fourcc("trak")) {
            AtomTrack t;
            if (!parseTrackContainer(child, &t, 1))
                return badFileFormat;
            movie->tracks.push_back(std::move(t));
        }
    }
    // The time scale is the number of units per second, so durations mean nothing when it is 0.
    if (!haveHeader || movie->timeScale == 0)
        return badFileFormat;
    return noErr;
}

OSErr ReadMovieAtoms(const std::string &path, AtomMovie *movie) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return ioErr;
    // The walk relies on a fixed file size and on seeking, which a directory or a pipe does not
    // offer.
    if (!S_ISREG(st.st_mode))
        return badFileFormat;
    // The deleter closes the file on each of the returns below.
    std::unique_ptr<FILE, int (*)(FILE *)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f)
        return ioErr;
    const int64_t fileSize = st.st_size;
    int64_t pos = 0;
    // Top-level atoms: find 'moov' wherever it is (before or after the data).
    while (fileSize - pos >= 8) {
        uint8_t h[16];
        // Seeks from header to header, so large media data is passed over without being read.
        if (fseeko(f.get(), pos, SEEK_SET) != 0 || std::fread(h, 1, 8, f.get()) != 8)
            return ioErr;
        uint64_t size = ReadBigEndian32(h);
        uint32_t type = ReadBigEndian32(h + 4);
        int64_t header = 8;
        if (size == 1) {
            // The 64-bit size lies directly after the 8 bytes just read, so no seek is needed.
            if (fileSize - pos < 16 || std::fread(h + 8, 1, 8, f.get()) != 8)
                return badFileFormat;
            size = ReadBigEndian64(h + 8);
            header = 16;
        } else if (size == 0) {
            size = uint64_t(fileSize - pos);
        }
        // A size below the header's would stop pos from moving on; this also keeps the sum within
        // the file.
        if (size < uint64_t(header) || size > uint64_t(fileSize - pos))
            return badFileFormat; // an atom that does not fit in the file
        if (type == fourcc("moov")) {
            int64_t payload = int64_t(size) - header;
            // Checked before the buffer is allocated, as the size is only the file's claim.
            if (payload > kMaxMovieAtomBytes)
                return badFileFormat;
            std::vector<uint8_t> buf(static_cast<size_t>(payload));
            // The file position is just past the header, 8 or 16 bytes long, which is where the
            // payload starts.
            if (payload > 0 && std::fread(buf.data(), 1, buf.size(), f.get()) != buf.size())
                return ioErr;
            return ParseMovieAtom(buf.data(), buf.size(), movie);
        }
        pos += int64_t(size);
    }
    return badFileFormat;
}

int64_t TrackSampleCount(const AtomTrack &t) {
    // The sample size table decides the count when it has one; otherwise the runs of the
    // time-to-sample table are added up.
    if (t.stszCount > 0 || t.stszSampleSize != 0)
        return t.stszCount;
    int64_t n = 0;
    for (const auto &e : t.stts)
        n += e.count;
    return n;
}

// Fills the table in passes over the same n entries: sizes, times, sync flags, then offsets, which
// need the sizes. A track without samples gives an empty table and noErr. After an error *out may
// be partly filled and must not be used.
OSErr BuildSampleEntries(const AtomTrack &t, int64_t fileSize, std::vector<SampleEntry> *out) {
    out->clear();
    const int64_t n = TrackSampleCount(t);
    if (n == 0)
        return noErr;
    // A constant sample size or a time-to-sample count can claim any number
    // of samples without bytes behind them: bound the table (4M samples is
    // 38 hours at 30 per second) and the bytes the samples claim.
    if (n > int64_t(1) << 22)
        return paramErr;
    // Divides instead of multiplying, so the test cannot overflow. In a file of 1000 bytes with
    // 300 samples the quotient is 3: size 3 passes, size 4 would need 1200 bytes and is refused.
    if (t.stszSampleSize != 0 && int64_t(t.stszSampleSize) > fileSize / n)
        return paramErr;
    // A count from the time-to-sample table alone has no sizes behind it:
    // refused before millions of entries are made for it.
    if (t.stszSampleSize == 0 && int64_t(t.stszSizes.size()) < n)
        return paramErr;
    out->resize(size_t(n));
    // Sizes.
    for (int64_t i = 0; i < n; i++) {
        if (t.stszSampleSize != 0)
            (*out)[size_t(i)].size = t.stszSampleSize;
        else if (size_t(i) < t.stszSizes.size())
            (*out)[size_t(i)].size = t.stszSizes[size_t(i)];
        else
            return paramErr;
    }
    // Times: decode times from stts, display times with ctts.
    {
        // Runs of 2 samples of 100 and 1 of 50 give decode times 0, 100 and 200. Runs beyond n are
        // ignored, but runs that end before n are an error.
        int64_t i = 0, dts = 0;
        for (const auto &e : t.stts) {
            for (uint32_t k = 0; k < e.count && i < n; k++, i++) {
                (*out)[size_t(i)].dts = dts;
                (*out)[size_t(i)].duration = e.delta;
                dts += e.delta;
            }
        }
        if (i < n)
            return paramErr;
        // The display time is the decode time plus the offset: 100 with offset 200 is shown at
        // 300. Samples that the table does not reach, or all when there is none, keep their decode
        // time.
        i = 0;
        for (const auto &e : t.ctts)
            for (uint32_t k = 0; k < e.count && i < n; k++, i++)
                (*out)[size_t(i)].pts = (*out)[size_t(i)].dts + e.offset;
        for (; i < n; i++)
            (*out)[size_t(i)].pts = (*out)[size_t(i)].dts;
    }
    // Sync flags.
    for (auto &e : *out)
        e.sync = !t.hasStss;
    // Sample numbers in the table count from 1; those outside 1 to n are passed over.
    for (uint32_t k : t.stss)
        if (k >= 1 && int64_t(k) <= n)
            (*out)[k - 1].sync = true;
    // Offsets: samples fill chunks as the sample-to-chunk table says.
    {
        int64_t i = 0;
        const size_t chunks = t.chunkOffsets.size();
        for (size_t e = 0; e < t.stsc.size() && i < n; e++) {
            uint64_t first = t.stsc[e].firstChunk;
            // A run lasts until the chunk before the next run's first, and the last run until the
            // final chunk. With 6 chunks, runs starting at 1 (3 samples each) and at 5 (2 each)
            // cover chunks 1 to 4 and 5 to 6, 16 samples in all.
            uint64_t last = e + 1 < t.stsc.size() ? t.stsc[e + 1].firstChunk - 1 : chunks;
            // Checked before the loop because c - 1 indexes chunkOffsets directly.
            if (first < 1 || last > chunks || t.stsc[e].samplesPerChunk == 0)
                return paramErr;
            for (uint64_t c = first; c <= last && i < n; c++) {
                uint64_t off = t.chunkOffsets[c - 1];
                for (uint32_t k = 0; k < t.stsc[e].samplesPerChunk && i < n; k++, i++) {
                    auto &s = (*out)[size_t(i)];
                    // The offset is tested first, so that the subtraction cannot wrap. Passing
                    // both tests means that the sample's bytes lie wholly within the file.
                    if (off > uint64_t(fileSize) || s.size > uint64_t(fileSize) - off)
                        return paramErr;
                    s.offset = int64_t(off);
                    // Samples lie back to back in a chunk: from offset 1000, sizes 30 and 20 start
                    // at 1000 and 1030.
                    off += s.size;
                }
            }
        }
        // The chunks hold fewer samples than the track counts, which would leave entries without
        // an offset.
        if (i < n)
            return paramErr;
    }
    return noErr;
}
