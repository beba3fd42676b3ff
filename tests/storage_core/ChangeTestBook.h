// A small book and the user's changes on it, for the tests of kept changes:
// entries 1 Anna Lindqvist, 2 Bo Berg, 3 Cy Olsen, 6 Dana Park; groups
// 4 Sales {1, 2, 3} and 5 Team {2}.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "storage/core/BookChange.h"
#include "storage/core/ChangePlan.h"

namespace changetest {

using storagecore::BookOperation;
using storagecore::OperationKind;
using storagecore::RecordImage;

inline RecordImage Entry(uint16_t id, std::u16string name, std::u16string fax = u"+46 8 555 0100") {
    RecordImage r;
    r.id = id;
    r.name = std::move(name);
    r.fax = std::move(fax);
    r.organisation = u"Norvo";
    r.mailbox = u"007";
    r.phone = u"+46 8 555 0199";
    r.email = u"someone@example.com";
    return r;
}

inline RecordImage Group(uint16_t id, std::u16string name, std::vector<uint16_t> members) {
    RecordImage r;
    r.id = id;
    r.isGroup = true;
    r.name = std::move(name);
    r.members = std::move(members);
    return r;
}

inline std::vector<RecordImage> SmallBook() {
    return {Entry(1, u"Anna Lindqvist"),   Entry(2, u"Bo Berg"),   Entry(3, u"Cy Olsen"),
            Group(4, u"Sales", {1, 2, 3}), Group(5, u"Team", {2}), Entry(6, u"Dana Park")};
}

inline std::vector<RecordImage> SortedById(std::vector<RecordImage> records) {
    std::sort(records.begin(), records.end(), [](const RecordImage& a, const RecordImage& b) { return a.id < b.id; });
    return records;
}

inline BookOperation Op(OperationKind kind, uint16_t id, uint16_t member = 0) {
    return BookOperation{kind, id, member, {}};
}
inline BookOperation Put(OperationKind kind, RecordImage record) {
    const uint16_t id = record.id;
    record.members.clear();
    return BookOperation{kind, id, 0, std::move(record)};
}

// The book after the operations, which must all be accepted.
inline std::vector<RecordImage> After(std::vector<RecordImage> book, const std::vector<BookOperation>& ops) {
    size_t refused = 0;
    if (!storagecore::ApplyOperations(ops, &book, &refused)) ADD_FAILURE() << "operation " << refused << " refused";
    return book;
}

}  // namespace changetest

namespace changetest {

// A full book of 1000 records with texts of everyday lengths: 990 entries
// and 10 groups of 99 members each.
inline std::vector<RecordImage> FullBook() {
    std::vector<RecordImage> book;
    uint16_t id = 1;
    auto next = [&id] {
        if (id == 255) ++id;
        return id++;
    };
    auto digits = [](int n, int width) {
        std::u16string s(width, u'0');
        for (int i = width - 1; i >= 0; --i, n /= 10) s[i] = static_cast<char16_t>(u'0' + n % 10);
        return s;
    };
    for (int i = 0; i < 990; ++i) {
        RecordImage r = Entry(next(), u"Person " + digits(i, 3) + u" Lindqvist", u"+46 8 555 " + digits(i, 4));
        r.email = u"person" + digits(i, 3) + u"@example.com";
        book.push_back(std::move(r));
    }
    for (int g = 0; g < 10; ++g) {
        RecordImage group = Group(next(), u"Department " + digits(g, 2), {});
        for (int m = 0; m < 99; ++m) group.members.push_back(book[static_cast<size_t>(g * 99 + m)].id);
        book.push_back(std::move(group));
    }
    return book;
}

}  // namespace changetest
