// The three forms in which list and show write records: an aligned table
// for people, CSV and JSON (one object per line, stable keys) for scripts.
#pragma once

#include <string>
#include <vector>

#include "storage/core/BookRecord.h"

namespace nvpb {

enum class OutputFormat { Table, Csv, Json };

bool ParseOutputFormat(const std::u16string& text, OutputFormat* format);

// Every record, in the given order; the header line of the table and the
// CSV comes first. A JSON group lists its members' ids.
std::u16string FormatRecords(const std::vector<storagecore::BookRecord>& records, OutputFormat format);

// A JSON string literal of the text (quotes included).
std::u16string JsonString(std::u16string_view text);

}  // namespace nvpb
