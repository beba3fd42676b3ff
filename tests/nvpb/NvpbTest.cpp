// The native nvpb run as a script runs it: a real process on real books and
// files, its exit status, standard output and standard error checked.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "storage/core/BookAccess.h"
#include "storage/core/LinkedEngine.h"

using storagecore::BookAccess;
using storagecore::BookRecord;

namespace {

struct Result {
    int exit = -1;
    std::string out;
    std::string err;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::u16string U16(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

class NvpbTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/nvpb-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        book = dir + "/team.xpb";
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    // Runs the program with the arguments; its streams go to files so
    // nothing blocks however much it writes.
    Result Nvpb(const std::vector<std::string>& args) {
        const std::string out = dir + "/.out", err = dir + "/.err";
        const pid_t pid = fork();
        if (pid == 0) {
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(o, 1);
            dup2(e, 2);
            std::vector<char*> argv = {const_cast<char*>(NVPB_PROGRAM)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(NVPB_PROGRAM, argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        Result r;
        r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = ReadFile(out);
        r.err = ReadFile(err);
        return r;
    }

    // A book made through the engine directly, not by the program.
    void MakeBook(const std::vector<BookRecord>& records, bool currentFormat = true, const std::string& path = "") {
        BookAccess access(storagecore::LinkedEngine());
        ASSERT_EQ(access.Create(U16(path.empty() ? book : path), currentFormat), 0);
        for (const BookRecord& r : records) {
            int id = 0;
            ASSERT_EQ(access.Add(r, &id), 0);
            for (uint16_t member : r.members) ASSERT_EQ(access.AddToGroup(id, member), 0);
        }
    }

    std::vector<BookRecord> ReadBook(const std::string& path = "") {
        BookAccess access(storagecore::LinkedEngine());
        std::vector<BookRecord> records;
        EXPECT_EQ(access.Open(U16(path.empty() ? book : path), true), 0);
        EXPECT_EQ(access.Find({}, true,
                              [&](const BookRecord& r) {
                                  records.push_back(r);
                                  return true;
                              }),
                  0);
        return records;
    }

    static BookRecord Entry(const std::u16string& name, const std::u16string& fax, const std::u16string& org = u"",
                            const std::u16string& mailbox = u"") {
        BookRecord r;
        r.name = name;
        r.fax = fax;
        r.organisation = org;
        r.mailbox = mailbox;
        return r;
    }
    static BookRecord Group(const std::u16string& name, std::vector<uint16_t> members) {
        BookRecord r;
        r.isGroup = true;
        r.name = name;
        r.members = std::move(members);
        return r;
    }

    std::string dir;
    std::string book;
};

TEST_F(NvpbTest, ListsEveryRecordInEachFormat) {
    MakeBook({Entry(u"Anna Lee", u"555 1234", u"Acme, Inc.", u"7"), Entry(u"J\u00f8rgen \"Jo\"", u"+45 1"),
              Group(u"Team", {1, 2})});

    Result table = Nvpb({"list", book});
    EXPECT_EQ(table.exit, 0) << table.err;
    EXPECT_EQ(table.out,
              "id  type   name         fax       organisation  phone  email  mailbox\n"
              "1   entry  Anna Lee     555 1234  Acme, Inc.                  7\n"
              "2   entry  J\xc3\xb8rgen \"Jo\"  +45 1\n"
              "3   group  Team\n");
    EXPECT_EQ(table.err, "");

    Result csv = Nvpb({"list", book, "--format", "csv", "--entries"});
    EXPECT_EQ(csv.exit, 0);
    EXPECT_EQ(csv.out,
              "id,type,name,fax,organisation,phone,email,mailbox\r\n"
              "1,entry,Anna Lee,555 1234,\"Acme, Inc.\",,,7\r\n"
              "2,entry,\"J\xc3\xb8rgen \"\"Jo\"\"\",+45 1,,,,\r\n");

    Result json = Nvpb({"list", book, "--format=json"});
    EXPECT_EQ(json.exit, 0);
    EXPECT_EQ(json.out,
              "{\"id\":1,\"type\":\"entry\",\"name\":\"Anna Lee\",\"fax\":\"555 1234\",\"organisation\":\"Acme, "
              "Inc.\",\"phone\":\"\",\"email\":\"\",\"mailbox\":\"7\"}\n"
              "{\"id\":2,\"type\":\"entry\",\"name\":\"J\xc3\xb8rgen \\\"Jo\\\"\",\"fax\":\"+45 "
              "1\",\"organisation\":\"\",\"phone\":\"\",\"email\":\"\",\"mailbox\":\"\"}\n"
              "{\"id\":3,\"type\":\"group\",\"name\":\"Team\",\"members\":[1,2]}\n");
}

TEST_F(NvpbTest, SearchFindsWhatTheSearchBoxFinds) {
    MakeBook({Entry(u"Anna Lee", u"1"), Entry(u"Lee Marvin", u"2"), Entry(u"Annabel Smith", u"3"),
              Entry(u"\u00d8rsted", u"4")});
    struct Case {
        const char* search;
        const char* names;
    } cases[] = {
        {"  anna   lee ", "Anna Lee\n"},           // blanks collapse; every word must match
        {"LEE", "Anna Lee\nLee Marvin\n"},          // case does not matter; words start anywhere
        {"ann", "Anna Lee\nAnnabel Smith\n"},       // a trailing wildcard is implied
        {"\xc3\xb8rs", "\xc3\x98rsted\n"},          // folding beyond ASCII
        {"zz", ""},
        {"", "Anna Lee\nLee Marvin\nAnnabel Smith\n\xc3\x98rsted\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        Result r = Nvpb({"export", book, "-", "--fields", "name", "--record-delimiter", "\\n", "--search", c.search});
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(r.out, c.names);
    }
}

TEST_F(NvpbTest, ShowFindsOneRecordByNameFaxOrId) {
    MakeBook({Entry(u"Anna", u"1"), Entry(u"Anna", u"2"), Entry(u"Bob", u"3"), Group(u"Team", {3})});
    Result byFax = Nvpb({"show", book, "Anna", "2", "--format", "json"});
    EXPECT_EQ(byFax.exit, 0) << byFax.err;
    EXPECT_NE(byFax.out.find("\"id\":2,"), std::string::npos) << byFax.out;

    Result ambiguous = Nvpb({"show", book, "Anna"});
    EXPECT_EQ(ambiguous.exit, 1);
    EXPECT_EQ(ambiguous.out, "");
    EXPECT_NE(ambiguous.err.find("ids 1 2"), std::string::npos) << ambiguous.err;

    // A group shows its members after it.
    Result group = Nvpb({"show", book, "--id", "4", "--format", "csv"});
    EXPECT_EQ(group.exit, 0) << group.err;
    EXPECT_EQ(group.out, "id,type,name,fax,organisation,phone,email,mailbox\r\n4,group,Team,,,,,\r\n3,entry,Bob,3,,,,\r\n");

    Result missing = Nvpb({"show", book, "--id", "99"});
    EXPECT_EQ(missing.exit, 1);
    EXPECT_NE(missing.err.find("no record with id 99"), std::string::npos) << missing.err;
}

TEST_F(NvpbTest, DeleteRemovesTheRecordAndItsMemberships) {
    MakeBook({Entry(u"Anna", u"1"), Entry(u"Bob", u"2"), Group(u"Team", {1, 2})});
    Result r = Nvpb({"delete", book, "Anna"});
    EXPECT_EQ(r.exit, 0) << r.err;
    auto records = ReadBook();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, u"Bob");
    EXPECT_EQ(records[1].members, std::vector<uint16_t>{2});
}

TEST_F(NvpbTest, ExportWritesTheDialogsDelimitedText) {
    MakeBook({Entry(u"Smith, John", u"555 1234", u"Acme"), Entry(u"Zo\u00eb", u"1", u"", u"42"), Group(u"G", {})});
    const std::string file = dir + "/out.csv";
    WriteFile(file, "old contents that must go");

    Result r = Nvpb({"export", book, file});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(file), "\"Smith, John\",555 1234,Acme,,,\r\nZo\xc3\xab,1,,,,42\r\n");

    r = Nvpb({"export", book, file, "--header", "--fields", "fax,name", "--field-delimiter", "\\t",
              "--record-delimiter", "\\n", "--encoding", "ansi"});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(ReadFile(file), "fax\tname\n555 1234\tSmith, John\n1\tZo\xeb\n");
}

TEST_F(NvpbTest, ExitStatusesAndMessages) {
    MakeBook({Entry(u"Anna", u"1")});
    WriteFile(dir + "/junk.xpb", std::string(3000, 'x'));
    struct Case {
        std::vector<std::string> args;
        int exit;
        const char* message;
    } cases[] = {
        {{}, 0, ""},
        {{"frobnicate", book}, 1, "unknown command \"frobnicate\""},
        {{"list"}, 1, "missing BOOK"},
        {{"list", book, "--colour"}, 1, "unknown option \"--colour\""},
        {{"list", book, "--search"}, 1, "\"--search\" needs a value"},
        {{"list", book, "extra"}, 1, "unexpected argument \"extra\""},
        {{"list", book, "--format", "xml"}, 1, "--format is table, csv or json"},
        {{"list", book, "--entries=yes"}, 1, "takes no value"},
        {{"show", book, "Nobody"}, 1, "nothing named \"Nobody\""},
        {{"show", book, "Anna", "--id", "1"}, 1, "not both"},
        {{"show", book, "--id", "x1"}, 1, "--id needs a record id"},
        {{"export", book, dir + "/x.csv", "--fields", "name,age"}, 1, "unknown field \"age\""},
        {{"export", book, dir + "/x.csv", "--field-delimiter", "abcde"}, 1, "1 to 4 characters"},
        {{"list", dir + "/none.xpb"}, 2, "none.xpb: no such file"},
        {{"list", dir + "/junk.xpb"}, 2, "junk.xpb: not a phone book, or a damaged one"},
        {{"list", dir}, 2, ""},
        {{"create", book}, 2, "the file exists"},
        {{"create", dir + "/junk.xpb/new.xpb"}, 2, "new.xpb: no such file"},
        {{"delete", dir + "/junk.xpb", "Anna"}, 2, "junk.xpb:"},
        {{"check", dir + "/junk.xpb"}, 4, "damaged"},
    };
    const std::string before = ReadFile(book);
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        Result r = Nvpb(c.args);
        EXPECT_EQ(r.exit, c.exit) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (c.exit != 0) EXPECT_EQ(r.out.find("id  type"), std::string::npos) << "no data on a failure";
    }
    EXPECT_EQ(ReadFile(book), before) << "a failed command changes nothing";
    EXPECT_EQ(ReadFile(dir + "/junk.xpb"), std::string(3000, 'x'));
}

TEST_F(NvpbTest, HelpForEveryCommand) {
    for (const char* command : {"list", "show", "add", "modify", "delete", "group", "export", "create", "check"}) {
        SCOPED_TRACE(command);
        Result r = Nvpb({command, "--help"});
        EXPECT_EQ(r.exit, 0);
        EXPECT_EQ(r.out.rfind(std::string("usage: nvpb ") + command + " ", 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(NvpbTest, ABookHeldByAnotherEditorIsBusy) {
    MakeBook({Entry(u"Anna", u"1")});
    // Another editor in the middle of a change holds the book's lock byte.
    const int fd = open(book.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0x7FFFFFF0;
    lock.l_len = 1;
    ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
    Result r = Nvpb({"list", book});
    EXPECT_EQ(r.exit, 3);
    EXPECT_NE(r.err.find("in use by another editor"), std::string::npos) << r.err;
    close(fd);
    EXPECT_EQ(Nvpb({"list", book}).exit, 0);
}

TEST_F(NvpbTest, CheckReportsDamageAndChangesNothing) {
    MakeBook({Entry(u"Anna", u"1"), Entry(u"Bob", u"2"), Group(u"Team", {1, 2})});
    Result good = Nvpb({"check", book});
    EXPECT_EQ(good.exit, 0) << good.err;
    EXPECT_EQ(good.out, book + ": 2 entries, 1 groups, current format, no damage found\n");

    // Both meta blocks broken: nothing of the book can be trusted.
    std::string bytes = ReadFile(book);
    bytes[8] ^= 0x40;
    bytes[512 + 8] ^= 0x40;
    WriteFile(book, bytes);
    Result bad = Nvpb({"check", book});
    EXPECT_EQ(bad.exit, 4);
    EXPECT_NE(bad.err.find("damaged"), std::string::npos) << bad.err;
    EXPECT_EQ(ReadFile(book), bytes);
}

TEST_F(NvpbTest, OldFormatBooksReadInTheirCodePage) {
    const std::string old = dir + "/old.pb";
    MakeBook({Entry(u"Caf\u00e9", u"1", u"", u"7")}, false, old);
    Result r = Nvpb({"list", old, "--format", "json"});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out,
              "{\"id\":1,\"type\":\"entry\",\"name\":\"Caf\xc3\xa9\",\"fax\":\"1\",\"organisation\":\"\",\"phone\":"
              "\"\",\"email\":\"\",\"mailbox\":\"7\"}\n");
    Result check = Nvpb({"check", old});
    EXPECT_EQ(check.exit, 0);
    EXPECT_NE(check.out.find("old format"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(NvpbTest, AddAndModifyFollowTheEntryDialogsRules) {
    ASSERT_EQ(Nvpb({"create", book}).exit, 0);
    Result added = Nvpb({"add", book, "--name", "Anna Lee", "--fax", "+45 (1) 234-5", "--organisation", "Acme",
                         "--phone", "555 9", "--email", "anna@acme.test", "--mailbox", "7"});
    EXPECT_EQ(added.exit, 0) << added.err;
    EXPECT_EQ(added.out, "1\n") << "the new id, for a script";

    struct Case {
        std::vector<std::string> args;
        int exit;
        const char* message;
    } refused[] = {
        {{"--name", std::string(32, 'x'), "--fax", "1"}, 1, "--name is too long: at most 31"},
        {{"--name", "Bob", "--fax", std::string(47, '1')}, 1, "--fax is too long: at most 46"},
        {{"--name", "Bob", "--fax", "555-CALL"}, 1, "--fax may not hold \"C\""},
        {{"--name", "Bob", "--fax", "1", "--mailbox", "12a"}, 1, "--mailbox may not hold \"a\""},
        {{"--name", "Bob", "--fax", "1", "--mailbox", "1234"}, 1, "--mailbox is too long: at most 3"},
        {{"--name", "Bob|Ann", "--fax", "1"}, 1, "--name may not hold \"|\""},
        {{"--name", "   ", "--fax", "1"}, 1, "the name is empty"},
        {{"--name", "Bob"}, 1, "add needs --name and --fax"},
        {{"--name", "Anna Lee", "--fax", "+45 (1) 234-5"}, 1, "an entry named \"Anna Lee\" with fax number"},
    };
    for (const Case& c : refused) {
        std::vector<std::string> args = {"add", book};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.message);
        Result r = Nvpb(args);
        EXPECT_EQ(r.exit, c.exit) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // A name of 31 characters beyond the basic plane is counted in UTF-16
    // units, as the dialog's limit counts.
    std::string wide;
    for (int i = 0; i < 16; ++i) wide += "\xf0\x9f\x98\x80";  // 32 units
    EXPECT_EQ(Nvpb({"add", book, "--name", wide, "--fax", "1"}).exit, 1);

    Result changed = Nvpb({"modify", book, "Anna Lee", "--phone", "", "--mailbox", "42", "--name", "Anna B. Lee"});
    EXPECT_EQ(changed.exit, 0) << changed.err;
    auto records = ReadBook();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, u"Anna B. Lee");
    EXPECT_EQ(records[0].fax, u"+45 (1) 234-5");
    EXPECT_EQ(records[0].organisation, u"Acme");
    EXPECT_EQ(records[0].phone, u"");
    EXPECT_EQ(records[0].email, u"anna@acme.test");
    EXPECT_EQ(records[0].mailbox, u"42");

    Result bad = Nvpb({"modify", book, "--id", "1", "--fax", "x"});
    EXPECT_EQ(bad.exit, 1);
    EXPECT_EQ(ReadBook()[0].fax, u"+45 (1) 234-5") << "a refused change stores nothing";
}

TEST_F(NvpbTest, GroupCreatesAddsRemovesAndRenames) {
    MakeBook({Entry(u"Anna", u"1"), Entry(u"Bob", u"2"), Entry(u"Bob", u"3")});
    Result made = Nvpb({"group", book, "[Sales]", "--add", "Anna", "--add", "Bob|3"});
    EXPECT_EQ(made.exit, 0) << made.err;
    EXPECT_NE(made.err.find("group \"Sales\" created"), std::string::npos) << made.err;
    auto records = ReadBook();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_TRUE(records[3].isGroup);
    EXPECT_EQ(records[3].name, u"Sales") << "brackets are the list's, not the name's";
    EXPECT_EQ(records[3].members, (std::vector<uint16_t>{1, 3}));

    Result ambiguous = Nvpb({"group", book, "Sales", "--add", "Bob", "--remove", "Anna"});
    EXPECT_EQ(ambiguous.exit, 1);
    EXPECT_NE(ambiguous.err.find("#2 #3"), std::string::npos) << ambiguous.err;
    EXPECT_EQ(ReadBook()[3].members, (std::vector<uint16_t>{1, 3})) << "nothing changes before every member is known";

    Result changed = Nvpb({"group", book, "Sales", "--add", "#2", "--remove", "Anna", "--rename", "Field Sales"});
    EXPECT_EQ(changed.exit, 0) << changed.err;
    records = ReadBook();
    EXPECT_EQ(records[3].name, u"Field Sales");
    EXPECT_EQ(records[3].members, (std::vector<uint16_t>{3, 2}));

    EXPECT_EQ(Nvpb({"group", book, "Field Sales", "--add", "Carl"}).exit, 1);
    EXPECT_EQ(Nvpb({"group", book, "A|B"}).exit, 1);
    EXPECT_EQ(Nvpb({"group", book, std::string(30, 'g')}).exit, 1);
}

// The program and another editor change one book at the same moment; every
// change of both is in the book afterwards.
TEST_F(NvpbTest, ProgramAndEngineEditingAtOnceLoseNothing) {
    ASSERT_EQ(Nvpb({"create", book}).exit, 0);
    constexpr int kEach = 40;
    const pid_t child = fork();
    if (child == 0) {
        BookAccess access(storagecore::LinkedEngine());
        int failures = access.Open(U16(book), false) != 0;
        for (int i = 0; i < kEach; ++i) {
            BookRecord r = Entry(u"Editor " + U16(std::to_string(i)), u"1");
            int id = 0;
            failures += access.Add(r, &id) != 0;
            usleep(3000);  // spread over the program's runs
        }
        _exit(failures == 0 ? 0 : 1);
    }
    int toolFailures = 0;
    for (int i = 0; i < kEach; ++i)
        toolFailures += Nvpb({"add", book, "--name", "Tool " + std::to_string(i), "--fax", "2"}).exit != 0;
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(toolFailures, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadBook().size(), 2u * kEach);
    EXPECT_EQ(Nvpb({"check", book}).exit, 0);
}

}  // namespace
