/*
 * Checks how contacts are recognised as duplicates, gathered into sets and merged, all in memory
 * with Berlin as the dialing location. The pairwise rule comes first, then the sets found over the
 * whole book, then the plan for merging chosen ids. These last tests share one constant book and
 * its groups, so changing a record there shifts expected ids and texts in several places.
 */
#include "storage/core/Duplicates.h"

#include <gtest/gtest.h>

#include <string>

#include "storage/core/MergePlan.h"

using namespace entryrules;

namespace {

// Every unit outside ASCII becomes '?', so Müller prints as M?ller. That loss is harmless because
// the result only labels a failing case.
std::string Narrow(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Local forms such as 5557 1200 and 030 55571200 equal +49 30 5557-1200 only through this
// location.
const DialingLocation kBerlin = *MakeDialingLocation(u"DE", u"30");

// The parameters follow the order of Values, with the mailbox last.
BookEntry Entry(int32_t id, std::u16string name, std::u16string fax, std::u16string organisation = u"",
                std::u16string phone = u"", std::u16string email = u"", std::u16string mailbox = u"") {
    return {id, {name, fax, organisation, phone, email, mailbox}};
}

// Pairs written differently, a name with two numbers, an office fax shared
// by two people, numbers without a canonical form, names of punctuation.
const std::vector<BookEntry> kBook = {
    Entry(1, u"Anna Müller", u"+49 30 5557-1200", u"Acme"),
    Entry(2, u"anna  muller", u"030 55571200", u"", u"+49 30 5557 1000", u"anna@acme.example"),
    Entry(3, u"Anna Müller", u"+49 40 1234 5678"),
    Entry(4, u"Bob Stone", u"+49 30 5557-1200", u"Acme"),
    Entry(5, u"Carl Ohm", u"030 1111 #2"),
    Entry(6, u"carl ohm", u"030 1111 #2"),
    Entry(7, u"Carl Ohm", u"030 1111#2"),
    Entry(8, u"--", u"1"),
    Entry(9, u"?", u"1"),
    Entry(11, u"Eve", u"1234"),
    Entry(12, u"EVE", u"+49 30 1234"),
    Entry(13, u"[Team]", u""),  // a group as a caller may pass it: no contact
    Entry(14, u"Team", u""),
};

// Group 102 holds both 1 and 2, while 100 holds only 1 and 101 only 2, so the groups that gain a
// member depend on which record is kept.
const std::vector<BookGroup> kGroups = {{100, {1, 4}}, {101, {2}}, {102, {1, 2}}, {103, {4}}};

// Sets and ids are written in the order given, so comparing the text also pins that order.
std::string Describe(const std::vector<DuplicateSet>& sets) {
    std::string out;
    for (const DuplicateSet& set : sets) {
        out += set.reason == DuplicateReason::kSameNameAndFax ? "same:" : "differ:";
        for (int32_t id : set.ids) out += " " + std::to_string(id);
        out += "; ";
    }
    return out;
}

}  // namespace

TEST(DuplicatesTest, SameContact) {
    struct Case {
        const char16_t *nameA, *faxA, *nameB, *faxB;
        bool same;
    } const cases[] = {
        {u"Anna Müller", u"+49 30 5557-1200", u"ANNA MULLER", u"030 55571200", true},
        {u"Anna Müller", u"+49 30 5557-1200", u"Anna Müller", u"5557 1200", true},
        {u"Anna Müller", u"+49 30 5557-1200", u"Anna Müller", u"+49 30 5557-1201", false},
        // One office fax serves many names.
        {u"Anna Müller", u"+49 30 5557-1200", u"Bob Stone", u"+49 30 5557-1200", false},
        {u"Carl", u"030 1111 #2", u"carl", u"030 1111 #2", true},
        {u"Carl", u"030 1111 #2", u"carl", u"0301111#2", false},
        {u"Team", u"", u"Team", u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.nameA) + " " + Narrow(c.faxA) + " / " + Narrow(c.nameB) + " " + Narrow(c.faxB));
        // Only name and fax are filled; the other values stay empty.
        const Values a{c.nameA, c.faxA}, b{c.nameB, c.faxB};
        EXPECT_EQ(c.same, IsSameContact(a, b, kBerlin));
        // The rule must be symmetric, so each pair is asked both ways.
        EXPECT_EQ(c.same, IsSameContact(b, a, kBerlin));
    }
}

TEST(DuplicatesTest, FindsTheSetsWithTheirReasons) {
    // An id may stand in two sets: 1 and 2 share a number, and 3 joins them in a second set by
    // name alone. Likewise 7 has the name of 5 and 6, but its fax text is spaced differently.
    // Records 8 and 9 share a fax yet form no set.
    EXPECT_EQ("same: 1 2; differ: 1 2 3; same: 5 6; differ: 5 6 7; same: 11 12; ",
              Describe(FindDuplicateSets(kBook, kBerlin)));
    // The order of the book does not matter.
    std::vector<BookEntry> reversed(kBook.rbegin(), kBook.rend());
    EXPECT_EQ(Describe(FindDuplicateSets(kBook, kBerlin)), Describe(FindDuplicateSets(reversed, kBerlin)));
    EXPECT_TRUE(FindDuplicateSets({}, kBerlin).empty());
}

