/*
 * Finds records of a phone book that stand for the same contact, lists them, merges them, and
 * refuses a new value that would add another. Duplicates and Merge check their options and settle
 * the dialing location before they open the book, then read its contents once and let the
 * entryrules functions decide; the code here words the result and picks the exit status. The
 * helpers that return an int give kExitOk, which is zero, to go on, so callers write "if (int exit
 * = ...) return exit". Merge alone changes a book, and only in its last step.
 */
#include "DuplicateCommands.h"

#include <map>

#include "Damage.h"
#include "RecordOutput.h"
#include "Utf.h"
#include "storage/core/ContactIndex.h"
#include "storage/core/DuplicateMerge.h"

namespace nvpb {

using entryrules::DialingLocation;
using storagecore::BookContents;
using storagecore::BookService;

// Both take a value and are not repeatable. DialingLocationOf looks them up by these names, so a
// change here must be made there too.
const OptionDefinition kCountryOption = {"country", true, false};
const OptionDefinition kAreaOption = {"area", true, false};

namespace {

// Indexed by the field numbers of entryrules, so the order must follow them. The names serve as
// column headings, as JSON keys and in the merge report.
const char16_t* const kFieldNames[entryrules::kFieldCount] = {u"name",  u"fax",   u"organisation",
                                                              u"phone", u"email", u"mailbox"};

std::u16string Number(long long n) {
    return Utf16Of(std::to_string(n));
}

void Message(Host& host, const std::u16string& text) {
    host.Err(u"nvpb: " + text + u"\n");
}

int Usage(const ParsedCommand& cmd, Host& host, const std::u16string& text) {
    Message(host, text);
    host.Err(u"Try 'nvpb " + Utf16Of(cmd.definition->name) + u" --help'.\n");
    return kExitUsage;
}

// The system's own reason is added only for read and write faults. A busy book gets its own exit
// status, so a script can tell it from a file that cannot be used.
int Failed(Host& host, const std::u16string& path, int status) {
    std::u16string why = EngineReason(status);
    if (status == PB_STATUS_WRITE_FAULT || status == PB_STATUS_READ_FAULT) {
        const std::u16string system = host.LastSystemReason();
        if (!system.empty()) why += u": " + system;
    }
    Message(host, path + u": " + why);
    return status == PB_STATUS_BUSY ? kExitBusy : kExitFile;
}

int OpenBook(Host& host, BookService& book, const std::u16string& path, bool write) {
    // Checked before the engine sees the path, so that the message can say what is wrong with the
    // file itself.
    const std::u16string problem = host.NotARegularFile(path);
    if (!problem.empty()) {
        Message(host, path + u": " + problem);
        return kExitFile;
    }
    const int status = book.Open(path, !write);
    return status == 0 ? kExitOk : Failed(host, path, status);
}

int ReadContents(Host& host, BookService& book, const std::u16string& path, BookContents* contents) {
    const int status = storagecore::ReadBookContents(book, contents);
    return status == 0 ? kExitOk : Failed(host, path, status);
}

// A record id as the list shows it; false for anything else.
bool ParseId(const std::u16string& text, int32_t* id) {
    // Five digits at most keep n at 99999 or below, so the multiplication cannot overflow.
    if (text.empty() || text.size() > 5) return false;
    int32_t n = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return false;
        n = n * 10 + (c - u'0');
    }
    // The range is 1 to 65534: "65534" passes, "0" and "65535" do not, and "007" is read as 7. *id
    // is left untouched on every refusal.
    if (n <= 0 || n >= 0xFFFF) return false;
    *id = n;
    return true;
}

std::u16string ReasonText(entryrules::DuplicateReason reason) {
    return reason == entryrules::DuplicateReason::kSameNameAndFax ? u"same name and fax number, written differently"
                                                                  : u"same name, different fax numbers";
}

// The fixed key for JSON output, where the table and CSV rows carry the sentence from ReasonText.
std::u16string ReasonKey(entryrules::DuplicateReason reason) {
    return reason == entryrules::DuplicateReason::kSameNameAndFax ? u"same-name-and-fax" : u"same-name-different-fax";
}

std::u16string Described(const entryrules::Values& values, int32_t id) {
    return u"\"" + values[entryrules::kName] + u"\" (fax " + values[entryrules::kFax] + u", id " + Number(id) + u")";
}

}  // namespace

