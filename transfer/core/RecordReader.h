// Reads the records of a delimited text file block by block, with memory
// bounded by the block size and the longest record read whole, whatever
// the size of the file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "DelimitedText.h"
#include "TextDecoding.h"

namespace textcore {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to `capacity` bytes; `got` is 0 at the end of the data.
    // False on a read error.
    virtual bool Read(unsigned char* buffer, std::size_t capacity, std::size_t& got) = 0;
};

class MemoryByteSource : public ByteSource {
public:
    MemoryByteSource(const unsigned char* data, std::size_t size) : m_data(data), m_size(size) {}
    bool Read(unsigned char* buffer, std::size_t capacity, std::size_t& got) override;

private:
    const unsigned char* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

class RecordReader {
public:
    enum class Step {
        Record,   // Record() holds the next record (never an empty one)
        TooLong,  // a record longer than the bound was skipped
        End,
        ReadFailed,  // the source reported an error
    };

    // `ansi` decodes files that are neither UTF-8 (by choice or mark) nor
    // UTF-16. fieldCount matters when both delimiters are equal.
    RecordReader(ByteSource& source, const TextFormat& format, int fieldCount, bool utf8Chosen, Decoder& ansi,
                 std::size_t blockBytes = 64 * 1024, std::size_t maxUnits = kMaxRecordUnits);
    // The encoding of a file without a byte-order mark or the zero bytes of
    // UTF-16 (which decide): UTF-8, ANSI, or Undecided.
    RecordReader(ByteSource& source, const TextFormat& format, int fieldCount, Encoding chosen, Decoder& ansi,
                 std::size_t blockBytes = 64 * 1024, std::size_t maxUnits = kMaxRecordUnits);

    Step Next();

    // The record of the last Step::Record, without its delimiter; valid until
    // the next call of Next.
    std::u16string_view Record() const;

    // The place in the file of the last record returned or skipped, counting
    // from 1; empty records count too, so it matches the line of a text
    // editor when records are lines.
    std::size_t RecordNumber() const { return m_number; }

    // Decoded text held at the moment: the record being looked at and one
    // block, never more.
    std::size_t BufferedUnits() const { return m_text.size(); }

private:
    bool Fill();
    Step SkipRest(const RecordEnd& end);

    ByteSource& m_source;
    TextFormat m_format;
    int m_fieldCount;
    Encoding m_chosen;
    Decoder& m_ansi;
    Utf8Decoder m_utf8{kUndecodable};
    Utf16LeDecoder m_utf16{kUndecodable};
    Utf16BeDecoder m_utf16be{kUndecodable};
    DecidingDecoder m_deciding{m_ansi};
    Decoder* m_decoder = nullptr;
    std::size_t m_maxUnits;

    std::vector<unsigned char> m_block;
    std::size_t m_carry = 0;  // undecoded bytes at the start of m_block
    std::u16string m_text;    // decoded text not yet handed out
    std::size_t m_start = 0;  // where the next record starts in m_text
    bool m_atEnd = false;     // everything has been read and decoded
    std::size_t m_recordStart = 0;
    std::size_t m_recordEnd = 0;
    std::size_t m_number = 0;
};

}  // namespace textcore
