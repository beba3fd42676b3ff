// Entry buffers handed to the engine, for the book service and the editor's
// current entry. The program makes every buffer itself: the record, its
// array of user-field pointers, one zero-filled 60-unit buffer per user
// field and the member-id buffer.
#pragma once

#include <memory>

#include "engine/include/nvfpd02.h"

// Makes a cleared record for a book whose header reports fieldCount user
// fields. At least five field buffers are made whatever the count, because
// the program itself reads fields 0, 2, 3 and 4 of every record.
PBE* NewPBE(unsigned fieldCount);
WPBE* NewWPBE(unsigned fieldCount);
void DeletePBE(PBE* entry);
void DeleteWPBE(WPBE* entry);

// The header field count the record was made for.
unsigned MadeForFieldCount(const PBE* entry);
unsigned MadeForFieldCount(const WPBE* entry);
// The number of field buffers the record holds (at least five).
unsigned FieldCapacity(const PBE* entry);
unsigned FieldCapacity(const WPBE* entry);

// Id and member count 0, kind entry, name, fax number and every field
// buffer zero-filled.
void ClearPBE(PBE* entry);
void ClearWPBE(WPBE* entry);
// The same for a buffer of either format.
inline void ClearEntry(PBE* entry) {
    ClearPBE(entry);
}
inline void ClearEntry(WPBE* entry) {
    ClearWPBE(entry);
}

struct EngineRecordDeleter {
    void operator()(PBE* entry) const { DeletePBE(entry); }
    void operator()(WPBE* entry) const { DeleteWPBE(entry); }
};
using PBEPtr = std::unique_ptr<PBE, EngineRecordDeleter>;
using WPBEPtr = std::unique_ptr<WPBE, EngineRecordDeleter>;
