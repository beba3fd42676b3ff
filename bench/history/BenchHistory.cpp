// The cost of keeping changes for undo, on a full book of 1000 records with
// texts of everyday lengths (990 entries, 10 groups of 99 members):
//   delete_1000 size    the stored bytes of deleting all 1000 records
//   encode_delete_1000  writing that change into its stored form
//   decode_delete_1000  reading it back, checksum and checks included
//   make_import_1000    the change of an import of 1000 entries, from the
//                       book's records before and after it
//   plan_undo_import_1000  the plan that undoes that import, checked
//                       against the 1000 records of the book
//   plan_undo_delete_1000  the plan that brings the deleted 1000 back
//   append_full         one more change to a history at its 1 MiB limit
//   load_1000_changes   reading 1000 stored changes (headers and checksums)
//                       and finding what Undo and Redo would revert
// and, for scale, one durable add of the engine's storage core on the same
// disk: the plan's share of an undo beside the single flush its batch costs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AnsiCodec.h"
#include "BookStore.h"
#include "PosixFileIo.h"
#include "bench/Samples.h"
#include "storage/core/ChangeCodec.h"
#include "storage/core/ChangeHistory.h"
#include "storage/core/ChangePlan.h"

using namespace storagecore;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void Die(const char* what) {
    std::fprintf(stderr, "bench_history: %s\n", what);
    std::exit(1);
}

std::u16string Digits(int n, int width) {
    std::u16string s(width, u'0');
    for (int i = width - 1; i >= 0; --i, n /= 10) s[i] = static_cast<char16_t>(u'0' + n % 10);
    return s;
}

RecordImage Person(uint16_t id, int i) {
    RecordImage r;
    r.id = id;
    r.name = u"Person " + Digits(i, 3) + u" Lindqvist";
    r.fax = u"+46 8 555 " + Digits(i, 4);
    r.organisation = u"Norvo Sverige AB";
    r.mailbox = Digits(i % 1000, 3);
    r.phone = u"+46 8 555 " + Digits(i + 1, 4);
    r.email = u"person" + Digits(i, 3) + u"@example.com";
    return r;
}

uint16_t NextId(uint16_t* id) {
    if (*id == 255) ++*id;
    return (*id)++;
}

std::vector<RecordImage> FullBook() {
    std::vector<RecordImage> book;
    uint16_t id = 1;
    for (int i = 0; i < 990; ++i) book.push_back(Person(NextId(&id), i));
    for (int g = 0; g < 10; ++g) {
        RecordImage group;
        group.id = NextId(&id);
        group.isGroup = true;
        group.name = u"Department " + Digits(g, 2);
        for (int m = 0; m < 99; ++m) group.members.push_back(book[static_cast<size_t>(g * 99 + m)].id);
        book.push_back(group);
    }
    return book;
}

std::vector<RecordImage> Import1000() {
    std::vector<RecordImage> book;
    uint16_t id = 1;
    for (int i = 0; i < 1000; ++i) book.push_back(Person(NextId(&id), i));
    return book;
}

template <class F>
Samples Time(int runs, F&& f) {
    Samples s;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        f();
        s.Add(Ms(Clock::now() - t0));
    }
    return s;
}

// Durable adds to one book of the current format, each timed, beside the
// build on the project's disk (/tmp may be a RAM disk, where a flush costs
// nothing).
Samples DurableAdds(const std::string& dir, int runs) {
    const std::string path = dir + "/add.xpb";
    unlink(path.c_str());
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) Die("cannot create the scratch book");
    Samples s;
    {
        pbcore::PosixFileIo io(fd);
        pbcore::BookStore store(io, pbcore::Windows1252Codec(), false);
        pbcore::BookPtr book;
        if (store.Create(pbcore::Format::Wide, &book) != pbcore::Status::Ok) Die("create failed");
        for (int i = 0; i < runs; ++i) {
            const RecordImage p = Person(0, i);
            pbcore::Record r;
            r.SetTexts({p.name, p.fax, p.organisation, p.spareField, p.mailbox, p.phone, p.email});
            uint16_t id = 0;
            const auto t0 = Clock::now();
            if (store.Add(&book, std::move(r), &id) != pbcore::Status::Ok) Die("add failed");
            s.Add(Ms(Clock::now() - t0));
        }
    }
    close(fd);
    unlink(path.c_str());
    return s;
}

