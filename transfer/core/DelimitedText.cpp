#include "DelimitedText.h"

#include <algorithm>

namespace textcore {

namespace {

constexpr char16_t kQuote = u'"';

// 1: d stands at text[pos]; 0: it does not; -1: the text ends inside what
// could still become d, and more text may follow.
int MatchAt(std::u16string_view text, std::size_t pos, std::u16string_view d, bool atEnd) {
    if (pos >= text.size()) return atEnd ? 0 : -1;
    if (text[pos] != d[0]) return 0;
    const std::size_t available = text.size() - pos;
    if (available >= d.size()) return text.compare(pos, d.size(), d) == 0 ? 1 : 0;
    if (atEnd) return 0;
    return text.compare(pos, available, d.substr(0, available)) == 0 ? -1 : 0;
}

// A match of d in text that starts before `limit`.
bool OccursBefore(std::u16string_view text, std::u16string_view d, std::size_t limit) {
    const std::size_t at = text.find(d);
    return at != std::u16string_view::npos && at < limit;
}

// Fields are one line each: a line break inside a value (CR LF, CR or LF)
// becomes one blank.
void AppendFlattened(std::u16string& out, std::u16string_view text) {
    std::size_t at = out.size();
    out.resize(at + text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r') {
            out[at++] = u' ';
            if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        } else {
            out[at++] = c == u'\n' ? u' ' : c;
        }
    }
    out.resize(at);
}

std::u16string Quoted(std::u16string_view value) {
    std::u16string out;
    out.reserve(value.size() + 4);
    out += kQuote;
    for (char16_t c : value) {
        out += c;
        if (c == kQuote) out += kQuote;
    }
    out += kQuote;
    return out;
}

// Whether a value written as it is, between the field delimiter before it
// (none for a record's first value) and the text after it, reads back as
// itself: the reader must find no delimiter where the one before it starts
// (it looks for the record delimiter first), none inside it, and the right
// one behind it. A delimiter can run across several short values, so the
// text after is what is really written there.
bool ReadsBackPlain(std::u16string_view lead, std::u16string_view value, std::u16string_view after, bool last,
                    const TextFormat& format) {
    const std::u16string_view field = format.field;
    const std::u16string_view record = format.record;
    const bool same = field == record;
    std::u16string text(lead);
    text.append(value).append(after);
    if (lead.empty() && !text.empty() && text[0] == 0xFEFF)
        return false;  // would read as a byte-order mark at the file's start
    if (!same && !lead.empty() && MatchAt(text, 0, record, true) > 0) return false;
    const std::size_t end = lead.size() + value.size();
    for (std::size_t p = lead.size(); p < end; ++p) {
        if ((!same && MatchAt(text, p, record, true) > 0) || MatchAt(text, p, field, true) > 0) return false;
    }
    return last || same || MatchAt(text, end, record, true) == 0;
}

// 1 with its length when a line end stands at text[pos] (CR LF counts as
// one), 0 when none does, -1 when a CR ends the text and an LF may follow.
int MatchLineEnd(std::u16string_view text, std::size_t pos, bool atEnd, std::size_t& length) {
    if (pos >= text.size()) return atEnd ? 0 : -1;
    if (text[pos] == u'\n') {
        length = 1;
        return 1;
    }
    if (text[pos] != u'\r') return 0;
    if (pos + 1 >= text.size()) {
        if (!atEnd) return -1;
        length = 1;
        return 1;
    }
    length = text[pos + 1] == u'\n' ? 2 : 1;
    return 1;
}

}  // namespace

bool TextFormat::ReadsAnyLineEnd() const {
    if (!anyLineEnd) return false;
    if (record != u"\r\n" && record != u"\r" && record != u"\n") return false;
    return field.find_first_of(u"\r\n") == std::u16string::npos;
}

bool TextFormat::QuotingOn() const {
    return field.find(kQuote) == std::u16string::npos && record.find(kQuote) == std::u16string::npos;
}

bool NeedsQuotes(std::u16string_view value, const TextFormat& format) {
    if (!format.QuotingOn()) return false;
    // At the start of a file U+FEFF would read as a byte-order mark and
    // vanish, be it the value's or, behind an empty value, the delimiter's.
    if ((value.empty() ? format.field[0] : value[0]) == 0xFEFF) return true;
    for (char16_t c : value) {
        if (c == kQuote || c == u'\r' || c == u'\n') return true;
    }
    const std::u16string_view field = format.field;
    const std::u16string_view record = format.record;
    // The reader takes the first field delimiter that starts inside the value
    // as its end, whichever delimiter the writer puts behind it.
    std::u16string probe(value);
    probe += field;
    if (OccursBefore(probe, field, value.size())) return true;
    probe.assign(value).append(record);
    if (OccursBefore(probe, field, value.size())) return true;
    if (field == record) return false;
    // The reader looks for the record delimiter first, also where a field
    // delimiter stands before the value.
    const std::size_t limit = field.size() + value.size();
    probe.assign(field).append(value).append(field);
    if (OccursBefore(probe, record, limit)) return true;
    probe.assign(field).append(value).append(record);
    return OccursBefore(probe, record, limit);
}

