// One change a user made to a book, kept so that it can be undone later, in
// the window or from the command line: what kind of change it was, who made
// it with which program and when, and every record it touched as it was
// before and as the change left it. Records the change did not touch are not
// in it. Plain values without Win32, so the book service, the engine's
// history records and both front ends share them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace storagecore {

// One entry or group as a change saw it: every text the engine stores (also
// the user field the program does not show, so a restore gives back exactly
// what was there) and a group's member ids in their stored order.
struct RecordImage {
    uint16_t id = 0;
    bool isGroup = false;
    std::u16string name;  // a group's bare name, without brackets
    std::u16string fax;
    std::u16string organisation;
    std::u16string spareField;  // user field 1, which only other programs write
    std::u16string mailbox;
    std::u16string phone;
    std::u16string email;
    std::vector<uint16_t> members;  // groups only

    bool SameTexts(const RecordImage& other) const;
    bool operator==(const RecordImage& other) const {
        return id == other.id && isGroup == other.isGroup && members == other.members && SameTexts(other);
    }
    bool operator!=(const RecordImage& other) const { return !(*this == other); }
};

// The seven texts in the engine's order (name, fax number, user fields 0 to
// 4), for the code that treats them alike.
constexpr unsigned kImageTextCount = 7;
using ImageTextMember = std::u16string RecordImage::*;
extern const std::array<ImageTextMember, kImageTextCount> kImageTexts;

// One record of a change: absent before (the change added it), absent after
// (the change removed it) or present in both (the change altered it).
struct RecordChange {
    std::optional<RecordImage> before;
    std::optional<RecordImage> after;

    uint16_t Id() const { return before ? before->id : after ? after->id : 0; }
    bool operator==(const RecordChange& o) const { return before == o.before && after == o.after; }
};

// What the user did. The values are stored in books: never renumber them.
enum class ChangeKind : uint8_t {
    Delete = 1,  // entries and groups, with their memberships
    NewEntry = 2,
    NewGroup = 3,
    EntryProperties = 4,  // one saved step of the entry dialog
    GroupChange = 5,      // a group's name and members from the group dialog
    AddMembers = 6,       // the add-members dialog
    Import = 7,           // a whole file
    Merge = 8,            // duplicates merged into one kept entry
};
constexpr uint8_t kLastChangeKind = 8;

// Whether a change was made by the user directly or by undoing or redoing an
// earlier one (which it then names). Stored in books.
enum class ChangeAction : uint8_t { Do = 0, Undo = 1, Redo = 2 };

// The program that made the change. Stored in books.
enum class ChangeProgram : uint8_t { Editor = 1, CommandLine = 2 };

// What the menu and the history listing say about a change: its kind and
// action with the records it was about ("delete of 3 entries", "import of
// 412 contacts", "changes to Anna Lindqvist"). The count and the name are
// those of the original change also for its undo and redo, so "Undo delete
// of 3 entries" becomes "Redo delete of 3 entries".
struct ChangeSummary {
    uint32_t count = 0;    // records deleted, added or changed; members added for AddMembers
    uint32_t groups = 0;   // how many of those records are groups
    std::u16string name;   // the first such record's name (AddMembers: the group's)
    uint32_t records = 0;  // every record the change touched, memberships included
    bool operator==(const ChangeSummary& o) const {
        return count == o.count && groups == o.groups && name == o.name && records == o.records;
    }
};

struct ChangeHeader {
    uint32_t serial = 0;  // given by the history, increasing from 1
    ChangeKind kind = ChangeKind::Delete;
    ChangeAction action = ChangeAction::Do;
    uint32_t reverts = 0;  // Undo and Redo: the serial of the change they reverted
    ChangeProgram program = ChangeProgram::Editor;
    std::u16string user;  // the Windows or system user
    int64_t time = 0;     // seconds since 1970-01-01 UTC
    // False when the history could not keep the change's records (too
    // large, or breaking the rules below): it is listed but not undoable.
    bool undoable = true;
    ChangeSummary summary;

    bool operator==(const ChangeHeader& o) const {
        return serial == o.serial && kind == o.kind && action == o.action && reverts == o.reverts &&
               program == o.program && user == o.user && time == o.time && undoable == o.undoable &&
               summary == o.summary;
    }
};

struct BookChange {
    ChangeHeader header;
    std::vector<RecordChange> records;

    bool operator==(const BookChange& o) const { return header == o.header && records == o.records; }
};

// Makes a change from the records before and after it. Both lists cover the
// same part of the book (the whole book, or at least every record the change
// touched): an id that only one of them holds is a record added or removed.
// Records equal in both are left out. The summary is filled in; the serial
// stays 0 until the history takes the change.
BookChange MakeChange(ChangeKind kind, ChangeProgram program, std::u16string user, int64_t time,
                      const std::vector<RecordImage>& before, const std::vector<RecordImage>& after);

// The change that takes the book back from the change's after images to its
// before images, as an undo of it (of an undo: a redo). Kind and summary stay
// the original's.
BookChange MakeReverse(const BookChange& change, ChangeProgram program, std::u16string user, int64_t time);
// MakeReverse's header alone.
ChangeHeader ReverseHeader(const ChangeHeader& header, ChangeProgram program, std::u16string user, int64_t time);

// Computes the summary of a change from its kind and records.
ChangeSummary Summarize(ChangeKind kind, const std::vector<RecordChange>& records);

// The rules every stored or planned change holds: a known kind, action and
// program; an undo or redo names the change it reverted and nothing else
// names one; valid, distinct ids; each record present on at least one side,
// with the same id and kind on both; members only in groups, valid and
// distinct, at most 1000; at most 1000 records on either side.
bool IsWellFormed(const BookChange& change);

// Ids 0, 255 and 0xFFFF mean "none" or "by name" to the engine's callers.
inline bool IsRecordId(uint32_t id) {
    return id != 0 && id != 255 && id < 0xFFFF;
}
constexpr uint32_t kBookRecordLimit = 1000;
constexpr uint32_t kGroupMemberLimit = 1000;

}  // namespace storagecore
