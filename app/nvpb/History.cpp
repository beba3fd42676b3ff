/*
 * Lists the changes a book keeps and undoes one of them. Each command opens the book through its
 * own BookService, turns a failed status into a message on standard error and an exit status, and
 * writes its results to standard output. The listing reads the kept headers and renders them as
 * table rows and as JSON. The undo hands a change number to BookService::Undo and words its
 * messages, and its dry run, from the outcome that call fills in. Both name a change through
 * DescribeChange, so a change reads the same in the list and in an undo's messages.
 */
#include "History.h"

#include <ctime>

#include "Damage.h"
#include "RecordOutput.h"
#include "Utf.h"
#include "storage/core/BookService.h"

namespace nvpb {

using namespace storagecore;

namespace {

// 1 gives "1 entry"; 0 and 3 give "0 entries" and "3 entries".
std::u16string Count(uint32_t n, const char* one, const char* many) {
    return Utf16Of(std::to_string(n) + " " + (n == 1 ? one : many));
}

std::u16string Quoted(const std::u16string& name) {
    return u"\"" + name + u"\"";
}

// The time as UTC, the same on every machine that reads the book.
std::u16string TimeText(int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc = {};
#ifdef _WIN32
    // The two platforms take these arguments in opposite order and report failure differently. A
    // time that cannot be split into a date shows as "?" instead of a date made from the zeroed
    // struct.
    if (gmtime_s(&utc, &t) != 0) return u"?";
#else
    if (!gmtime_r(&t, &utc)) return u"?";
#endif
    // A four-digit year needs 20 bytes with the terminator, as in "1970-01-01 00:00:00" for 0
    // seconds; the rest is room for longer years.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return Utf16Of(text);
}

std::u16string Described(const RecordImage& r) {
    return (r.isGroup ? u"group " : u"entry ") + Quoted(r.name) + u", id " + Utf16Of(std::to_string(r.id));
}

// The record in the way of an undo, and why.
std::u16string ConflictText(const Conflict& c) {
    const std::u16string record =
        (c.isGroup ? u"group " : u"entry ") + Quoted(c.name) + u" (id " + Utf16Of(std::to_string(c.id)) + u")";
    // The member is told by its id alone; the name in the conflict goes with the record. Where a
    // member is mentioned, the record is the group it belonged to or was put into.
    const std::u16string member = u"entry id " + Utf16Of(std::to_string(c.member));
    switch (c.reason) {
    case ConflictReason::Changed: return record + u" was changed by a later change";
    case ConflictReason::Deleted: return record + u" was deleted by a later change";
    case ConflictReason::IdTaken: return record + u" now holds the id of a record to restore";
    case ConflictReason::MemberGone: return member + u", a member of " + record + u", was deleted by a later change";
    case ConflictReason::HeldByGroup: return member + u" was put into " + record + u" by a later change";
    case ConflictReason::BookFull: return u"the book would hold more than 1000 records";
    case ConflictReason::NotUndoable: return u"the change was too large to keep its records";
    // Both leave the switch for the general text below, so a conflict without a usable reason
    // still gets a sentence.
    case ConflictReason::Malformed:
    case ConflictReason::None: break;
    }
    return u"the kept change cannot be read";
}

}  // namespace

std::u16string DescribeChange(const ChangeHeader& h) {
    const ChangeSummary& s = h.summary;
    std::u16string what;
    switch (h.kind) {
    case ChangeKind::Delete:
        // One deleted record is named. Several are counted, by what they were: of 3 records, 0
        // groups gives "3 entries", 3 groups gives "3 groups", and 1 group gives "3 records".
        if (s.count == 1)
            what = u"delete of " + Quoted(s.name);
        else
            what = u"delete of " + (s.groups == 0         ? Count(s.count, "entry", "entries")
                                    : s.groups == s.count ? Count(s.count, "group", "groups")
                                                          : Count(s.count, "record", "records"));
        break;
    case ChangeKind::NewEntry: what = u"new entry " + Quoted(s.name); break;
    case ChangeKind::NewGroup: what = u"new group " + Quoted(s.name); break;
    case ChangeKind::EntryProperties: what = u"changes to " + Quoted(s.name); break;
    case ChangeKind::GroupChange: what = u"changes to group " + Quoted(s.name); break;
    case ChangeKind::AddMembers: what = Count(s.count, "member", "members") + u" added to " + Quoted(s.name); break;
    case ChangeKind::Import: what = u"import of " + Count(s.count, "contact", "contacts"); break;
    case ChangeKind::Merge: what = u"merge of duplicates into " + Quoted(s.name); break;
    }
    // An undo or redo keeps the kind of the change it acted on, so the text above is built first
    // and then prefixed: "undo of import of 412 contacts".
    if (h.action == ChangeAction::Undo) return u"undo of " + what;
    if (h.action == ChangeAction::Redo) return u"redo of " + what;
    return what;
}

int History(const ParsedCommand& cmd, Host& host) {
    const std::u16string& path = cmd.positional[0];
    OutputFormat format = OutputFormat::Table;
    // ParseOutputFormat has to run before the comparison, because it fills in format. CSV is a
    // format it knows but this command does not offer, so it is refused here, before the book is
    // opened.
    if (cmd.Has("format") && (!ParseOutputFormat(cmd.Value("format"), &format) || format == OutputFormat::Csv)) {
        host.Err(u"nvpb: --format takes table or json\nTry 'nvpb history --help'.\n");
        return kExitUsage;
    }
    BookService book(host.Engine());
    // True here and dryRun in Undo: only a run that means to change the book passes false.
    int status = book.Open(path, true);
    if (status != 0) {
        host.Err(u"nvpb: " + path + u": " + EngineReason(status) + u"\n");
        return status == PB_STATUS_BUSY ? kExitBusy : kExitFile;
    }
    ChangeHistory history;
    status = book.ReadHistory(&history);
    // An unavailable history does not end the command: the entries that could be read are still
    // listed, and the damage is reported after them with its own exit status.
    if (status != 0 && status != kHistoryUnavailable) {
        host.Err(u"nvpb: " + path + u": " + EngineReason(status) + u"\n");
        return status == PB_STATUS_BUSY ? kExitBusy : kExitFile;
    }
    std::vector<std::vector<std::u16string>> rows;
    std::u16string json;
    const auto& entries = history.Entries();
    // Walked from the back, since the list is to show the newest change first.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        // The header of such an entry is not used. Its row still has six cells, one for each
        // heading, and its JSON number is null, so a damaged change keeps its place in the order.
        if (!it->available) {
            rows.push_back({u"?", u"", u"", u"", u"(damaged, cannot be read)", u"0"});
            json += u"{\"number\":null,\"what\":\"(damaged, cannot be read)\"}\n";
            continue;
        }
        const ChangeHeader& h = it->header;
        const std::u16string program = h.program == ChangeProgram::CommandLine ? u"nvpb" : u"editor";
        // The table has no column for undoable, so the text carries it; the JSON object has a
        // field of its own and leaves the description plain.
        rows.push_back({Utf16Of(std::to_string(h.serial)), TimeText(h.time), h.user, program,
                        DescribeChange(h) + (h.undoable ? u"" : u" (too large to undo)"),
                        Utf16Of(std::to_string(h.summary.records))});
        // One object per line, numbers as numbers.
        json += u"{\"number\":" + Utf16Of(std::to_string(h.serial)) + u",\"time\":" + JsonString(TimeText(h.time)) +
                u",\"user\":" + JsonString(h.user) + u",\"program\":" + JsonString(program) + u",\"what\":" +
                JsonString(DescribeChange(h)) + u",\"records\":" + Utf16Of(std::to_string(h.summary.records)) +
                u",\"undoable\":" + (h.undoable ? u"true" : u"false") + u"}\n";
    }
    if (format == OutputFormat::Json)
        host.Out(json);
    else
        host.Out(FormatRows({u"number", u"time", u"user", u"program", u"what", u"records"}, std::move(rows), format));
    if (status == kHistoryUnavailable) {
        host.Err(u"nvpb: " + path +
                 u": the history of changes is damaged and unavailable: nothing in it can be undone (the records "
                 u"are intact as far as 'nvpb check' tells)\n");
        return kExitDamaged;
    }
    return kExitOk;
}