std::u16string QuoteField(std::u16string_view value, const TextFormat& format) {
    if (!NeedsQuotes(value, format)) return std::u16string(value);
    return Quoted(value);
}

namespace {

// The delimiters nearly every file has: one character between values (no
// quote, no line break, no U+FEFF) and a line end between records. No
// delimiter can then form across a value's edges, so a value reads back
// plain exactly when it holds neither delimiter, no quote and no line break,
// and does not start with U+FEFF; the judgement of every value with its
// surroundings comes to the same, at many times the cost.
bool PlainDelimiters(const TextFormat& format) {
    if (format.field.size() != 1) return false;
    const char16_t f = format.field[0];
    return f != kQuote && f != u'\r' && f != u'\n' && f != 0xFEFF &&
           (format.record == u"\r\n" || format.record == u"\r" || format.record == u"\n");
}

void AppendQuoted(std::u16string& out, std::u16string_view value) {
    out += kQuote;
    for (char16_t c : value) {
        out += c;
        if (c == kQuote) out += kQuote;
    }
    out += kQuote;
}

}  // namespace

void AppendRecord(std::u16string& out, const std::vector<std::u16string_view>& values, const TextFormat& format) {
    if (PlainDelimiters(format)) {
        const char16_t special[] = {kQuote, u'\r', u'\n', format.field[0]};
        const std::u16string_view specials(special, 4);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::u16string_view v = values[i];
            if (i > 0) out += format.field[0];
            if ((v.empty() || v[0] != 0xFEFF) && v.find_first_of(specials) == std::u16string_view::npos)
                out += v;
            else
                AppendQuoted(out, v);
        }
        out += format.record;
        return;
    }
    // From the last value to the first, so that each value is judged with
    // the text that really follows it.
    const std::size_t n = values.size();
    std::vector<std::u16string> written(n);
    std::u16string after = format.record;
    const std::size_t keep = format.field.size() + format.record.size();
    for (std::size_t i = n; i-- > 0;) {
        const std::u16string_view lead = i > 0 ? std::u16string_view(format.field) : std::u16string_view();
        const bool quote = NeedsQuotes(values[i], format) ||
                           (format.QuotingOn() && !ReadsBackPlain(lead, values[i], after, i + 1 == n, format));
        written[i] = quote ? Quoted(values[i]) : std::u16string(values[i]);
        after = (std::u16string(lead) + written[i] + after).substr(0, keep);
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) out += format.field;
        out += written[i];
    }
    out += format.record;
}

RecordEnd FindRecordEnd(std::u16string_view text, bool atEnd, const TextFormat& format, int fieldCount,
                        std::size_t maxUnits) {
    const std::u16string_view field = format.field;
    const std::u16string_view record = format.record;
    const bool same = field == record;
    const bool anyLineEnd = format.ReadsAnyLineEnd();
    const int needed = fieldCount < 1 ? 1 : fieldCount;
    // 1, 0 or -1 as MatchAt, for the record delimiter at pos; `length` is
    // how long the one found is.
    std::size_t length = record.size();
    const auto matchRecord = [&](std::size_t at, bool end) {
        if (anyLineEnd) return MatchLineEnd(text, at, end, length);
        length = record.size();
        return MatchAt(text, at, record, end);
    };

    RecordEnd result;
    int seen = 0;
    std::size_t pos = 0;
    bool valueStart = true;
    bool inQuote = false;
    bool quotesOff = !format.QuotingOn();
    std::size_t quotePos = 0;
    int seenAtQuote = 0;

    // A quoted value that does not close is plain text from its quote on,
    // and so is the rest of the record.
    const auto reopenAsPlain = [&] {
        pos = quotePos + 1;
        seen = seenAtQuote;
        inQuote = false;
        quotesOff = true;
    };
    const auto found = [&](std::size_t end, std::size_t next) {
        result.kind = Boundary::Found;
        result.end = end;
        result.next = next;
        result.delimitersSeen = seen;
        return result;
    };
    const auto needMore = [&] {
        result.kind = Boundary::NeedMore;
        return result;
    };

    for (;;) {
        if (pos > maxUnits) {
            result.kind = Boundary::TooLong;
            result.end = pos;
            result.delimitersSeen = seen;
            result.inQuote = inQuote;
            return result;
        }
        if (pos >= text.size()) {
            if (!atEnd) return needMore();
            if (inQuote) {
                reopenAsPlain();
                continue;
            }
            return found(text.size(), text.size());
        }
        if (inQuote) {
            if (text[pos] != kQuote) {
                const std::size_t limit = std::min(text.size(), maxUnits + 1);
                while (pos < limit && text[pos] != kQuote) ++pos;
                continue;
            }
            if (pos + 1 >= text.size()) {
                if (!atEnd) return needMore();
                inQuote = false;  // the closing quote ends the data
                ++pos;
                continue;
            }
            if (text[pos + 1] == kQuote) {
                pos += 2;
                continue;
            }
            const int afterField = MatchAt(text, pos + 1, field, atEnd);
            const int afterRecord = same ? afterField : matchRecord(pos + 1, atEnd);
            if (afterField > 0 || afterRecord > 0)
                inQuote = false;
            else if (afterField < 0 || afterRecord < 0)
                return needMore();
            ++pos;
            continue;
        }
        if (!valueStart) {
            // Most characters start no delimiter: pass them in a tight loop.
            const char16_t f0 = field[0], r0 = anyLineEnd ? u'\r' : record[0], r1 = anyLineEnd ? u'\n' : r0;
            const std::size_t limit = std::min(text.size(), maxUnits + 1);
            while (pos < limit && text[pos] != f0 && text[pos] != r0 && text[pos] != r1) ++pos;
            if (pos >= limit) continue;
        } else {
            valueStart = false;
            if (text[pos] == kQuote && !quotesOff) {
                inQuote = true;
                quotePos = pos;
                seenAtQuote = seen;
                ++pos;
                continue;
            }
        }
        if (!same) {
            const int m = matchRecord(pos, atEnd);
            if (m < 0) return needMore();
            if (m > 0) return found(pos, pos + length);
        }
        const int m = MatchAt(text, pos, field, atEnd);
        if (m < 0) return needMore();
        if (m > 0) {
            if (same && ++seen == needed) return found(pos, pos + field.size());
            pos += field.size();
            valueStart = true;
            continue;
        }
        ++pos;
    }
}

