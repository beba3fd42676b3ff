/*
 * Linear scans over a book's records that return a position in the vector, not a record id.
 */
#include "BookQuery.h"

#include "TextMatch.h"

namespace pbcore {

int FindByNameAndFax(const Book& book, std::u16string_view name, std::u16string_view fax) {
    std::u16string folded = Fold(name);
    // One pass per kind, so an entry late in the book still wins over a group stored before it.
    for (uint8_t kind : {kKindEntry, kKindGroup}) {
        for (size_t i = 0; i < book.records.size(); ++i) {
            const Record& r = *book.records[i];
            if (r.kind == kind && r.FoldedName() == folded && r.Text(kFax) == fax) return static_cast<int>(i);
        }
    }
    return -1;
}

int NextMatch(const Book& book, const std::vector<std::u16string>& patterns, size_t from) {
    for (size_t i = from; i < book.records.size(); ++i)
        if (AllPatternsMatch(patterns, book.records[i]->Haystack())) return static_cast<int>(i);
    return -1;
}

}  // namespace pbcore
