// Feeds arbitrary bytes to the import's reader as a delimited text file, with
// delimiters, encoding choice, field count, block size and record bound taken
// from the first bytes: reading must end without a crash or hang, hold no
// more text than the bound and one block, give no empty record, and give the
// same records whatever the block size.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DelimitedText.h"
#include "RecordReader.h"
#include "FuzzCheck.h"

using namespace textcore;

namespace {

// Characters that make delimiters collide with each other and with text.
const char16_t kAlphabet[] = {u',', u';', u'\t', u'\r', u'\n', u'|', u'a', u'"', 0x0C, 0x05D0};

std::u16string Delimiter(uint8_t choice) {
    std::u16string d;
    const int length = 1 + (choice & 3);
    for (int i = 0; i < length; ++i) {
        choice = static_cast<uint8_t>(choice * 37 + 11);
        d += kAlphabet[(choice >> 2) % (sizeof kAlphabet / sizeof kAlphabet[0])];
    }
    return d;
}

struct Outcome {
    std::vector<std::u16string> records;
    std::vector<int> steps;
};

Outcome ReadAll(const uint8_t* data, std::size_t size, const TextFormat& format, int fields, bool utf8,
                std::size_t block, std::size_t bound) {
    MemoryByteSource source(data, size);
    Latin1Decoder ansi;
    RecordReader reader(source, format, fields, utf8, ansi, block, bound);
    Outcome out;
    std::size_t lastNumber = 0;
    for (;;) {
        const RecordReader::Step step = reader.Next();
        Check(reader.BufferedUnits() <= bound + block + 16);
        if (step == RecordReader::Step::End) break;
        Check(step != RecordReader::Step::ReadFailed);
        Check(reader.RecordNumber() > lastNumber);
        lastNumber = reader.RecordNumber();
        out.steps.push_back(static_cast<int>(step));
        if (step == RecordReader::Step::Record) {
            const std::u16string_view record = reader.Record();
            Check(!record.empty());
            Check(record.size() <= bound);
            out.records.emplace_back(record);
            FieldValues values;
            CutRecord(record, format, {Field::Name, Field::Fax, Field::Organisation}, values);
        } else {
            out.records.emplace_back();
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    TextFormat format;
    format.field = Delimiter(data[0]);
    format.record = (data[1] & 0x80) ? format.field : Delimiter(data[1]);
    const int fields = 1 + (data[2] & 7);
    const bool utf8 = data[2] & 8;
    const std::size_t bound = 8 + (data[3] & 0x3F) * 16;
    const std::size_t smallBlock = 1 + (data[2] >> 4);
    data += 4;
    size -= 4;

    const Outcome whole = ReadAll(data, size, format, fields, utf8, 1 << 16, bound);
    const Outcome pieces = ReadAll(data, size, format, fields, utf8, smallBlock, bound);
    Check(whole.steps == pieces.steps);
    Check(whole.records == pieces.records);
    return 0;
}