ValueCutter::ValueCutter(std::u16string_view record, const TextFormat& format)
    : m_rest(record), m_format(format), m_quotesOff(!format.QuotingOn()) {}

bool ValueCutter::Next(std::u16string& value) {
    value.clear();
    const std::u16string_view field = m_format.field;
    if (!m_quotesOff && !m_rest.empty() && m_rest[0] == kQuote) {
        std::u16string inner;
        for (std::size_t i = 1; i < m_rest.size(); ++i) {
            const char16_t c = m_rest[i];
            if (c == kQuote) {
                if (i + 1 == m_rest.size()) {
                    AppendFlattened(value, inner);
                    m_rest = {};
                    return false;
                }
                if (m_rest[i + 1] == kQuote) {
                    inner += kQuote;
                    ++i;
                    continue;
                }
                if (m_rest.compare(i + 1, field.size(), field) == 0) {
                    AppendFlattened(value, inner);
                    m_rest.remove_prefix(i + 1 + field.size());
                    return true;
                }
            }
            inner += c;
        }
        // Never closed: the quote is an ordinary character, as it was when
        // the record's end was looked for.
        m_quotesOff = true;
    }
    // One pass finds the delimiter and notes line breaks on the way; a
    // value without any is copied as a block.
    const char16_t first = field[0];
    const std::size_t size = m_rest.size();
    bool lineBreak = false;
    std::size_t at = 0;
    for (; at < size; ++at) {
        const char16_t c = m_rest[at];
        if (c == first) {
            std::size_t k = 1;
            while (k < field.size() && at + k < size && m_rest[at + k] == field[k]) ++k;
            if (k == field.size()) break;
        }
        lineBreak |= c == u'\r' || c == u'\n';
    }
    const std::u16string_view text = m_rest.substr(0, at);
    if (lineBreak)
        AppendFlattened(value, text);
    else
        value.append(text);
    if (at == size) {
        m_rest = {};
        return false;
    }
    m_rest.remove_prefix(at + field.size());
    return true;
}

MissingField MissingImportField(const std::vector<Field>& fields) {
    const auto has = [&](Field f) { return std::find(fields.begin(), fields.end(), f) != fields.end(); };
    if (!has(Field::Name) && !has(Field::FirstName) && !has(Field::LastName)) return MissingField::Name;
    if (!has(Field::Fax)) return MissingField::Fax;
    return MissingField::None;
}

RecordCut CutRecord(std::u16string_view record, const TextFormat& format, const std::vector<Field>& ticked,
                    FieldValues& values) {
    for (auto& v : values) v.clear();
    const auto at = [&](Field f) -> std::u16string& { return values[static_cast<int>(f)]; };
    ValueCutter cutter(record, format);
    bool ranOut = false;
    std::u16string value;
    for (Field f : ticked) {
        value.clear();
        if (!ranOut && !cutter.Next(value)) {
            if (at(Field::Name).empty() && at(Field::FirstName).empty() && at(Field::LastName).empty() &&
                at(Field::Fax).empty())
                return RecordCut::NoDelimiter;
            ranOut = true;
        }
        if (f != Field::Unknown) at(f).swap(value);
    }
    return RecordCut::Complete;
}

std::u16string EntryName(const FieldValues& values) {
    const std::u16string& name = values[static_cast<int>(Field::Name)];
    if (!name.empty()) return name;
    return values[static_cast<int>(Field::FirstName)] + u" " + values[static_cast<int>(Field::LastName)];
}

FieldSet FieldsOf(const std::vector<Field>& fields) {
    FieldSet set{};
    for (Field f : fields)
        if (f != Field::Unknown) set[static_cast<std::size_t>(f)] = true;
    return set;
}

}  // namespace textcore
