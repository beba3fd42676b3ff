// The storage core's rules that the engine library relies on: ids, several
// editors on one file, read-only and locked books, old-format text.
#include <gtest/gtest.h>

#include "BookQuery.h"
#include "CoreTestSupport.h"

namespace coretest {
namespace {

TEST(Store, IdsSkipReservedValuesAndWrapAroundToFreeOnes) {
    std::vector<pbcore::RecordPtr> records;
    uint16_t next = 0;
    EXPECT_EQ(1, pbcore::AllocateId(records, 0, &next));
    EXPECT_EQ(2, next);
    EXPECT_EQ(256, pbcore::AllocateId(records, 255, &next));
    EXPECT_EQ(254, pbcore::AllocateId(records, 254, &next));
    EXPECT_EQ(256, next) << "254 is followed by 256";
    EXPECT_EQ(0xFFFE, pbcore::AllocateId(records, 0xFFFE, &next));
    EXPECT_EQ(1, next);
    auto r = std::make_shared<Record>(Entry(u"A", u"1"));
    r->id = 1;
    records.push_back(r);
    EXPECT_EQ(2, pbcore::AllocateId(records, 0xFFFF, &next)) << "wraps past the id in use";

    MemBook b;
    for (int i = 0; i < 300; ++i) {
        uint16_t id = b.Add(
            Entry(u"P" + std::u16string(1, char16_t(u'A' + i % 26)) + u"x" + std::u16string(1, char16_t(u'A' + i / 26)),
                  u"1"));
        EXPECT_NE(255, id);
        EXPECT_NE(0, id);
    }
}

TEST(Store, TwoEditorsOnOneFileLoseNothing) {
    MemBook a;
    BookStore second(a.io, Codec(), false);
    BookPtr secondBook;
    ASSERT_EQ(Status::Ok, second.Load(&secondBook));
    for (int i = 0; i < 50; ++i) {
        uint16_t id;
        ASSERT_EQ(Status::Ok, a.store.Add(&a.book,
                                          Entry(u"A" + std::u16string(1, char16_t(u'a' + i % 26)) +
                                                    std::u16string(1, char16_t(u'a' + i / 26)),
                                                u"1"),
                                          &id));
        ASSERT_EQ(Status::Ok, second.Add(&secondBook,
                                         Entry(u"B" + std::u16string(1, char16_t(u'a' + i % 26)) +
                                                   std::u16string(1, char16_t(u'a' + i / 26)),
                                               u"1"),
                                         &id));
    }
    // A change by one editor of a record the other changed meanwhile works
    // on the newest state: the entry removed by one is gone for the other.
    uint16_t gone = a.book->records[0]->id;
    ASSERT_EQ(Status::Ok, second.Remove(&secondBook, gone));
    EXPECT_EQ(Status::NotFound, a.store.Remove(&a.book, gone));
    ASSERT_EQ(Status::Ok, a.store.Load(&a.book));
    EXPECT_EQ(99u, a.book->records.size());
    EXPECT_EQ(Dump(*a.book), DumpImage(a.io.Cached()));
    EXPECT_EQ(Dump(*a.book), Dump(*secondBook));
}

// The cached state is trusted only while the file still ends its chain
// where the cache does: a book restored from an older copy under the same
// handle is read afresh, and a change goes on from what the file holds.
TEST(Store, ABookReplacedByAnOlderCopyIsReadAfresh) {
    MemBook b;
    b.Add(Entry(u"Anna", u"1"));
    std::vector<uint8_t> older = b.io.Cached();
    b.Add(Entry(u"Bob", u"2"));
    b.io = MemoryFileIo(older);
    ASSERT_EQ(Status::Ok, b.store.Load(&b.book));
    EXPECT_EQ(1u, b.book->records.size());
    uint16_t id;
    ASSERT_EQ(Status::Ok, b.store.Add(&b.book, Entry(u"Carl", u"3"), &id));
    EXPECT_EQ(Dump(*b.book), DumpImage(b.io.Cached()));
    EXPECT_EQ(2u, b.book->records.size());
}

// Whatever lies behind a new frame must never read as the chain's next
// frame. A change whose flush failed leaves its frame behind with the header
// cleared (its records still verify where they lie); the next change is
// written over it, shorter, and a later one after that: neither the
// leftover records nor anything else behind the chain may join the book.
TEST(Store, AChangeNeverTakesInWhatLiesBehindIt) {
    for (Format f : {Format::Wide, Format::Narrow}) {
        SCOPED_TRACE(f == Format::Wide ? "wide" : "narrow");
        MemBook b(f);
        b.Add(Entry(u"Anna", u"1"));
        b.io.FailFlushAt(b.io.Flushes());
        uint16_t id = 0;
        ASSERT_EQ(Status::WriteFault,
                  b.store.Add(&b.book, Entry(u"Bob with a long name", u"+49 30 1234567", u"An organisation"), &id));
        b.Add(Entry(u"C", u"3"));
        b.Add(Entry(u"D", u"4"));
        std::string reread = DumpImage(b.io.Cached());
        EXPECT_EQ(Dump(*b.book), reread);
        EXPECT_EQ(std::string::npos, reread.find("Bob"));
        MemoryFileIo io(b.io.Cached());
        BookStore store(io, Codec(), true);
        BookPtr book;
        ASSERT_EQ(Status::Ok, store.Load(&book));
        EXPECT_FALSE(book->damage) << "nothing was damaged";
    }
}

// A compaction looks through the whole file for the highest generation of
// any frame, a piece at a time: every frame is found, also one whose header
// lies across two pieces or far behind the first.
TEST(Store, TheHighestGenerationIsFoundPieceByPiece) {
    MemBook b;
    for (int i = 0; i < 60; ++i)
        b.Add(Entry(u"Entry " + std::u16string(1, char16_t(u'A' + i % 26)) + char16_t(u'a' + i / 26), u"1"));
    const std::vector<uint8_t>& file = b.io.Cached();
    ASSERT_GT(file.size(), 8000u);
    const uint64_t whole = pbcore::HighestGeneration(file.data() + pbcore::kDataStart,
                                                     file.size() - pbcore::kDataStart, pbcore::kDataStart);
    ASSERT_GE(whole, 60u);
    for (size_t piece : {size_t{1}, size_t{33}, size_t{97}, size_t{256}, size_t{4096}, size_t{1} << 16}) {
        uint64_t highest = 0;
        ASSERT_TRUE(pbcore::HighestGenerationInFile(b.io, pbcore::kDataStart, file.size(), &highest, piece));
        EXPECT_EQ(whole, highest) << "pieces of " << piece;
    }
}

TEST(Store, ReadOnlyAndLockedBooksRefuseChangesWithoutWriting) {
    MemBook b;
    uint16_t anna = b.Add(Entry(u"Anna", u"1"));
    uint16_t team = b.Add(Group(u"Team"));
    BookStore reader(b.io, Codec(), true);
    BookPtr book;
    ASSERT_EQ(Status::Ok, reader.Load(&book));
    uint64_t writes = b.io.Writes();
    uint16_t id;
    EXPECT_EQ(Status::ReadOnly, reader.Add(&book, Entry(u"Bob", u"2"), &id));
    EXPECT_EQ(Status::ReadOnly, reader.Modify(&book, anna, Entry(u"Ann", u"1")));
    EXPECT_EQ(Status::ReadOnly, reader.Remove(&book, anna));
    EXPECT_EQ(Status::ReadOnly, reader.AddMember(&book, team, anna));
    EXPECT_EQ(Status::ReadOnly, reader.Create(Format::Wide, &book));
    EXPECT_EQ(writes, b.io.Writes());

    b.io.SetLockBusy(true);
    EXPECT_EQ(Status::Busy, b.store.Add(&b.book, Entry(u"Bob", u"2"), &id));
    EXPECT_EQ(Status::Busy, b.store.Load(&b.book));
    EXPECT_EQ(writes, b.io.Writes());
}

TEST(Store, OldFormatTextIsCutToItsBytesAndMapsToTheCodePage) {
    MemBook b(Format::Narrow);
    uint16_t id = b.Add(Entry(u"A name that is much longer than thirty-one bytes", u"\u20AC 12 \u4E00"));
    MemBook reopened(b);
    reopened.book.reset();
    ASSERT_EQ(Status::Ok, reopened.store.Load(&reopened.book));
    const Record* r = reopened.book->Find(id);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(u"A name that is much longer than", r->Text(pbcore::kName));
    EXPECT_EQ(u"\u20AC 12 ?", r->Text(pbcore::kFax)) << "the euro sign is in Windows-1252, the ideograph is not";
    // The stored text is what later lookups compare against.
    EXPECT_EQ(0, pbcore::FindByNameAndFax(*reopened.book, u"a NAME that is much longer than", u"\u20AC 12 ?"));
}

// A book whose log holds many changes is rewritten as one snapshot of what it
// holds now, and the file gives back the space; the records, their ids and
// the next id stay, and a compact book is left alone.
TEST(Store, CompactionRewritesTheLogAsOneSnapshotAndCutsTheFile) {
    for (Format format : {Format::Wide, Format::Narrow}) {
        MemBook b(format);
        std::vector<uint16_t> ids;
        for (int i = 0; i < 600; ++i)
            ids.push_back(b.Add(Entry(u"Person " + std::u16string(1, char16_t(u'A' + i % 26)) +
                                          std::u16string(1, char16_t(u'A' + i / 26 % 26)) +
                                          std::u16string(1, char16_t(u'0' + i / 676)),
                                      u"555 0100", u"An organisation with a long name, to fill the log")));
        uint16_t group = b.Add(Group(u"Kept"));
        ASSERT_EQ(Status::Ok, b.store.AddMember(&b.book, group, ids[598]));
        for (int i = 0; i < 590; ++i) ASSERT_EQ(Status::Ok, b.store.Remove(&b.book, ids[i]));
        const std::string before = Dump(*b.book);
        const size_t sizeBefore = b.io.Cached().size();

        ASSERT_EQ(Status::Ok, b.store.Compact(&b.book));
        EXPECT_EQ(before, Dump(*b.book));
        EXPECT_EQ(before, DumpImage(b.io.Cached()));
        EXPECT_EQ(pbcore::kDataStart, b.book->meta.logStart);
        EXPECT_EQ(b.book->meta.logEnd, b.book->tailEnd);
        EXPECT_LT(b.io.Cached().size(), sizeBefore) << "the dead log is given back";
        EXPECT_EQ(0u, b.io.Cached().size() % (64 * 1024)) << "the growth step stays";

        // Another editor with the old state goes on from the compacted book.
        BookStore other(b.io, Codec(), false);
        BookPtr otherBook;
        ASSERT_EQ(Status::Ok, other.Load(&otherBook));
        EXPECT_EQ(before, Dump(*otherBook));

        const uint64_t writes = b.io.Writes();
        ASSERT_EQ(Status::Ok, b.store.Compact(&b.book));
        EXPECT_EQ(writes, b.io.Writes()) << "a compact book is not written";
        EXPECT_EQ(before, Dump(*b.book));
        uint16_t id = b.Add(Entry(u"After", u"1"));
        EXPECT_GT(id, ids.back()) << "ids are not handed out again";

        BookStore readOnly(b.io, Codec(), true);
        BookPtr readOnlyBook;
        EXPECT_EQ(Status::ReadOnly, readOnly.Compact(&readOnlyBook));
        b.io.SetLockBusy(true);
        EXPECT_EQ(Status::Busy, b.store.Compact(&b.book));
    }
}

}  // namespace
}  // namespace coretest
