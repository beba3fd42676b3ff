/*
 * Turns records and other rows of cells into one text, which the caller prints. JSON of records is
 * built directly, because groups and entries have different keys; for the table and CSV a record
 * first becomes a row of cells, and FormatRows, which also takes rows that are not records, does
 * the rest. The table needs two passes over the rows, one to clean and measure the cells and one
 * to pad them. No state is kept between calls.
 */
#include "RecordOutput.h"

#include <algorithm>

#include "DelimitedText.h"
#include "DisplayWidth.h"

namespace nvpb {

using storagecore::BookRecord;

namespace {

// The order has to match Cells: id and type first, then the values in the order in which the
// record holds them.
const char16_t* const kColumns[] = {u"id", u"type", u"name", u"fax", u"organisation", u"phone", u"email", u"mailbox"};
constexpr size_t kColumnCount = sizeof kColumns / sizeof kColumns[0];

std::vector<std::u16string> Cells(const BookRecord& r) {
    std::u16string id;
    // Digits are put in front, starting with the last: 120 grows as "0", "20", "120". The test for
    // an empty id lets the number 0 run once and give "0".
    for (int v = r.id; id.empty() || v > 0; v /= 10) id.insert(id.begin(), static_cast<char16_t>(u'0' + v % 10));
    std::vector<std::u16string> cells = {id, r.isGroup ? u"group" : u"entry"};
    cells.insert(cells.end(), r.values.begin(), r.values.end());
    return cells;
}

// A control character inside a value (a tab, a line break, an escape)
// would move the terminal's cursor or break the table's rows: the table
// shows a blank in its place.
void BlankControls(std::u16string& text) {
    for (char16_t& c : text) {
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) c = u' ';
    }
}

std::u16string Number(unsigned v) {
    std::u16string s;
    do {
        s.insert(s.begin(), static_cast<char16_t>(u'0' + v % 10));
        v /= 10;
    } while (v);
    return s;
}

}  // namespace

// On an unknown text *format is left as it was. The names match in lower case only.
bool ParseOutputFormat(const std::u16string& text, OutputFormat* format) {
    if (text == u"table")
        *format = OutputFormat::Table;
    else if (text == u"csv")
        *format = OutputFormat::Csv;
    else if (text == u"json")
        *format = OutputFormat::Json;
    else
        return false;
    return true;
}

std::u16string JsonString(std::u16string_view text) {
    std::u16string out = u"\"";
    for (char16_t c : text) {
        switch (c) {
        case u'"': out += u"\\\""; break;
        case u'\\': out += u"\\\\"; break;
        case u'\n': out += u"\\n"; break;
        case u'\r': out += u"\\r"; break;
        case u'\t': out += u"\\t"; break;
        default:
            if (c < 0x20) {
                static const char16_t hex[] = u"0123456789abcdef";
                out += u"\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += c;
            }
        }
    }
    return out + u"\"";
}

std::u16string FormatRecords(const std::vector<BookRecord>& records, OutputFormat format) {
    std::u16string out;
    if (format == OutputFormat::Json) {
        for (const BookRecord& r : records) {
            out += u"{\"id\":" + Number(static_cast<unsigned>(r.id)) + u",\"type\":" +
                   (r.isGroup ? u"\"group\"" : u"\"entry\"") + u",\"name\":" + JsonString(r.values[entryrules::kName]);
            if (r.isGroup) {
                out += u",\"members\":[";
                for (size_t i = 0; i < r.members.size(); ++i) out += (i ? u"," : u"") + Number(r.members[i]);
                out += u"]";
            } else {
                out += u",\"fax\":" + JsonString(r.values[entryrules::kFax]) + u",\"organisation\":" +
                       JsonString(r.values[entryrules::kOrganisation]) + u",\"phone\":" +
                       JsonString(r.values[entryrules::kPhone]) + u",\"email\":" +
                       JsonString(r.values[entryrules::kEmail]) + u",\"mailbox\":" +
                       JsonString(r.values[entryrules::kMailbox]);
            }
            // One object to a line with no array around them, so an empty list gives an empty
            // text, while the table and CSV still have their header line.
            out += u"}\n";
        }
        return out;
    }
    std::vector<std::vector<std::u16string>> rows;
    for (const BookRecord& r : records) rows.push_back(Cells(r));
    return FormatRows(std::vector<std::u16string>(kColumns, kColumns + kColumnCount), std::move(rows), format);
}

std::u16string FormatRows(const std::vector<std::u16string>& columns, std::vector<std::vector<std::u16string>> rows,
                          OutputFormat format, int numericColumn) {
    std::u16string out;
    const size_t columnCount = columns.size();
    if (format == OutputFormat::Json) {
        for (const auto& row : rows) {
            out += u"{";
            for (size_t c = 0; c < columnCount && c < row.size(); ++c) {
                out += (c ? u"," : u"") + JsonString(columns[c]) + u":";
                // The numeric cell goes out without quotes or escapes, so the caller must have put
                // a plain number there.
                out += static_cast<int>(c) == numericColumn ? row[c] : JsonString(row[c]);
            }
            out += u"}\n";
        }
        return out;
    }
    // The header becomes row 0, so its names are quoted, measured and padded like values. The
    // resize then fills short rows with empty cells and cuts long ones, so that the loops below
    // can index each column.
    rows.insert(rows.begin(), columns);
    for (auto& row : rows) row.resize(columnCount);
    if (format == OutputFormat::Csv) {
        // The export's own quoting, so a value holding a comma, a quote or a
        // line break reads back as it is.
        textcore::TextFormat csv;
        for (const auto& row : rows) {
            std::vector<std::u16string_view> views(row.begin(), row.end());
            textcore::AppendRecord(out, views, csv);
        }
        return out;
    }
    // Padded by the columns each value takes on a terminal, so a wide or
    // combining character does not push the columns after it out of line.
    std::vector<size_t> widths(columnCount, 0);
    for (auto& row : rows)
        for (size_t c = 0; c < columnCount; ++c) {
            // Controls are blanked before measuring, so the width belongs to the text that is
            // printed.
            BlankControls(row[c]);
            widths[c] = std::max(widths[c], DisplayWidth(row[c]));
        }
    for (auto& row : rows) {
        std::u16string line;
        for (size_t c = 0; c < columnCount; ++c) {
            line += row[c];
            // widths holds the largest width in the column, so the subtraction cannot go below
            // zero: a column of 5 and a text of 2 give 5 - 2 + 2 = 5 blanks, two of them the gap.
            if (c + 1 < columnCount) line.append(widths[c] - DisplayWidth(row[c]) + 2, u' ');
        }
        while (!line.empty() && line.back() == u' ') line.pop_back();
        out += line + u"\n";
    }
    return out;
}

}  // namespace nvpb
