// A book of 1000 entries of which 100 are another entry written again (the
// name in capitals, the fax number in its national form), as a book fed
// from two sources looks: the time to find its duplicate sets from
// nothing (every name folded, every number made canonical), as the dialog
// does when it opens; and the time to index the book and match 1000
// re-imported rows to their entries, as an updating import does before its
// preview.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "../Samples.h"
#include "../transfer/Rows.h"
#include "storage/core/ContactIndex.h"
#include "storage/core/Duplicates.h"

using namespace entryrules;

namespace {

constexpr int kEntries = 1000;
constexpr int kSamples = 21;

#ifdef _WIN32
constexpr char kSuffix[] = " (wine)";
#else
constexpr char kSuffix[] = "";
#endif

double Now() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::u16string Upper(std::u16string text) {
    for (char16_t& c : text)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return text;
}

std::vector<BookEntry> MakeBook() {
    const std::vector<BenchRow> rows = MakeBenchRows(kEntries);
    std::vector<BookEntry> book;
    for (int i = 0; i < kEntries; ++i) {
        const BenchRow& r = rows[i % 10 == 9 ? i - 9 : i];
        Values values{r.name, r.fax, r.organisation, r.phone, r.email, r.mailbox};
        if (i % 10 == 9) {
            values[kName] = Upper(values[kName]);
            values[kFax] = u"0" + values[kFax].substr(4);  // "+49 30 …" as "030 …"
        }
        book.push_back({i + 1, values});
    }
    return book;
}

}  // namespace

int main() {
    const DialingLocation berlin = *MakeDialingLocation(u"DE", u"30");
    const std::vector<BookEntry> book = MakeBook();

    Samples find;
    std::size_t sets = 0;
    for (int run = 0; run < kSamples; ++run) {
        const double start = Now();
        sets = FindDuplicateSets(book, berlin).size();
        find.Add(Now() - start);
    }
    if (sets != kEntries / 10) {
        std::fprintf(stderr, "duplicates: %zu sets found, %d expected\n", sets, kEntries / 10);
        return 1;
    }

    // The rows: every entry again with a changed phone number.
    std::vector<Values> rows;
    for (const BookEntry& entry : book) {
        Values row = entry.values;
        row[kPhone] = u"+49 40 1234";
        rows.push_back(row);
    }
    Samples match;
    std::size_t changes = 0;
    for (int run = 0; run < kSamples; ++run) {
        const double start = Now();
        ContactIndex index(berlin);
        for (const BookEntry& entry : book) index.Add(entry);
        changes = 0;
        for (const Values& row : rows) changes += index.MatchForUpdate(row).verdict == UpdateVerdict::kWillChange;
        match.Add(Now() - start);
    }
    // The rewritten entries share a name and a number with their originals:
    // their rows are ambiguous.
    if (changes != kEntries - kEntries / 5) {
        std::fprintf(stderr, "duplicates: %zu rows would change, %d expected\n", changes, kEntries - kEntries / 5);
        return 1;
    }

    find.Print((std::string("transfer.duplicates_1000") + kSuffix).c_str(), 2);
    match.Print((std::string("transfer.update_match_1000") + kSuffix).c_str(), 2);
    return 0;
}
