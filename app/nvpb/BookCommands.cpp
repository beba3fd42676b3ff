// The commands that make, check and keep up a book as a whole; repair is
// in Damage.cpp, beside the damage report it reads.
#include <algorithm>

#include "Commands.h"
#include "Damage.h"
#include "storage/core/BookConversion.h"

namespace nvpb {

// Without --force an existing file ends the command here, before the engine is asked to create
// anything, so the book in it stays as it is.
int Create(Session& s) {
    if (s.host.FileExists(s.BookPath()) && !s.cmd.Has("force")) {
        s.Message(s.BookPath() + u": the file exists (--force replaces it)");
        return kExitFile;
    }
    // CheckRegularFile gives 0 to go on and otherwise the exit code to return; Session's Open and
    // All are used the same way.
    if (int exit = s.CheckRegularFile(s.BookPath())) return exit;
    const int status = s.book.Create(s.BookPath(), true);
    return status == 0 ? kExitOk : s.Failed(s.BookPath(), status);
}

// --- checking ------------------------------------------------------------------

int Check(Session& s) {
    if (int exit = s.CheckRegularFile(s.BookPath())) return exit;
    const int status = s.book.Open(s.BookPath(), true);
    // Corruption is what this command looks for, so it gets its own message and kExitDamaged,
    // while other failures to open go through Failed.
    if (status == PB_STATUS_CORRUPT) {
        s.Message(s.BookPath() + u": damaged: the file fails its checks and cannot be opened");
        return kExitDamaged;
    }
    if (status != 0) return s.Failed(s.BookPath(), status);
    // What the engine found when it read the book: a damaged book opens
    // with its intact records, and what it lost is told here.
    storagecore::BookDamage lost;
    const int told = s.book.GetDamage(&lost);
    if (told != 0) return s.Failed(s.BookPath(), told);
    std::vector<BookRecord> records;
    if (int exit = s.All(true, &records)) return exit;
    // Every record must read back by its id as the walk gave it, and every
    // member must be an entry of the book.
    std::vector<std::u16string> damage = DamageLines(lost);
    size_t groups = 0;
    for (const BookRecord& r : records) {
        BookRecord again;
        const int got = s.book.Get(r.id, &again);
        // A busy book says nothing about the record, so the check stops with that status instead
        // of counting it as damage. The damage gathered so far is not printed then.
        if (got == PB_STATUS_BUSY) return s.Failed(s.BookPath(), got);
        // The name and the group flag stand for the whole record here; the other fields are not
        // compared.
        if (got != 0 || again.values[entryrules::kName] != r.values[entryrules::kName] || again.isGroup != r.isGroup)
            damage.push_back(u"record " + Utf16Of(std::to_string(r.id)) + u" does not read back by its id");
        if (!r.isGroup) continue;
        ++groups;
        for (uint16_t id : r.members) {
            const auto it =
                std::find_if(records.begin(), records.end(), [&](const BookRecord& m) { return m.id == id; });
            // A member that is itself a group counts as damage too: if group 5 holds 9 and record
            // 9 is a group, the line reads "group 5 holds 9, which is no entry".
            if (it == records.end() || it->isGroup)
                damage.push_back(u"group " + Utf16Of(std::to_string(r.id)) + u" holds " + Utf16Of(std::to_string(id)) +
                                 u", which is no entry");
        }
    }
    for (const std::u16string& d : damage) s.Message(s.BookPath() + u": damaged: " + d);
    // The groups were counted from these same records, so the subtraction cannot go below zero: 12
    // records with 2 groups give 10 entries.
    s.host.Out(s.BookPath() + u": " + Utf16Of(std::to_string(records.size() - groups)) + u" entries, " +
               Utf16Of(std::to_string(groups)) + u" groups, " + (s.book.IsUnicode() ? u"current" : u"old") +
               u" format, " + (damage.empty() ? u"no damage found" : u"DAMAGED") + u"\n");
    return damage.empty() ? kExitOk : kExitDamaged;
}

// --- convert and compact ------------------------------------------------------------

int Convert(Session& s) {
    // The parser demands one argument for convert, so index 0 exists; the second is optional and
    // its presence is tested below.
    const std::u16string& oldPath = s.cmd.positional[0];
    // The editor's rule: only a writable book of the old format qualifies.
    if (int exit = s.Open(true)) return exit;
    const bool unicode = s.book.IsUnicode();
    // The book was opened just to learn its format. It is closed because s.book later becomes the
    // new book, while the old one is read through a service of its own.
    s.book.Close();
    if (unicode) {
        s.Message(oldPath + u": already in the current format; nothing to convert");
        return kExitUsage;
    }
    const std::u16string newPath =
        s.cmd.positional.size() > 1 ? s.cmd.positional[1] : storagecore::CurrentFormatPath(oldPath);
    // Tested before the --force check, so --force cannot make a book replace itself.
    if (newPath == oldPath) return s.Usage(u"the new book would replace the old one: " + newPath);
    if (s.host.FileExists(newPath) && !s.cmd.Has("force")) {
        s.Message(newPath + u": the file exists (--force replaces it)");
        return kExitFile;
    }

    // The whole old book, read to its end before anything is written.
    BookService source(s.host.Engine());
    int status = source.Open(oldPath, true);
    if (status != 0) return s.Failed(oldPath, status);
    std::vector<BookRecord> records;
    status = source.Find({}, true, [&](const BookRecord& r) {
        records.push_back(r);
        return records.size() < storagecore::kMaxConvertedRecords;
    });
    if (status != 0) return s.Failed(oldPath, status);
    // The records are in memory by now, so the old book is closed before the new one is created.
    source.Close();

    // The items keep the order of records: item i describes records[i], and AddRecord relies on
    // that when it is handed an index.
    std::vector<storagecore::ConversionItem> items;
    for (const BookRecord& r : records) {
        storagecore::ConversionItem item;
        item.oldId = r.id;
        item.isGroup = r.isGroup;
        item.members.assign(r.members.begin(), r.members.end());
        items.push_back(std::move(item));
    }

    // Turns the calls of CarryOverRecords into changes of the new book and remembers the engine's
    // last status, since the calls themselves report just true or false.
    class Target : public storagecore::ConversionTarget {
    public:
        // Both arguments are held by reference, and failed points into records, so the list must
        // outlive the target and must not change while it is in use.
        Target(BookService& book, const std::vector<BookRecord>& records) : m_book(book), m_records(records) {}
        bool AddRecord(size_t index, int* newId) override {
            // A copy, so the name is adapted for the new book while the old record keeps its own
            // for the error message.
            BookRecord r = m_records[index];
            if (r.isGroup) {
                // As the editor makes a group: brackets are the lists', not
                // the name's; a group without a name gets one.
                r.values[entryrules::kName] = entryrules::StoredGroupName(r.values[entryrules::kName]);
                // The old id makes the name: a nameless group with id 7 becomes "Group 7".
                if (entryrules::IsBlank(r.values[entryrules::kName]))
                    r.values[entryrules::kName] = u"Group " + Utf16Of(std::to_string(r.id));
                // The members are still ids of the old book, which mean nothing in the new one;
                // they are added through AddMember with new ids.
                r.members.clear();
            }
            status = m_book.Add(r, newId);
            // Set for a refused record but not for a refused membership, which is why the error
            // paths below test failed before they fall back to the bare status.
            if (status != 0) failed = &m_records[index];
            return status == 0;
        }
        bool AddMember(int groupId, int memberId) override {
            status = m_book.AddToGroup(groupId, memberId);
            return status == 0;
        }
        int status = 0;
        const BookRecord* failed = nullptr;

    private:
        BookService& m_book;
        const std::vector<BookRecord>& m_records;
    } target(s.book, records);

    status = s.book.Create(newPath, true);
    if (status != 0) return s.Failed(newPath, status);
    status = s.book.BeginBatch();
    // If the batch cannot begin, nothing is carried over and its status is kept for the report.
    // The commit below runs just when the whole carry-over succeeded.
    bool carried = status == 0 && storagecore::CarryOverRecords(items, target);
    if (carried) status = s.book.CommitBatch();
    // Closed on success and failure alike, so the book is no longer open here when a failed copy
    // is removed.
    s.book.Close();
    if (carried && status == 0) {
        size_t groups = 0;
        for (const BookRecord& r : records) groups += r.isGroup;
        s.host.Out(oldPath + u" -> " + newPath + u": " + Number(records.size() - groups) + u" entries, " +
                   Number(groups) + u" groups\n");
        return kExitOk;
    }
    // No half-made copy is left beside the old book.
    s.host.RemoveFile(newPath);
    // A status of 0 here means that the batch began but the carry-over stopped, so the reason, if
    // the engine gave one, is in the target.
    if (status == 0) status = target.status;
    if (target.failed) {
        s.Message(newPath + u": \"" + target.failed->values[entryrules::kName] + u"\" could not be carried over: " +
                  (status == PB_STATUS_NAME_EXISTS ? std::u16string(u"another record of that name") : Reason(status)) +
                  u"; no new book was made");
        // A name clash or a full book comes from the contents and exits as a usage error; a busy
        // book has its own code, and the rest count as file errors.
        return status == PB_STATUS_NAME_EXISTS || status == PB_STATUS_FULL ? kExitUsage
               : status == PB_STATUS_BUSY                                  ? kExitBusy
                                                                           : kExitFile;
    }
    // No engine call failed and yet the carry-over did not finish, which leaves a membership that
    // could not be matched to an entry.
    if (status == 0) {
        s.Message(oldPath + u": a group holds a member that is no entry of the book; no new book was made");
        return kExitDamaged;
    }
    s.Message(newPath + u": " + Reason(status) + u"; no new book was made");
    return status == PB_STATUS_BUSY ? kExitBusy : kExitFile;
}

int Compact(Session& s) {
    if (int exit = s.Open(true)) return exit;
    const long long before = s.host.FileSize(s.BookPath());
    const int status = s.book.Compact();
    if (status != 0) return s.Failed(s.BookPath(), status);
    // Closed before the second measurement, so the size told is that of the file after this
    // command has let go of it.
    s.book.Close();
    const long long after = s.host.FileSize(s.BookPath());
    s.host.Out(s.BookPath() + u": " + Utf16Of(std::to_string(before)) + u" bytes before, " +
               Utf16Of(std::to_string(after)) + u" after\n");
    return kExitOk;
}

}  // namespace nvpb
