// The book's history of changes: each entry is stored in the frame of its
// change, kept across reopening and compaction, trimmed by one rule, and a
// damaged entry costs the history, never a record.
#include <gtest/gtest.h>

#include "BookFormat.h"
#include "CoreTestSupport.h"

namespace coretest {
namespace {

std::string Bytes(size_t n, char seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char(seed + i * 31);
    return s;
}

// One change with a history entry: an entry added in a batch.
Status AddWithNote(MemBook& b, const std::u16string& name, const std::string& note, uint16_t* id = nullptr) {
    BookStore::Batch batch;
    Status s = b.store.BeginBatch(&b.book, &batch);
    if (s != Status::Ok) return s;
    uint16_t got = 0;
    s = b.store.BatchAdd(batch, Entry(name, u"+1 555 0100"), &got);
    if (s != Status::Ok) return s;
    if (id) *id = got;
    batch.history = std::make_shared<const std::string>(note);
    return b.store.CommitBatch(&b.book, batch);
}

BookPtr Reopen(const MemBook& b) {
    MemoryFileIo io(b.io.Cached());
    BookStore store(io, Codec(), true);
    BookPtr book;
    EXPECT_EQ(Status::Ok, store.Load(&book));
    return book;
}

TEST(HistoryTest, EntriesSurviveReopeningAndCompactionInOrder) {
    for (Format format : {Format::Wide, Format::Narrow}) {
        SCOPED_TRACE(format == Format::Wide ? "wide" : "narrow");
        MemBook b(format);
        const std::string large = Bytes(250000, 3);  // a delete of a full book: many parts
        ASSERT_EQ(Status::Ok, AddWithNote(b, u"Anna", "first"));
        ASSERT_EQ(Status::Ok, AddWithNote(b, u"Bo", large));
        ASSERT_EQ(Status::Ok, AddWithNote(b, u"Cy", std::string()));
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass == 0 ? "reopened" : "compacted");
            BookPtr read = Reopen(b);
            ASSERT_EQ(3u, read->history.entries.size());
            EXPECT_FALSE(read->history.damaged);
            EXPECT_EQ(4u, read->history.nextSerial);
            EXPECT_EQ(1u, read->history.entries[0]->serial);
            EXPECT_EQ("first", read->history.entries[0]->bytes);
            EXPECT_EQ(large, read->history.entries[1]->bytes);
            EXPECT_EQ("", read->history.entries[2]->bytes);
            EXPECT_EQ(3u, read->records.size());
            ASSERT_EQ(Status::Ok, b.store.Compact(&b.book));
            ASSERT_EQ(pbcore::kDataStart, b.book->meta.logStart);
        }
        // A change after the compaction goes on from the kept serials.
        ASSERT_EQ(Status::Ok, AddWithNote(b, u"Di", "next"));
        EXPECT_EQ(4u, Reopen(b)->history.entries.back()->serial);
    }
}

TEST(HistoryTest, TheOldestGoBeyondAThousandOrAMebibyte) {
    MemBook b;
    const std::string big = Bytes(400 * 1024, 1);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Status::Ok, AddWithNote(b, u"Big " + std::u16string(1, u'A' + i), big));
    BookPtr read = Reopen(b);
    ASSERT_EQ(2u, read->history.entries.size()) << "three of 400 KiB exceed 1 MiB";
    EXPECT_EQ(2u, read->history.entries[0]->serial);

    // One entry larger than the limit is still kept: the newest always is.
    ASSERT_EQ(Status::Ok, AddWithNote(b, u"Huge", Bytes(1100 * 1024, 2)));
    read = Reopen(b);
    ASSERT_EQ(1u, read->history.entries.size());
    EXPECT_EQ(4u, read->history.entries[0]->serial);

    MemBook many;
    for (int i = 0; i < 1002; ++i) {
        BookStore::Batch batch;
        ASSERT_EQ(Status::Ok, many.store.BeginBatch(&many.book, &batch));
        batch.history = std::make_shared<const std::string>("x");
        ASSERT_EQ(Status::Ok, many.store.CommitBatch(&many.book, batch));
    }
    read = Reopen(many);
    ASSERT_EQ(1000u, read->history.entries.size());
    EXPECT_EQ(3u, read->history.entries.front()->serial);
    EXPECT_EQ(1002u, read->history.entries.back()->serial);
    EXPECT_EQ(Dump(*many.book), Dump(*read));
}

// Offsets of the first byte of each 'H' record's body in the image.
std::vector<size_t> HistoryBodies(const std::vector<uint8_t>& image, const std::string& marker) {
    std::vector<size_t> at;
    for (size_t i = 0; i + marker.size() <= image.size(); ++i)
        if (std::equal(marker.begin(), marker.end(), image.begin() + std::ptrdiff_t(i))) at.push_back(i);
    return at;
}

