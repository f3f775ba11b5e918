// Atom containers addressed by type paths: every four characters of a path
// name one level of the tree ("moovtrak" is the first 'trak' under the first
// 'moov'); a group of four full stops names type 0, and a ',' or the end of
// the path cuts a group short with blanks. The empty path is the top level.
// Atom data is stored big-endian. Results are toolbox error codes: 0
// success, -1 the library's own failure, other negative codes passed on
// from the toolbox.
#pragma once

#include "toolbox/atoms.h"
#include "toolbox/components.h"

// Reads a whole container file into a new container, which the caller owns.
// A file that is not a well-formed container is refused with
// invalidAtomContainerErr; on failure *container is null.
int nr_file_to_atom_container(const char *path, QTAtomContainer *container);
// Writes the container to the path, replacing a file there (type 'data',
// creator 'qlmz').
int nr_atom_container_to_file(QTAtomContainer container, const char *path);

// The first atom of each type along the path, creating missing levels (id 1,
// no data) when `create` is non-zero; -1 when the path's length is not a
// multiple of 4 or, without create, a level is missing. *atom is 0 on failure.
int nr_find_deep_atom(QTAtomContainer container, const char *path, QTAtom *atom, int create);
// Copies the atom's data when it holds exactly `size` bytes; -1 otherwise.
int nr_get_deep_atom_data(QTAtomContainer container, const char *path, long size,
                          void *destination);
// Typed getters of big-endian data of exactly 2 or 4 bytes. The value is
// left untouched on failure.
int nr_get_deep_atom_short(QTAtomContainer container, const char *path, short *value);
int nr_get_deep_atom_long(QTAtomContainer container, const char *path, int32_t *value);
int nr_get_deep_atom_ulong(QTAtomContainer container, const char *path, uint32_t *value);
int nr_get_deep_atom_ostype(QTAtomContainer container, const char *path, OSType *value);

// Replaces whatever is at the path by an atom holding a copy of the data,
// creating the levels above it. Paths of fewer than four characters have
// no last level and are refused with -1.
int nr_insert_deep_atom_data_id(QTAtomContainer container, const char *path, long size,
                                const void *data, QTAtomID id);
int nr_insert_deep_atom_data(QTAtomContainer container, const char *path, long size,
                             const void *data);
int nr_insert_deep_atom_byte(QTAtomContainer container, const char *path, int value);
int nr_insert_deep_atom_short(QTAtomContainer container, const char *path, int value);
int nr_insert_deep_atom_long(QTAtomContainer container, const char *path, int32_t value);
int nr_insert_deep_atom_ostype(QTAtomContainer container, const char *path, OSType value);
// Removes the atom at the path; 0 also when there is none.
int nr_delete_deep_atom(QTAtomContainer container, const char *path);
// The code of the last four characters of text (c2o); 0 for a text shorter
// than four characters.
OSType nr_last_four_chars(const char *text);

// Byte order of one field, and of the settings records in place.
int16_t swap16(int16_t v);
int32_t swap32(int32_t v);
uint32_t swapu32(uint32_t v);
void swapSCSpatialSettings(SCSpatialSettings *s);
void swapSCTemporalSettings(SCTemporalSettings *s);
void swapSCDataRateSettings(SCDataRateSettings *s);

// Settings records stored big-endian (14, 12 and 16 bytes); the codec
// component of a spatial record is stored as it is. Getters fill the record
// in host order; inserters leave the caller's record unchanged.
int nr_get_deep_atom_SCSpatialSettings(QTAtomContainer container, const char *path,
                                       SCSpatialSettings *settings);
int nr_get_deep_atom_SCTemporalSettings(QTAtomContainer container, const char *path,
                                        SCTemporalSettings *settings);
int nr_get_deep_atom_SCDataRateSettings(QTAtomContainer container, const char *path,
                                        SCDataRateSettings *settings);
int nr_insert_deep_atom_SCSpatialSettings(QTAtomContainer container, const char *path,
                                          SCSpatialSettings *settings);
int nr_insert_deep_atom_SCTemporalSettings(QTAtomContainer container, const char *path,
                                           SCTemporalSettings *settings);
int nr_insert_deep_atom_SCDataRateSettings(QTAtomContainer container, const char *path,
                                           SCDataRateSettings *settings);
