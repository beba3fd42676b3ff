// Results of every storage operation. The values are those the engine library
// reports through its status argument, so the library passes them on as they
// are.
#pragma once

namespace pbcore {

enum class Status : int {
    Ok = 0,
    NotFound = 2,      // no record with that id, name or membership
    ReadOnly = 5,      // the book was opened for reading, or the file cannot be written
    BadHandle = 6,     // the header holds no open book
    OutOfMemory = 8,   // memory ran out during the call; nothing was changed
    WrongFormat = 11,  // the book is in the other format, or a newer version
    Corrupt = 13,      // the file fails its checks; nothing was changed
    Full = 16,         // 1000 records, or a group with 1000 members
    NameExists = 18,   // another entry or group has this name
    WriteFault = 29,   // a write or flush failed; the book is as it was before the call
    ReadFault = 30,
    Busy = 33,  // another editor held the book lock too long
    // Another editor changed the book after a batch began, so that one of the
    // batch's changes no longer holds (a name now taken, a record now gone,
    // the book now full); nothing of the batch was written.
    Changed = 1006,
    InvalidArgument = 87,
    InternalError = 1359,  // the call failed unexpectedly; nothing was changed
};

inline int ToInt(Status s) {
    return static_cast<int>(s);
}

}  // namespace pbcore
