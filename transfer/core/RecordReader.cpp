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
    : m_source(source),
      m_format(format),
      m_fieldCount(fieldCount),
      m_utf8Chosen(utf8Chosen),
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
        const EncodingChoice choice = DetectEncoding(m_block.data(), available, m_utf8Chosen);
        skip = choice.markLength;
        switch (choice.encoding) {
        case Encoding::Utf8: m_decoder = &m_utf8; break;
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
// the rest is searched for its end without regard to quotes, so nothing of
// it needs to be held.
RecordReader::Step RecordReader::SkipRest(const RecordEnd& end) {
    const std::u16string& delimiter = m_format.record;
    const bool anyLineEnd = m_format.ReadsAnyLineEnd();
    const bool same = m_format.field == m_format.record;
    int remaining = same ? std::max(m_fieldCount, 1) - end.delimitersSeen : 1;
    std::size_t pos = m_start + end.end;
    for (;;) {
        // A CR LF split across two blocks leaves its LF as an empty record,
        // which the reading passes over.
        const std::size_t at = anyLineEnd ? m_text.find_first_of(u"\r\n", pos) : m_text.find(delimiter, pos);
        if (at != std::u16string::npos) {
            pos = at + (anyLineEnd ? (m_text.compare(at, 2, u"\r\n") == 0 ? 2 : 1) : delimiter.size());
            if (--remaining <= 0) {
                m_start = pos;
                return Step::TooLong;
            }
            continue;
        }
        if (m_atEnd) {
            m_start = m_text.size();
            return Step::TooLong;
        }
        // Keep only what a delimiter could still start in.
        const std::size_t keep = delimiter.size() - 1;
        m_start = std::max(pos, m_text.size() > keep ? m_text.size() - keep : 0);
        if (!Fill()) return Step::ReadFailed;
        pos = m_start;
    }
}

}  // namespace textcore
