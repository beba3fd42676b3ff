/*
 * Compares record images taken before and after an edit and turns them into a BookChange, derives
 * the change that reverses it, and checks a change against the rules in the header. MakeChange
 * pairs the two lists by id and hands the resulting records to Summarize; MakeReverse swaps each
 * pair but carries the old summary over through ReverseHeader. The functions keep no state between
 * calls.
 */
#include "storage/core/BookChange.h"

#include <algorithm>
#include <bitset>
#include <memory>

namespace storagecore {

// SameTexts compares only what is listed here, so a text left out would make MakeChange drop a
// record that differs in nothing else.
const std::array<ImageTextMember, kImageTextCount> kImageTexts = {
    &RecordImage::name,    &RecordImage::fax,   &RecordImage::organisation, &RecordImage::spareField,
    &RecordImage::mailbox, &RecordImage::phone, &RecordImage::email,
};

bool RecordImage::SameTexts(const RecordImage& other) const {
    for (ImageTextMember text : kImageTexts)
        if (this->*text != other.*text) return false;
    return true;
}

namespace {

// The pointers refer into the caller's vector, which must outlive the result and stay unmodified.
std::vector<const RecordImage*> SortedById(const std::vector<RecordImage>& records) {
    std::vector<const RecordImage*> sorted;
    sorted.reserve(records.size());
    for (const RecordImage& r : records) sorted.push_back(&r);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const RecordImage* a, const RecordImage* b) { return a->id < b->id; });
    return sorted;
}

// Counts arrivals, not the difference in size: members 1, 2 becoming 2, 3, 4 gives 2, and the
// departed 1 subtracts nothing.
uint32_t MembersAdded(const RecordImage& before, const RecordImage& after) {
    uint32_t added = 0;
    for (uint16_t id : after.members)
        if (std::find(before.members.begin(), before.members.end(), id) == before.members.end()) ++added;
    return added;
}

}  // namespace

BookChange MakeChange(ChangeKind kind, ChangeProgram program, std::u16string user, int64_t time,
                      const std::vector<RecordImage>& before, const std::vector<RecordImage>& after) {
    BookChange change;
    change.header.kind = kind;
    change.header.program = program;
    change.header.user = std::move(user);
    change.header.time = time;

    // Merged in id order, so a change lists its records the same way
    // whatever order the caller read the book in.
    const std::vector<const RecordImage*> b = SortedById(before), a = SortedById(after);
    size_t i = 0, j = 0;
    while (i < b.size() || j < a.size()) {
        RecordChange rc;
        // Before ids 3, 5 and after ids 5, 7 give 3 as removed, 5 as a pair to compare and 7 as
        // added. The end tests come first so that neither list is read past its end.
        if (j == a.size() || (i < b.size() && b[i]->id < a[j]->id)) {
            rc.before = *b[i++];
        } else if (i == b.size() || a[j]->id < b[i]->id) {
            rc.after = *a[j++];
        } else {
            // Equality includes the order of members, so a group whose members were only
            // rearranged still counts as altered.
            if (*b[i] == *a[j]) {
                ++i, ++j;
                continue;
            }
            rc.before = *b[i++];
            rc.after = *a[j++];
        }
        change.records.push_back(std::move(rc));
    }
    change.header.summary = Summarize(kind, change.records);
    return change;
}

ChangeHeader ReverseHeader(const ChangeHeader& header, ChangeProgram program, std::u16string user, int64_t time) {
    ChangeHeader reverse;
    reverse.kind = header.kind;
    // Reverting an undo is a redo; reverting anything else is an undo.
    reverse.action = header.action == ChangeAction::Undo ? ChangeAction::Redo : ChangeAction::Undo;
    // The change needs its serial by now: with 0 here, IsWellFormed would refuse the undo.
    reverse.reverts = header.serial;
    reverse.program = program;
    reverse.user = std::move(user);
    reverse.time = time;
    reverse.undoable = header.undoable;
    // Copied, because Summarize would find nothing to count in a reversed delete, whose records
    // have only an after image.
    reverse.summary = header.summary;
    return reverse;
}

