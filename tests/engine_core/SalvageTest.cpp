// A damaged book opens with every record whose bytes are intact, tells what
// the damage cost, and never gives a lost record's id to another record:
// one flipped bit in every byte, a cut at every length, blocks of zeros and
// blocks copied from elsewhere in the file, on a book of deltas and on a
// compacted one, in both formats. Books of the older format version open as
// they did and are written in the current one from their next change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>

#include "BookFormat.h"
#include "BookQuery.h"
#include "CoreTestSupport.h"
#include "FormatV1Books.h"

namespace coretest {
namespace {

using pbcore::kKindEntry;
using pbcore::kKindGroup;

std::string Utf8ish(std::u16string_view t) {
    std::string out;
    for (char16_t c : t) out += c < 0x80 ? std::string(1, char(c)) : "\\u" + std::to_string(c);
    return out;
}

// The records by name, ids aside, with their texts and their members by
// name: what a user sees, comparable across books that gave other ids.
std::string ByName(const Book& book) {
    std::map<uint16_t, std::string> names;
    for (const auto& r : book.records) names[r->id] = Utf8ish(r->Text(pbcore::kName));
    std::vector<std::string> lines;
    for (const auto& r : book.records) {
        std::string line = r->kind == kKindGroup ? "G" : "E";
        for (unsigned f = 0; f < pbcore::kTextFieldCount; ++f) line += "|" + Utf8ish(r->Text(f));
        for (uint16_t m : r->members) line += " m:" + (names.count(m) ? names[m] : "?" + std::to_string(m));
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

uint16_t IdOf(const Book& book, const std::u16string& name, uint8_t kind) {
    for (const auto& r : book.records)
        if (r->kind == kind && r->Text(pbcore::kName) == name) return r->id;
    return 0;
}

// The changes of the book of deltas, made by names so that any of them can
// be left out and the rest made as far as they still apply.
struct Change {
    const char* what;
    std::function<Status(MemBook&)> make;
};

Status AddRecord(MemBook& b, const Record& r) {
    uint16_t id = 0;
    return b.store.Add(&b.book, r, &id);
}

const std::vector<Change>& Changes() {
    static const std::vector<Change> changes = {
        {"add Anna", [](MemBook& b) { return AddRecord(b, Entry(u"Anna", u"5550101", u"Org")); }},
        {"add Bj\u00F6rn", [](MemBook& b) { return AddRecord(b, Entry(u"Bj\u00F6rn", u"5550102")); }},
        {"add Carl", [](MemBook& b) { return AddRecord(b, Entry(u"Carl", u"5550103")); }},
        {"add Team", [](MemBook& b) { return AddRecord(b, Group(u"Team")); }},
        {"Anna joins Team",
         [](MemBook& b) {
             return b.store.AddMember(&b.book, IdOf(*b.book, u"Team", kKindGroup), IdOf(*b.book, u"Anna", kKindEntry));
         }},
        {"Bj\u00F6rn joins Team",
         [](MemBook& b) {
             return b.store.AddMember(&b.book, IdOf(*b.book, u"Team", kKindGroup),
                                      IdOf(*b.book, u"Bj\u00F6rn", kKindEntry));
         }},
        {"Carl's fax changes",
         [](MemBook& b) { return b.store.Modify(&b.book, IdOf(*b.book, u"Carl", kKindEntry), Entry(u"Carl", u"33")); }},
        {"add Dora", [](MemBook& b) { return AddRecord(b, Entry(u"Dora", u"5550104")); }},
        {"remove Dora", [](MemBook& b) { return b.store.Remove(&b.book, IdOf(*b.book, u"Dora", kKindEntry)); }},
        {"Bj\u00F6rn leaves Team",
         [](MemBook& b) {
             return b.store.RemoveMember(&b.book, IdOf(*b.book, u"Team", kKindGroup),
                                         IdOf(*b.book, u"Bj\u00F6rn", kKindEntry));
         }},
        {"add Eve", [](MemBook& b) { return AddRecord(b, Entry(u"Eve", u"5550105")); }},
    };
    return changes;
}

// What one change wrote: the records it added or changed, whole, and the
// ids it removed.
struct Written {
    std::vector<pbcore::RecordPtr> puts;
    std::vector<uint16_t> removed;
};

Written Diff(const Book& before, const Book& after) {
    Written w;
    for (const auto& r : after.records) {
        const Record* old = before.Find(r->id);
        if (old != r.get()) w.puts.push_back(r);
    }
    for (const auto& r : before.records)
        if (!after.Find(r->id)) w.removed.push_back(r->id);
    return w;
}

struct Fixture {
    Format format = Format::Wide;
    std::vector<Written> written;  // the book of deltas: what each change wrote
    std::vector<uint8_t> image;
    // The byte ranges that matter: for the book of deltas each change's
    // frame, for the compacted book each record of its snapshot.
    std::vector<std::pair<uint64_t, uint64_t>> parts;
    std::vector<std::u16string> partNames;  // the compacted book's records
    uint64_t end = 0;                       // the end of the chain
    std::set<uint16_t> ids;                 // every id the book ever gave
    std::string full;
    std::unique_ptr<MemBook> book;
};

std::unique_ptr<MemBook> MakeDeltas(Format format, const std::set<size_t>& skip, Fixture* fx = nullptr) {
    auto b = std::make_unique<MemBook>(format);
    for (size_t i = 0; i < Changes().size(); ++i) {
        uint64_t before = b->book->tailEnd;
        BookPtr state = b->book;
        if (skip.count(i) == 0) Changes()[i].make(*b);
        if (fx) {
            fx->written.push_back(Diff(*state, *b->book));
            if (skip.empty()) {
                EXPECT_LT(before, b->book->tailEnd) << Changes()[i].what << " wrote a frame";
            }
            fx->parts.push_back({before, b->book->tailEnd});
            for (const auto& r : b->book->records) fx->ids.insert(r->id);
        }
    }
    return b;
}

Fixture Deltas(Format format) {
    Fixture fx;
    fx.format = format;
    fx.book = MakeDeltas(format, {}, &fx);
    fx.image = fx.book->io.Cached();
    fx.end = fx.book->book->tailEnd;
    fx.full = ByName(*fx.book->book);
    return fx;
}

Fixture Compacted(Format format) {
    Fixture fx;
    fx.format = format;
    fx.book = MakeDeltas(format, {}, &fx);
    fx.parts.clear();
    EXPECT_EQ(Status::Ok, fx.book->store.Compact(&fx.book->book));
    const Book& b = *fx.book->book;
    EXPECT_EQ(pbcore::kDataStart, b.meta.logStart);
    pbcore::FrameWriter sizes(format, Codec());
    uint64_t at = b.meta.logStart + pbcore::kFrameHeaderSize;
    for (const auto& r : b.records) {
        uint64_t n = sizes.SizeOf(*r);
        fx.parts.push_back({at, at + n});
        fx.partNames.push_back(std::u16string(r->Text(pbcore::kName)));
        at += n;
    }
    fx.image = fx.book->io.Cached();
    fx.end = b.tailEnd;
    fx.full = ByName(b);
    return fx;
}

bool Changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint64_t from, uint64_t to) {
    for (uint64_t i = from; i < to; ++i)
        if (i >= b.size() || a[i] != b[i]) return true;
    return false;
}

// What the damaged book of deltas must open as. Reading goes along the
// chain; where a frame was changed at all, it goes on only from the next
// frame whose header is intact (the proof that the frames before it were
// committed), keeping every intact record in between. Without such a frame,
// what failed is taken for a change a crash cut short, and it and all after
// it are no change. *told: the damage must be reported; *lastDropped: the
// changes from some frame on were dropped that way.
std::string ExpectedOfDeltas(const Fixture& fx, const std::vector<uint8_t>& damaged, bool* told, bool* lastDropped) {
    // The frames: the empty snapshot the book was created with, then each
    // change's.
    std::vector<std::pair<uint64_t, uint64_t>> frames = {{pbcore::kDataStart, fx.parts[0].first}};
    frames.insert(frames.end(), fx.parts.begin(), fx.parts.end());
    auto changed = [&](size_t i) { return Changed(fx.image, damaged, frames[i].first, frames[i].second); };
    auto headerIntact = [&](size_t i) {
        return !Changed(fx.image, damaged, frames[i].first, frames[i].first + pbcore::kFrameHeaderSize);
    };
    std::set<size_t> skip;  // indices of changes
    *told = false;
    *lastDropped = false;
    for (size_t i = 0; i < frames.size();) {
        if (!changed(i)) {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < frames.size() && !headerIntact(j)) ++j;
        if (j == frames.size()) {
            for (size_t k = i; k < frames.size(); ++k)
                if (k > 0) skip.insert(k - 1);
            *lastDropped = true;
            break;
        }
        *told = true;
        for (size_t k = i; k < j; ++k) {
            // A record with one wrong byte is mended, unless the byte is in
            // its length.
            const uint64_t record = frames[k].first + pbcore::kFrameHeaderSize;
            size_t wrong = 0, at = 0;
            for (uint64_t b = record; b < frames[k].second - pbcore::kFrameTrailerSize; ++b) {
                if (b < damaged.size() && damaged[b] == fx.image[b]) continue;
                ++wrong;
                at = size_t(b - record);
            }
            bool mended = wrong == 1 && at != 1 && at != 2 && frames[k].second <= damaged.size();
            if (k > 0 && wrong > 0 && !mended) skip.insert(k - 1);
        }
        i = j;
    }
    // What the intact frames wrote, made in their order: a change of a
    // record that is not there, or a removal of one, is left out, and the
    // members that are not there are dropped.
    std::vector<pbcore::RecordPtr> records;
    for (size_t i = 0; i < fx.written.size(); ++i) {
        if (skip.count(i)) continue;
        for (uint16_t id : fx.written[i].removed)
            records.erase(std::remove_if(records.begin(), records.end(),
                                         [id](const pbcore::RecordPtr& r) { return r->id == id; }),
                          records.end());
        for (const auto& put : fx.written[i].puts) {
            auto at = std::find_if(records.begin(), records.end(),
                                   [&](const pbcore::RecordPtr& r) { return r->id == put->id; });
            bool added = std::none_of(
                fx.written.begin(), fx.written.begin() + std::ptrdiff_t(i), [&](const Written& w) {
                    return std::any_of(w.puts.begin(), w.puts.end(),
                                       [&](const pbcore::RecordPtr& r) { return r->id == put->id; });
                });
            if (at != records.end())
                *at = put;
            else if (added)
                records.push_back(put);
        }
    }
    Book result;
    for (const auto& r : records) {
        auto copy = std::make_shared<Record>(*r);
        copy->members.erase(std::remove_if(copy->members.begin(), copy->members.end(),
                                           [&](uint16_t m) {
                                               return std::none_of(records.begin(), records.end(),
                                                                   [m](const pbcore::RecordPtr& e) {
                                                                       return e->id == m && e->kind == kKindEntry;
                                                                   });
                                           }),
                            copy->members.end());
        result.records.push_back(copy);
    }
    return ByName(result);
}

// The compacted book: the records whose bytes are intact, or every record
// when the older meta block's copy of the book still verifies.
std::set<std::string> ExpectedOfCompacted(const Fixture& fx, const std::vector<uint8_t>& damaged) {
    MemBook without(*fx.book);
    for (size_t j = 0; j < fx.parts.size(); ++j) {
        if (!Changed(fx.image, damaged, fx.parts[j].first, fx.parts[j].second)) continue;
        const Record* r = nullptr;
        for (const auto& p : without.book->records)
            if (p->Text(pbcore::kName) == fx.partNames[j]) r = p.get();
        if (r) {
            EXPECT_EQ(Status::Ok, without.store.Remove(&without.book, r->id));
        }
    }
    return {fx.full, ByName(*without.book)};
}

// Opens the damaged image and checks it against the rule; then a change on
// it must get a fresh id and read back.
void ExpectSalvaged(const Fixture& fx, const std::vector<uint8_t>& damaged, bool compacted) {
    MemoryFileIo io(damaged);
    BookStore store(io, Codec(), false);
    BookPtr book;
    Status s = store.Load(&book);
    EXPECT_EQ(0u, io.Operations()) << "opening must not write";
    if (damaged.size() <= pbcore::kDataStart) {
        EXPECT_EQ(Status::Corrupt, s) << "no log";
        return;
    }
    ASSERT_EQ(Status::Ok, s);
    std::string opened = ByName(*book);
    bool told = false, lastDropped = false;
    if (compacted) {
        std::set<std::string> allowed = ExpectedOfCompacted(fx, damaged);
        EXPECT_EQ(1u, allowed.count(opened)) << opened;
        told = opened != fx.full;
    } else {
        EXPECT_EQ(ExpectedOfDeltas(fx, damaged, &told, &lastDropped), opened);
    }
    // Told: whatever a committed change lost, and only names of records
    // that are missing.
    // A file cut at a frame's end looks like a book with fewer changes; any
    // other damage that cost a committed change is told.
    if (told && damaged.size() == fx.image.size()) {
        ASSERT_TRUE(book->damage != nullptr) << "the damage is told";
        EXPECT_TRUE(book->damage->Any());
    }
    if (book->damage) {
        size_t missing = 0;
        for (const auto& r : book->damage->lost) {
            EXPECT_EQ(0, IdOf(*book, std::u16string(r->Text(pbcore::kName)), r->kind))
                << "named as lost but there: " << Utf8ish(r->Text(pbcore::kName));
            EXPECT_TRUE(r->id == 0 || fx.ids.count(r->id) == 1) << "a lost record's id as written, or none";
        }
        for (const auto& r : fx.book->book->records)
            if (IdOf(*book, std::u16string(r->Text(pbcore::kName)), r->kind) == 0) ++missing;
        // One damaged byte costs at most the record it lies in, and that one
        // is counted; a larger block may take several records that leave no
        // trace, and what lay past a cut is not known to have been there.
        size_t hit = 0;
        for (size_t i = 0; i < damaged.size(); ++i) hit += damaged[i] != fx.image[i];
        if (damaged.size() == fx.image.size() && hit == 1) {
            EXPECT_GE(book->damage->recordsLost, missing);
        }
        if (damaged.size() == fx.image.size() && missing > 0) {
            EXPECT_GE(book->damage->recordsLost, 1u);
        }
    }
    // No id comes back with another meaning, and the change reads back. A
    // last change cut short is no change: nothing can refer to what it
    // added, so its ids may be given again.
    std::set<uint16_t> given = fx.ids;
    if (lastDropped) {
        given.clear();
        for (const auto& r : book->records) given.insert(r->id);
        if (book->damage)
            for (const auto& r : book->damage->lost) given.insert(r->id);
        given.erase(0);
    }
    // Past a cut only the frames before it can tell which ids were used.
    if (damaged.size() < fx.image.size()) {
        given.clear();
        for (size_t i = 0; i < fx.written.size() && !compacted; ++i)
            if (fx.parts[i].second <= damaged.size())
                for (const auto& r : fx.written[i].puts) given.insert(r->id);
        for (const auto& r : book->records) given.insert(r->id);
    }
    uint16_t id = 0;
    ASSERT_EQ(Status::Ok, store.Add(&book, Entry(u"Newcomer", u"999"), &id));
    EXPECT_EQ(0u, given.count(id)) << "id " << id << " was given before";
    MemoryFileIo again(io.Cached());
    BookStore reader(again, Codec(), true);
    BookPtr reread;
    ASSERT_EQ(Status::Ok, reader.Load(&reread));
    EXPECT_EQ(ByName(*book), ByName(*reread));
}

struct Damage {
    std::string what;
    std::vector<uint8_t> image;
};

// The table of damage over the bytes that matter: the meta blocks and the
// chain, and a little past its end.
std::vector<Damage> DamageOf(const Fixture& fx) {
    std::vector<Damage> out;
    const size_t end = std::min<size_t>(fx.image.size(), fx.end + 40);
    for (size_t i = 0; i < end; ++i) {
        Damage d{"bit " + std::to_string(i % 8) + " of byte " + std::to_string(i), fx.image};
        d.image[i] ^= static_cast<uint8_t>(1u << (i % 8));
        out.push_back(std::move(d));
    }
    for (size_t len = 0; len <= end; len += len < pbcore::kDataStart ? 61 : 1)
        out.push_back({"cut at " + std::to_string(len),
                       std::vector<uint8_t>(fx.image.begin(), fx.image.begin() + std::ptrdiff_t(len))});
    for (size_t block : {size_t(16), size_t(200)}) {
        for (size_t at = pbcore::kDataStart; at + block <= end; at += 23) {
            Damage zeros{std::to_string(block) + " zeros at " + std::to_string(at), fx.image};
            std::fill(zeros.image.begin() + std::ptrdiff_t(at), zeros.image.begin() + std::ptrdiff_t(at + block), 0);
            out.push_back(std::move(zeros));
            // A block copied from elsewhere: a part of the chain itself, so
            // the bytes are valid records and headers, at the wrong place.
            size_t from = pbcore::kDataStart + (at * 7 + 13) % (end - block - pbcore::kDataStart);
            Damage copy{std::to_string(block) + " bytes from " + std::to_string(from) + " at " + std::to_string(at),
                        fx.image};
            std::copy(fx.image.begin() + std::ptrdiff_t(from), fx.image.begin() + std::ptrdiff_t(from + block),
                      copy.image.begin() + std::ptrdiff_t(at));
            out.push_back(std::move(copy));
        }
    }
    return out;
}

TEST(Salvage, ABookOfDeltasOpensWithEveryIntactRecord) {
    for (Format f : {Format::Wide, Format::Narrow}) {
        SCOPED_TRACE(f == Format::Wide ? "wide" : "narrow");
        Fixture fx = Deltas(f);
        for (const Damage& d : DamageOf(fx)) {
            SCOPED_TRACE(d.what);
            ExpectSalvaged(fx, d.image, false);
            if (HasFatalFailure() || HasFailure()) return;
        }
    }
}

TEST(Salvage, ACompactedBookOpensWithEveryIntactRecord) {
    for (Format f : {Format::Wide, Format::Narrow}) {
        SCOPED_TRACE(f == Format::Wide ? "wide" : "narrow");
        Fixture fx = Compacted(f);
        for (const Damage& d : DamageOf(fx)) {
            SCOPED_TRACE(d.what);
            ExpectSalvaged(fx, d.image, true);
            if (HasFatalFailure() || HasFailure()) return;
        }
    }
}

// A book as users build one: a snapshot, a batch and single adds, with a
// damaged record in each: one wrong byte is mended, two lose that record
// only, which is named, and whose id is not given again.
TEST(Salvage, AFlipInsideAFrameOfManyRecordsLosesOnlyThatRecord) {
    MemBook b;
    std::u16string names[60];
    for (int i = 0; i < 60; ++i) {
        std::string n = std::to_string(100 + i);
        names[i] = u"Entry " + std::u16string(n.begin(), n.end());
    }
    auto fax = [](int i) {
        std::string n = "555" + std::to_string(1000 + i);
        return std::u16string(n.begin(), n.end());
    };
    for (int i = 0; i < 20; ++i) b.Add(Entry(names[i], fax(i)));
    ASSERT_EQ(Status::Ok, b.store.Compact(&b.book));
    BookStore::Batch batch;
    ASSERT_EQ(Status::Ok, b.store.BeginBatch(&b.book, &batch));
    for (int i = 20; i < 40; ++i) {
        uint16_t id = 0;
        ASSERT_EQ(Status::Ok, b.store.BatchAdd(batch, Entry(names[i], fax(i)), &id));
    }
    ASSERT_EQ(Status::Ok, b.store.CommitBatch(&b.book, batch));
    for (int i = 40; i < 60; ++i) b.Add(Entry(names[i], fax(i)));
    const std::vector<uint8_t> image = b.io.Cached();
    std::set<uint16_t> ids;
    for (const auto& r : b.book->records) ids.insert(r->id);

    for (int hit : {5, 25, 45, -5, -25, -45}) {
        // One wrong byte is mended; two are not.
        const bool mended = hit < 0;
        hit = std::abs(hit);
        SCOPED_TRACE("entry " + std::to_string(hit) + (mended ? ", one byte" : ", two bytes"));
        // The fax number's digits, as stored.
        std::u16string digits = fax(hit);
        std::vector<uint8_t> needle;
        for (char16_t c : digits) needle.insert(needle.end(), {uint8_t(c), uint8_t(c >> 8)});
        auto at = std::search(image.begin(), image.end(), needle.begin(), needle.end());
        ASSERT_NE(image.end(), at);
        std::vector<uint8_t> damaged = image;
        damaged[size_t(at - image.begin()) + 4] ^= 0x20;
        if (!mended) damaged[size_t(at - image.begin()) + 6] ^= 0x01;

        MemoryFileIo io(damaged);
        BookStore store(io, Codec(), false);
        BookPtr book;
        ASSERT_EQ(Status::Ok, store.Load(&book));
        ASSERT_TRUE(book->damage) << "told even when mended";
        EXPECT_EQ(1u, book->damage->framesSkipped);
        if (mended) {
            EXPECT_EQ(60u, book->records.size());
            ASSERT_NE(0, IdOf(*book, names[hit], kKindEntry));
            EXPECT_EQ(fax(hit), book->Find(IdOf(*book, names[hit], kKindEntry))->Text(pbcore::kFax));
            EXPECT_EQ(0u, book->damage->recordsLost);
        } else {
            EXPECT_EQ(59u, book->records.size());
            EXPECT_EQ(0, IdOf(*book, names[hit], kKindEntry));
            EXPECT_EQ(1u, book->damage->recordsLost);
            ASSERT_EQ(1u, book->damage->lost.size());
            EXPECT_EQ(names[hit], book->damage->lost[0]->Text(pbcore::kName));
        }
        uint16_t id = 0;
        ASSERT_EQ(Status::Ok, store.Add(&book, Entry(u"Newcomer", u"1"), &id));
        EXPECT_EQ(0u, ids.count(id)) << "the lost entry's id (or any other) given again";
    }
}

// Books written by the engine before this format version.
TEST(Salvage, BooksOfTheOlderVersionOpenAsBeforeAndAreWrittenInTheNewOneFromTheirNextChange) {
    struct Case {
        const char* name;
        const uint8_t* bytes;
        size_t size;
        Format format;
    } cases[] = {
        {"wide", kV1WideBook, sizeof kV1WideBook, Format::Wide},
        {"narrow", kV1NarrowBook, sizeof kV1NarrowBook, Format::Narrow},
        {"wide, compacted", kV1WideCompacted, sizeof kV1WideCompacted, Format::Wide},
    };
    for (const Case& c : cases) {
        for (bool compact : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (compact ? ", compacted" : ", changed"));
            MemoryFileIo io(std::vector<uint8_t>(c.bytes, c.bytes + c.size));
            BookStore store(io, Codec(), false);
            BookPtr book;
            ASSERT_EQ(Status::Ok, store.Load(&book));
            EXPECT_EQ(1, book->Version());
            EXPECT_EQ(c.format, book->format);
            EXPECT_FALSE(book->damage);
            const std::string before = ByName(*book);
            EXPECT_EQ("E|Anna Lee|+1 555 0101|Lee & Partners||||Anna Lee@example.com\n"
                      "E|Bj\\u246rn M\\u252ller|+49 30 1234567|||||Bj\\u246rn M\\u252ller@example.com\n"
                      "G|Team|||||| m:Anna Lee m:Bj\\u246rn M\\u252ller\n",
                      before);
            EXPECT_EQ(5, book->nextId) << "Carl's id 4 stays used";
            uint16_t id = 0;
            if (compact) {
                ASSERT_EQ(Status::Ok, store.Compact(&book));
            } else {
                ASSERT_EQ(Status::Ok, store.Add(&book, Entry(u"Eve", u"5"), &id));
                EXPECT_EQ(5, id);
            }
            MemoryFileIo again(io.Cached());
            BookStore reader(again, Codec(), true);
            BookPtr reread;
            ASSERT_EQ(Status::Ok, reader.Load(&reread));
            EXPECT_EQ(pbcore::kFormatVersion, reread->Version());
            EXPECT_EQ(ByName(*book), ByName(*reread));
            EXPECT_EQ(compact ? 5 : 6, reread->nextId);
        }
    }
}

}  // namespace
}  // namespace coretest