// With neither option the host's default location is used, or an empty one when the host has none.
// With --area alone the country comes from that default; *location is set only when kExitOk is
// returned.
int DialingLocationOf(const ParsedCommand& cmd, Host& host, DialingLocation* location) {
    const std::optional<DialingLocation> fallback = host.DefaultDialingLocation();
    if (!cmd.Has("country") && !cmd.Has("area")) {
        *location = fallback.value_or(DialingLocation());
        return kExitOk;
    }
    const std::u16string country = cmd.Has("country") ? cmd.Value("country")
                                   : fallback         ? fallback->countryCode
                                                      : std::u16string();
    if (country.empty()) return Usage(cmd, host, u"--area needs --country: the country to dial from is not known");
    // The area of the default is not carried over: --country 49 without --area dials from a
    // location with no area code, even when the default has one.
    const std::u16string area = cmd.Has("area") ? cmd.Value("area") : std::u16string();
    const std::optional<DialingLocation> made = entryrules::MakeDialingLocation(country, area);
    if (!made)
        return Usage(cmd, host,
                     u"--country takes a calling code (\"49\") or a country code (\"DE\") and --area digits, not \"" +
                         country + u"\" and \"" + area + u"\"");
    *location = *made;
    return kExitOk;
}

// A check to run before saving: kExitOk lets the caller go on, anything else is the exit status,
// with the message already written. The book must be open, and nothing is written to it here. The
// id in except is passed to the search, for a record that must not be compared with itself.
int RefuseSameContact(const ParsedCommand& cmd, Host& host, BookService& book, const entryrules::Values& values,
                      std::optional<int32_t> except) {
    // Ends the check before the dialing location is worked out or the book is searched.
    if (cmd.Has("allow-duplicate")) return kExitOk;
    DialingLocation location;
    if (int exit = DialingLocationOf(cmd, host, &location)) return exit;
    const std::u16string& path = cmd.positional[0];
    int status = 0;
    const auto other = storagecore::FindOtherSameContact(book, values, except, location, &status);
    // The status comes first, because a failed search must not pass for "no other contact found".
    if (status != 0) return Failed(host, path, status);
    if (other) {
        Message(host, path + u": \"" + values[entryrules::kName] + u"\" (fax " + values[entryrules::kFax] +
                          u") is the same contact as the entry " + Described(other->values, other->id) +
                          u"; nothing was changed (--allow-duplicate saves it anyway)");
        return kExitUsage;
    }
    return kExitOk;
}

// Opens the book for reading only, and finding duplicates is no failure: the status is kExitOk
// with or without them.
int Duplicates(const ParsedCommand& cmd, Host& host) {
    OutputFormat format = OutputFormat::Table;
    if (cmd.Has("format") && !ParseOutputFormat(cmd.Value("format"), &format))
        return Usage(cmd, host, u"--format is table, csv or json, not \"" + cmd.Value("format") + u"\"");
    DialingLocation location;
    if (int exit = DialingLocationOf(cmd, host, &location)) return exit;
    const std::u16string& path = cmd.positional[0];
    BookService book(host.Engine());
    if (int exit = OpenBook(host, book, path, false)) return exit;
    BookContents contents;
    if (int exit = ReadContents(host, book, path, &contents)) return exit;
    // The sets carry only ids, so this map leads back to the values. It points into
    // contents.entries, which must stay unchanged until the output is made.
    std::map<int32_t, const entryrules::Values*> byId;
    for (const auto& e : contents.entries) byId[e.id] = &e.values;
    const auto sets = entryrules::FindDuplicateSets(contents.entries, location);

    if (format == OutputFormat::Json) {
        // One set per line: its reason, then its records.
        std::u16string out;
        for (size_t s = 0; s < sets.size(); ++s) {
            out += u"{\"set\":" + Number(static_cast<long long>(s + 1)) + u",\"reason\":" +
                   JsonString(ReasonKey(sets[s].reason)) + u",\"entries\":[";
            for (size_t i = 0; i < sets[s].ids.size(); ++i) {
                // operator[] would add a null pointer for an unknown id; the lookup relies on the
                // sets being built from the same entries as the map.
                const entryrules::Values& v = *byId[sets[s].ids[i]];
                out += (i ? u",{\"id\":" : u"{\"id\":") + Number(sets[s].ids[i]);
                for (int f = 0; f < entryrules::kFieldCount; ++f)
                    out += u"," + JsonString(kFieldNames[f]) + u":" + JsonString(v[f]);
                out += u"}";
            }
            out += u"]}\n";
        }
        host.Out(out);
        return kExitOk;
    }
    // One row per record of a set, the set's number and reason first.
    std::vector<std::u16string> columns = {u"set", u"reason", u"id"};
    for (const char16_t* name : kFieldNames) columns.push_back(name);
    std::vector<std::vector<std::u16string>> rows;
    // Sets are numbered from 1 and the number repeats on each row: a set of two and a set of three
    // give 1, 1, 2, 2, 2.
    for (size_t s = 0; s < sets.size(); ++s) {
        for (int32_t id : sets[s].ids) {
            std::vector<std::u16string> row = {Number(static_cast<long long>(s + 1)), ReasonText(sets[s].reason),
                                               Number(id)};
            for (const std::u16string& value : *byId[id]) row.push_back(value);
            rows.push_back(std::move(row));
        }
    }
    // Without duplicates nothing is written, not even the column headings.
    if (!rows.empty()) host.Out(FormatRows(columns, std::move(rows), format));
    return kExitOk;
}