std::string ScratchDir(const char* argv0) {
    std::string dir(argv0);
    const size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
    dir += "/../bench-history-files";
    mkdir(dir.c_str(), 0755);
    return dir;
}

void Print(const char* figure, const Samples& s) {
    std::printf("history.%s: %.3f ms (median of %zu, spread %.3f-%.3f)\n", figure, s.Median(), s.Count(), s.Min(),
                s.Max());
}

}  // namespace

int main(int, char** argv) {
    const int runs = 51;
    const std::vector<RecordImage> full = FullBook();
    const BookChange deleteAll = MakeChange(ChangeKind::Delete, ChangeProgram::Editor, u"anna", 0, full, {});
    const std::vector<uint8_t> bytes = EncodeChange(deleteAll);
    std::printf("history.delete_1000 size: %zu bytes (%.1f%% of the history's %zu KiB)\n", bytes.size(),
                100.0 * bytes.size() / ChangeHistory::kMostBytes, ChangeHistory::kMostBytes / 1024);

    const Samples encode = Time(runs, [&] {
        if (EncodeChange(deleteAll).size() != bytes.size()) Die("encoding differs");
    });
    const Samples decode = Time(runs, [&] {
        BookChange back;
        if (DecodeChange(bytes.data(), bytes.size(), &back) != DecodeStatus::Ok) Die("decoding failed");
    });

    const std::vector<RecordImage> imported = Import1000();
    BookChange import;
    const Samples make =
        Time(runs, [&] { import = MakeChange(ChangeKind::Import, ChangeProgram::Editor, u"anna", 0, {}, imported); });
    if (import.header.summary.count != 1000) Die("the import's change is wrong");
    const Samples planImport = Time(runs, [&] {
        const ChangePlan plan = PlanUndo(import, imported);
        if (!plan.Applies() || plan.operations.size() != 1000) Die("the import's undo is wrong");
    });
    const Samples planDelete = Time(runs, [&] {
        const ChangePlan plan = PlanUndo(deleteAll, {});
        if (!plan.Applies() || plan.operations.size() != 1000 + 990) Die("the delete's undo is wrong");
    });

    ChangeHistory history;
    while (history.StoredBytes() + bytes.size() <= ChangeHistory::kMostBytes) history.Append(deleteAll);
    const Samples append = Time(runs, [&] {
        if (history.Append(deleteAll).trimmed == 0) Die("the full history was not trimmed");
    });
    // A history of 1000 small changes at its count limit, read as a book's
    // stored records and asked for its undo and redo, as a menu does.
    ChangeHistory small;
    const std::vector<RecordImage> two = {Person(1, 1), Person(2, 2)};
    for (int i = 0; i < 1000; ++i) {
        std::vector<RecordImage> after = two;
        after[i % 2].name += static_cast<char16_t>(u'a' + i % 26);
        small.Append(MakeChange(ChangeKind::EntryProperties, ChangeProgram::Editor, u"anna", i, two, after));
    }
    std::vector<std::vector<uint8_t>> stored;
    for (const ChangeHistory::Entry& e : small.Entries()) stored.push_back(e.bytes);
    const Samples load = Time(runs, [&] {
        ChangeHistory loaded;
        loaded.Load(stored);
        if (loaded.NextUndo() != 1000 || loaded.NextRedo() != 0) Die("the loaded history is wrong");
    });

    const std::string dir = ScratchDir(argv[0]);
    const Samples add = DurableAdds(dir, runs);

    Print("encode_delete_1000", encode);
    Print("decode_delete_1000", decode);
    Print("make_import_1000", make);
    Print("plan_undo_import_1000", planImport);
    Print("plan_undo_delete_1000", planDelete);
    Print("append_full", append);
    Print("load_1000_changes", load);
    Print("durable_add_one", add);
    std::printf("history.plan_undo_import_1000 ratio: %.2f (to one durable add)\n", planImport.Median() / add.Median());
    return 0;
}
