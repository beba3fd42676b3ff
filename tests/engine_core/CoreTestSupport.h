// Helpers for the storage core's tests: books on the in-memory disk and a
// readable dump of a book's whole state, for comparing states.
#pragma once

#include <string>
#include <vector>

#include "BookStore.h"
#include "MemoryFileIo.h"

namespace coretest {

using pbcore::Book;
using pbcore::BookPtr;
using pbcore::BookStore;
using pbcore::Format;
using pbcore::MemoryFileIo;
using pbcore::Record;
using pbcore::Status;

const pbcore::AnsiCodec& Codec();

// Every record with every text and member, and the next id.
std::string Dump(const Book& book);

// Opens an image read-only; the dump, or "" with *status set when it fails.
std::string DumpImage(const std::vector<uint8_t>& image, Status* status = nullptr);

// The seed of a test's random stream: NV_TEST_SEED when set, else a fresh
// one. Tests print it on failure, so any run can be repeated.
uint32_t TestSeed();

Record Entry(const std::u16string& name, const std::u16string& fax, const std::u16string& org = u"");
Record Group(const std::u16string& name);

// One book on the in-memory disk with its store and cached state.
struct MemBook {
    MemoryFileIo io;
    BookStore store{io, Codec(), false};
    BookPtr book;

    explicit MemBook(Format format = Format::Wide);
    MemBook(const MemBook& other) : io(other.io), store(io, Codec(), false), book(other.book) {}
    uint16_t Add(const Record& r);
};

}  // namespace coretest
