// Feeds arbitrary bytes to the storage core as a phone book file, in either
// format: opening must fail cleanly or give a book that searches, lookups
// and a further change all handle, and opening must never write.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BookQuery.h"
#include "BookStore.h"
#include "MemoryFileIo.h"
#include "TextMatch.h"

using namespace pbcore;

namespace {

// Says which expectation failed before ending the run, so a finding names its
// check and not only the fuzzer's entry point.
void CheckAt(bool ok, const char* what, int line) {
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed at line %d: %s\n", line, what);
    std::abort();
}

}  // namespace

#define Check(expr) CheckAt((expr), #expr, __LINE__)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image(data, data + size);
    MemoryFileIo io(image);
    BookStore store(io, Windows1252Codec(), false);
    BookPtr book;
    Status s = store.Load(&book);
    Check(io.Operations() == 0);
    if (s != Status::Ok) {
        Check(s == Status::Corrupt || s == Status::WrongFormat);
        return 0;
    }
    Check(book->records.size() <= kMaxRecords);
    // Every text read stays within its limit: UTF-16 units in the current
    // format, bytes of the code page in the old one.
    for (const auto& r : book->records) {
        for (unsigned f = 0; f < kTextFieldCount; ++f) {
            size_t stored = book->format == Format::Wide ? r->Text(f).size()
                                                         : Windows1252Codec().Encode(r->Text(f), 255).size();
            Check(stored <= kTextLimit[f]);
        }
    }

    // Search with patterns taken from the book's own text and the input.
    std::vector<std::u16string> patterns;
    if (!book->records.empty()) {
        const Record& first = *book->records[0];
        patterns.push_back(Fold(first.Text(kName).substr(0, 3)) + u"*");
    }
    if (size >= 2) patterns.push_back(std::u16string(1, char16_t(data[size - 1] | (data[size - 2] << 8))));
    for (size_t from = 0;;) {
        int i = NextMatch(*book, patterns, from);
        if (i < 0) break;
        Check(static_cast<size_t>(i) >= from && static_cast<size_t>(i) < book->records.size());
        from = static_cast<size_t>(i) + 1;
    }
    for (const auto& r : book->records) {
        Check(FindByNameAndFax(*book, r->Text(kName), r->Text(kFax)) >= 0);
        Check(book->Find(r->id) == r.get());
    }

    // A change on top of whatever the file held must commit and reopen.
    Record extra;
    extra.SetTexts({u"Fuzz Entry", u"1", u"", u"", u"", u"", u""});
    uint16_t id = 0;
    Status added = store.Add(&book, extra, &id);
    Check(added == Status::Ok || added == Status::Full || added == Status::NameExists);
    if (added == Status::Ok) {
        MemoryFileIo again(io.Cached());
        BookStore reader(again, Windows1252Codec(), true);
        BookPtr reread;
        Check(reader.Load(&reread) == Status::Ok);
        Check(reread->records.size() == book->records.size());
        Check(reread->Find(id) != nullptr);
    }
    if (!book->records.empty()) {
        Status removed = store.Remove(&book, book->records[0]->id);
        Check(removed == Status::Ok);
    }
    return 0;
}
