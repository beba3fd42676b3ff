// The commands that read and change entries and groups.
#include <algorithm>

#include "Commands.h"
#include "DuplicateCommands.h"
#include "FieldTable.h"
#include "RecordOutput.h"
#include "storage/core/SearchPatterns.h"

namespace nvpb {

namespace {

// --- adding and changing -------------------------------------------------------------

// The options of an entry's values, by the order of its values.
const std::string& FieldOption(int f) {
    return textcore::ValueOptionName(f);
}

// The values pass the entry dialog's rules: each field's limit and
// characters, a name that is not blank, a fax number. The tool has no
// language pack, so the fax and mailbox characters are the English pack's.
int CheckEntry(Session& s, const entryrules::Values& values) {
    // Fields are checked in the order of the values, and the first value that breaks a rule ends
    // the check, so one run names one problem. The blank tests after the loop are reached only
    // when each field has passed.
    for (int f = 0; f < entryrules::kFieldCount; ++f) {
        const auto field = static_cast<entryrules::Field>(f);
        const std::u16string& value = values[f];
        const std::u16string option = U(FieldOption(f).c_str());
        // The limit counts UTF-16 units, so a character stored as a surrogate pair takes two of
        // them; a value exactly at the limit passes.
        if (value.size() > entryrules::kFieldLimit[f])
            return s.Usage(u"--" + option + u" is too long: at most " +
                           Utf16Of(std::to_string(entryrules::kFieldLimit[f])) + u" characters, \"" + value +
                           u"\" has " + Utf16Of(std::to_string(value.size())));
        const entryrules::CharacterSet allowed = entryrules::FieldCharacters(field, entryrules::kEnglishFaxCharacters,
                                                                             entryrules::kEnglishMailboxCharacters);
        for (char16_t c : value) {
            if (allowed.Contains(c)) continue;
            return s.Usage(u"--" + option + u" may not hold \"" + std::u16string(1, c) + u"\"" +
                           (field == entryrules::kFax       ? u" (a fax number takes 0-9, blank and + ( ) * # , -)"
                            : field == entryrules::kMailbox ? u" (a mailbox takes digits only)"
                                                            : u""));
        }
    }
    // Only the name and the fax number are required. The other values may be empty, as an empty
    // value passes the loop above.
    if (entryrules::IsBlank(values[entryrules::kName])) return s.Usage(u"the name is empty");
    if (entryrules::IsBlank(values[entryrules::kFax])) return s.Usage(u"the fax number is empty");
    return kExitOk;
}

// A book of the old format keeps its texts in the ANSI code page: a value
// holding a character the code page lacks would be stored as "?", so it is
// refused instead.
int CheckFitsBook(Session& s, const std::u16string& what, const std::u16string& value) {
    // IsUnicode asks about the book that is open, so callers run this after Open. A Unicode book
    // takes the value without asking the host.
    if (s.book.IsUnicode() || s.host.FitsAnsi(value)) return kExitOk;
    s.Message(s.BookPath() + u": " + what + u" \"" + value +
              u"\" holds characters that a book of the old format cannot hold (its ANSI code page lacks them); "
              u"nothing was changed");
    return kExitUsage;
}

// Returns at the first value that does not fit. The form "if (int exit = ...)" used here and in
// the commands below takes zero as success, so kExitOk has to stay 0.
int CheckFitsBook(Session& s, const entryrules::Values& values) {
    for (int f = 0; f < entryrules::kFieldCount; ++f)
        if (int exit = CheckFitsBook(s, u"--" + U(FieldOption(f).c_str()), values[f])) return exit;
    return kExitOk;
}

// What a refused change tells: a duplicate is the caller's to fix, a full
// book or a file that cannot be written is the book's.
int ChangeFailed(Session& s, int status, const BookRecord& r) {
    // A clash of groups is told by the name alone, a clash of entries by name and fax number
    // together, since two entries may share a name.
    if (status == PB_STATUS_NAME_EXISTS) {
        s.Message(s.BookPath() + (r.isGroup
                                      ? u": a group named \"" + r.values[entryrules::kName] + u"\" exists"
                                      : u": an entry named \"" + r.values[entryrules::kName] +
                                            u"\" with fax number \"" + r.values[entryrules::kFax] + u"\" exists"));
        return kExitUsage;
    }
    // A full book refuses the value as a duplicate does; the file is sound.
    if (status == PB_STATUS_FULL) {
        s.Message(s.BookPath() + u": " + Reason(status) + u"; \"" + r.values[entryrules::kName] + u"\" was not added");
        return kExitUsage;
    }
    // What remains is a failure of the book itself: Failed adds the system's reason where there is
    // one and returns kExitBusy or kExitFile, not kExitUsage.
    return s.Failed(s.BookPath(), status);
}

}  // namespace

// The format is checked before the book is opened, so a mistyped one costs no file access. The
// records are collected before anything is written, so a walk that fails prints no partial list.
int List(Session& s) {
    OutputFormat format;
    if (int exit = s.Format(&format)) return exit;
    if (int exit = s.Open(false)) return exit;
    std::vector<BookRecord> records;
    const auto patterns = storagecore::SearchPatternPieces(s.cmd.Value("search"));
    if (int exit = s.All(!s.cmd.Has("entries"), &records, patterns)) return exit;
    s.host.Out(FormatRecords(records, format));
    return kExitOk;
}

// Prints one record of either kind; for a group its members follow in the order of record.members.
// Output waits until the members are read, so a failure on a late one leaves no half list.
int Show(Session& s) {
    OutputFormat format;
    if (int exit = s.Format(&format)) return exit;
    if (int exit = s.Open(false)) return exit;
    BookRecord record;
    // Position 0 is the book, so the name is looked for from 1; the 3 joins the kind bits 1 for
    // entries and 2 for groups.
    if (int exit = s.Select(1, 3, &record)) return exit;
    // The loop below walks record.members and not the list of the copy in shown, because push_back
    // may move the elements of shown while the loop runs.
    std::vector<BookRecord> shown = {record};
    if (record.isGroup) {
        // The group, then its members, so a script sees whom it reaches.
        for (uint16_t id : record.members) {
            BookRecord member;
            // A member id that leads to no record is passed over and the rest of the group is
            // still shown; a different failure ends the command.
            const int status = s.book.Get(id, &member);
            if (status == 0)
                shown.push_back(member);
            else if (status != PB_STATUS_NOT_FOUND)
                return s.Failed(s.BookPath(), status);
        }
    }
    s.host.Out(FormatRecords(shown, format));
    return kExitOk;
}

// Remove works by id, so the name is resolved first. Select refuses a name that several records
// share, so an ambiguous name deletes nothing.
int Delete(Session& s) {
    if (int exit = s.Open(true)) return exit;
    BookRecord record;
    if (int exit = s.Select(1, 3, &record)) return exit;
    const int status = s.book.Remove(record.id);
    if (status != 0) return s.Failed(s.BookPath(), status);
    return kExitOk;
}

// The rules that need no book come first; then the book is opened for writing and the checks that
// depend on it follow. The id of the new entry is printed alone, ready for a later --id.
int Add(Session& s) {
    if (!s.cmd.Has("name") || !s.cmd.Has("fax")) return s.Usage(u"add needs --name and --fax");
    entryrules::Values values;
    for (int f = 0; f < entryrules::kFieldCount; ++f) values[f] = s.cmd.Value(FieldOption(f));
    if (int exit = CheckEntry(s, values)) return exit;
    // The mailbox takes its stored form after the character check and before the duplicate check,
    // so that check sees the values that Add will store.
    values[entryrules::kMailbox] = entryrules::StoredMailbox(values[entryrules::kMailbox]);
    if (int exit = s.Open(true)) return exit;
    if (int exit = CheckFitsBook(s, values)) return exit;
    if (int exit = RefuseSameContact(s.cmd, s.host, s.book, values, std::nullopt)) return exit;
    BookRecord record;
    record.values = values;
    int id = 0;
    const int status = s.book.Add(record, &id);
    if (status != 0) return ChangeFailed(s, status, record);
    s.host.Out(Utf16Of(std::to_string(id)) + u"\n");
    return kExitOk;
}

// Lays the given options over the stored values and checks the whole result, not just what
// changed. A stored value that breaks a rule therefore has to be given anew along with a change to
// another field.
int Modify(Session& s) {
    if (int exit = s.Open(true)) return exit;
    BookRecord record;
    if (int exit = s.Select(1, 1, &record)) return exit;
    entryrules::Values values = record.values;
    // Has decides, not a test for empty text: an option given with an empty value clears the
    // field, while one left out keeps what is stored. For name and fax CheckEntry then refuses the
    // empty value.
    for (int f = 0; f < entryrules::kFieldCount; ++f)
        if (s.cmd.Has(FieldOption(f))) values[f] = s.cmd.Value(FieldOption(f));
    if (int exit = CheckEntry(s, values)) return exit;
    values[entryrules::kMailbox] = entryrules::StoredMailbox(values[entryrules::kMailbox]);
    if (int exit = CheckFitsBook(s, values)) return exit;
    if (int exit = RefuseSameContact(s.cmd, s.host, s.book, values, record.id)) return exit;
    record.values = values;
    const int status = s.book.Modify(record.id, record);
    return status == 0 ? kExitOk : ChangeFailed(s, status, record);
}

namespace {

// --- groups ----------------------------------------------------------------------------

// A group's name as the book stores it, or a usage error: a name the book
// would store otherwise is refused, never changed. The list's form "[NAME]"
// names the group NAME, as the editor's list shows it.
int GroupName(Session& s, const std::u16string& given, const char16_t* what, std::u16string* name) {
    *name = entryrules::IsGroupListName(given) ? given.substr(1, given.size() - 2) : given;
    // The brackets are already gone: "[Team]" has six characters, so substr(1, 4) has left "Team",
    // and that is what is checked and handed back.
    switch (entryrules::CheckGroupName(*name)) {
    case entryrules::GroupNameVerdict::kValid: return kExitOk;
    case entryrules::GroupNameVerdict::kBlank: return s.Usage(std::u16string(what) + u" is empty");
    case entryrules::GroupNameVerdict::kTooLong:
        return s.Usage(std::u16string(what) + u" is too long: at most " +
                       Utf16Of(std::to_string(entryrules::kGroupNameLimit)) + u" characters");
    case entryrules::GroupNameVerdict::kRefusedCharacter: break;
    }
    // The length 4 is given because the last of the four characters is NUL; without it the view
    // would end before the NUL and never find it. In "A|B" the search stops at 1 and the message
    // shows "|".
    const size_t at = name->find_first_of(std::u16string_view(u"|[]\0", 4));
    const std::u16string shown = at == std::u16string::npos || (*name)[at] == u'\0' ? u"NUL" : name->substr(at, 1);
    return s.Usage(std::u16string(what) + u" may not hold \"" + shown + u"\" (a group name takes neither | nor [ ])");
}

// MEMBER: "#ID", "NAME|FAX" or a NAME that one entry has.
int Member(Session& s, const std::vector<BookRecord>& records, const std::u16string& given, BookRecord* member) {
    // These point into records, which has to stay unchanged until the chosen entry is copied out.
    std::vector<const BookRecord*> matches;
    const size_t bar = given.find(u'|');
    for (const BookRecord& r : records) {
        if (r.isGroup) continue;
        // The id is compared as text: "#7" finds record 7, "#07" does not, and a "#" followed by
        // no number simply matches no id.
        const bool byId = given.size() > 1 && given[0] == u'#' && Utf16Of(std::to_string(r.id)) == given.substr(1);
        // Without a bar the whole text is the name; the first bar splits it, so "Office|123" asks
        // for name "Office" and fax "123". An entry really named "#7" is found here too, and may
        // then stand beside record 7 as a second match.
        const bool byName = bar == std::u16string::npos ? r.values[entryrules::kName] == given
                                                        : r.values[entryrules::kName] == given.substr(0, bar) &&
                                                              r.values[entryrules::kFax] == given.substr(bar + 1);
        if (byId || byName) matches.push_back(&r);
    }
    if (matches.size() == 1) {
        *member = *matches.front();
        return kExitOk;
    }
    if (matches.empty()) {
        s.Message(s.BookPath() + u": no entry \"" + given + u"\"");
        return kExitUsage;
    }
    std::u16string ids;
    for (const BookRecord* r : matches) ids += u" #" + Utf16Of(std::to_string(r->id));
    s.Message(s.BookPath() + u": " + Utf16Of(std::to_string(matches.size())) + u" entries are named \"" + given +
              u"\" (" + ids.substr(1) + u"); give \"NAME|FAX\" or \"#ID\"");
    return kExitUsage;
}

}  // namespace

// Finds the group or creates it, then adds members, removes members and renames, in that order.
// Both names are checked before the book is opened. The records are read once and serve to look up
// the members as well as the group.
int Group(Session& s) {
    std::u16string name, newName;
    if (int exit = GroupName(s, s.cmd.positional[1], u"the group name", &name)) return exit;
    if (s.cmd.Has("rename"))
        if (int exit = GroupName(s, s.cmd.Value("rename"), u"--rename", &newName)) return exit;
    if (int exit = s.Open(true)) return exit;
    if (int exit = CheckFitsBook(s, u"the group name", name)) return exit;
    if (int exit = CheckFitsBook(s, u"--rename", newName)) return exit;
    std::vector<BookRecord> records;
    if (int exit = s.All(true, &records)) return exit;

    // Every member is found before anything changes, so a misspelt one
    // leaves the book as it was.
    std::vector<BookRecord> adds, removes;
    for (const auto& given : s.cmd.Values("add")) {
        BookRecord m;
        if (int exit = Member(s, records, given, &m)) return exit;
        adds.push_back(m);
    }
    for (const auto& given : s.cmd.Values("remove")) {
        BookRecord m;
        if (int exit = Member(s, records, given, &m)) return exit;
        removes.push_back(m);
    }

    const auto found = std::find_if(records.begin(), records.end(), [&](const BookRecord& r) {
        return r.isGroup && r.values[entryrules::kName] == name;
    });
    BookRecord group;
    if (found != records.end()) {
        group = *found;
    } else {
        // A name not found means a new group. It is stored before any member is handled, because
        // AddToGroup needs the id that Add gives back.
        group.isGroup = true;
        group.values[entryrules::kName] = name;
        int id = 0;
        const int status = s.book.Add(group, &id);
        if (status != 0) return ChangeFailed(s, status, group);
        group.id = id;
        s.Message(s.BookPath() + u": group \"" + name + u"\" created");
    }
    for (const BookRecord& m : adds) {
        const int status = s.book.AddToGroup(group.id, m.id);
        if (status != 0) return s.Failed(s.BookPath(), status);
    }
    // An entry given to both --add and --remove ends up outside the group, as removal comes
    // second. PB_STATUS_NOT_FOUND is tolerated, since there is then nothing left to remove.
    for (const BookRecord& m : removes) {
        const int status = s.book.RemoveFromGroup(group.id, m.id);
        if (status != 0 && status != PB_STATUS_NOT_FOUND) return s.Failed(s.BookPath(), status);
    }
    // GroupName refuses a blank --rename, so an empty newName means that the option was not given.
    // The new name goes into group before Modify, so that ChangeFailed tells the name that clashed
    // and not the old one.
    if (!newName.empty() && newName != group.values[entryrules::kName]) {
        group.values[entryrules::kName] = newName;
        const int status = s.book.Modify(group.id, group);
        if (status != 0) return ChangeFailed(s, status, group);
    }
    return kExitOk;
}

}  // namespace nvpb
