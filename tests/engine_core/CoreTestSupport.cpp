/*
 * Builds books on an in-memory disk and turns a book's state into text, so that tests can compare
 * two states as strings. MemBook creates and fills a book through its store, while DumpImage loads
 * raw bytes through a second store and passes the result to Dump, the same path that prints a
 * cached book.
 */
#include "CoreTestSupport.h"

#include "Crc32c.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace coretest {

const pbcore::AnsiCodec& Codec() {
    return pbcore::Windows1252Codec();
}

std::string Dump(const Book& book) {
    // The next id has a line of its own because crash tests cut that line off and look for the
    // rest inside a later dump.
    std::string out = "next " + std::to_string(book.nextId) + "\n";
    // The history before the records, so that a later add extends the dump.
    if (!book.history.entries.empty() || book.history.damaged)
        out += "history next " + std::to_string(book.history.nextSerial) + (book.history.damaged ? " damaged" : "") +
               "\n";
    // Size and checksum stand in for the bytes, which may run to thousands.
    for (const auto& e : book.history.entries)
        out += "h" + std::to_string(e->serial) + " " + std::to_string(e->bytes.size()) + " " +
               std::to_string(pbcore::Crc32c(e->bytes.data(), e->bytes.size(), 0)) + "\n";
    for (const auto& r : book.records) {
        out += std::to_string(r->id) + (r->kind == pbcore::kKindGroup ? " G" : " E");
        for (unsigned f = 0; f < pbcore::kTextFieldCount; ++f) {
            std::u16string_view t = r->Text(f);
            out += " |";
            for (char16_t c : t) out += c < 0x80 ? std::string(1, char(c)) : "\\u" + std::to_string(c);
        }
        // Members print in stored order, so a mere reordering counts as a difference.
        for (uint16_t m : r->members) out += " m" + std::to_string(m);
        out += "\n";
    }
    return out;
}

std::string DumpImage(const std::vector<uint8_t>& image, Status* status) {
    MemoryFileIo io(image);
    BookStore store(io, Codec(), true);
    BookPtr book;
    Status s = store.Load(&book);
    if (status) *status = s;
    // A loaded book never dumps as empty, since the text starts with "next".
    return s == Status::Ok ? Dump(*book) : std::string();
}

uint32_t TestSeed() {
    // Base 0 also takes hex and octal: 0x10 gives 16, 010 gives 8.
    if (const char* env = std::getenv("NV_TEST_SEED")) return static_cast<uint32_t>(std::strtoul(env, nullptr, 0));
    return std::random_device()();
}

Record Entry(const std::u16string& name, const std::u16string& fax, const std::u16string& org) {
    Record r;
    r.kind = pbcore::kKindEntry;
    std::u16string email = name + u"@example.com";
    r.SetTexts({name, fax, org, u"", u"", u"", email});
    return r;
}

Record Group(const std::u16string& name) {
    Record r;
    r.kind = pbcore::kKindGroup;
    r.SetText(pbcore::kName, name);
    return r;
}

MemBook::MemBook(Format format) {
    EXPECT_EQ(Status::Ok, store.Create(format, &book));
}

uint16_t MemBook::Add(const Record& r) {
    uint16_t id = 0;
    // EXPECT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(Status::Ok, store.Add(&book, r, &id));
    return id;
}

}  // namespace coretest
