// Every change must be atomic and durable: if the process dies at any write
// or flush of a change, or the machine loses power after it, the book opens
// in its state before or after that change, with every earlier change. A
// failed write (a full disk) leaves the book as it was.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

#include "CoreTestSupport.h"

namespace coretest {
namespace {

using pbcore::BookStore;

struct Ids {
    uint16_t anna, bob, carl, team, other;
};

// A book with several committed changes behind it: entries, two groups and
// an entry held by both.
MemBook BaseBook(Format format, Ids* ids) {
    MemBook b(format);
    ids->anna = b.Add(Entry(u"Anna Lee", u"+1 555 0100", u"Lee & Partners"));
    ids->bob = b.Add(Entry(u"Bj\u00F6rn M\u00FCller", u"+49 30 1234567", u"M\u00FCller GmbH"));
    ids->carl = b.Add(Entry(u"S\u00F8ren \u00D8rsted", u"+45 33 12 34 56"));
    ids->team = b.Add(Group(u"Team"));
    ids->other = b.Add(Group(u"Other"));
    EXPECT_EQ(Status::Ok, b.store.AddMember(&b.book, ids->team, ids->anna));
    EXPECT_EQ(Status::Ok, b.store.AddMember(&b.book, ids->team, ids->bob));
    // The last change keeps a history entry, which every later change,
    // compaction and crash must keep too.
    BookStore::Batch batch;
    EXPECT_EQ(Status::Ok, b.store.BeginBatch(&b.book, &batch));
    EXPECT_EQ(Status::Ok, b.store.BatchAddMember(batch, ids->other, ids->bob));
    batch.history = std::make_shared<const std::string>(300, 'b');
    EXPECT_EQ(Status::Ok, b.store.CommitBatch(&b.book, batch));
    return b;
}

// Alternates Anna's organisation, so every call is a real change.
Status ModifyAnna(BookStore& s, BookPtr* book, const Ids& ids) {
    if (!*book && s.Load(book) != Status::Ok) return Status::Corrupt;
    bool odd = (*book)->tailGeneration % 2 != 0;
    Record r = Entry(u"Anna Lee", u"+1 555 0100",
                     odd ? u"Lee & Partners, Attorneys at Law, 1200 Avenue of the Americas"
                         : u"Lee & Partners Rechtsanw\u00E4lte, Friedrichstra\u00DFe 200, Berlin");
    return s.Modify(book, ids.anna, r);
}

// The base book changed until the next change compacts its log for the
// n-th time (1: the snapshot goes after the log; 2: to the front).
MemBook CompactionBase(Format format, Ids* ids, int n) {
    // Count the changes up to the n-th compaction, then replay one fewer on
    // a fresh book (the same changes give the same file).
    int steps = 0;
    {
        MemBook b = BaseBook(format, ids);
        for (int compactions = 0; compactions < n && steps < 100000; ++steps) {
            uint64_t start = b.book->meta.logStart;
            EXPECT_EQ(Status::Ok, ModifyAnna(b.store, &b.book, *ids));
            if (b.book->meta.logStart != start) ++compactions;
        }
    }
    MemBook b = BaseBook(format, ids);
    for (int i = 0; i + 1 < steps; ++i) EXPECT_EQ(Status::Ok, ModifyAnna(b.store, &b.book, *ids));
    return b;
}

// The base book changed until the next change must grow the file by a step
// of zeros before it can write its frame.
MemBook GrowthBase(Format format, Ids* ids) {
    MemBook b = BaseBook(format, ids);
    for (int i = 0; i < 100000; ++i) {
        if (b.io.Cached().size() - b.book->tailEnd < 1024) {
            MemBook probe = b;
            uint64_t writes = probe.io.Writes();
            EXPECT_EQ(Status::Ok, ModifyAnna(probe.store, &probe.book, *ids));
            if (probe.io.Cached().size() > b.io.Cached().size()) {
                EXPECT_EQ(writes + 2, probe.io.Writes()) << "the zeros, then the frame";
                EXPECT_EQ(b.book->meta.logStart, probe.book->meta.logStart) << "no compaction";
                return b;
            }
        }
        EXPECT_EQ(Status::Ok, ModifyAnna(b.store, &b.book, *ids));
    }
    ADD_FAILURE() << "the file never grew";
    return b;
}

// A batch as an import or a conversion makes it: many entries, a new group
// holding some of them, an existing group given one more member, and refused
// adds among them; committed as one change.
Status BatchOfAdds(BookStore& s, BookPtr* b, const Ids& ids) {
    BookStore::Batch batch;
    Status st = s.BeginBatch(b, &batch);
    if (st != Status::Ok) return st;
    uint16_t first = 0, id = 0, group = 0;
    for (int i = 0; i < 40; ++i) {
        std::u16string name =
            u"Import " + std::u16string(1, char16_t(u'A' + i % 26)) + std::u16string(1, char16_t(u'a' + i / 26));
        EXPECT_EQ(Status::Ok,
                  s.BatchAdd(batch, Entry(name, u"+1 555 01" + std::u16string(1, char16_t(u'0' + i % 10))), &id));
        if (i == 0) first = id;
    }
    EXPECT_EQ(Status::NameExists, s.BatchAdd(batch, Entry(u"Anna Lee", u"+1 555 0100"), &id));
    EXPECT_EQ(Status::Ok, s.BatchAdd(batch, Group(u"Imported"), &group));
    EXPECT_EQ(Status::Ok, s.BatchAddMember(batch, group, first));
    EXPECT_EQ(Status::Ok, s.BatchAddMember(batch, group, ids.anna));
    EXPECT_EQ(Status::Ok, s.BatchAddMember(batch, ids.team, first));
    return s.CommitBatch(b, batch);
}

// An undo as the program makes it: records restored, removed, changed and
// memberships taken back, with a history entry of several parts, as one
// batch.
Status UndoLikeBatch(BookStore& s, BookPtr* b, const Ids& ids) {
    BookStore::Batch batch;
    Status st = s.BeginBatch(b, &batch);
    if (st != Status::Ok) return st;
    EXPECT_EQ(Status::Ok, s.BatchRemove(batch, ids.bob));
    EXPECT_EQ(Status::Ok, s.BatchModify(batch, ids.carl, Entry(u"S\u00F8ren \u00D8rsted", u"+45 33 99 99 99")));
    EXPECT_EQ(Status::Ok, s.BatchRemoveMember(batch, ids.team, ids.anna));
    EXPECT_EQ(Status::Ok, s.BatchAddWithId(batch, Entry(u"Restored", u"+1 555 0199"), 700));
    EXPECT_EQ(Status::Ok, s.BatchAddMember(batch, ids.team, 700));
    std::string note(9000, '\0');
    for (size_t i = 0; i < note.size(); ++i) note[i] = char(i * 7);
    batch.history = std::make_shared<const std::string>(std::move(note));
    return s.CommitBatch(b, batch);
}

using Change = std::function<Status(BookStore&, BookPtr*, const Ids&)>;

enum class Base { Plain, CompactAfterLog, CompactToFront, GrowthStep };

struct Scenario {
    const char* name;
    Base base;
    Change change;
};

MemBook MakeBase(Base base, Format format, Ids* ids) {
    switch (base) {
    case Base::CompactAfterLog: return CompactionBase(format, ids, 1);
    case Base::CompactToFront: return CompactionBase(format, ids, 2);
    case Base::GrowthStep: return GrowthBase(format, ids);
    case Base::Plain: break;
    }
    return BaseBook(format, ids);
}

const Scenario kScenarios[] = {
    {"add entry", Base::Plain,
     [](BookStore& s, BookPtr* b, const Ids&) {
         uint16_t id;
         return s.Add(b, Entry(u"Dora Hansen", u"+47 22 00 00 00"), &id);
     }},
    {"add group", Base::Plain,
     [](BookStore& s, BookPtr* b, const Ids&) {
         uint16_t id;
         return s.Add(b, Group(u"New"), &id);
     }},
    {"modify entry", Base::Plain,
     [](BookStore& s, BookPtr* b, const Ids& ids) {
         return s.Modify(b, ids.bob, Entry(u"Bj\u00F6rn M\u00FCller-Berg", u"+49 30 7654321"));
     }},
    {"remove entry held by two groups", Base::Plain,
     [](BookStore& s, BookPtr* b, const Ids& ids) { return s.Remove(b, ids.bob); }},
    {"remove group", Base::Plain, [](BookStore& s, BookPtr* b, const Ids& ids) { return s.Remove(b, ids.team); }},
    {"add member", Base::Plain,
     [](BookStore& s, BookPtr* b, const Ids& ids) { return s.AddMember(b, ids.team, ids.carl); }},
    {"remove member", Base::Plain,
     [](BookStore& s, BookPtr* b, const Ids& ids) { return s.RemoveMember(b, ids.team, ids.anna); }},
    {"batch of adds and memberships", Base::Plain, BatchOfAdds},
    {"batch on a log due for compaction", Base::CompactAfterLog, BatchOfAdds},
    {"batch that grows the file", Base::GrowthStep, BatchOfAdds},
    {"undo with its history entry", Base::Plain, UndoLikeBatch},
    {"undo that compacts after the log", Base::CompactAfterLog, UndoLikeBatch},
    {"undo that compacts to the front", Base::CompactToFront, UndoLikeBatch},
    {"modify that compacts after the log", Base::CompactAfterLog, ModifyAnna},
    {"modify that compacts to the front", Base::CompactToFront, ModifyAnna},
    {"modify that grows the file", Base::GrowthStep, ModifyAnna},
};

using Loss = MemoryFileIo::Loss;

class CrashTest : public ::testing::TestWithParam<Format> {};

// Every image a crashed change can leave must open in the state before or
// after the change, and the book must go on working from it. `applied` is
// what the image holds when every write the process made reached the disk.
void ExpectBeforeOrAfter(const MemBook& base, const MemBook& crashed, const std::string& before,
                         const std::string& after, const std::string& applied, std::mt19937& rng) {
    struct Variant {
        Loss loss;
        int repeats;
    } variants[] = {{Loss::DropPending, 1}, {Loss::ApplyPending, 1}, {Loss::RandomSubset, 8}, {Loss::TornWrite, 16}};
    for (const Variant& v : variants) {
        for (int rep = 0; rep < v.repeats; ++rep) {
            std::vector<uint8_t> image = crashed.io.ImageAfterCrash(v.loss, rng);
            Status st;
            std::string got = DumpImage(image, &st);
            ASSERT_EQ(Status::Ok, st) << "loss " << int(v.loss);
            EXPECT_TRUE(got == before || got == after) << "loss " << int(v.loss) << "\n" << got;
            // Nothing was flushed: the change cannot have reached the disk.
            if (v.loss == Loss::DropPending) {
                EXPECT_EQ(before, got);
            }
            if (v.loss == Loss::ApplyPending) {
                EXPECT_EQ(applied, got);
            }

            // The book goes on working from what survived.
            MemBook reopened = base;
            reopened.io = MemoryFileIo(image);
            reopened.book.reset();
            uint16_t id = 0;
            ASSERT_EQ(Status::Ok, reopened.store.Add(&reopened.book, Entry(u"Eve", u"1"), &id));
            std::string next = DumpImage(reopened.io.Cached());
            EXPECT_EQ(Dump(*reopened.book), next);
            EXPECT_NE(std::string::npos, next.find(got.substr(got.find('\n') + 1)));
        }
    }
}

TEST_P(CrashTest, EveryWriteAndFlushOfEveryChangeIsACrashPoint) {
    const uint32_t seed = TestSeed();
    SCOPED_TRACE("NV_TEST_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    for (const Scenario& sc : kScenarios) {
        SCOPED_TRACE(sc.name);
        Ids ids;
        MemBook base = MakeBase(sc.base, GetParam(), &ids);
        const std::string before = Dump(*base.book);
        ASSERT_EQ(before, DumpImage(base.io.Cached()));
        const uint64_t start = base.io.Operations();

        MemBook done = base;
        ASSERT_EQ(Status::Ok, sc.change(done.store, &done.book, ids));
        const std::string after = DumpImage(done.io.Cached());
        ASSERT_NE(before, after);
        ASSERT_EQ(after, Dump(*done.book));
        const uint64_t ops = done.io.Operations() - start;
        ASSERT_GE(ops, sc.base == Base::GrowthStep ? 3u : 2u) << "a change writes at least a frame and flushes";

        for (uint64_t k = 0; k < ops; ++k) {
            SCOPED_TRACE("crash at operation " + std::to_string(k));
            MemBook crashed = base;
            crashed.io.CrashAt(start + k);
            EXPECT_NE(Status::Ok, sc.change(crashed.store, &crashed.book, ids));
            // The process died after its last write: the system has it all.
            ExpectBeforeOrAfter(base, crashed, before, after, k == ops - 1 ? after : before, rng);
        }

        // The flush fails, and the process dies while undoing the change:
        // at the undo's write (the change's writes may all reach the disk)
        // or at its second flush (the undo may too).
        for (uint64_t k = 0; k < 2; ++k) {
            SCOPED_TRACE(k == 0 ? "crash at the undo's write" : "crash at the undo's flush");
            MemBook crashed = base;
            crashed.io.FailFlushAt(base.io.Flushes());
            crashed.io.CrashAt(start + ops + k);
            EXPECT_NE(Status::Ok, sc.change(crashed.store, &crashed.book, ids));
            ASSERT_TRUE(crashed.io.Crashed());
            ExpectBeforeOrAfter(base, crashed, before, after, k == 0 ? after : before, rng);
        }
    }
}

TEST_P(CrashTest, AFailedWriteOrFlushLeavesTheBookAsItWas) {
    const uint32_t seed = TestSeed();
    SCOPED_TRACE("NV_TEST_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    for (const Scenario& sc : kScenarios) {
        SCOPED_TRACE(sc.name);
        Ids ids;
        MemBook base = MakeBase(sc.base, GetParam(), &ids);
        const std::string before = Dump(*base.book);
        MemBook done = base;
        ASSERT_EQ(Status::Ok, sc.change(done.store, &done.book, ids));
        const std::string after = Dump(*done.book);
        const uint64_t writes = done.io.Writes() - base.io.Writes();

        struct Fault {
            uint64_t index;
            bool flush;
            bool persistent;
        };
        std::vector<Fault> faults = {{0, true, false}};
        for (uint64_t w = 0; w < writes; ++w) {
            faults.push_back({w, false, false});
            faults.push_back({w, false, true});
        }
        for (const Fault& f : faults) {
            SCOPED_TRACE(std::string(f.flush ? "flush " : "write ") + std::to_string(f.index) +
                         (f.persistent ? " and all later writes" : " once"));
            MemBook failing = base;
            if (f.flush) {
                failing.io.FailFlushAt(base.io.Flushes());
            } else {
                failing.io.FailWriteAt(base.io.Writes() + f.index, f.persistent);
            }
            EXPECT_NE(Status::Ok, sc.change(failing.store, &failing.book, ids));
            EXPECT_EQ(before, DumpImage(failing.io.Cached())) << "what other editors see now";
            // The failure the caller was told of holds whatever part of the
            // unflushed writes a power loss keeps.
            EXPECT_EQ(before, DumpImage(failing.io.ImageAfterCrash(Loss::ApplyPending, rng)));
            EXPECT_EQ(before, DumpImage(failing.io.ImageAfterCrash(Loss::DropPending, rng)));
            for (int rep = 0; rep < 8; ++rep)
                EXPECT_EQ(before, DumpImage(failing.io.ImageAfterCrash(Loss::RandomSubset, rng)));
            if (!f.persistent) {
                // Once the disk has room again the same change goes through.
                ASSERT_EQ(Status::Ok, sc.change(failing.store, &failing.book, ids));
                EXPECT_EQ(after, DumpImage(failing.io.Cached()));
            }
        }
    }
}

// Compaction changes no record: whichever write, flush or cut of the file
// the process dies at, the book opens with the records it had and goes on
// working, whether the log was young, once compacted after itself or at the
// front.
TEST_P(CrashTest, CompactionKeepsEveryRecordAtEveryCrashPoint) {
    const uint32_t seed = TestSeed();
    SCOPED_TRACE("NV_TEST_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    for (Base kind : {Base::Plain, Base::CompactAfterLog, Base::CompactToFront, Base::GrowthStep}) {
        SCOPED_TRACE("base " + std::to_string(int(kind)));
        Ids ids;
        MemBook base = MakeBase(kind, GetParam(), &ids);
        const std::string before = Dump(*base.book);
        const uint64_t start = base.io.Operations();

        MemBook done = base;
        ASSERT_EQ(Status::Ok, done.store.Compact(&done.book));
        ASSERT_EQ(before, DumpImage(done.io.Cached()));
        EXPECT_EQ(pbcore::kDataStart, done.book->meta.logStart) << "one snapshot at the front";
        EXPECT_EQ(done.book->meta.logEnd, done.book->tailEnd) << "and nothing after it";
        EXPECT_LE(done.io.Cached().size(), base.io.Cached().size());
        const uint64_t ops = done.io.Operations() - start;
        ASSERT_GE(ops, 2u);

        for (uint64_t k = 0; k < ops; ++k) {
            SCOPED_TRACE("crash at operation " + std::to_string(k));
            MemBook crashed = base;
            crashed.io.CrashAt(start + k);
            crashed.store.Compact(&crashed.book);
            ExpectBeforeOrAfter(base, crashed, before, before, before, rng);
        }
        // A failing disk: the compaction fails or not, the records stay.
        for (uint64_t w = 0; w < done.io.Writes() - base.io.Writes(); ++w) {
            MemBook failing = base;
            failing.io.FailWriteAt(base.io.Writes() + w, true);
            failing.store.Compact(&failing.book);
            EXPECT_EQ(before, DumpImage(failing.io.Cached())) << "write " << w;
            EXPECT_EQ(before, DumpImage(failing.io.ImageAfterCrash(Loss::DropPending, rng))) << "write " << w;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothFormats, CrashTest, ::testing::Values(Format::Wide, Format::Narrow),
                         [](const ::testing::TestParamInfo<Format>& i) {
                             return i.param == Format::Wide ? std::string("Wide") : std::string("Narrow");
                         });

}  // namespace
}  // namespace coretest