BookChange MakeReverse(const BookChange& change, ChangeProgram program, std::u16string user, int64_t time) {
    BookChange reverse;
    reverse.header = ReverseHeader(change.header, program, std::move(user), time);
    reverse.records.reserve(change.records.size());
    for (const RecordChange& rc : change.records) reverse.records.push_back(RecordChange{rc.after, rc.before});
    return reverse;
}

ChangeSummary Summarize(ChangeKind kind, const std::vector<RecordChange>& records) {
    ChangeSummary s;
    s.records = static_cast<uint32_t>(records.size());
    auto count = [&s](const RecordImage& r) {
        // Must run before the increment, so that the first record counted gives the name.
        if (s.count == 0) s.name = r.name;
        ++s.count;
        if (r.isGroup) ++s.groups;
    };
    for (const RecordChange& rc : records) {
        switch (kind) {
        case ChangeKind::Delete:
            // Deleting one entry that was in two groups touches three records, but the altered
            // groups fail this test: count is 1, records 3.
            if (rc.before && !rc.after) count(*rc.before);
            break;
        case ChangeKind::NewEntry:
        case ChangeKind::NewGroup:
        case ChangeKind::Import:
            if (!rc.before && rc.after) count(*rc.after);
            break;
        case ChangeKind::EntryProperties:
        case ChangeKind::GroupChange:
            if (rc.before && rc.after) count(*rc.after);
            break;
        case ChangeKind::Merge:
            // The entries merged away, named by the one kept.
            if (rc.before && !rc.after) ++s.count;
            // Groups altered by the merge are passed over, so they cannot replace the kept entry's
            // name.
            if (rc.before && rc.after && !rc.after->isGroup) s.name = rc.after->name;
            break;
        case ChangeKind::AddMembers:
            if (rc.before && rc.after && rc.after->isGroup) {
                if (s.groups == 0) s.name = rc.after->name;
                // Set, not added up: several altered groups still give 1, with the first one's
                // name, while count sums the members added to all of them.
                s.groups = 1;
                s.count += MembersAdded(*rc.before, *rc.after);
            }
            break;
        }
    }
    return s;
}

bool IsWellFormed(const BookChange& change) {
    const ChangeHeader& h = change.header;
    if (h.kind < ChangeKind::Delete || static_cast<uint8_t>(h.kind) > kLastChangeKind) return false;
    if ((h.action == ChangeAction::Do) != (h.reverts == 0) || h.action > ChangeAction::Redo) return false;
    if (h.program < ChangeProgram::Editor || h.program > ChangeProgram::CommandLine) return false;
    // One bit for every uint16_t value, so no id can index out of range; at 8 KB each the sets
    // live on the heap.
    auto seen = std::make_unique<std::bitset<0x10000>>();
    auto members = std::make_unique<std::bitset<0x10000>>();
    uint32_t beforeCount = 0, afterCount = 0;
    auto imageHolds = [&members](const RecordImage& r) {
        if (!r.isGroup) return r.members.empty();
        if (r.members.size() > kGroupMemberLimit) return false;
        bool ok = true;
        for (uint16_t m : r.members) {
            // No early return here: the set is shared by all images, and the bits set must be
            // cleared below or the next group's members would look like duplicates.
            if (!IsRecordId(m) || members->test(m)) ok = false;
            members->set(m);
        }
        for (uint16_t m : r.members) members->reset(m);
        return ok;
    };
    for (const RecordChange& rc : change.records) {
        if (!rc.before && !rc.after) return false;
        const uint16_t id = rc.Id();
        if (!IsRecordId(id) || seen->test(id)) return false;
        seen->set(id);
        if (rc.before && rc.after && (rc.before->id != rc.after->id || rc.before->isGroup != rc.after->isGroup))
            return false;
        // The count rises only after the image passes; the 1000th before image is accepted, the
        // 1001st refused.
        if (rc.before && (!imageHolds(*rc.before) || ++beforeCount > kBookRecordLimit)) return false;
        if (rc.after && (!imageHolds(*rc.after) || ++afterCount > kBookRecordLimit)) return false;
    }
    return true;
}

}  // namespace storagecore