int Merge(const ParsedCommand& cmd, Host& host) {
    const std::u16string& path = cmd.positional[0];
    std::vector<int32_t> ids;
    // Position 0 is the book, so the ids start at 1. An id given twice is passed on as it is and
    // left to PlanMerge.
    for (size_t i = 1; i < cmd.positional.size(); ++i) {
        int32_t id = 0;
        if (!ParseId(cmd.positional[i], &id))
            return Usage(cmd, host, u"merge takes record ids (as list shows them), not \"" + cmd.positional[i] + u"\"");
        ids.push_back(id);
    }
    std::optional<int32_t> keep;
    if (cmd.Has("keep")) {
        int32_t id = 0;
        if (!ParseId(cmd.Value("keep"), &id))
            return Usage(cmd, host, u"--keep takes a record id, not \"" + cmd.Value("keep") + u"\"");
        keep = id;
    }
    DialingLocation location;
    if (int exit = DialingLocationOf(cmd, host, &location)) return exit;
    const bool dryRun = cmd.Has("dry-run");
    BookService book(host.Engine());
    // A dry run opens the book for reading only, yet it makes the same plan from the same
    // contents.
    if (int exit = OpenBook(host, book, path, !dryRun)) return exit;
    BookContents contents;
    if (int exit = ReadContents(host, book, path, &contents)) return exit;
    const entryrules::MergePlan plan = entryrules::PlanMerge(contents.entries, contents.groups, ids, keep, location);
    switch (plan.status) {
    case entryrules::MergeStatus::kReady: break;
    case entryrules::MergeStatus::kTooFewRecords: return Usage(cmd, host, u"merge needs at least two different ids");
    case entryrules::MergeStatus::kUnknownId:
        Message(host, path + u": no entry with id " + Number(plan.unknownId));
        return kExitUsage;
    case entryrules::MergeStatus::kKeepNotMerged:
        return Usage(cmd, host, u"--keep names a record that is not among those merged");
    }

    // What the merge does, on standard output; the same with and without
    // --dry-run, so a script can look before it leaps.
    std::map<int32_t, std::u16string> groupNames;
    // A group whose record cannot be read gets no name here, and the report then shows an empty
    // one; the merge itself goes by the plan, not by these names.
    for (const auto& g : contents.groups) {
        storagecore::BookRecord r;
        if (book.Get(g.id, &r) == 0) groupNames[g.id] = r.values[entryrules::kName];
    }
    std::u16string out = u"keep " + Number(plan.keptId) + u"\nremove";
    for (int32_t id : plan.removedIds) out += u" " + Number(id);
    out += u"\n";
    // One line per differing field, the chosen value first and then those given up, such as:
    // phone: "123" (from 12; not "456").
    for (const auto& field : plan.differing) {
        out += std::u16string(kFieldNames[field.field]) + u": " + JsonString(field.candidates[field.chosen].value) +
               u" (from " + Number(field.candidates[field.chosen].id) + u"; not";
        for (size_t c = 0; c < field.candidates.size(); ++c)
            if (c != field.chosen) out += u" " + JsonString(field.candidates[c].value);
        out += u")\n";
    }
    for (int32_t g : plan.groupsGainingKept) out += u"joins group " + JsonString(groupNames[g]) + u"\n";
    // Written before the merge is applied, so the plan appears even when the merge is then
    // refused; the exit status tells whether it was done.
    host.Out(out);
    if (dryRun) return kExitOk;
    const int status = storagecore::ApplyMerge(book, plan);
    // A refused value rather than a file failure, hence kExitUsage.
    if (status == PB_STATUS_NAME_EXISTS) {
        Message(host, path +
                          u": the merged entry would have the name and fax number of another entry; nothing was "
                          u"changed");
        return kExitUsage;
    }
    // The plan was made from contents read earlier, so a record may be gone or altered by the time
    // it is applied.
    if (status == PB_STATUS_NOT_FOUND || status == PB_STATUS_CHANGED) {
        Message(host, path + u": the book changed while the merge was made (" + EngineReason(status) +
                          u"); nothing was changed");
        return kExitUsage;
    }
    return status == 0 ? kExitOk : Failed(host, path, status);
}

}  // namespace nvpb
