// The rules of a conversion that both the editor and the command line
// follow: the new book's name, and a copy that is whole or fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/core/BookConversion.h"

namespace {

using storagecore::ConversionItem;

TEST(BookConversion, TheNewBookTakesTheExtensionXpb) {
    struct Case {
        std::u16string old, expected;
    } cases[] = {
        {u"C:\\books\\team.pb", u"C:\\books\\team.xpb"},
        {u"C:\\my.books\\team", u"C:\\my.books\\team.xpb"},  // a dot in a folder is no extension
        {u"/srv/my.books/team", u"/srv/my.books/team.xpb"},
        {u"C:\\books\\a.b.pb", u"C:\\books\\a.b.xpb"},
        {u"team.PB", u"team.xpb"},
        {u"team.", u"team.xpb"},
    };
    for (const Case& c : cases) EXPECT_EQ(storagecore::CurrentFormatPath(c.old), c.expected);
}

// A target that records what the copy did, with new ids from 100 on.
class Recorder : public storagecore::ConversionTarget {
public:
    bool AddRecord(size_t index, int* newId) override {
        if (static_cast<int>(index) == failAt) return false;
        *newId = next++;
        log += "add " + std::to_string(index) + "->" + std::to_string(*newId) + "; ";
        return true;
    }
    bool AddMember(int groupId, int memberId) override {
        log += "member " + std::to_string(groupId) + "<-" + std::to_string(memberId) + "; ";
        return true;
    }
    std::string log;
    int next = 100;
    int failAt = -1;
};

TEST(BookConversion, EntriesGoFirstAndMembersFollowThemToTheirNewIds) {
    // As an old book may list them: a group before its members.
    const std::vector<ConversionItem> items = {{7, true, {9, 3}}, {3, false, {}}, {8, true, {}}, {9, false, {}}};
    Recorder target;
    EXPECT_TRUE(storagecore::CarryOverRecords(items, target));
    EXPECT_EQ(target.log, "add 1->100; add 3->101; add 0->102; member 102<-101; member 102<-100; add 2->103; ");
}

TEST(BookConversion, ACopyThatWouldNotBeWholeFails) {
    // A member that is no entry of the old book (another group, or a record
    // the read never gave).
    Recorder missing;
    EXPECT_FALSE(storagecore::CarryOverRecords({{1, false, {}}, {2, true, {1, 5}}}, missing));
    Recorder group;
    EXPECT_FALSE(storagecore::CarryOverRecords({{1, true, {}}, {2, true, {1}}}, group));
    Recorder failing;
    failing.failAt = 1;
    EXPECT_FALSE(storagecore::CarryOverRecords({{1, false, {}}, {2, false, {}}, {3, true, {1}}}, failing));
    EXPECT_EQ(failing.log, "add 0->100; ") << "the first failing add stops the copy";
}

}  // namespace
