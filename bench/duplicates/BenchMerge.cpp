// The book's side of Find duplicates on a real book of 1000 entries,
// through the book service and the engine's export layer linked in: the
// time to read every entry and group and find the sets, as the dialog does
// when it opens, and the time of one merge of two entries with a group
// membership moved (one batch, one durable write), as the Merge button
// does.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../Samples.h"
#include "storage/core/DuplicateMerge.h"
#include "storage/core/LinkedEngine.h"

using namespace entryrules;
using storagecore::BookContents;
using storagecore::BookRecord;
using storagecore::BookService;

namespace {

constexpr int kEntries = 1000;
constexpr int kSamples = 21;

double Now() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::u16string U16(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// 990 entries and 10 groups of 10 members; every tenth entry the one before
// it written again (its name in capitals, its number in national form).
bool MakeBook(BookService& book, const std::u16string& path) {
    if (book.Create(path, true) != 0) return false;
    std::vector<int> ids;
    for (int i = 0; i < kEntries - 10; ++i) {
        const int n = i % 10 == 9 ? i - 1 : i;
        BookRecord r;
        const std::string name = "Contact " + std::to_string(n);
        r.values[kName] = U16(i % 10 == 9 ? "CONTACT " + std::to_string(n) : name);
        r.values[kFax] = U16((i % 10 == 9 ? "030 " : "+49 30 ") + std::to_string(5550000 + n));
        int id = 0;
        if (book.Add(r, &id) != 0) return false;
        ids.push_back(id);
    }
    for (int g = 0; g < 10; ++g) {
        BookRecord r;
        r.isGroup = true;
        r.values[kName] = U16("Group " + std::to_string(g));
        int id = 0;
        if (book.Add(r, &id) != 0) return false;
        for (int m = 0; m < 10; ++m)
            if (book.AddToGroup(id, ids[static_cast<size_t>(g * 97 + m * 9 + 9) % ids.size()]) != 0) return false;
    }
    return true;
}

}  // namespace

int main() {
    char folder[] = "/tmp/nvbench_merge_XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string path = std::string(folder) + "/merge.xpb";
    const DialingLocation berlin = *MakeDialingLocation(u"DE", u"30");
    BookService book(storagecore::LinkedEngine());
    if (!MakeBook(book, U16(path))) {
        std::fprintf(stderr, "merge: the book could not be made\n");
        return 1;
    }

    Samples open;
    Samples merge;
    size_t sets = 0;
    for (int run = 0; run < kSamples; ++run) {
        double start = Now();
        BookContents contents;
        if (storagecore::ReadBookContents(book, &contents) != 0) return 1;
        const std::vector<DuplicateSet> found = FindDuplicateSets(contents.entries, berlin);
        open.Add(Now() - start);
        if (run == 0) sets = found.size();
        if (found.empty()) break;
        start = Now();
        const MergePlan plan = PlanMerge(contents.entries, contents.groups, found.front().ids, std::nullopt, berlin);
        if (storagecore::ApplyMerge(book, plan) != 0) return 1;
        merge.Add(Now() - start);
    }
    book.Close();
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
    if (sets != 99) {
        std::fprintf(stderr, "merge: %zu sets found, 99 expected\n", sets);
        return 1;
    }
    open.Print("transfer.duplicates_dialog_open_1000", 2);
    merge.Print("transfer.merge_two_1000", 2);
    return 0;
}
