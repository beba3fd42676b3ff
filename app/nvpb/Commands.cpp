// The commands of nvpb. Each opens the book through the book service
// (locked as the editor locks it), does its work and answers with an exit
// status; data goes to standard output, messages to standard error.
#include <algorithm>
#include <functional>
#include <optional>

#include "CommandLine.h"
#include "Damage.h"
#include "DelimitedText.h"
#include "Host.h"
#include "ImportPipeline.h"
#include "ImportRules.h"
#include "RecordOutput.h"
#include "Utf.h"
#include "VCard.h"
#include "app/ProgramVersion.h"
#include "storage/core/BookService.h"
#include "storage/core/BookConversion.h"
#include "storage/core/EntryRules.h"
#include "storage/core/SearchPatterns.h"

namespace nvpb {

using storagecore::BookRecord;
using storagecore::BookService;

namespace {

std::u16string U(const char* text) {
    return Utf16Of(text);
}

std::u16string Number(size_t n) {
    return Utf16Of(std::to_string(n));
}

// Why an engine status stopped a command, in words a script's log can show.
std::u16string Reason(int status) {
    switch (status) {
    case storagecore::kNoEngine: return u"the phone book engine (nvfpd02.dll) could not be loaded";
    case storagecore::kPathNotNarrow:
    case PB_STATUS_NOT_FOUND: return u"no such file";
    case PB_STATUS_READ_ONLY: return u"the file cannot be written (read-only or no permission)";
    case PB_STATUS_WRONG_FORMAT: return u"not a phone book this program can read (a newer version?)";
    case PB_STATUS_CORRUPT: return u"not a phone book, or a damaged one";
    case PB_STATUS_WRITE_FAULT: return u"writing failed (disk full or network lost?)";
    case PB_STATUS_READ_FAULT: return u"reading failed";
    case PB_STATUS_BUSY: return u"in use by another editor beyond the retry time";
    case PB_STATUS_FULL: return u"the phone book is full (" + Number(entryrules::kMaxRecords) + u" entries and groups)";
    case PB_STATUS_OUT_OF_MEMORY: return u"out of memory";
    case PB_STATUS_CHANGED:
        return u"another editor changed the book meanwhile so that the change no longer holds; nothing was written";
    default: return U(("the engine reported status " + std::to_string(status)).c_str());
    }
}

class Session {
public:
    Session(const ParsedCommand& command, Host& host) : cmd(command), host(host), book(host.Engine()) {}

    const ParsedCommand& cmd;
    Host& host;
    BookService book;

    void Message(const std::u16string& text) { host.Err(u"nvpb: " + text + u"\n"); }

    int Usage(const std::u16string& text) {
        Message(text);
        host.Err(u"Try 'nvpb " + U(cmd.definition->name) + u" --help'.\n");
        return kExitUsage;
    }

    // Why the engine's status stopped a change or a read. The engine tells
    // only that a write or a read failed; the system still holds why.
    std::u16string ReasonOf(int status) {
        if (status == PB_STATUS_WRITE_FAULT || status == PB_STATUS_READ_FAULT) {
            const std::u16string why = host.LastSystemReason();
            if (!why.empty())
                return (status == PB_STATUS_WRITE_FAULT ? u"writing failed: " : u"reading failed: ") + why;
        }
        return Reason(status);
    }

    // A failure of the engine on the book at path: busy is told apart, every
    // other failure is one of reading or writing.
    int Failed(const std::u16string& path, int status) {
        Message(path + u": " + ReasonOf(status));
        return status == PB_STATUS_BUSY ? kExitBusy : kExitFile;
    }

    const std::u16string& BookPath() const { return cmd.positional[0]; }

    // A book, and a file replaced whole, is a regular file: the engine would
    // wait forever on a FIFO and tell a folder or a loop of links only as a
    // failed read, and a replaced FIFO or device would be lost.
    int CheckRegularFile(const std::u16string& path) {
        const std::u16string problem = host.NotARegularFile(path);
        if (problem.empty()) return kExitOk;
        Message(path + u": " + problem);
        return kExitFile;
    }

    int Open(bool write) {
        if (int exit = CheckRegularFile(BookPath())) return exit;
        const int status = book.Open(BookPath(), !write);
        return status == 0 ? kExitOk : Failed(BookPath(), status);
    }

    // Every record of the book (groups when asked), in the engine's order.
    int All(bool groups, std::vector<BookRecord>* records, const std::vector<std::u16string>& patterns = {}) {
        records->clear();
        const int status = book.Find(patterns, groups, [&](const BookRecord& r) {
            records->push_back(r);
            return true;
        });
        return status == 0 ? kExitOk : Failed(BookPath(), status);
    }

