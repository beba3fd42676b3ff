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
    EXPECT_EQ(Status::Ok, b.store.AddMember(&b.book, ids->other, ids->bob));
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

using Change = std::function<Status(BookStore&, BookPtr*, const Ids&)>;

struct Scenario {
    const char* name;
    int compaction;  // 0: the base book; n: just before the n-th compaction
    Change change;
};

const Scenario kScenarios[] = {
    {"add entry", 0,
     [](BookStore& s, BookPtr* b, const Ids&) {
         uint16_t id;
         return s.Add(b, Entry(u"Dora Hansen", u"+47 22 00 00 00"), &id);
     }},
    {"add group", 0,
     [](BookStore& s, BookPtr* b, const Ids&) {
         uint16_t id;
         return s.Add(b, Group(u"New"), &id);
     }},
    {"modify entry", 0,
     [](BookStore& s, BookPtr* b, const Ids& ids) {
         return s.Modify(b, ids.bob, Entry(u"Bj\u00F6rn M\u00FCller-Berg", u"+49 30 7654321"));
     }},
    {"remove entry held by two groups", 0,
     [](BookStore& s, BookPtr* b, const Ids& ids) { return s.Remove(b, ids.bob); }},
    {"remove group", 0, [](BookStore& s, BookPtr* b, const Ids& ids) { return s.Remove(b, ids.team); }},
    {"add member", 0,
     [](BookStore& s, BookPtr* b, const Ids& ids) { return s.AddMember(b, ids.team, ids.carl); }},
    {"remove member", 0,
     [](BookStore& s, BookPtr* b, const Ids& ids) { return s.RemoveMember(b, ids.team, ids.anna); }},
    {"modify that compacts after the log", 1, ModifyAnna},
    {"modify that compacts to the front", 2, ModifyAnna},
};

using Loss = MemoryFileIo::Loss;

class CrashTest : public ::testing::TestWithParam<Format> {};

TEST_P(CrashTest, EveryWriteAndFlushOfEveryChangeIsACrashPoint) {
    for (const Scenario& sc : kScenarios) {
        SCOPED_TRACE(sc.name);
        Ids ids;
        MemBook base = sc.compaction ? CompactionBase(GetParam(), &ids, sc.compaction) : BaseBook(GetParam(), &ids);
        const std::string before = Dump(*base.book);
        ASSERT_EQ(before, DumpImage(base.io.Cached()));
        const uint64_t start = base.io.Operations();

        MemBook done = base;
        ASSERT_EQ(Status::Ok, sc.change(done.store, &done.book, ids));
        const std::string after = DumpImage(done.io.Cached());
        ASSERT_NE(before, after);
        ASSERT_EQ(after, Dump(*done.book));
        const uint64_t ops = done.io.Operations() - start;
        ASSERT_GE(ops, 2u) << "a change writes at least a frame and flushes";

        std::mt19937 rng(12345);
        for (uint64_t k = 0; k < ops; ++k) {
            SCOPED_TRACE("crash at operation " + std::to_string(k));
            MemBook crashed = base;
            crashed.io.CrashAt(start + k);
            EXPECT_NE(Status::Ok, sc.change(crashed.store, &crashed.book, ids));
            struct Variant {
                Loss loss;
                int repeats;
            } variants[] = {{Loss::DropPending, 1}, {Loss::ApplyPending, 1}, {Loss::RandomSubset, 8},
                            {Loss::TornWrite, 16}};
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
                    // The process died after its last write: the OS has it all.
                    if (v.loss == Loss::ApplyPending) {
                        EXPECT_EQ(k == ops - 1 ? after : before, got);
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
    }
}

TEST_P(CrashTest, AFailedWriteOrFlushLeavesTheBookAsItWas) {
    for (const Scenario& sc : kScenarios) {
        SCOPED_TRACE(sc.name);
        Ids ids;
        MemBook base = sc.compaction ? CompactionBase(GetParam(), &ids, sc.compaction) : BaseBook(GetParam(), &ids);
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
            std::mt19937 rng(7);
            EXPECT_EQ(before, DumpImage(failing.io.ImageAfterCrash(Loss::ApplyPending, rng)));
            EXPECT_EQ(before, DumpImage(failing.io.ImageAfterCrash(Loss::DropPending, rng)));
            if (!f.persistent) {
                // Once the disk has room again the same change goes through.
                ASSERT_EQ(Status::Ok, sc.change(failing.store, &failing.book, ids));
                EXPECT_EQ(after, DumpImage(failing.io.Cached()));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothFormats, CrashTest, ::testing::Values(Format::Wide, Format::Narrow),
                         [](const ::testing::TestParamInfo<Format>& i) {
                             return i.param == Format::Wide ? std::string("Wide") : std::string("Narrow");
                         });

}  // namespace
}  // namespace coretest
