// Undoing and redoing a kept change: whether it still applies to the book as
// it is now, and the engine operations that do it, to run as one batch (one
// commit, all or nothing).
//
// An undo never overwrites what someone else changed since: it applies only
// when every record it would restore or remove is still as the change left
// it (its after image equal to the record in the book now, or absent where
// the change deleted it and no other record took its id). Otherwise nothing
// may be written and the plan names the first record in the way. So a group
// that another editor deleted is not brought back by undoing a change of its
// members: the group is missing where the change left it, which refuses the
// undo. A redo is the same test the other way round.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "storage/core/BookChange.h"

namespace storagecore {

enum class OperationKind : uint8_t {
    Add,           // the record under its own id (a group starts empty)
    Modify,        // the record's texts; its kind and members stay
    Remove,        // the record; an entry also leaves every group
    AddMember,     // appends member to group id
    RemoveMember,  // takes member out of group id
};

struct BookOperation {
    OperationKind kind = OperationKind::Add;
    uint16_t id = 0;      // the record, or the group of a membership
    uint16_t member = 0;  // AddMember, RemoveMember
    RecordImage record;   // Add, Modify: id, kind and texts, without members
};

enum class ConflictReason : uint8_t {
    None,
    Changed,      // the record differs from what the change left (id, its name now)
    Deleted,      // the record is gone (id, its name as the change left it)
    IdTaken,      // another record now has the id of one to restore (that record)
    MemberGone,   // an entry a restored group would hold is gone (the group; member)
    HeldByGroup,  // an entry to remove was since put into a group (that group; member)
    BookFull,     // restoring would pass the book's 1000 records
    NotUndoable,  // the change was too large to keep its records
    Malformed,    // the change breaks the rules of IsWellFormed
};

struct Conflict {
    ConflictReason reason = ConflictReason::None;
    uint16_t id = 0;
    std::u16string name;
    bool isGroup = false;
    uint16_t member = 0;
};

struct ChangePlan {
    Conflict conflict;
    std::vector<BookOperation> operations;  // empty unless it applies

    bool Applies() const { return conflict.reason == ConflictReason::None; }
};

// current: every record of the book now, in any order. The plans do not
// look for duplicate names (the engine compares names its own way and
// refuses the batch, which then writes nothing).
ChangePlan PlanUndo(const BookChange& change, const std::vector<RecordImage>& current);
ChangePlan PlanRedo(const BookChange& change, const std::vector<RecordImage>& current);

// Runs operations on records as the engine's batch does (ids, kinds, the
// 1000-record and 1000-member limits, an entry leaving its groups when it is
// removed; names are not compared): all of them, or on the first that the
// engine would refuse none, returning false. The records end sorted by id.
// A dry run shows with it what an undo would leave, and the tests and the
// fuzzer hold the plans against it.
bool ApplyOperations(const std::vector<BookOperation>& operations, std::vector<RecordImage>* records,
                     size_t* refused = nullptr);

}  // namespace storagecore