    // The record named by the positional arguments after the book (NAME
    // [FAX]) or by --id. kinds: 1 entries, 2 groups, 3 both.
    int Select(size_t first, int kinds, BookRecord* found) {
        if (cmd.Has("id")) {
            if (cmd.positional.size() > first) return Usage(u"give either NAME [FAX] or --id, not both");
            int id = 0;
            const std::u16string text = cmd.Value("id");
            for (char16_t c : text) {
                if (c < u'0' || c > u'9' || id > 0xFFFF) return Usage(u"--id needs a record id, not \"" + text + u"\"");
                id = id * 10 + (c - u'0');
            }
            if (text.empty()) return Usage(u"--id needs a record id");
            const int status = book.Get(id, found);
            if (status == PB_STATUS_NOT_FOUND || (status == 0 && !(kinds & (found->isGroup ? 2 : 1)))) {
                Message(BookPath() + u": no " +
                        (kinds == 2   ? u"group"
                         : kinds == 1 ? u"entry"
                                      : u"record") +
                        u" with id " + text);
                return kExitUsage;
            }
            return status == 0 ? kExitOk : Failed(BookPath(), status);
        }
        if (cmd.positional.size() <= first) return Usage(u"missing NAME (or --id)");
        const std::u16string& name = cmd.positional[first];
        const bool faxGiven = cmd.positional.size() > first + 1;
        const std::u16string fax = faxGiven ? cmd.positional[first + 1] : std::u16string();
        std::vector<BookRecord> records;
        if (int exit = All(kinds & 2, &records)) return exit;
        std::vector<BookRecord> matches;
        for (const BookRecord& r : records) {
            if (!(kinds & (r.isGroup ? 2 : 1)) || r.values[entryrules::kName] != name) continue;
            if (faxGiven && (r.isGroup || r.values[entryrules::kFax] != fax)) continue;
            matches.push_back(r);
        }
        if (matches.empty()) {
            Message(BookPath() + u": nothing named \"" + name + u"\"" +
                    (faxGiven ? u" with fax number \"" + fax + u"\"" : u""));
            return kExitUsage;
        }
        if (matches.size() > 1) {
            std::u16string ids;
            for (const BookRecord& r : matches) ids += u" " + Utf16Of(std::to_string(r.id));
            Message(BookPath() + u": " + Utf16Of(std::to_string(matches.size())) + u" records are named \"" + name +
                    u"\" (ids" + ids + u"); give the fax number or --id");
            return kExitUsage;
        }
        *found = matches.front();
        return kExitOk;
    }

