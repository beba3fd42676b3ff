// Delimited text as the import and export read and write it: records ended
// by a record delimiter, values separated by a field delimiter, both of one
// to four arbitrary characters.
//
// Quoting follows the spreadsheet convention, so files written here and
// files from other programs read back exactly: a quoted value starts with a
// double quote, doubles every quote inside it and ends at a quote that the
// field delimiter, the record delimiter or the end of the data follows. Any
// other quote is an ordinary character. A quoted value may hold both
// delimiters and line breaks. An opening quote that never closes (up to the
// end of the data, or within the longest record read whole) is taken as an
// ordinary character, and so is every later quote of the same record: one
// stray quote costs at most its own record, never the rest of the file.
//
// When a delimiter itself holds a double quote, quoting cannot work and is
// off in both directions: values are written and read as they stand.
//
// No Win32 here: the functions work on UTF-16 text, so they build natively
// for the tests and the fuzzers.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace textcore {

struct TextFormat {
    std::u16string field = u",";
    std::u16string record = u"\r\n";
    // Reading only: when the record delimiter is a line end (CR LF, CR or
    // LF), any of the three ends a record outside quotes, as spreadsheets
    // read them; a file written on another system then reads the same.
    // Writing always writes `record` itself.
    bool anyLineEnd = false;

    // False when either delimiter holds a double quote (see above).
    bool QuotingOn() const;
    // Whether reading takes every line end for the record delimiter: asked
    // for, the record delimiter is a line end and the field delimiter holds
    // none.
    bool ReadsAnyLineEnd() const;
};

// --- Writing ---------------------------------------------------------------

// Whether a value must be quoted to read back unchanged: it holds a double
// quote, a line break, or a delimiter, or starts with U+FEFF (which would
// read as a byte-order mark at the start of a file; so is an empty value
// before a field delimiter that starts with it); or it would run into a delimiter
// across its edges (for example a value ending in "a" before the field
// delimiter "ab", or starting with the rest of a record delimiter that
// begins with the field delimiter). A value of ordinary text and ordinary
// delimiters is written unchanged.
bool NeedsQuotes(std::u16string_view value, const TextFormat& format);

// The value as written on its own: unchanged, or between double quotes with
// every inner quote doubled.
std::u16string QuoteField(std::u16string_view value, const TextFormat& format);

// Appends one record: the values separated by the field delimiter, then the
// record delimiter. A value is quoted when QuoteField quotes it, and also
// when a delimiter would form across its edges with what is written around
// it (short delimiters such as ";" against ";;x" can span an empty value
// and the start of the next).
void AppendRecord(std::u16string& out, const std::vector<std::u16string_view>& values, const TextFormat& format);

// --- Finding the end of a record ---------------------------------------------

// The longest record (in UTF-16 units, delimiter excluded) read whole; a
// longer one is reported as too long and skipped.
constexpr std::size_t kMaxRecordUnits = 64 * 1024;

enum class Boundary {
    Found,     // the record is text[0, end); the next starts at next
    NeedMore,  // the text ends before anything is decided: append more data
    TooLong,   // no end within the bound; `end` is where a plain scan stopped
};

struct RecordEnd {
    Boundary kind = Boundary::NeedMore;
    std::size_t end = 0;
    std::size_t next = 0;
    // With equal delimiters: how many of them the record passed before `end`
    // (so a skip knows how many are still to come).
    int delimitersSeen = 0;
    // TooLong inside a quoted value: the skip goes on to its closing quote,
    // so a record delimiter quoted in it does not end the record.
    bool inQuote = false;
};

// Looks for the end of the record that starts at text[0]. With different
// delimiters the record ends at the first record delimiter outside quotes;
// with equal delimiters at the fieldCount-th one. atEnd says that no more
// text follows; then the record without a delimiter ends with the text.
RecordEnd FindRecordEnd(std::u16string_view text, bool atEnd, const TextFormat& format, int fieldCount,
                        std::size_t maxUnits = kMaxRecordUnits);

// --- Cutting a record into values --------------------------------------------

// Cuts the values of one record (the text FindRecordEnd found, without its
// delimiter) one after the other. A line break inside a value becomes a
// blank: the fields of an entry are one line each.
class ValueCutter {
public:
    ValueCutter(std::u16string_view record, const TextFormat& format);

    // The next value. Returns true when a field delimiter ended it, false
    // when it ran to the end of the record (then the rest is empty and every
    // further value is empty).
    bool Next(std::u16string& value);

private:
    std::u16string_view m_rest;
    const TextFormat& m_format;
    bool m_quotesOff;
};

// The fields a record may hold, in the order the import keeps their values.
enum class Field { Name, FirstName, LastName, Fax, Organisation, Phone, Email, Mailbox, Unknown };
constexpr int kFieldCount = 8;
using FieldValues = std::array<std::u16string, kFieldCount>;
// Which fields are chosen, by Field.
using FieldSet = std::array<bool, kFieldCount>;
inline FieldSet AllFields() {
    FieldSet all;
    all.fill(true);
    return all;
}
// The fields of the list (Unknown ones left out).
FieldSet FieldsOf(const std::vector<Field>& fields);

enum class RecordCut {
    Complete,
    // The values ran out before any of name, first name, last name or fax
    // number got one: the file is not in the expected form and reading stops.
    NoDelimiter,
};

// Gives each ticked field, in order, its value from the record. A field
// without a value of its own (the record ran out) is empty; an Unknown field
// takes its value and drops it.
RecordCut CutRecord(std::u16string_view record, const TextFormat& format, const std::vector<Field>& ticked,
                    FieldValues& values);

// What a list of import fields lacks for making entries: every record needs
// a name (the name, or a first or last name) and a fax number.
enum class MissingField { None, Name, Fax };
MissingField MissingImportField(const std::vector<Field>& fields);

// The entry name of cut values: the name, or when it is empty the first
// name, a blank and the last name (the blank also when one is missing).
std::u16string EntryName(const FieldValues& values);

}  // namespace textcore
