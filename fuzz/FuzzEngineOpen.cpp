// Feeds arbitrary bytes to the storage core as a phone book file, in either
// format: opening must fail cleanly or give a book that searches, lookups
// and a series of changes all handle, and opening must never write. The
// changes (add, modify, remove, membership, a run of changes that compacts
// the log) are chosen by bytes read from the end of the same input; after
// each one the file is read afresh and must hold exactly the state the
// change reported.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "BookQuery.h"
#include "BookStore.h"
#include "FuzzChecks.h"
#include "MemoryFileIo.h"
#include "TextMatch.h"

using namespace pbcore;
using fuzzcheck::Dump;

namespace {

// Every text read stays within its limit: UTF-16 units in the current
// format, bytes of the code page in the old one.
void CheckTexts(const Book& book) {
    for (const auto& r : book.records) {
        for (unsigned f = 0; f < kTextFieldCount; ++f) {
            size_t stored =
                book.format == Format::Wide ? r->Text(f).size() : Windows1252Codec().Encode(r->Text(f), 255).size();
            Check(stored <= kTextLimit[f]);
        }
    }
}

// The file read afresh holds the state the last change reported.
void CheckReopens(const MemoryFileIo& io, const Book& book) {
    MemoryFileIo again(io.Cached());
    BookStore reader(again, Windows1252Codec(), true);
    BookPtr reread;
    Check(reader.Load(&reread) == Status::Ok);
    Check(again.Operations() == 0);
    Check(Dump(*reread) == Dump(book));
    CheckTexts(*reread);
}

Record TextsFrom(FuzzedDataProvider& in, uint8_t kind) {
    std::u16string texts[kTextFieldCount];
    for (auto& t : texts) {
        size_t n = in.ConsumeIntegralInRange<size_t>(0, 70);
        for (size_t i = 0; i < n && in.remaining_bytes() > 0; ++i) t += char16_t(in.ConsumeIntegral<uint16_t>());
    }
    if (texts[kName].empty()) texts[kName] = u"Fuzz";
    Record r;
    r.kind = kind;
    r.SetTexts({texts[0], texts[1], texts[2], texts[3], texts[4], texts[5], texts[6]});
    return r;
}

uint16_t AnyId(FuzzedDataProvider& in, const Book& book, uint8_t kind) {
    std::vector<uint16_t> ids;
    for (const auto& r : book.records)
        if (r->kind == kind) ids.push_back(r->id);
    if (ids.empty()) return in.ConsumeIntegral<uint16_t>();
    return ids[in.ConsumeIntegralInRange<size_t>(0, ids.size() - 1)];
}

bool Allowed(Status s) {
    return s == Status::Ok || s == Status::Full || s == Status::NameExists || s == Status::NotFound ||
           s == Status::InvalidArgument;
}

}  // namespace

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
    CheckTexts(*book);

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
        CheckReopens(io, *book);
        Check(book->Find(id) != nullptr);
    }

    // Further changes, chosen by the input.
    FuzzedDataProvider in(data, size);
    for (int step = 0; step < 8 && in.remaining_bytes() > 0; ++step) {
        uint16_t newId = 0;
        switch (in.ConsumeIntegralInRange<int>(0, 6)) {
        case 0: s = store.Add(&book, TextsFrom(in, kKindEntry), &newId); break;
        case 1: s = store.Add(&book, TextsFrom(in, kKindGroup), &newId); break;
        case 2: {
            uint16_t target = AnyId(in, *book, in.ConsumeBool() ? kKindEntry : kKindGroup);
            s = store.Modify(&book, target, TextsFrom(in, kKindEntry));
            break;
        }
        case 3: s = store.Remove(&book, AnyId(in, *book, in.ConsumeBool() ? kKindEntry : kKindGroup)); break;
        case 4: {
            uint16_t group = AnyId(in, *book, kKindGroup);
            s = store.AddMember(&book, group, AnyId(in, *book, kKindEntry));
            break;
        }
        case 5: {
            uint16_t group = AnyId(in, *book, kKindGroup);
            const Record* g = book->Find(group);
            uint16_t member = g && !g->members.empty() && in.ConsumeBool()
                                  ? g->members[in.ConsumeIntegralInRange<size_t>(0, g->members.size() - 1)]
                                  : in.ConsumeIntegral<uint16_t>();
            s = store.RemoveMember(&book, group, member);
            break;
        }
        case 6: {
            // Changes until the log is compacted into a fresh snapshot.
            if (book->records.empty()) break;
            uint16_t target = book->records[0]->id;
            Record r = *book->records[0];
            uint64_t start = book->meta.logStart;
            for (int i = 0; i < 2000 && book->meta.logStart == start; ++i) {
                std::u16string org(59, char16_t(u'a' + i % 2));
                std::u16string_view texts[kTextFieldCount];
                for (unsigned f = 0; f < kTextFieldCount; ++f) texts[f] = r.Text(f);
                texts[kOrganisation] = org;
                Record changed = r;
                changed.SetTexts(texts);
                s = store.Modify(&book, target, changed);
                if (s != Status::Ok) break;  // a file that already held a duplicate
            }
            Check(s != Status::Ok || book->meta.logStart != start);
            break;
        }
        }
        Check(Allowed(s));
        if (s == Status::Ok) CheckReopens(io, *book);
        Check(book->records.size() <= kMaxRecords);
    }
    return 0;
}
