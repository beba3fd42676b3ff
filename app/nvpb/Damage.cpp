/*
 * Puts the engine's damage report into words and builds a repaired copy of a damaged book. Repair
 * first checks the target name, then opens the source read-only for its damage report, copies the
 * file's bytes to the target and compacts that copy through the engine. The source is not opened
 * for writing at any step, and the target is removed again when the engine cannot finish it.
 */
#include "Damage.h"

#include "Utf.h"

namespace nvpb {

using storagecore::BookDamage;
using storagecore::BookRecord;
using storagecore::BookService;

namespace {

std::u16string Count(size_t n, const char* one, const char* many) {
    return Utf16Of(std::to_string(n) + " " + (n == 1 ? one : many));
}

std::u16string Described(const BookRecord& r) {
    std::u16string text = r.isGroup ? u"group \"" + r.values[entryrules::kName] + u"\""
                                    : u"entry \"" + r.values[entryrules::kName] + u"\"";
    if (!r.isGroup && !r.values[entryrules::kFax].empty()) text += u" (fax " + r.values[entryrules::kFax] + u")";
    // An id of 0 is left out, so the line then names the record without one.
    if (r.id != 0) text += u", id " + Utf16Of(std::to_string(r.id));
    return text;
}

// The damaged book's name with ".repaired" before its extension.
std::u16string RepairedName(const std::u16string& path) {
    size_t slash = path.find_last_of(u"/\\");
    size_t dot = path.find_last_of(u'.');
    // A dot before the last separator belongs to a directory: "a.b/book" becomes
    // "a.b/book.repaired", while "a.b/book.xpb" becomes "a.b/book.repaired.xpb".
    if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return path + u".repaired";
    return path.substr(0, dot) + u".repaired" + path.substr(dot);
}

}  // namespace

std::vector<std::u16string> DamageLines(const BookDamage& damage) {
    std::vector<std::u16string> lines;
    if (!damage.found) return lines;
    std::u16string first = Count(damage.framesSkipped, "part", "parts") + u" of the file failed " +
                           (damage.framesSkipped == 1 ? u"its" : u"their") + u" checks and " +
                           (damage.framesSkipped == 1 ? u"was" : u"were") + u" read past; ";
    if (damage.recordsLost == 0)
        first += u"no record was lost";
    else
        first += Count(damage.recordsLost, "record", "records") + u" could not be read";
    lines.push_back(first);
    for (const BookRecord& r : damage.lost) lines.push_back(u"lost: " + Described(r));
    // damage.lost holds the records that can still be named and the rest are only counted:
    // recordsLost 3 with one record in lost ends with "2 records whose name cannot be read".
    if (damage.recordsLost > damage.lost.size())
        lines.push_back(u"lost: " + Count(damage.recordsLost - damage.lost.size(), "record", "records") +
                        u" whose name cannot be read");
    return lines;
}

int Repair(const ParsedCommand& cmd, Host& host) {
    const std::u16string& from = cmd.positional[0];
    const std::u16string to = cmd.Has("to") ? cmd.Value("to") : RepairedName(from);
    auto message = [&](const std::u16string& text) { host.Err(u"nvpb: " + text + u"\n"); };
    auto failed = [&](const std::u16string& path, int status) {
        message(path + u": " + EngineReason(status));
        return status == PB_STATUS_BUSY ? kExitBusy : kExitFile;
    };
    // The names are compared as typed; another spelling of an existing source is stopped by the
    // existence check below.
    if (to == from) {
        message(u"the repaired book must be another file than the damaged one, which is kept as it is");
        host.Err(u"Try 'nvpb repair --help'.\n");
        return kExitUsage;
    }
    // This also protects the clean-up further down: without it a failed repair would remove a file
    // that was there before.
    if (host.FileExists(to)) {
        message(to + u": exists already and is kept; give another name with --to");
        return kExitUsage;
    }
    // The damaged book must open (its engine reads what is intact) before
    // anything is written.
    BookDamage damage;
    {
        BookService book(host.Engine());
        const int opened = book.Open(from, true);
        if (opened != 0) return failed(from, opened);
        const int told = book.GetDamage(&damage);
        if (told != 0) return failed(from, told);
    }
    std::u16string reason;
    std::unique_ptr<InputFile> in = host.OpenFile(from, &reason);
    if (!in) {
        message(from + u": " + reason);
        return kExitFile;
    }
    std::string bytes;
    unsigned char block[64 * 1024];
    for (;;) {
        size_t got = 0;
        // A false return is a failure; success with got at 0 is the end of the file.
        if (!in->Read(block, sizeof block, got)) {
            message(from + u": " + in->Failure());
            return kExitFile;
        }
        if (got == 0) break;
        bytes.append(reinterpret_cast<const char*>(block), got);
    }
    const std::u16string written = host.WriteWholeFile(to, bytes);
    if (!written.empty()) {
        message(to + u": " + written);
        return kExitFile;
    }
    // The copy is written afresh with every intact record: a compaction.
    BookService copy(host.Engine());
    // Each step runs only while status is 0, so the first failure is the one reported.
    int status = copy.Open(to, false);
    if (status == 0) status = copy.Compact();
    size_t entries = 0, groups = 0;
    if (status == 0)
        status = copy.Find({}, true, [&](const BookRecord& r) {
            // Counted in the copy after its compaction, so the totals are what the new book holds.
            ++(r.isGroup ? groups : entries);
            return true;
        });
    // Closed on success and failure alike, before the copy may be removed.
    copy.Close();
    if (status != 0) {
        host.RemoveFile(to);
        return failed(to, status);
    }
    for (const std::u16string& line : DamageLines(damage)) message(from + u": " + line);
    host.Out(to + u": repaired from " + from + u": " + Utf16Of(std::to_string(entries)) + u" entries, " +
             Utf16Of(std::to_string(groups)) + u" groups" +
             (damage.recordsLost != 0 ? u", records lost (see above)"
              : damage.found          ? u", nothing lost"
                                      : u", no damage found") +
             u"\n");
    // Parts that were skipped without losing a record still give kExitOk; only lost records change
    // the status.
    return damage.recordsLost != 0 ? kExitDamaged : kExitOk;
}

}  // namespace nvpb
