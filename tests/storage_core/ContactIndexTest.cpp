#include "storage/core/ContactIndex.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace entryrules;

namespace {

const DialingLocation kBerlin = *MakeDialingLocation(u"DE", u"30");

std::string Narrow(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

std::string Describe(const UpdateMatch& match) {
    switch (match.verdict) {
    case UpdateVerdict::kNew: return "new";
    case UpdateVerdict::kUnchanged: return "unchanged " + std::to_string(match.id);
    case UpdateVerdict::kAmbiguous: return "ambiguous " + std::to_string(match.candidates);
    case UpdateVerdict::kWillChange: break;
    }
    std::string out = "change " + std::to_string(match.id) + ":";
    for (const FieldChange& c : match.changes)
        out += " " + std::to_string(c.field) + " " + Narrow(c.before) + " -> " + Narrow(c.after) + ";";
    return out;
}

ContactIndex MakeIndex() {
    ContactIndex index(kBerlin);
    index.Add({1, {u"Anna Müller", u"+49 30 5557-1200", u"Acme", u"", u"", u"007"}});
    index.Add({2, {u"Bob Stone", u"030 5557 1200", u"Acme"}});
    index.Add({3, {u"Carl Ohm", u"+49 30 1111"}});
    index.Add({4, {u"carl OHM", u"+49 40 2222"}});
    index.Add({5, {u"Team", u""}});  // a group: not a contact
    return index;
}

}  // namespace

TEST(ContactIndexTest, MatchForUpdate) {
    const ContactIndex index = MakeIndex();
    const std::u16string longName(70, u'x');
    struct Case {
        Values row;
        std::string expected;
    } const cases[] = {
        // The number written differently and the same mailbox number are
        // no change.
        {{u"ANNA MULLER", u"030 55571200", u"", u"", u"", u"7"}, "unchanged 1"},
        {{u"Anna Muller", u"+49 30 5557 1299", u"Acme Ltd"},
         "change 1: 1 +49 30 5557-1200 -> +49 30 5557 1299; 2 Acme -> Acme Ltd;"},
        {{u"Anna Muller", u"", u"", u"", u"", u"12"}, "change 1: 5 007 -> 012;"},
        {{u"Dora", u"+49 30 1"}, "new"},
        // Two entries named so: the fax number decides, or nothing does.
        {{u"Carl Ohm", u"040 2222", u"Ohm AG"}, "change 4: 2  -> Ohm AG;"},
        {{u"Carl Ohm", u"+49 30 9999"}, "ambiguous 2"},
        {{u"Carl Ohm", u""}, "ambiguous 2"},
        // A group's name is no contact's.
        {{u"Team", u"+49 30 7"}, "new"},
        // Compared as the entry would store it.
        {{u"Bob Stone", u"", std::u16string(u"Acme") + longName},
         "change 2: 2 Acme -> Acme" + std::string(55, 'x') + ";"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.row[kName]) + " " + Narrow(c.row[kFax]));
        const UpdateMatch match = index.MatchForUpdate(c.row);
        EXPECT_EQ(c.expected, Describe(match));
        for (const FieldChange& change : match.changes) {
            EXPECT_EQ(change.after, match.updated[change.field]);
        }
    }
}