int Undo(const ParsedCommand& cmd, Host& host) {
    const std::u16string& path = cmd.positional[0];
    const bool dryRun = cmd.Has("dry-run");
    // 0 means that no change number was given, which is why a typed 0 is refused below.
    uint32_t serial = 0;
    if (cmd.positional.size() > 1) {
        const std::u16string& text = cmd.positional[1];
        unsigned long long n = 0;
        // Nine digits reach at most 999999999, which fits the 32-bit serial; ten might not.
        bool digits = !text.empty() && text.size() <= 9;
        for (char16_t c : text) {
            digits = digits && c >= u'0' && c <= u'9';
            // "42" goes 0, 4, 42. Other characters and overlong text make a meaningless n, but
            // unsigned arithmetic only wraps, and digits is false by then, so n is not used.
            n = n * 10 + (c - u'0');
        }
        if (!digits || n == 0) {
            host.Err(u"nvpb: " + text + u": not a change number (see 'nvpb history')\nTry 'nvpb undo --help'.\n");
            return kExitUsage;
        }
        serial = static_cast<uint32_t>(n);
    }
    auto message = [&](const std::u16string& text) { host.Err(u"nvpb: " + path + u": " + text + u"\n"); };
    BookService book(host.Engine());
    // Set before the undo runs, so the program and user are known when the book is changed.
    book.SetAuthor(ChangeProgram::CommandLine, host.UserName());
    int status = book.Open(path, dryRun);
    if (status != 0) {
        message(EngineReason(status));
        return status == PB_STATUS_BUSY ? kExitBusy : kExitFile;
    }
    UndoOutcome outcome;
    status = book.Undo(serial, dryRun, &outcome);
    // Taken from the outcome and not from serial, which is 0 when the user named no change.
    const std::u16string number = Utf16Of(std::to_string(outcome.change.header.serial));
    switch (status) {
    case 0: break;
    case kUndoConflict:
        message(u"change " + number + u" (" + DescribeChange(outcome.change.header) + u") no longer applies: " +
                ConflictText(outcome.plan.conflict) + u"; nothing was changed");
        return kExitUsage;
    case kNotInHistory:
        // No change was found here, so the message repeats the number the user typed.
        message(u"change " + Utf16Of(std::to_string(serial)) + u" is not in the book's history (any more)");
        return kExitUsage;
    case kNothingToUndo: message(u"there is no change to undo"); return kExitUsage;
    case kHistoryUnavailable:
        message(u"the history of changes is damaged and unavailable; nothing was changed");
        return kExitDamaged;
    // Reported as busy, like a held book: the same command may succeed when repeated.
    case PB_STATUS_CHANGED:
        message(u"other editors kept changing the book; nothing was changed, try again");
        return kExitBusy;
    default:
        message(EngineReason(status) + u"; nothing was changed");
        return status == PB_STATUS_BUSY ? kExitBusy : kExitFile;
    }
    if (dryRun) {
        // What the undo would restore, change or remove, record by record.
        for (const RecordChange& r : outcome.change.records) {
            // The records tell what the change did, and the undo goes the other way. One with only
            // an after was created by the change, so it would be removed; one with only a before
            // was deleted, so it would come back. An entry renamed from "Ann" to "Anna" prints as:
            // change entry "Anna", id 7 back to "Ann".
            if (r.after && !r.before)
                host.Out(u"remove " + Described(*r.after) + u"\n");
            else if (r.before && !r.after)
                host.Out(u"restore " + Described(*r.before) + u"\n");
            else if (r.before && r.after)
                host.Out(u"change " + Described(*r.after) + u" back" +
                         (r.before->name != r.after->name ? u" to " + Quoted(r.before->name) : u"") + u"\n");
        }
        // The closing line goes to standard error, so standard output holds just the list of
        // records.
        host.Err(u"nvpb: " + path + u": dry run, nothing changed: undo of change " + number + u" (" +
                 DescribeChange(outcome.change.header) + u")\n");
        return kExitOk;
    }
    host.Out(path + u": undid change " + number + u" (" + DescribeChange(outcome.change.header) + u")\n");
    return kExitOk;
}

}  // namespace nvpb
