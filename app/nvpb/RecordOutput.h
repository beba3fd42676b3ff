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

// Rows of cells under the named columns: the table and CSV with a header
// line first, JSON one object per row with the columns as keys (every cell
// a string, those of numericColumn a number).
std::u16string FormatRows(const std::vector<std::u16string>& columns, std::vector<std::vector<std::u16string>> rows,
                          OutputFormat format, int numericColumn = -1);

// A JSON string literal of the text (quotes included).
std::u16string JsonString(std::u16string_view text);

}  // namespace nvpb
