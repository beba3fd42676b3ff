// The six values of an entry and the engine's record of the current format:
// the one place that reads them from a record and writes them into one, each
// cut on a whole character to what its field keeps. The old format's record
// holds ANSI text; its encoding is the caller's (the system's code page),
// the values it encodes come from NarrowValues.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/include/nvfpd02.h"
#include "storage/core/EntryRules.h"

namespace entryrules {

struct RecordTexts {
    int32_t id = 0;        // engine id, sign-extended from 16 bits
    bool isGroup = false;  // a group has a name only, as the book holds it
    Values values;
};

// The text in a buffer of capacity units, which the engine may fill without
// a terminator.
std::u16string TextOfUnits(const PbWChar* units, std::size_t capacity);
// Writes text into a buffer of capacity units, zero-filled and terminated,
// cut on a whole character to fit.
void PutUnits(PbWChar* buffer, std::size_t capacity, std::u16string_view text);

RecordTexts TextsOfRecord(const WPBE& record);
// Writes the values into the record's name, fax number and user fields (a
// field the record was made without is left out). Id and kind stay.
void PutValues(WPBE* record, const Values& values);
// True when the record holds exactly these values.
bool RecordHolds(const WPBE& record, const Values& values);

// The old format keeps a mailbox right-aligned in three places; an empty
// mailbox stays empty.
std::u16string RightAlignedMailbox(std::u16string_view mailbox);
// The values as an old-format record takes them before they are encoded.
Values NarrowValues(const Values& values);

}  // namespace entryrules
