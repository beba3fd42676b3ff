// The six values of an entry and the engine's two record layouts: the one
// place that reads them from a record and writes them into one, each cut on
// a whole character to what its field keeps. The old format's record holds
// ANSI text in the system's code page, which the engine access supplies.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/include/nvfpd02.h"
#include "storage/core/BookRecord.h"
#include "storage/core/EngineAccess.h"
#include "storage/core/EntryRules.h"

namespace entryrules {

// The text in a buffer of capacity units, which the engine may fill without
// a terminator.
std::u16string TextOfUnits(const PbWChar* units, std::size_t capacity);
// Writes text into a buffer of capacity units, zero-filled and terminated,
// cut on a whole character to fit.
void PutUnits(PbWChar* buffer, std::size_t capacity, std::u16string_view text);

// The record as the book holds it: id (0 to 0xFFFF), kind, values (a
// group's name only; an old book's mailbox right-aligned) and a group's
// member ids.
storagecore::BookRecord ReadRecord(const WPBE& record);
storagecore::BookRecord ReadRecord(const PBE& record, const storagecore::EngineAccess& texts);
// Writes the values into the record's name, fax number and user fields (a
// field the record was made without is left out). Id and kind stay. The old
// format's values are written as NarrowValues gives them.
void PutValues(WPBE* record, const Values& values);
void PutValues(PBE* record, const Values& values, const storagecore::EngineAccess& texts);
// True when the record holds exactly these values; the old format compares
// them as it would store them (cut, encoded, mailbox right-aligned).
bool RecordHolds(const WPBE& record, const Values& values);
bool RecordHolds(const PBE& record, const Values& values, const storagecore::EngineAccess& texts);

// The old format keeps a mailbox right-aligned in three places; an empty
// mailbox stays empty.
std::u16string RightAlignedMailbox(std::u16string_view mailbox);
// The values as an old-format record takes them before they are encoded.
Values NarrowValues(const Values& values);

}  // namespace entryrules
