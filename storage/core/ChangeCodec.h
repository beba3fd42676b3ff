// The stored form of one kept change: the bytes the engine keeps as one
// history record of a book, so they must read back on any later version.
//
//   magic "NVCH" (4), version 1 (1), flags (1: bit 0 undoable), kind (1),
//   action (1), program (1), 0 (1), serial (4), reverts (4), time (8),
//   user (text), summary count, groups and records (varints), summary name
//   (text), record count (varint), the records, CRC-32C of all before it (4).
//
// Integers are little-endian; a varint holds 7 bits a byte, low first. A
// text is a varint of its length in UTF-16 units times two, plus one when
// every unit is below 0x100 and each takes one byte, else each takes two.
// A record: id (2), flags (1: bit 0 before, bit 1 after, bit 2 group), the
// before image, then the after image: in full when there is no before
// image, otherwise a mask (bit i: text i follows; bit 7: members follow)
// and only what differs. An image is its seven texts in the engine's order,
// then for a group its members: a varint count and each id as a varint of
// the zigzag difference from the one before (ids given in order are short).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "storage/core/BookChange.h"

namespace storagecore {

constexpr uint8_t kChangeFormatVersion = 1;

enum class DecodeStatus : uint8_t {
    Ok,
    Damaged,       // checksum, structure or the change's rules fail
    NewerVersion,  // written by a later version of the program
};

std::vector<uint8_t> EncodeChange(const BookChange& change);
// The stored form of the change's reverse (MakeReverse) under the given
// header, made straight from the change: an undo of a large change copies
// none of its records. stored: the change's own stored form (its serial
// may differ), or null; from it a record with one side is copied as it is
// but for its flags, and only altered records are written again. Bytes whose
// records differ from the change's in id, sides or kind are not used; the
// texts are not compared, so they must be the bytes the change was read
// from.
std::vector<uint8_t> EncodeReverse(const ChangeHeader& header, const BookChange& change,
                                   const uint8_t* stored = nullptr, size_t storedSize = 0);

// Where a change's serial lies in its stored form. The serial must be
// unique in a book, and two editors may make changes at once: whoever
// commits last gives the change the book's next serial, under the book's
// lock, by writing it here and computing the checksum (the last four bytes,
// CRC-32C of all before them) again. The engine does exactly this at
// commit; StampSerial is the same for the tests and the book service.
constexpr size_t kSerialOffset = 10;
// False (and nothing changed) when the bytes are too short to be a change.
bool StampSerial(std::vector<uint8_t>* bytes, uint32_t serial);
// Whether two stored forms are the same change but for their serials.
bool SameButSerial(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// Anything may come in: every length and count is checked against the bytes
// there are and the book's limits before it is used, and a change that
// reads but breaks the rules of IsWellFormed counts as damaged. On failure
// *change is left empty.
DecodeStatus DecodeChange(const uint8_t* data, size_t size, BookChange* change);
// The header alone (checksum verified), for listings and menus that need no
// records.
DecodeStatus DecodeChangeHeader(const uint8_t* data, size_t size, ChangeHeader* header);

}  // namespace storagecore
