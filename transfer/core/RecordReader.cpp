#include "RecordReader.h"

#include <algorithm>
#include <cstring>

namespace textcore {

bool MemoryByteSource::Read(unsigned char* buffer, std::size_t capacity, std::size_t& got) {
    got = std::min(capacity, m_size - m_pos);
    if (got > 0) std::memcpy(buffer, m_data + m_pos, got);
    m_pos += got;
    return true;
}

RecordReader::RecordReader(ByteSource& source, const TextFormat& format, int fieldCount, bool utf8Chosen, Decoder& ansi,
                           std::size_t blockBytes, std::size_t maxUnits)
    : RecordReader(source, format, fieldCount, utf8Chosen ? Encoding::Utf8 : Encoding::Ansi, ansi, blockBytes,
                   maxUnits) {}

RecordReader::RecordReader(ByteSource& source, const TextFormat& format, int fieldCount, Encoding chosen, Decoder& ansi,
                           std::size_t blockBytes, std::size_t maxUnits)
    : m_source(source),
      m_format(format),
      m_fieldCount(fieldCount),
      m_chosen(chosen),
      m_ansi(ansi),
      m_maxUnits(maxUnits),
      m_block(std::max<std::size_t>(blockBytes, 8)) {}

std::u16string_view RecordReader::Record() const {
    return std::u16string_view(m_text).substr(m_recordStart, m_recordEnd - m_recordStart);
}

bool RecordReader::Fill() {
    if (m_atEnd) return true;
    m_text.erase(0, m_start);
    m_start = 0;
    std::size_t got = 0;
    if (!m_source.Read(m_block.data() + m_carry, m_block.size() - m_carry, got)) return false;
    const std::size_t available = m_carry + got;
    const bool final = got == 0;
    std::size_t skip = 0;
    if (!m_decoder) {
        // The mark needs the first three bytes (fewer only in a shorter file).
        if (!final && available < 3) {
            m_carry = available;
            return true;
        }
        const EncodingChoice choice = DetectEncoding(m_block.data(), available, m_chosen != Encoding::Ansi);
        skip = choice.markLength;
        switch (choice.encoding) {
        case Encoding::Utf8:
            m_decoder = skip == 0 && m_chosen == Encoding::Undecided ? static_cast<Decoder*>(&m_deciding) : &m_utf8;
            break;
        case Encoding::Undecided: m_decoder = &m_deciding; break;
        case Encoding::Utf16Le: m_decoder = &m_utf16; break;
        case Encoding::Utf16Be: m_decoder = &m_utf16be; break;
        case Encoding::Ansi: m_decoder = &m_ansi; break;
        }
    }
    const std::size_t used = m_decoder->Decode(m_block.data() + skip, available - skip, final, m_text);
    m_carry = available - skip - used;
    if (m_carry > 0) std::memmove(m_block.data(), m_block.data() + skip + used, m_carry);
    m_atEnd = final;
    return true;
}

RecordReader::Step RecordReader::Next() {
    for (;;) {
        const std::u16string_view rest = std::u16string_view(m_text).substr(m_start);
        const RecordEnd end = FindRecordEnd(rest, m_atEnd, m_format, m_fieldCount, m_maxUnits);
        switch (end.kind) {
        case Boundary::NeedMore:
            if (!Fill()) return Step::ReadFailed;
            continue;
        case Boundary::TooLong: ++m_number; return SkipRest(end);
        case Boundary::Found:
            if (end.next == 0) return Step::End;
            ++m_number;
            m_recordStart = m_start;
            m_recordEnd = m_start + end.end;
            m_start += end.next;
            if (end.end == 0) continue;  // an empty line carries nothing
            return Step::Record;
        }
    }
}

// Past the end of a record too long to keep: from where the scan stopped,
// the rest is followed to the record's end without holding it. A quoted
// value is followed to its closing quote (a quote that a delimiter or the
// end follows, as FindRecordEnd reads it), so the delimiters quoted in it
// do not end the record: the record is skipped whole, once, and the next one
// starts where it should.
RecordReader::Step RecordReader::SkipRest(const RecordEnd& end) {
    const std::u16string& field = m_format.field;
    const std::u16string& record = m_format.record;
    const bool anyLineEnd = m_format.ReadsAnyLineEnd();
    const bool same = field == record;
    const bool quoting = m_format.QuotingOn();
    // What one step looks at past pos: a quote and a delimiter after it (a
    // CR LF is never split by a block's end).
    const std::size_t lookahead = 1 + std::max<std::size_t>(std::max(field.size(), record.size()), 2);
    int remaining = same ? std::max(m_fieldCount, 1) - end.delimitersSeen : 1;
    bool inQuote = end.inQuote;
    bool valueStart = false;
    std::size_t pos = m_start + end.end;
    const auto at = [&](std::size_t p, const std::u16string& d) { return m_text.compare(p, d.size(), d) == 0; };
    // The length of the record delimiter at p; 0 when none starts there.
    const auto recordEndAt = [&](std::size_t p) -> std::size_t {
        if (!anyLineEnd) return at(p, record) ? record.size() : 0;
        if (m_text[p] == u'\n') return 1;
        if (m_text[p] != u'\r') return 0;
        return p + 1 < m_text.size() && m_text[p + 1] == u'\n' ? 2 : 1;
    };
    for (;;) {
        if (!m_atEnd && pos + lookahead > m_text.size()) {
            m_start = pos;
            if (!Fill()) return Step::ReadFailed;
            pos = m_start;
            continue;
        }
        if (pos >= m_text.size()) {
            m_start = m_text.size();
            return Step::TooLong;
        }
        const char16_t c = m_text[pos];
        if (inQuote) {
            if (c == u'"') {
                if (pos + 1 < m_text.size() && m_text[pos + 1] == u'"') {
                    pos += 2;
                    continue;
                }
                if (pos + 1 >= m_text.size() || at(pos + 1, field) || recordEndAt(pos + 1) > 0) inQuote = false;
            }
            ++pos;
            continue;
        }
        if (valueStart && quoting && c == u'"') {
            inQuote = true;
            valueStart = false;
            ++pos;
            continue;
        }
        valueStart = false;
        if (!same) {
            if (const std::size_t length = recordEndAt(pos)) {
                m_start = pos + length;
                return Step::TooLong;
            }
        }
        if (at(pos, field)) {
            pos += field.size();
            valueStart = true;
            if (same && --remaining <= 0) {
                m_start = pos;
                return Step::TooLong;
            }
            continue;
        }
        ++pos;
    }
}

}  // namespace textcore