TEST(HistoryTest, ADamagedEntryCostsTheHistoryButNoRecord) {
    MemBook b;
    ASSERT_EQ(Status::Ok, AddWithNote(b, u"Anna", "ENTRY-ONE"));
    ASSERT_EQ(Status::Ok, AddWithNote(b, u"Bo", "ENTRY-TWO"));
    ASSERT_EQ(Status::Ok, AddWithNote(b, u"Cy", "ENTRY-THREE"));
    std::vector<uint8_t> image = b.io.Cached();
    auto at = HistoryBodies(image, "ENTRY-TWO");
    ASSERT_EQ(1u, at.size());
    image[at[0] + 3] ^= 0x5A;  // a flip that the record's checksum cannot mend alone
    image[at[0] + 5] ^= 0x21;
    MemoryFileIo io(image);
    BookStore store(io, Codec(), false);
    BookPtr book;
    ASSERT_EQ(Status::Ok, store.Load(&book));
    EXPECT_EQ(3u, book->records.size()) << "every record opens";
    EXPECT_TRUE(book->history.damaged);

    // A damaged entry in the last frame is a change a crash cut short: the
    // book is as before it, and nothing is damaged.
    image = b.io.Cached();
    at = HistoryBodies(image, "ENTRY-THREE");
    ASSERT_EQ(1u, at.size());
    image[at[0] + 2] ^= 0x5A;
    image[at[0] + 6] ^= 0x11;
    MemoryFileIo io2(image);
    BookStore store2(io2, Codec(), true);
    BookPtr cut;
    ASSERT_EQ(Status::Ok, store2.Load(&cut));
    EXPECT_EQ(2u, cut->records.size());
    EXPECT_FALSE(cut->history.damaged);
    EXPECT_EQ(2u, cut->history.entries.size());

    // A change on the damaged book keeps its records and its entry; a
    // compaction starts the history again from the records.
    uint16_t id = 0;
    ASSERT_EQ(Status::Ok, store.Add(&book, Entry(u"Di", u"1"), &id));
    ASSERT_EQ(Status::Ok, store.Compact(&book));
    EXPECT_FALSE(book->history.damaged);
    EXPECT_TRUE(book->history.entries.empty());
    EXPECT_EQ(4u, book->history.nextSerial) << "serials are never given twice";
}

TEST(HistoryTest, ABatchWithHistoryKeepsItsIdsOrFails) {
    MemBook b;
    uint16_t anna = b.Add(Entry(u"Anna", u"1"));
    BookStore::Batch batch;
    ASSERT_EQ(Status::Ok, b.store.BeginBatch(&b.book, &batch));
    uint16_t id = 0;
    ASSERT_EQ(Status::Ok, b.store.BatchAdd(batch, Entry(u"Bo", u"2"), &id));
    batch.history = std::make_shared<const std::string>("names Bo's id");

    // Another editor adds a record meanwhile: Bo would get another id.
    MemBook other = b;
    other.book.reset();
    other.Add(Entry(u"Cy", u"3"));
    b.io = other.io;
    const std::string before = DumpImage(b.io.Cached());
    EXPECT_EQ(Status::Changed, b.store.CommitBatch(&b.book, batch));
    EXPECT_EQ(before, DumpImage(b.io.Cached())) << "nothing written";

    // Nor is a batch of changes alone that carries a history committed on
    // a changed book: its entry would tell Anna's texts as they no longer are.
    BookStore::Batch modify;
    MemBook stale = b;
    ASSERT_EQ(Status::Ok, stale.store.BeginBatch(&stale.book, &modify));
    ASSERT_EQ(Status::Ok, stale.store.BatchModify(modify, anna, Entry(u"Anna B", u"1")));
    modify.history = std::make_shared<const std::string>("Anna was Anna");
    ASSERT_EQ(Status::Ok, b.store.Modify(&b.book, anna, Entry(u"Anna C", u"1")));
    stale.io = b.io;
    EXPECT_EQ(Status::Changed, stale.store.CommitBatch(&stale.book, modify));

    // Without a history the same batch takes the next free id.
    batch.history.reset();
    EXPECT_EQ(Status::Ok, b.store.CommitBatch(&b.book, batch));
    EXPECT_EQ(3u, b.book->records.size());

    // Restoring a record under its id: a taken id, a bad one, then one free.
    ASSERT_EQ(Status::Ok, b.store.BeginBatch(&b.book, &batch));
    EXPECT_EQ(Status::NameExists, b.store.BatchAddWithId(batch, Entry(u"New", u"9"), anna));
    EXPECT_EQ(Status::InvalidArgument, b.store.BatchAddWithId(batch, Entry(u"New", u"9"), 255));
    EXPECT_EQ(Status::Ok, b.store.BatchRemove(batch, anna));
    EXPECT_EQ(Status::NameExists, b.store.BatchAddWithId(batch, Entry(u"Anna", u"1"), anna))
        << "an id removed in the batch is not given again in it";
    EXPECT_EQ(Status::Ok, b.store.CommitBatch(&b.book, batch));
    ASSERT_EQ(Status::Ok, b.store.BeginBatch(&b.book, &batch));
    EXPECT_EQ(Status::Ok, b.store.BatchAddWithId(batch, Entry(u"Anna", u"1"), anna));
    EXPECT_EQ(Status::Ok, b.store.CommitBatch(&b.book, batch));
    BookPtr read = Reopen(b);
    ASSERT_NE(nullptr, read->Find(anna));
    EXPECT_EQ(u"Anna", read->Find(anna)->Text(pbcore::kName));
}

TEST(HistoryTest, ABookWithoutHistoryOpensWithAnEmptyOne) {
    MemBook b;
    b.Add(Entry(u"Anna", u"1"));
    BookPtr read = Reopen(b);
    EXPECT_TRUE(read->history.entries.empty());
    EXPECT_FALSE(read->history.damaged);
    EXPECT_EQ(1u, read->history.nextSerial);
}

}  // namespace
}  // namespace coretest
