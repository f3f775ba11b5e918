// QT atom containers: a tree of typed, numbered atoms held in one handle, in
// the QuickTime file format's layout of a QT atom container, so that the
// handle's bytes written to a file make a real container file:
//
//   container header, 12 bytes: 10 reserved bytes (0), lock count (2)
//   root atom of type 'sean', id 1, whose children are the top-level atoms
//   every atom, big-endian: size (4, header included), type (4), atom ID (4),
//   reserved (2), child count (2), reserved (4), then either child count
//   children or, with no children, size - 20 bytes of data.
//
// The bytes of a container may come from anywhere (a file, say): every call
// checks the whole layout first and refuses a malformed container with
// invalidAtomContainerErr, never reading outside the handle.
#pragma once

#include "toolbox/types.h"

using QTAtomContainer = Handle;
using QTAtom = int32_t;    // byte offset of the atom in its container; 0 the container itself
using QTAtomType = OSType; // four-character code
using QTAtomID = int32_t;  // 1 and up; 0 asks QTInsertChild for a free one

constexpr QTAtom kParentAtomIsContainer = 0;
constexpr QTAtomType kQTAtomRootType = FOUR_CHAR_CODE("sean");
constexpr long kQTAtomContainerHeaderSize = 12;
constexpr long kQTAtomHeaderSize = 20;
constexpr int kQTAtomMaxDepth = 64; // deeper trees are refused as malformed

constexpr OSErr cannotFindAtomErr = -2101;
constexpr OSErr notLeafAtomErr = -2102; // the atom has children, not data
constexpr OSErr atomIndexInvalidErr = -2104;
constexpr OSErr duplicateAtomTypeAndIDErr = -2105;
constexpr OSErr invalidAtomErr = -2106;          // no atom of the container starts there
constexpr OSErr invalidAtomContainerErr = -2107; // malformed bytes
constexpr OSErr invalidAtomTypeErr = -2108;
constexpr OSErr cannotBeLeafAtomErr = -2109; // the atom holds data and cannot take children

// A new, empty container (header and a root without children).
OSErr QTNewAtomContainer(QTAtomContainer *atomData);
OSErr QTDisposeAtomContainer(QTAtomContainer atomData);
// 0 when the handle holds a well-formed container, else invalidAtomContainerErr
// (nilHandleErr for none).
OSErr QTCheckAtomContainer(QTAtomContainer container);

// Inserts a child of `atomType` under `parentAtom` as the index-th of its type
// (1 first, up to one more than their count), holding dataSize bytes copied
// from data (zeros when data is null). An id of 0 takes the lowest id above
// those of the siblings of that type. The child's reference goes to newAtom.
// Atom references of the container taken before may no longer be valid.
OSErr QTInsertChild(QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType, QTAtomID id,
                    short index, long dataSize, const void *data, QTAtom *newAtom);
// The index-th child (1 first) of `atomType` under the parent, its id in *id
// when asked for; 0 when there is none (or the container is malformed).
QTAtom QTFindChildByIndex(QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType,
                          short index, QTAtomID *id);
// The child of `atomType` with `id`, its index among its type in *index; 0 when none.
QTAtom QTFindChildByID(QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType,
                       QTAtomID id, short *index);
// Children of `childType` under the parent; type 0 counts every child.
short QTCountChildrenOfType(QTAtomContainer container, QTAtom parentAtom, QTAtomType childType);
short QTCountChildren(QTAtomContainer container, QTAtom parentAtom);
// The child after currentChild (the first one for 0) in the order stored;
// *nextChild is 0 after the last.
OSErr QTNextChildAnyType(QTAtomContainer container, QTAtom parentAtom, QTAtom currentChild,
                         QTAtom *nextChild);
// A pointer to a leaf atom's data inside the container and its size in
// bytes; valid until the container changes.
OSErr QTGetAtomDataPtr(QTAtomContainer container, QTAtom atom, long *dataSize, Ptr *atomData);
// Type and id of an atom; the container itself is the root, 'sean' with id 1.
OSErr QTGetAtomTypeAndID(QTAtomContainer container, QTAtom atom, QTAtomType *atomType,
                         QTAtomID *id);
// Replaces a leaf atom's data.
OSErr QTSetAtomData(QTAtomContainer container, QTAtom atom, long dataSize, const void *atomData);
// Removes the atom and everything below it.
OSErr QTRemoveAtom(QTAtomContainer container, QTAtom atom);
// Locking keeps the handle's block in place while pointers into it are used.
OSErr QTLockContainer(QTAtomContainer container);
OSErr QTUnlockContainer(QTAtomContainer container);
