// What nvpb tells of a damaged book, and `nvpb repair`: the engine opens a
// damaged book with every record that is intact; check lists what was lost,
// repair writes the intact records into a book of their own, keeping the
// damaged file as it is.
#pragma once

#include <string>
#include <vector>

#include "CommandLine.h"
#include "Host.h"
#include "storage/core/BookService.h"

namespace nvpb {

// One line per finding: how much failed, then each lost record by name.
// Empty when the book read whole.
std::vector<std::u16string> DamageLines(const storagecore::BookDamage& damage);

// nvpb repair BOOK [--to NEW]: 0 when nothing was lost, 4 when the repaired
// book lacks records the damage took, 1 or 2 (nothing written) otherwise.
int Repair(const ParsedCommand& cmd, Host& host);

// An engine status in words (shared with the other commands).
std::u16string EngineReason(int status);

}  // namespace nvpb
