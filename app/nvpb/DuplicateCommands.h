// One clean book from the command line: the dialing location fax numbers
// are compared for, the refusal of an entry that is the same contact as
// another, and `nvpb duplicates` and `nvpb merge`, which find and merge
// what the editor's Find duplicates finds and merges.
#pragma once

#include <optional>

#include "CommandLine.h"
#include "Host.h"
#include "storage/core/BookService.h"
#include "storage/core/FaxNumber.h"

namespace nvpb {

// The options every command that compares fax numbers takes.
extern const OptionDefinition kCountryOption;
extern const OptionDefinition kAreaOption;

// The location from --country and --area, each defaulting to the host's;
// kExitUsage (told) for a code that is none.
int DialingLocationOf(const ParsedCommand& cmd, Host& host, entryrules::DialingLocation* location);

// kExitUsage, with the other entry named, when the values are the same
// contact as an entry of the open book other than `except` and
// --allow-duplicate was not given; kExitOk otherwise.
int RefuseSameContact(const ParsedCommand& cmd, Host& host, storagecore::BookService& book,
                      const entryrules::Values& values, std::optional<int32_t> except);

// nvpb duplicates BOOK [--format table|csv|json]
int Duplicates(const ParsedCommand& cmd, Host& host);
// nvpb merge BOOK ID ID... [--keep ID] [--dry-run]
int Merge(const ParsedCommand& cmd, Host& host);

}  // namespace nvpb
