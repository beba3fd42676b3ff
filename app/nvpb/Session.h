// One command's run: its parsed command line, the system it runs on and the
// book it opens, with what every command says the same way (usage errors,
// the engine's reasons, the book's path).
#pragma once

#include <string>
#include <vector>

#include "CommandLine.h"
#include "Host.h"
#include "RecordOutput.h"
#include "Utf.h"
#include "storage/core/BookService.h"
#include "storage/core/EntryRules.h"

namespace nvpb {

using storagecore::BookRecord;
using storagecore::BookService;

std::u16string U(const char* text);
std::u16string Number(size_t n);

// Why an engine status stopped a command, in words a script's log can show.
std::u16string Reason(int status);

// "\t", "\r", "\n" and "\\" as the shell cannot easily type them; "tab" too.
bool ParseDelimiter(const std::u16string& text, std::u16string* out);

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

}  // namespace nvpb