TEST(ContactIndexTest, FindSameContactAndKeepingUpToDate) {
    ContactIndex index = MakeIndex();
    EXPECT_EQ(1, index.FindSameContact({u"anna muller", u"5557 1200"}).value_or(-1));
    EXPECT_FALSE(index.FindSameContact({u"anna muller", u"5557 1200"}, 1));  // the entry being changed
    EXPECT_EQ(2, index.FindSameContact({u"BOB STONE", u"+49 30 5557-1200"}).value_or(-1));
    EXPECT_FALSE(index.FindSameContact({u"Zed", u"+49 30 5557-1200"}));  // a shared fax alone
    EXPECT_FALSE(index.FindSameContact({u"Team", u""}));

    // Later rows of one import see what the earlier ones did.
    index.Add({6, {u"Dora", u"+49 30 1"}});
    EXPECT_EQ(6, index.MatchForUpdate({u"dora", u"1"}).id);
    index.Replace(3, {u"Carl Ohm", u"+49 30 3333"});
    EXPECT_EQ(3, index.FindSameContact({u"carl ohm", u"3333"}).value_or(-1));
    EXPECT_FALSE(index.FindSameContact({u"carl ohm", u"1111"}));
    index.Replace(4, {u"Carla Ohm", u"+49 40 2222"});  // renamed: no longer a Carl Ohm
    EXPECT_EQ(3, index.MatchForUpdate({u"Carl Ohm", u"+49 30 9999"}).id);
    index.Replace(6, {u"Dora", u""});  // now a group's values: no contact
    EXPECT_EQ(UpdateVerdict::kNew, index.MatchForUpdate({u"dora", u"1"}).verdict);
    index.Add({6, {u"Dora", u"+49 30 1"}});
    index.Remove(6);
    index.Remove(99);
    EXPECT_EQ(UpdateVerdict::kNew, index.MatchForUpdate({u"dora", u"1"}).verdict);
    EXPECT_EQ(4u, index.size());
}

// A nightly list from a personnel system, imported on two days: on the
// second a fax number changed (written the other way as well), a contact
// came, one went (it stays in the book: the import only adds and updates),
// a company was renamed, and one row is new only in its spelling. Each row
// is added or updated as its verdict says; the book afterwards is exact.
TEST(ContactIndexTest, NightlyListImportedTwice) {
    const std::vector<Values> monday = {
        {u"Anna Müller", u"+49 30 5557-1200", u"Acme GmbH", u"", u"anna@acme.example"},
        {u"Bob Stone", u"+49 30 5557-1200", u"Acme GmbH"},
        {u"Chen Wei", u"+86 10 1234 5678", u"Northwind"},
        {u"Dora Lind", u"+46 8 123 456", u"Northwind"},
    };
    const std::vector<Values> tuesday = {
        {u"Anna Müller", u"030 5557 1299", u"Acme GmbH", u"", u"anna@acme.example"},
        {u"Bob Stone", u"+49 (0)30 5557 1200", u"Acme GmbH"},
        {u"Chen Wei", u"+86 10 1234 5678", u"Northwind Traders"},
        {u"ERIK BERG", u"+47 22 12 34 56", u"Northwind Traders"},
        {u"anna muller", u"030 5557 1299", u"", u"+49 30 5557 1000"},
    };
    std::map<int32_t, Values> book;
    ContactIndex index(kBerlin);
    int32_t nextId = 1;
    auto import = [&](const std::vector<Values>& rows) {
        std::string verdicts;
        for (const Values& row : rows) {
            const UpdateMatch match = index.MatchForUpdate(row);
            verdicts += Describe(match).substr(0, Describe(match).find(' ')) + " ";
            if (match.verdict == UpdateVerdict::kNew) {
                book[nextId] = row;
                index.Add({nextId++, row});
            } else if (match.verdict == UpdateVerdict::kWillChange) {
                book[match.id] = match.updated;
                index.Replace(match.id, match.updated);
            }
        }
        return verdicts;
    };
    EXPECT_EQ("new new new new ", import(monday));
    EXPECT_EQ("change unchanged change new change ", import(tuesday));
    const std::map<int32_t, Values> expected = {
        {1, {u"Anna Müller", u"030 5557 1299", u"Acme GmbH", u"+49 30 5557 1000", u"anna@acme.example"}},
        {2, {u"Bob Stone", u"+49 30 5557-1200", u"Acme GmbH"}},
        {3, {u"Chen Wei", u"+86 10 1234 5678", u"Northwind Traders"}},
        {4, {u"Dora Lind", u"+46 8 123 456", u"Northwind"}},
        {5, {u"ERIK BERG", u"+47 22 12 34 56", u"Northwind Traders"}},
    };
    EXPECT_EQ(expected, book);
    // A third night of the same list changes nothing.
    EXPECT_EQ("unchanged unchanged unchanged unchanged unchanged ", import(tuesday));
}
