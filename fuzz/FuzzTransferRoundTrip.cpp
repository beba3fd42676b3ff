// Export then import gives back exactly the same values: random entries of
// up to the field limits, of any characters a field takes (no line breaks,
// no NUL, surrogates only in pairs), random delimiters of 1 to 4 characters
// and a random field order, written as UTF-8 and read through the block
// reader with a random block size.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DelimitedText.h"
#include "RecordReader.h"

using namespace textcore;

namespace {

// The written text, shown with a finding (non-ASCII as \uXXXX).
std::u16string g_written;
std::u16string g_delimiters;

void PrintUnits(const char* label, const std::u16string& text) {
    std::fprintf(stderr, "%s: ", label);
    for (char16_t c : text) {
        if (c >= 0x20 && c < 0x7F)
            std::fputc(static_cast<char>(c), stderr);
        else
            std::fprintf(stderr, "\\u%04X", static_cast<unsigned>(c));
    }
    std::fputc('\n', stderr);
}

void CheckAt(bool ok, const char* what, int line) {
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed at line %d: %s\n", line, what);
    PrintUnits("delimiters (field, record)", g_delimiters);
    PrintUnits("written", g_written);
    std::abort();
}
#define Check(expr) CheckAt((expr), #expr, __LINE__)

class Bytes {
public:
    Bytes(const uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    uint8_t Next() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    bool Empty() const { return m_pos >= m_size; }

private:
    const uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// Delimiter and value characters are drawn mostly from a few that collide
// with each other, sometimes from anywhere in the BMP or beyond.
const char16_t kAlphabet[] = {u',', u';', u'\t', u'|', u'a', u'b', u' ', u'"', 0x0C, 0x05D0, 0xFEFF};
constexpr int kAlphabetSize = sizeof kAlphabet / sizeof kAlphabet[0];

void AppendChar(std::u16string& s, Bytes& in, bool quoteAllowed) {
    const uint8_t pick = in.Next();
    if (pick < 200) {
        const char16_t c = kAlphabet[pick % kAlphabetSize];
        s += (c == u'"' && !quoteAllowed) ? u'a' : c;
        return;
    }
    if (pick < 250) {
        char16_t c = static_cast<char16_t>(in.Next() << 8 | in.Next());
        if (c == 0 || c == u'\r' || c == u'\n' || c == u'"' || (c >= 0xD800 && c <= 0xDFFF)) c = 0x00E9;
        s += c;
        return;
    }
    s += u"\U0001F600";
}

std::u16string Delimiter(Bytes& in) {
    std::u16string d;
    const int length = 1 + in.Next() % 4;
    while (static_cast<int>(d.size()) < length) AppendChar(d, in, false);
    return d;
}

class NoAnsi : public Decoder {
public:
    std::size_t Decode(const unsigned char*, std::size_t, bool, std::u16string&) override {
        CheckAt(false, "a UTF-8 file was read as ANSI", __LINE__);
        return 0;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes in(data, size);
    TextFormat format;
    format.field = Delimiter(in);
    format.record = (in.Next() & 1) ? format.field : Delimiter(in);
    // A record delimiter that begins every field delimiter leaves no field to
    // find: that pair cannot work and is not what this target is about.
    if (format.field != format.record && format.field.compare(0, format.record.size(), format.record) == 0) return 0;

    // The export's six fields with the limits of the entry fields, written
    // in a random order.
    struct Limit {
        Field field;
        std::size_t units;
    };
    const Limit limits[] = {{Field::Name, 31},  {Field::Fax, 46},   {Field::Organisation, 59},
                            {Field::Phone, 46}, {Field::Email, 59}, {Field::Mailbox, 3}};
    std::vector<Field> order;
    for (const Limit& l : limits) order.push_back(l.field);
    for (std::size_t i = order.size() - 1; i > 0; --i) std::swap(order[i], order[in.Next() % (i + 1)]);
    const std::size_t block = 1 + in.Next() % 64;

    std::vector<FieldValues> entries;
    std::u16string text;
    while (!in.Empty() && entries.size() < 50) {
        FieldValues entry;
        for (const Limit& l : limits) {
            std::u16string& v = entry[static_cast<int>(l.field)];
            const std::size_t length = in.Next() % (l.units + 1);
            while (v.size() < length && !in.Empty()) AppendChar(v, in, true);
            if (v.size() > l.units) v.resize(l.units - 1);  // a pair that crossed the limit goes whole
        }
        // Name and fax number are required fields of an entry (a row
        // without a fax number is a group, and groups are not exported).
        for (Field required : {Field::Name, Field::Fax}) {
            if (entry[static_cast<int>(required)].empty()) entry[static_cast<int>(required)] = u"1";
        }
        std::vector<std::u16string_view> values;
        for (Field f : order) values.push_back(entry[static_cast<int>(f)]);
        AppendRecord(text, values, format);
        entries.push_back(entry);
    }

    g_written = text;
    g_delimiters = format.field + u"  /  " + format.record;
    std::string bytes;
    AppendUtf8(bytes, text);
    MemoryByteSource source(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    NoAnsi ansi;
    RecordReader reader(source, format, 6, true, ansi, block);
    std::size_t n = 0;
    for (;;) {
        const RecordReader::Step step = reader.Next();
        if (step == RecordReader::Step::End) break;
        Check(step == RecordReader::Step::Record);
        Check(n < entries.size());
        FieldValues back;
        Check(CutRecord(reader.Record(), format, order, back) == RecordCut::Complete);
        for (int f = 0; f < kFieldCount; ++f) {
            if (back[f] != entries[n][f]) {
                std::fprintf(stderr, "record %zu, field %d\n", n, f);
                PrintUnits("expected", entries[n][f]);
                PrintUnits("read", back[f]);
            }
            Check(back[f] == entries[n][f]);
        }
        ++n;
    }
    Check(n == entries.size());
    return 0;
}