    int Format(OutputFormat* format) {
        *format = OutputFormat::Table;
        if (cmd.Has("format") && !ParseOutputFormat(cmd.Value("format"), format))
            return Usage(u"--format is table, csv or json, not \"" + cmd.Value("format") + u"\"");
        return kExitOk;
    }
};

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

int Show(Session& s) {
    OutputFormat format;
    if (int exit = s.Format(&format)) return exit;
    if (int exit = s.Open(false)) return exit;
    BookRecord record;
    if (int exit = s.Select(1, 3, &record)) return exit;
    std::vector<BookRecord> shown = {record};
    if (record.isGroup) {
        // The group, then its members, so a script sees whom it reaches.
        for (uint16_t id : record.members) {
            BookRecord member;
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

int Create(Session& s) {
    if (s.host.FileExists(s.BookPath()) && !s.cmd.Has("force")) {
        s.Message(s.BookPath() + u": the file exists (--force replaces it)");
        return kExitFile;
    }
    if (int exit = s.CheckRegularFile(s.BookPath())) return exit;
    const int status = s.book.Create(s.BookPath(), true);
    return status == 0 ? kExitOk : s.Failed(s.BookPath(), status);
}

int Delete(Session& s) {
    if (int exit = s.Open(true)) return exit;
    BookRecord record;
    if (int exit = s.Select(1, 3, &record)) return exit;
    const int status = s.book.Remove(record.id);
    if (status != 0) return s.Failed(s.BookPath(), status);
    return kExitOk;
}

// --- adding and changing -------------------------------------------------------------

const char* const kFieldOptions[entryrules::kFieldCount] = {"name", "fax", "organisation", "phone", "email", "mailbox"};

// The values pass the entry dialog's rules: each field's limit and
// characters, a name that is not blank, a fax number. The tool has no
// language pack, so the fax and mailbox characters are the English pack's.
int CheckEntry(Session& s, const entryrules::Values& values) {
    for (int f = 0; f < entryrules::kFieldCount; ++f) {
        const auto field = static_cast<entryrules::Field>(f);
        const std::u16string& value = values[f];
        const std::u16string option = U(kFieldOptions[f]);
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
    if (entryrules::IsBlank(values[entryrules::kName])) return s.Usage(u"the name is empty");
    if (entryrules::IsBlank(values[entryrules::kFax])) return s.Usage(u"the fax number is empty");
    return kExitOk;
}

// A book of the old format keeps its texts in the ANSI code page: a value
// holding a character the code page lacks would be stored as "?", so it is
// refused instead.
int CheckFitsBook(Session& s, const std::u16string& what, const std::u16string& value) {
    if (s.book.IsUnicode() || s.host.FitsAnsi(value)) return kExitOk;
    s.Message(s.BookPath() + u": " + what + u" \"" + value +
              u"\" holds characters that a book of the old format cannot hold (its ANSI code page lacks them); "
              u"nothing was changed");
    return kExitUsage;
}

int CheckFitsBook(Session& s, const entryrules::Values& values) {
    for (int f = 0; f < entryrules::kFieldCount; ++f)
        if (int exit = CheckFitsBook(s, u"--" + U(kFieldOptions[f]), values[f])) return exit;
    return kExitOk;
}

// What a refused change tells: a duplicate is the caller's to fix, a full
// book or a file that cannot be written is the book's.
int ChangeFailed(Session& s, int status, const BookRecord& r) {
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
    return s.Failed(s.BookPath(), status);
}

int Add(Session& s) {
    if (!s.cmd.Has("name") || !s.cmd.Has("fax")) return s.Usage(u"add needs --name and --fax");
    entryrules::Values values;
    for (int f = 0; f < entryrules::kFieldCount; ++f) values[f] = s.cmd.Value(kFieldOptions[f]);
    if (int exit = CheckEntry(s, values)) return exit;
    values[entryrules::kMailbox] = entryrules::StoredMailbox(values[entryrules::kMailbox]);
    if (int exit = s.Open(true)) return exit;
    if (int exit = CheckFitsBook(s, values)) return exit;
    BookRecord record;
    record.values = values;
    int id = 0;
    const int status = s.book.Add(record, &id);
    if (status != 0) return ChangeFailed(s, status, record);
    s.host.Out(Utf16Of(std::to_string(id)) + u"\n");
    return kExitOk;
}

int Modify(Session& s) {
    if (int exit = s.Open(true)) return exit;
    BookRecord record;
    if (int exit = s.Select(1, 1, &record)) return exit;
    entryrules::Values values = record.values;
    for (int f = 0; f < entryrules::kFieldCount; ++f)
        if (s.cmd.Has(kFieldOptions[f])) values[f] = s.cmd.Value(kFieldOptions[f]);
    if (int exit = CheckEntry(s, values)) return exit;
    values[entryrules::kMailbox] = entryrules::StoredMailbox(values[entryrules::kMailbox]);
    if (int exit = CheckFitsBook(s, values)) return exit;
    record.values = values;
    const int status = s.book.Modify(record.id, record);
    return status == 0 ? kExitOk : ChangeFailed(s, status, record);
}

// --- groups ----------------------------------------------------------------------------

// A group's name as the book stores it, or a usage error: a name the book
// would store otherwise is refused, never changed. The list's form "[NAME]"
// names the group NAME, as the editor's list shows it.
int GroupName(Session& s, const std::u16string& given, const char16_t* what, std::u16string* name) {
    *name = entryrules::IsGroupListName(given) ? given.substr(1, given.size() - 2) : given;
    switch (entryrules::CheckGroupName(*name)) {
    case entryrules::GroupNameVerdict::kValid: return kExitOk;
    case entryrules::GroupNameVerdict::kBlank: return s.Usage(std::u16string(what) + u" is empty");
    case entryrules::GroupNameVerdict::kTooLong:
        return s.Usage(std::u16string(what) + u" is too long: at most " +
                       Utf16Of(std::to_string(entryrules::kGroupNameLimit)) + u" characters");
    case entryrules::GroupNameVerdict::kRefusedCharacter: break;
    }
    const size_t at = name->find_first_of(std::u16string_view(u"|[]\0", 4));
    const std::u16string shown = at == std::u16string::npos || (*name)[at] == u'\0' ? u"NUL" : name->substr(at, 1);
    return s.Usage(std::u16string(what) + u" may not hold \"" + shown + u"\" (a group name takes neither | nor [ ])");
}

// MEMBER: "#ID", "NAME|FAX" or a NAME that one entry has.
int Member(Session& s, const std::vector<BookRecord>& records, const std::u16string& given, BookRecord* member) {
    std::vector<const BookRecord*> matches;
    const size_t bar = given.find(u'|');
    for (const BookRecord& r : records) {
        if (r.isGroup) continue;
        const bool byId = given.size() > 1 && given[0] == u'#' && Utf16Of(std::to_string(r.id)) == given.substr(1);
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
    for (const BookRecord& m : removes) {
        const int status = s.book.RemoveFromGroup(group.id, m.id);
        if (status != 0 && status != PB_STATUS_NOT_FOUND) return s.Failed(s.BookPath(), status);
    }
    if (!newName.empty() && newName != group.values[entryrules::kName]) {
        group.values[entryrules::kName] = newName;
        const int status = s.book.Modify(group.id, group);
        if (status != 0) return ChangeFailed(s, status, group);
    }
    return kExitOk;
}

// --- checking ------------------------------------------------------------------

int Check(Session& s) {
    if (int exit = s.CheckRegularFile(s.BookPath())) return exit;
    const int status = s.book.Open(s.BookPath(), true);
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
        if (got == PB_STATUS_BUSY) return s.Failed(s.BookPath(), got);
        if (got != 0 || again.values[entryrules::kName] != r.values[entryrules::kName] || again.isGroup != r.isGroup)
            damage.push_back(u"record " + Utf16Of(std::to_string(r.id)) + u" does not read back by its id");
        if (!r.isGroup) continue;
        ++groups;
        for (uint16_t id : r.members) {
            const auto it =
                std::find_if(records.begin(), records.end(), [&](const BookRecord& m) { return m.id == id; });
            if (it == records.end() || it->isGroup)
                damage.push_back(u"group " + Utf16Of(std::to_string(r.id)) + u" holds " + Utf16Of(std::to_string(id)) +
                                 u", which is no entry");
        }
    }
    for (const std::u16string& d : damage) s.Message(s.BookPath() + u": damaged: " + d);
    s.host.Out(s.BookPath() + u": " + Utf16Of(std::to_string(records.size() - groups)) + u" entries, " +
               Utf16Of(std::to_string(groups)) + u" groups, " + (s.book.IsUnicode() ? u"current" : u"old") +
               u" format, " + (damage.empty() ? u"no damage found" : u"DAMAGED") + u"\n");
    return damage.empty() ? kExitOk : kExitDamaged;
}

// --- export ----------------------------------------------------------------------

enum class ExportField { Name, Fax, Organisation, Phone, Email, Mailbox };
const char16_t* const kExportFieldNames[] = {u"name", u"fax", u"organisation", u"phone", u"email", u"mailbox"};

const std::u16string& ValueOf(const BookRecord& r, ExportField f) {
    switch (f) {
    case ExportField::Name: return r.values[entryrules::kName];
    case ExportField::Fax: return r.values[entryrules::kFax];
    case ExportField::Organisation: return r.values[entryrules::kOrganisation];
    case ExportField::Phone: return r.values[entryrules::kPhone];
    case ExportField::Email: return r.values[entryrules::kEmail];
    case ExportField::Mailbox: break;
    }
    return r.values[entryrules::kMailbox];
}

// "\t", "\r", "\n" and "\\" as the shell cannot easily type them; "tab" too.
bool ParseDelimiter(const std::u16string& text, std::u16string* out) {
    if (text == u"tab") {
        *out = u"\t";
        return true;
    }
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\' || i + 1 == text.size()) {
            *out += text[i];
            continue;
        }
        const char16_t c = text[++i];
        *out += c == u't' ? u'\t' : c == u'r' ? u'\r' : c == u'n' ? u'\n' : c;
    }
    return !out->empty() && out->size() <= 4;
}

int Export(Session& s) {
    const std::u16string& file = s.cmd.positional[1];
    const std::u16string kind = s.cmd.Value("format", u"csv");
    if (kind != u"csv" && kind != u"vcard")
        return s.Usage(u"export writes --format csv or vcard, not \"" + kind + u"\"");
    const bool vcard = kind == u"vcard";
    if (vcard) {
        // A vCard file has its own form: UTF-8, one card per entry, every value.
        for (const char* option : {"header", "fields", "field-delimiter", "record-delimiter", "encoding", "allow-loss"})
            if (s.cmd.Has(option)) return s.Usage(u"--" + U(option) + u" is for delimited text, not --format vcard");
    }
    const std::u16string encoding = s.cmd.Value("encoding", u"utf-8");
    if (encoding != u"utf-8" && encoding != u"ansi")
        return s.Usage(u"--encoding is utf-8 or ansi, not \"" + encoding + u"\"");
    if (s.cmd.Has("allow-loss") && encoding != u"ansi") return s.Usage(u"--allow-loss goes with --encoding ansi");
    textcore::TextFormat format;
    if (s.cmd.Has("field-delimiter") && !ParseDelimiter(s.cmd.Value("field-delimiter"), &format.field))
        return s.Usage(u"--field-delimiter needs 1 to 4 characters");
    if (s.cmd.Has("record-delimiter") && !ParseDelimiter(s.cmd.Value("record-delimiter"), &format.record))
        return s.Usage(u"--record-delimiter needs 1 to 4 characters");
    std::vector<ExportField> fields;
    if (s.cmd.Has("fields")) {
        const std::u16string list = s.cmd.Value("fields") + u",";
        size_t start = 0;
        for (size_t comma = list.find(u','); comma != std::u16string::npos; comma = list.find(u',', start)) {
            const std::u16string name = list.substr(start, comma - start);
            start = comma + 1;
            const auto known = std::find(std::begin(kExportFieldNames), std::end(kExportFieldNames), name);
            if (known == std::end(kExportFieldNames))
                return s.Usage(u"--fields: unknown field \"" + name +
                               u"\" (name, fax, organisation, phone, email, mailbox)");
            fields.push_back(static_cast<ExportField>(known - std::begin(kExportFieldNames)));
        }
    } else {
        for (int f = 0; f < 6; ++f) fields.push_back(static_cast<ExportField>(f));
    }

    if (file != u"-")
        if (int exit = s.CheckRegularFile(file)) return exit;
    if (int exit = s.Open(false)) return exit;
    const std::vector<std::u16string> patterns = storagecore::SearchPatternPieces(s.cmd.Value("search"));

    // Each record is written as the walk gives it: a book of a thousand is
    // exported without a second copy of its records.
    std::string bytes;
    int status = 0;
    if (vcard) {
        bytes.reserve(256 * 1024);
        status = s.book.Find(patterns, false, [&](const BookRecord& r) {
            textcore::AppendVCard(bytes, r.values);
            return true;
        });
        if (status != 0) return s.Failed(s.BookPath(), status);
    } else {
        std::u16string text;
        text.reserve(128 * 1024);
        std::vector<std::u16string_view> values(fields.size());
        if (s.cmd.Has("header")) {
            for (size_t k = 0; k < fields.size(); ++k) values[k] = kExportFieldNames[static_cast<int>(fields[k])];
            textcore::AppendRecord(text, values, format);
        }
        // A record that the code page cannot hold whole would come back as
        // another contact: the editor asks first, the tool refuses unless
        // told to go on.
        size_t lossy = 0;
        std::u16string firstLossy;
        const bool ansi = encoding == u"ansi";
        status = s.book.Find(patterns, false, [&](const BookRecord& r) {
            bool fits = true;
            for (size_t k = 0; k < fields.size(); ++k) {
                values[k] = ValueOf(r, fields[k]);
                if (ansi && fits && !s.host.FitsAnsi(values[k])) fits = false;
            }
            if (!fits && !lossy++) firstLossy = r.values[entryrules::kName];
            textcore::AppendRecord(text, values, format);
            return true;
        });
        if (status != 0) return s.Failed(s.BookPath(), status);
        if (lossy && !s.cmd.Has("allow-loss")) {
            s.Message(file + u": " + Number(lossy) + (lossy == 1 ? u" entry holds" : u" entries hold") +
                      u" characters the ANSI code page lacks, the first \"" + firstLossy +
                      u"\"; nothing was written (--encoding utf-8 keeps them, --allow-loss writes \"?\" for them)");
            return kExitUsage;
        }
        bytes = ansi ? s.host.ToAnsi(text) : Utf8Of(text);
    }
    if (file == u"-") {
        s.host.OutBytes(bytes);
        return kExitOk;
    }
    const std::u16string failure = s.host.WriteWholeFile(file, bytes);
    if (!failure.empty()) {
        s.Message(file + u": " + failure);
        return kExitFile;
    }
    return kExitOk;
}

// --- convert and compact ------------------------------------------------------------

int Convert(Session& s) {
    const std::u16string& oldPath = s.cmd.positional[0];
    // The editor's rule: only a writable book of the old format qualifies.
    if (int exit = s.Open(true)) return exit;
    const bool unicode = s.book.IsUnicode();
    s.book.Close();
    if (unicode) {
        s.Message(oldPath + u": already in the current format; nothing to convert");
        return kExitUsage;
    }
    const std::u16string newPath =
        s.cmd.positional.size() > 1 ? s.cmd.positional[1] : storagecore::CurrentFormatPath(oldPath);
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
    source.Close();

    std::vector<storagecore::ConversionItem> items;
    for (const BookRecord& r : records) {
        storagecore::ConversionItem item;
        item.oldId = r.id;
        item.isGroup = r.isGroup;
        item.members.assign(r.members.begin(), r.members.end());
        items.push_back(std::move(item));
    }

    class Target : public storagecore::ConversionTarget {
    public:
        Target(BookService& book, const std::vector<BookRecord>& records) : m_book(book), m_records(records) {}
        bool AddRecord(size_t index, int* newId) override {
            BookRecord r = m_records[index];
            if (r.isGroup) {
                // As the editor makes a group: brackets are the lists', not
                // the name's; a group without a name gets one.
                r.values[entryrules::kName] = entryrules::StoredGroupName(r.values[entryrules::kName]);
                if (entryrules::IsBlank(r.values[entryrules::kName]))
                    r.values[entryrules::kName] = u"Group " + Utf16Of(std::to_string(r.id));
                r.members.clear();
            }
            status = m_book.Add(r, newId);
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
    bool carried = status == 0 && storagecore::CarryOverRecords(items, target);
    if (carried) status = s.book.CommitBatch();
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
    if (status == 0) status = target.status;
    if (target.failed) {
        s.Message(newPath + u": \"" + target.failed->values[entryrules::kName] + u"\" could not be carried over: " +
                  (status == PB_STATUS_NAME_EXISTS ? std::u16string(u"another record of that name") : Reason(status)) +
                  u"; no new book was made");
        return status == PB_STATUS_NAME_EXISTS || status == PB_STATUS_FULL ? kExitUsage
               : status == PB_STATUS_BUSY                                  ? kExitBusy
                                                                           : kExitFile;
    }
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
    s.book.Close();
    const long long after = s.host.FileSize(s.BookPath());
    s.host.Out(s.BookPath() + u": " + Utf16Of(std::to_string(before)) + u" bytes before, " +
               Utf16Of(std::to_string(after)) + u" after\n");
    return kExitOk;
}

// --- import --------------------------------------------------------------------------

// What the editor's field list calls the fields, as nvpb's own export names
// them in its header row, in the order of textcore::Field; a file with such a
// header maps back column for column.
const std::vector<std::u16string>& OwnFieldNames() {
    static const std::vector<std::u16string> names = {u"name",         u"first-name", u"last-name", u"fax",
                                                      u"organisation", u"phone",      u"email",     u"mailbox"};
    return names;
}

// The import dialog's field list as it starts: name, fax number,
// organisation, phone number, e-mail address, mailbox.
std::vector<textcore::Field> DefaultImportFields() {
    using textcore::Field;
    return {Field::Name, Field::Fax, Field::Organisation, Field::Phone, Field::Email, Field::Mailbox};
}

std::u16string ProblemText(const textcore::ImportRow& row) {
    switch (row.problem) {
    case textcore::Problem::None: break;
    case textcore::Problem::NoName: return u"no name";
    case textcore::Problem::FaxCharacter:
        return u"the fax number holds \"" + row.character + u"\", which a fax number may not hold";
    case textcore::Problem::MailboxCharacter:
        return u"the mailbox holds \"" + row.character + u"\", which a mailbox may not hold";
    case textcore::Problem::Undecodable: return u"bytes that are no text in the file's encoding";
    case textcore::Problem::NulCharacter: return u"a value holds a NUL character";
    case textcore::Problem::NoDelimiter: return u"no field delimiter before a name or fax number";
    case textcore::Problem::TooLong: return u"longer than any entry can be";
    }
    return u"";
}

// The words of the import dialog's preview.
std::u16string VerdictText(const textcore::ImportRow& row) {
    switch (row.verdict) {
    case textcore::Verdict::Added: return u"added";
    case textcore::Verdict::Duplicate: return u"already in the book";
    case textcore::Verdict::NoFax: return u"no fax number";
    case textcore::Verdict::Invalid: return u"invalid: " + ProblemText(row);
    case textcore::Verdict::BookFull: return u"book full";
    case textcore::Verdict::Updated:
        return u"will change: " +
               textcore::DescribeChanges(row.changes, {u"name", u"fax", u"organisation", u"phone", u"email", u"mailbox"});
    case textcore::Verdict::Unchanged: return u"unchanged";
    case textcore::Verdict::Ambiguous:
        return u"ambiguous: " + Number(row.candidates) + u" entries named " + row.contact.values[0];
    case textcore::Verdict::Ready: break;
    }
    return u"not added";
}

// Where fax numbers without a country or area code are read in: the
// options, else the system's dialing location.
int ParseDialingLocation(Session& s, entryrules::DialingLocation* location) {
    *location = s.host.DialingLocation();
    if (!s.cmd.Has("country") && !s.cmd.Has("area")) return kExitOk;
    const std::u16string country = s.cmd.Has("country") ? s.cmd.Value("country") : location->countryCode;
    if (country.empty()) return s.Usage(u"--area needs --country: the user's country is not known");
    const std::u16string area = s.cmd.Has("area") ? s.cmd.Value("area") : std::u16string();
    const std::optional<entryrules::DialingLocation> made = entryrules::MakeDialingLocation(country, area);
    if (!made) {
        if (!entryrules::MakeDialingLocation(country, u""))
            return s.Usage(u"--country \"" + country + u"\" is no calling code (49) or country (DE)");
        return s.Usage(u"--area \"" + area + u"\" is no area code");
    }
    *location = *made;
    return kExitOk;
}

// The file's bytes that the proposal has seen, then the rest of the file: one
// read of the file, so standard input works as well as a file.
class ReplaySource : public textcore::ByteSource {
public:
    ReplaySource(const std::vector<unsigned char>& start, textcore::ByteSource& rest) : m_start(start), m_rest(rest) {}
    bool Read(unsigned char* buffer, std::size_t capacity, std::size_t& got) override {
        if (m_at < m_start.size()) {
            got = std::min(capacity, m_start.size() - m_at);
            std::copy(m_start.begin() + static_cast<std::ptrdiff_t>(m_at),
                      m_start.begin() + static_cast<std::ptrdiff_t>(m_at + got), buffer);
            m_at += got;
            return true;
        }
        return m_rest.Read(buffer, capacity, got);
    }

private:
    const std::vector<unsigned char>& m_start;
    textcore::ByteSource& m_rest;
    std::size_t m_at = 0;
};

int ParseImportFields(Session& s, std::vector<textcore::Field>* fields) {
    static const textcore::Field kFields[] = {
        textcore::Field::Name,         textcore::Field::FirstName, textcore::Field::LastName, textcore::Field::Fax,
        textcore::Field::Organisation, textcore::Field::Phone,     textcore::Field::Email,    textcore::Field::Mailbox};
    const std::u16string list = s.cmd.Value("fields") + u",";
    size_t start = 0;
    for (size_t comma = list.find(u','); comma != std::u16string::npos; comma = list.find(u',', start)) {
        const std::u16string name = list.substr(start, comma - start);
        start = comma + 1;
        if (name == u"skip") {
            fields->push_back(textcore::Field::Unknown);
            continue;
        }
        const auto& names = OwnFieldNames();
        const auto known = std::find(names.begin(), names.end(), name);
        if (known == names.end())
            return s.Usage(u"--fields: unknown field \"" + name +
                           u"\" (name, first-name, last-name, fax, organisation, phone, email, mailbox, skip)");
        fields->push_back(kFields[known - names.begin()]);
    }
    // The import dialog's own check of its field list.
    switch (textcore::MissingImportField(*fields)) {
    case textcore::MissingField::Name: return s.Usage(u"--fields needs name, first-name or last-name");
    case textcore::MissingField::Fax: return s.Usage(u"--fields needs fax");
    case textcore::MissingField::None: break;
    }
    return kExitOk;
}

int Import(Session& s) {
    const std::u16string& file = s.cmd.positional[1];
    OutputFormat rowFormat;
    if (int exit = s.Format(&rowFormat)) return exit;
    if (s.cmd.Has("format") && !s.cmd.Has("dry-run")) return s.Usage(u"--format is for the rows of a --dry-run");
    textcore::Encoding encoding = textcore::Encoding::Utf8;
    if (s.cmd.Has("encoding")) {
        const std::u16string e = s.cmd.Value("encoding");
        if (e == u"utf-8")
            encoding = textcore::Encoding::Utf8;
        else if (e == u"utf-16")
            encoding = textcore::Encoding::Utf16Le;
        else if (e == u"ansi")
            encoding = textcore::Encoding::Ansi;
        else
            return s.Usage(u"--encoding is utf-8, utf-16 or ansi, not \"" + e + u"\"");
    }
    std::u16string field, record;
    if (s.cmd.Has("field-delimiter") && !ParseDelimiter(s.cmd.Value("field-delimiter"), &field))
        return s.Usage(u"--field-delimiter needs 1 to 4 characters");
    if (s.cmd.Has("record-delimiter") && !ParseDelimiter(s.cmd.Value("record-delimiter"), &record))
        return s.Usage(u"--record-delimiter needs 1 to 4 characters");
    const std::u16string header = s.cmd.Value("header");
    if (s.cmd.Has("header") && header != u"yes" && header != u"no")
        return s.Usage(u"--header is yes or no, not \"" + header + u"\"");
    std::vector<textcore::Field> fields;
    if (s.cmd.Has("fields"))
        if (int exit = ParseImportFields(s, &fields)) return exit;

    // The start of the file, as the import dialog looks at a chosen file.
    std::u16string reason;
    std::unique_ptr<InputFile> input = s.host.OpenFile(file, &reason);
    if (!input) {
        s.Message(file + u": " + reason);
        return kExitFile;
    }
    std::vector<unsigned char> start(textcore::kProposalBytes);
    size_t got = 0;
    bool whole = false;
    while (got < start.size()) {
        size_t n = 0;
        if (!input->Read(start.data() + got, start.size() - got, n)) {
            s.Message(file + u": " + input->Failure());
            return kExitFile;
        }
        if (n == 0) {
            whole = true;
            break;
        }
        got += n;
    }
    start.resize(got);
    textcore::Decoder& ansi = s.host.AnsiDecoder();
    textcore::Proposal proposal = textcore::ProposeSettings(start.data(), start.size(), whole, file, ansi,
                                                            OwnFieldNames(), DefaultImportFields());
    textcore::ImportSettings settings = proposal.settings;

    // Options override the proposal; what follows from a changed setting
    // (the header row and its columns under other delimiters) is found again.
    if (s.cmd.Has("encoding")) settings.encoding = encoding;
    if (settings.kind == textcore::FileKind::VCard) {
        for (const char* option : {"field-delimiter", "record-delimiter", "header", "fields"})
            if (s.cmd.Has(option))
                return s.Usage(u"--" + U(option) + u" is for delimited text; " + file + u" holds vCards");
    } else {
        if (!field.empty()) settings.format.field = field;
        if (!record.empty()) settings.format.record = record;
        const bool changed = s.cmd.Has("encoding") || !field.empty() || !record.empty();
        if (changed || s.cmd.Has("header") || s.cmd.Has("fields")) {
            // The first record under the settings as they now stand.
            textcore::MemoryByteSource bytes(start.data(), start.size());
            textcore::RecordReader first(bytes, settings.format, 1, settings.encoding, ansi);
            std::vector<std::u16string> values;
            if (first.Next() == textcore::RecordReader::Step::Record)
                values = textcore::CutAllValues(first.Record(), settings.format);
            const textcore::HeaderMapping mapping = textcore::MapHeader(values, OwnFieldNames());
            if (changed) settings.headerRow = mapping.isHeader;
            if (s.cmd.Has("header")) settings.headerRow = header == u"yes";
            settings.columns = settings.headerRow ? mapping.columns : textcore::ColumnsOfFields(DefaultImportFields());
        }
        if (!fields.empty()) settings.columns = textcore::ColumnsOfFields(fields);
    }

    const bool dryRun = s.cmd.Has("dry-run");
    const bool update = s.cmd.Has("update");
    entryrules::DialingLocation location;
    if (int exit = ParseDialingLocation(s, &location)) return exit;
    if (int exit = s.Open(true)) return exit;
    // The book's entries by contact, for the rows already in it.
    entryrules::ContactIndex index(location);
    int status = s.book.Find(false, [&](const BookRecord& r) {
        if (!r.isGroup) index.Add({r.id, r.values});
        return true;
    });
    if (status != 0) return s.Failed(s.BookPath(), status);
    status = s.book.BeginBatch();
    if (status != 0) return s.Failed(s.BookPath(), status);

    const textcore::EntryRules rules =
        textcore::ImportRules(entryrules::kEnglishFaxCharacters, entryrules::kEnglishMailboxCharacters);
    ReplaySource source(start, *input);
    textcore::ImportPipeline pipeline(source, settings, rules, ansi);
    int failure = 0;
    std::vector<std::vector<std::u16string>> rows;
    textcore::BookContacts book;
    book.index = &index;
    book.update = update;
    book.add = [&](const textcore::EntryValues& v, int32_t* id) {
        BookRecord r;
        r.values = v;
        int newId = 0;
        const int added = s.book.Add(r, &newId);
        *id = newId;
        if (added != textcore::kAddOk && added != textcore::kAddNameExists && added != textcore::kAddBookFull)
            failure = added;
        return added;
    };
    book.modify = [&](int32_t id, const textcore::EntryValues& v) {
        BookRecord r;
        r.values = v;
        const int changed = s.book.Modify(id, r);
        if (changed != textcore::kAddOk && changed != textcore::kAddNameExists) failure = changed;
        return changed;
    };
    const auto each = [&](const textcore::ImportRow& row) {
        if (dryRun) {
            const textcore::EntryValues& v = row.contact.values;
            rows.push_back({Number(row.number), VerdictText(row), v[0], v[1], v[2], v[3], v[4], v[5]});
        }
        return failure == 0;
    };
    const textcore::ImportPipeline::Step end = textcore::JudgeRows(pipeline, book, each);
    if (failure != 0) return s.Failed(s.BookPath(), failure);
    if (end == textcore::ImportPipeline::Step::ReadFailed) {
        s.Message(file + u": " + (input->Failure().empty() ? u"reading failed" : input->Failure()) +
                  u"; nothing was imported");
        return kExitFile;
    }
    const textcore::ImportCounters& c = pipeline.Counters();
    if (c.stoppedAtRecord > 0) {
        s.Message(file + u": record " + Number(c.stoppedAtRecord) +
                  u" has no field delimiter before a name or fax number, so the file is not in the form the "
                  u"settings say (see --field-delimiter, --record-delimiter, --fields); nothing was imported");
        return kExitUsage;
    }
    // Bytes without a single card are no vCard file, as bytes without a
    // delimiter are no delimited text; an empty file is an empty list.
    if (settings.kind == textcore::FileKind::VCard && c.read == 0 &&
        std::any_of(start.begin() + static_cast<std::ptrdiff_t>(
                                        textcore::DetectEncoding(start.data(), start.size(), true).markLength),
                    start.end(), [](unsigned char b) { return b > ' '; })) {
        s.Message(file +
                  u": no vCard in the file (no BEGIN:VCARD line), so it is not in the form its name says; "
                  u"nothing was imported");
        return kExitUsage;
    }
    if (dryRun) {
        s.host.Out(FormatRows({u"row", u"verdict", u"name", u"fax", u"organisation", u"phone", u"email", u"mailbox"},
                              std::move(rows), rowFormat, 0));
        s.book.EndBatch();
    } else {
        status = s.book.CommitBatch();
        if (status != 0) {
            s.Message(s.BookPath() + u": " + s.ReasonOf(status) + u"; nothing was imported");
            return status == PB_STATUS_BUSY ? kExitBusy : kExitFile;
        }
    }
    std::u16string summary = Number(static_cast<size_t>(c.read)) + u" read, " +
                             Number(static_cast<size_t>(c.added)) + u" added, " +
                             (update ? Number(static_cast<size_t>(c.updated)) + u" updated, " : u"") +
                             Number(static_cast<size_t>(c.duplicates)) + u" already in the book, " +
                             Number(static_cast<size_t>(c.noFax)) + u" no fax number, " +
                             Number(static_cast<size_t>(c.invalid)) + u" invalid, " +
                             Number(static_cast<size_t>(c.refused)) + u" book full";
    if (update) summary += u", " + Number(static_cast<size_t>(c.ambiguous)) + u" ambiguous";
    if (c.undecodable > 0)
        s.Message(file + u": " + Number(static_cast<size_t>(c.undecodable)) +
                  (c.undecodable == 1 ? u" record holds" : u" records hold") +
                  u" bytes that are no text in the file's encoding; not imported rather than stored changed (see "
                  u"--encoding)");
    // The rows are the dry run's data; its summary then goes with the messages.
    if (dryRun)
        s.Message(file + u": dry run, nothing changed: " + summary);
    else
        s.host.Out(file + u": " + summary + u"\n");
    return kExitOk;
}

// --- help --------------------------------------------------------------------------

std::u16string CommandHelp(const CommandDefinition& c) {
    return U((std::string("usage: nvpb ") + c.name + " " + c.usage + "\n\n" + c.help).c_str());
}

std::u16string ProgramHelp() {
    std::string text =
        "usage: nvpb COMMAND BOOK [ARGUMENTS]\n\n"
        "Reads and edits Norvo phone books (.xpb, and .pb of the older format) with the\n"
        "editor's own rules. A book in use by the editor is locked the same way.\n\ncommands:\n";
    for (const CommandDefinition& c : Commands()) text += std::string("  nvpb ") + c.name + " " + c.usage + "\n";
    text +=
        "\n'nvpb COMMAND --help' tells more about a command; 'nvpb --version' tells the version.\n"
        "Exit status: 0 done, 1 a usage error, a refused value (a duplicate, a full book)\n"
        "or no such record, 2 a book or file cannot be read or written, 3 the book is in\n"
        "use beyond the retry time, 4 check found damage (repair: records were lost).\n";
    return U(text.c_str());
}

}  // namespace

std::u16string EngineReason(int status) {
    return Reason(status);
}

namespace {

int RunCommand(const std::vector<std::u16string>& args, Host& host) {
    // No command is a mistake of the caller's: the usage goes with the
    // messages, so a script's data stays clean.
    if (args.empty()) {
        host.Err(ProgramHelp());
        return kExitUsage;
    }
    if (args.size() == 1 && args[0] == u"--version") {
        host.Out(u"nvpb " + U(NV_PROGRAM_VERSION) + u"\n");
        return kExitOk;
    }
    ParsedCommand cmd;
    std::string error;
    if (!ParseCommandLine(args, &cmd, &error)) {
        host.Err(u"nvpb: " + Utf16Of(error) + u"\n");
        host.Err(cmd.definition ? u"Try 'nvpb " + U(cmd.definition->name) + u" --help'.\n"
                                : std::u16string(u"Try 'nvpb --help'.\n"));
        return kExitUsage;
    }
    if (cmd.help) {
        host.Out(cmd.definition ? CommandHelp(*cmd.definition) : ProgramHelp());
        return kExitOk;
    }
    Session session(cmd, host);
    const std::string name = cmd.definition->name;
    if (name == "list") return List(session);
    if (name == "show") return Show(session);
    if (name == "create") return Create(session);
    if (name == "delete") return Delete(session);
    if (name == "check") return Check(session);
    if (name == "add") return Add(session);
    if (name == "modify") return Modify(session);
    if (name == "group") return Group(session);
    if (name == "export") return Export(session);
    if (name == "import") return Import(session);
    if (name == "convert") return Convert(session);
    if (name == "compact") return Compact(session);
    if (name == "repair") return Repair(cmd, host);
    return kExitUsage;  // every command of the table is handled above
}

}  // namespace

int Run(const std::vector<std::u16string>& args, Host& host) {
    const int exit = RunCommand(args, host);
    // Data that did not reach standard output (a full disk, a closed pipe)
    // is a failed command, whatever the command itself made of it.
    const std::u16string lost = host.OutputFailure();
    if (lost.empty()) return exit;
    host.Err(u"nvpb: standard output cannot be written: " + lost + u"\n");
    return exit == kExitOk ? kExitFile : exit;
}

}  // namespace nvpb