// The more complete record is kept and the more complete values proposed;
// the removed record's groups gain the kept one.
TEST(DuplicatesTest, MergePlan) {
    // Without a given id the plan picks the kept record itself. Record 2 fills name, fax, phone
    // and email, record 1 only name, fax and organisation.
    MergePlan plan = PlanMerge(kBook, kGroups, {1, 2}, std::nullopt, kBerlin);
    ASSERT_EQ(MergeStatus::kReady, plan.status);
    EXPECT_EQ(2, plan.keptId);  // four values against two
    EXPECT_EQ(std::vector<int32_t>{1}, plan.removedIds);
    std::string differing;
    for (const DifferingField& d : plan.differing) differing += std::to_string(d.field) + " ";
    // The fax is listed although both spellings mean one number, since the stored texts differ.
    // The mailbox, 5, is empty in both and so absent.
    EXPECT_EQ("0 1 2 3 4 ", differing);
    // Name, fax and organisation come from record 1 and the rest from record 2, even though 2 is
    // kept.
    const Values merged{u"Anna Müller", u"+49 30 5557-1200", u"Acme", u"+49 30 5557 1000", u"anna@acme.example", u""};
    EXPECT_EQ(merged, plan.merged);
    // As many letters, but one accent more.
    EXPECT_EQ(0u, plan.differing[0].proposed);
    // Record 2 is already in 102, so only 100 gains it, while record 1 loses its place in both.
    EXPECT_EQ(std::vector<int32_t>{100}, plan.groupsGainingKept);
    ASSERT_EQ(2u, plan.membershipsDropped.size());
    EXPECT_EQ(100, plan.membershipsDropped[0].group);
    EXPECT_EQ(102, plan.membershipsDropped[1].group);
    EXPECT_EQ(1, plan.membershipsDropped[1].member);

    // The user's choice.
    EXPECT_TRUE(ChooseValue(plan, kName, 1));
    // A choice must change the merged value and the chosen index together.
    EXPECT_EQ(u"anna  muller", plan.merged[kName]);
    EXPECT_EQ(1u, plan.differing[0].chosen);
    EXPECT_FALSE(ChooseValue(plan, kMailbox, 0));  // does not differ
    EXPECT_FALSE(ChooseValue(plan, kFax, 2));
    // Two records give candidates 0 and 1, so the refused index 2 leaves the fax as it was.
    EXPECT_EQ(u"+49 30 5557-1200", plan.merged[kFax]);

    // Keeping the other record moves the memberships the other way.
    plan = PlanMerge(kBook, kGroups, {1, 2}, 1, kBerlin);
    ASSERT_EQ(MergeStatus::kReady, plan.status);
    EXPECT_EQ(1, plan.keptId);
    EXPECT_EQ(u"Anna Müller", plan.merged[kName]);
    EXPECT_EQ(u"+49 30 5557 1000", plan.merged[kPhone]);
    EXPECT_EQ(std::vector<int32_t>{101}, plan.groupsGainingKept);

    // Different numbers: neither is more complete, the kept one's stays.
    plan = PlanMerge(kBook, kGroups, {3, 1}, 3, kBerlin);
    ASSERT_EQ(MergeStatus::kReady, plan.status);
    EXPECT_EQ(u"+49 40 1234 5678", plan.merged[kFax]);
    // Record 3 has no organisation, so the removed record's fills the gap.
    EXPECT_EQ(u"Acme", plan.merged[kOrganisation]);
    EXPECT_TRUE(plan.groupsGainingKept.size() == 2 && plan.groupsGainingKept[0] == 100);
}

TEST(DuplicatesTest, MergeRefusesWhatIsNoMerge) {
    EXPECT_EQ(MergeStatus::kTooFewRecords, PlanMerge(kBook, kGroups, {1}, std::nullopt, kBerlin).status);
    EXPECT_EQ(MergeStatus::kTooFewRecords, PlanMerge(kBook, kGroups, {1, 1}, std::nullopt, kBerlin).status);
    const MergePlan unknown = PlanMerge(kBook, kGroups, {1, 99}, std::nullopt, kBerlin);
    EXPECT_EQ(MergeStatus::kUnknownId, unknown.status);
    EXPECT_EQ(99, unknown.unknownId);
    // Record 4 is in the book but not among the ids to merge, so it cannot be the one kept.
    EXPECT_EQ(MergeStatus::kKeepNotMerged, PlanMerge(kBook, kGroups, {1, 2}, 4, kBerlin).status);
    // A twice-given id counts once.
    EXPECT_EQ(std::vector<int32_t>{2}, PlanMerge(kBook, kGroups, {1, 2, 1, 2}, 1, kBerlin).removedIds);
}
