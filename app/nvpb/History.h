// nvpb history and nvpb undo: the changes a book keeps, newest first, and
// the undo of one of them, by the same rule as the editor's Edit > Undo.
#pragma once

#include "CommandLine.h"
#include "Host.h"
#include "storage/core/BookChange.h"

namespace nvpb {

// nvpb history BOOK [--format table|json]: 0, or 4 when the history is
// damaged (what still reads is listed).
int History(const ParsedCommand& cmd, Host& host);
// nvpb undo BOOK [CHANGE] [--dry-run]: 0 undone (or planned), 1 when it no
// longer applies because of a later change (the record named), when the
// change is not in the history or there is nothing to undo; 2 the book
// cannot be read or written, 3 busy, 4 the history is damaged.
int Undo(const ParsedCommand& cmd, Host& host);

// What the change did, in words: "delete of 3 entries", "import of 412
// contacts", "changes to Anna Lindqvist"; an undo or a redo says so.
std::u16string DescribeChange(const storagecore::ChangeHeader& header);

}  // namespace nvpb
