// The standard compression settings records in atoms, stored big-endian.
#include <bit>

#include "mvu_utils/nr_atoms.h"

namespace {

// Moves three settings records between caller memory and atoms, turning host byte order into
// big-endian and back. Each public get or insert function hands its record's swap function to one
// shared template. A get reads the bytes and then swaps them, while an insert swaps the caller's
// record in place, writes it and swaps it back. On a big-endian host the bytes pass through
// unchanged.
constexpr bool kLittleEndianHost = std::endian::native == std::endian::little;

} // namespace

// The casts through the unsigned type let the builtin work on the bare bit pattern, so the sign
// plays no part: 24 (0x0018) becomes 0x1800.
int16_t swap16(int16_t v) {
    return int16_t(__builtin_bswap16(uint16_t(v)));
}

int32_t swap32(int32_t v) {
    return int32_t(__builtin_bswap32(uint32_t(v)));
}

uint32_t swapu32(uint32_t v) {
    return __builtin_bswap32(v);
}

// Swapping twice restores the record, which is why one function serves both directions.
void swapSCSpatialSettings(SCSpatialSettings *s) {
    // The codec component is a run-time reference and stays as it is.
    s->codecType = swapu32(s->codecType);
    // This field is 16 bits wide and needs the 16-bit swap; each field must be reversed at its own
    // width.
    s->depth = swap16(s->depth);
    s->spatialQuality = swapu32(s->spatialQuality);
}

void swapSCTemporalSettings(SCTemporalSettings *s) {
    s->temporalQuality = swapu32(s->temporalQuality);
    s->frameRate = swap32(s->frameRate);
    s->keyFrameRate = swap32(s->keyFrameRate);
}

void swapSCDataRateSettings(SCDataRateSettings *s) {
    s->dataRate = swap32(s->dataRate);
    s->frameDuration = swap32(s->frameDuration);
    s->minSpatialQuality = swapu32(s->minSpatialQuality);
    s->minTemporalQuality = swapu32(s->minTemporalQuality);
}

namespace {

// The record is converted only after a successful read, so a failed get
// leaves the caller's record as it was.
template <typename Record>
int getRecord(QTAtomContainer container, const char *path, Record *settings,
              void (*swap)(Record *)) {
    if (!settings)
        return -1;
    // The atom's bytes land directly in the struct, so its field order, sizes and padding are the
    // stored format.
    int result = nr_get_deep_atom_data(container, path, long(sizeof(Record)), settings);
    if (result == 0 && kLittleEndianHost)
        swap(settings);
    return result;
}

// The record is not const because it holds swapped values while the atom is written; nothing else
// may read it during the call.
template <typename Record>
int insertRecord(QTAtomContainer container, const char *path, Record *settings,
                 void (*swap)(Record *)) {
    if (!settings)
        return -1;
    if (kLittleEndianHost)
        swap(settings);
    int result = nr_insert_deep_atom_data(container, path, long(sizeof(Record)), settings);
    // Swaps back whether or not the insert succeeded, so the caller gets host-order values again
    // in both cases.
    if (kLittleEndianHost)
        swap(settings);
    return result;
}

} // namespace

// The template type is deduced from both the record and the swap function, so a mismatched pair
// does not compile.
int nr_get_deep_atom_SCSpatialSettings(QTAtomContainer container, const char *path,
                                       SCSpatialSettings *settings) {
    return getRecord(container, path, settings, swapSCSpatialSettings);
}

int nr_get_deep_atom_SCTemporalSettings(QTAtomContainer container, const char *path,
                                        SCTemporalSettings *settings) {
    return getRecord(container, path, settings, swapSCTemporalSettings);
}

int nr_get_deep_atom_SCDataRateSettings(QTAtomContainer container, const char *path,
                                        SCDataRateSettings *settings) {
    return getRecord(container, path, settings, swapSCDataRateSettings);
}

int nr_insert_deep_atom_SCSpatialSettings(QTAtomContainer container, const char *path,
                                          SCSpatialSettings *settings) {
    return insertRecord(container, path, settings, swapSCSpatialSettings);
}

int nr_insert_deep_atom_SCTemporalSettings(QTAtomContainer container, const char *path,
                                           SCTemporalSettings *settings) {
    return insertRecord(container, path, settings, swapSCTemporalSettings);
}

int nr_insert_deep_atom_SCDataRateSettings(QTAtomContainer container, const char *path,
                                           SCDataRateSettings *settings) {
    return insertRecord(container, path, settings, swapSCDataRateSettings);
}
