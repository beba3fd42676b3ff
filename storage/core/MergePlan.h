// A merge of duplicates into one record, worked out before anything is
// changed: which record is kept, which values differ between the records
// and which of them is proposed, the values the kept record ends with, and
// how the group memberships move. The front end shows the plan, lets the
// user choose each differing value and then carries it out as one change.
// Win32-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/core/Duplicates.h"

namespace entryrules {

struct FieldCandidate {
    int32_t id;            // the first record (in the merge's order) holding this value
    std::u16string value;  // as stored; may be empty
};

struct DifferingField {
    Field field;
    std::vector<FieldCandidate> candidates;  // each distinct value once, in the merge's order
    std::size_t proposed = 0;                // the more complete value
    std::size_t chosen = 0;                  // what the merge stores; the proposal until chosen
};

struct GroupMembership {
    int32_t group;
    int32_t member;
};

enum class MergeStatus {
    kReady,
    kTooFewRecords,  // fewer than two different ids
    kUnknownId,      // an id that is no entry of the book
    kKeepNotMerged,  // the record to keep is not among those merged
};

struct MergePlan {
    MergeStatus status = MergeStatus::kTooFewRecords;
    int32_t unknownId = 0;  // with kUnknownId
    int32_t keptId = 0;
    std::vector<int32_t> removedIds;        // the other records, removed by the merge
    std::vector<DifferingField> differing;  // in field order
    Values merged;                          // the kept record's values after the merge
    // The groups that hold a removed record but not the kept one: each gains
    // the kept id, so nobody drops out of a group by the merge ...
    std::vector<int32_t> groupsGainingKept;
    // ... and every membership of a removed record, which goes with it.
    std::vector<GroupMembership> membershipsDropped;
};

// The plan for merging the entries with the given ids (in that order; an id
// given twice counts once). keep names the record to keep; without it the
// most complete record is kept (the most non-empty values, then the most
// letters and digits, then the lowest id). A differing value proposes the
// most complete candidate (a value over none, then the most letters and
// digits, then the most of them beyond ASCII, accents kept; a tie goes to
// the kept record's value). Fax
// numbers that are different numbers, not one written differently, propose
// the kept record's: neither is more complete than the other.
MergePlan PlanMerge(const std::vector<BookEntry>& book, const std::vector<BookGroup>& groups,
                    const std::vector<int32_t>& ids, std::optional<int32_t> keep, const DialingLocation& location);

// Stores the candidate as the merged value of a differing field; false when
// the field does not differ or there is no such candidate.
bool ChooseValue(MergePlan& plan, Field field, std::size_t candidate);

}  // namespace entryrules
