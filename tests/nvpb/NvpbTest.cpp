// The native nvpb run as a script runs it: a real process on real books and
// files, its exit status, standard output and standard error checked.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/ProgramVersion.h"
#include "storage/core/BookService.h"
#include "storage/core/EntryRules.h"
#include "storage/core/LinkedEngine.h"
#include "transfer/core/TextDecoding.h"

using storagecore::BookRecord;
using storagecore::BookService;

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
    // nothing blocks however much it writes (standard output to `stdoutTo`
    // when set). Standard input is the file `in` when given, or the
    // descriptor inFd; with maxFileBytes no file the program writes may grow
    // beyond it, as on a full disk (the program itself must keep the signal
    // from killing it). A run that hangs is ended after a minute and fails.
    Result Nvpb(const std::vector<std::string>& args, const std::string& in = "", long maxFileBytes = -1,
                int inFd = -1) {
        const std::string out = stdoutTo.empty() ? dir + "/.out" : stdoutTo, err = dir + "/.err";
        const pid_t pid = fork();
        if (pid == 0) {
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(o, 1);
            dup2(e, 2);
            if (!in.empty()) dup2(open(in.c_str(), O_RDONLY), 0);
            if (inFd >= 0) dup2(inFd, 0);
            if (maxFileBytes >= 0) {
                struct rlimit limit = {static_cast<rlim_t>(maxFileBytes), static_cast<rlim_t>(maxFileBytes)};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            alarm(60);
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
        r.out = stdoutTo.empty() ? ReadFile(out) : "";
        r.err = ReadFile(err);
        return r;
    }

    // A book made through the engine directly, not by the program.
    void MakeBook(const std::vector<BookRecord>& records, bool currentFormat = true, const std::string& path = "") {
        BookService access(storagecore::LinkedEngine());
        ASSERT_EQ(access.Create(U16(path.empty() ? book : path), currentFormat), 0);
        for (const BookRecord& r : records) {
            int id = 0;
            ASSERT_EQ(access.Add(r, &id), 0);
            for (uint16_t member : r.members) ASSERT_EQ(access.AddToGroup(id, member), 0);
        }
    }

    std::vector<BookRecord> ReadBook(const std::string& path = "") {
        BookService access(storagecore::LinkedEngine());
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
        r.values[entryrules::kName] = name;
        r.values[entryrules::kFax] = fax;
        r.values[entryrules::kOrganisation] = org;
        r.values[entryrules::kMailbox] = mailbox;
        return r;
    }
    static BookRecord Group(const std::u16string& name, std::vector<uint16_t> members) {
        BookRecord r;
        r.isGroup = true;
        r.values[entryrules::kName] = name;
        r.members = std::move(members);
        return r;
    }

    std::string dir;
    std::string book;
    std::string stdoutTo;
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
        {"  anna   lee ", "Anna Lee\n"},       // blanks collapse; every word must match
        {"LEE", "Anna Lee\nLee Marvin\n"},     // case does not matter; words start anywhere
        {"ann", "Anna Lee\nAnnabel Smith\n"},  // a trailing wildcard is implied
        {"\xc3\xb8rs", "\xc3\x98rsted\n"},     // folding beyond ASCII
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
    EXPECT_EQ(group.out,
              "id,type,name,fax,organisation,phone,email,mailbox\r\n4,group,Team,,,,,\r\n3,entry,Bob,3,,,,\r\n");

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
    EXPECT_EQ(records[0].values[entryrules::kName], u"Bob");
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
        std::string message;
    } cases[] = {
        // No command: the usage goes with the messages, not the data.
        {{}, 1, "usage: nvpb COMMAND BOOK"},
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
        {{"list", dir}, 2, dir + ": Is a directory"},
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
        if (c.exit != 0) EXPECT_EQ(r.out, "") << "no data on a failure";
    }
    EXPECT_EQ(ReadFile(book), before) << "a failed command changes nothing";
    EXPECT_EQ(ReadFile(dir + "/junk.xpb"), std::string(3000, 'x'));
}

TEST_F(NvpbTest, HelpForEveryCommand) {
    for (const char* command : {"list", "show", "add", "modify", "delete", "group", "import", "export", "convert",
                                "create", "check", "compact"}) {
        SCOPED_TRACE(command);
        Result r = Nvpb({command, "--help"});
        EXPECT_EQ(r.exit, 0);
        EXPECT_EQ(r.out.rfind(std::string("usage: nvpb ") + command + " ", 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }
    Result version = Nvpb({"--version"});
    EXPECT_EQ(version.exit, 0);
    EXPECT_EQ(version.out, "nvpb " NV_PROGRAM_VERSION "\n");
    Result help = Nvpb({"--help"});
    EXPECT_EQ(help.exit, 0);
    EXPECT_NE(help.out.find("nvpb --version"), std::string::npos) << help.out;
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

    // Both meta blocks broken, each in both its copies: nothing of the book
    // can be trusted.
    std::string bytes = ReadFile(book);
    for (size_t block : {0, 256, 512, 768}) bytes[block + 8] ^= 0x40;
    WriteFile(book, bytes);
    Result bad = Nvpb({"check", book});
    EXPECT_EQ(bad.exit, 4);
    EXPECT_NE(bad.err.find("damaged"), std::string::npos) << bad.err;
    EXPECT_EQ(ReadFile(book), bytes);
}

// A book with a damaged record: check names what was lost (exit 4) and
// changes nothing; repair writes the intact records into a new book beside
// it, keeping the damaged one, with exit 4 when records were lost and 0
// when the damage cost nothing (one wrong byte is mended).
TEST_F(NvpbTest, CheckNamesWhatDamageLostAndRepairWritesTheIntactRecords) {
    MakeBook(
        {Entry(u"Anna", u"5550101"), Entry(u"Bob", u"5550102"), Entry(u"Carl", u"5550103"), Group(u"Team", {1, 2})});
    const std::string whole = ReadFile(book);
    const std::string bobFax(
        "5\0"
        "5\0"
        "5\0"
        "0\0"
        "1\0"
        "0\0"
        "2\0",
        14);
    const size_t at = whole.find(bobFax);
    ASSERT_NE(at, std::string::npos);
    const std::string repaired = dir + "/team.repaired.xpb";
    struct Case {
        const char* what;
        std::vector<size_t> wrong;  // bytes of Bob's fax number made wrong
        int repairExit;
        const char* told;
    } cases[] = {
        {"two wrong bytes lose Bob", {2, 6}, 4, "lost: entry \"Bob\""},
        {"one wrong byte is mended", {6}, 0, "no record was lost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = whole;
        for (size_t i : c.wrong) bytes[at + i] ^= 0x01;
        WriteFile(book, bytes);
        std::remove(repaired.c_str());

        Result check = Nvpb({"check", book});
        EXPECT_EQ(check.exit, 4) << check.err;
        EXPECT_NE(check.err.find("1 part of the file failed its checks"), std::string::npos) << check.err;
        EXPECT_NE(check.err.find(c.told), std::string::npos) << check.err;
        EXPECT_NE(check.out.find("DAMAGED"), std::string::npos) << check.out;
        EXPECT_EQ(ReadFile(book), bytes) << "check changes nothing";

        Result repair = Nvpb({"repair", book});
        EXPECT_EQ(repair.exit, c.repairExit) << repair.err;
        EXPECT_EQ(ReadFile(book), bytes) << "the damaged book is kept";
        Result again = Nvpb({"check", repaired});
        EXPECT_EQ(again.exit, 0) << again.err;
        const bool lost = c.repairExit != 0;
        EXPECT_EQ(again.out, repaired + (lost ? ": 2 entries, 1 groups" : ": 3 entries, 1 groups") +
                                 ", current format, no damage found\n");
        Result list = Nvpb({"list", repaired});
        EXPECT_EQ(list.out.find("Bob") == std::string::npos, lost) << list.out;
        // Bob's id is not given again.
        Result add = Nvpb({"add", repaired, "--name", "Dora", "--fax", "5550104"});
        EXPECT_EQ(add.exit, 0) << add.err;
        Result show = Nvpb({"list", repaired, "--format", "json"});
        EXPECT_EQ(show.out.find("\"id\":2,\"type\":\"entry\",\"name\":\"Dora\""), std::string::npos) << show.out;

        Result exists = Nvpb({"repair", book});
        EXPECT_EQ(exists.exit, 1) << "an existing book is kept";
        EXPECT_NE(exists.err.find("exists already"), std::string::npos) << exists.err;
    }
    EXPECT_EQ(Nvpb({"repair", book, "--to", book}).exit, 1);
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

    // What the code page lacks would be stored as "?": refused, not changed.
    const std::string before = ReadFile(old);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } refused[] = {
        {{"add", old, "--name", "\xc5\x81ukasz", "--fax", "2"}, "--name \"\xc5\x81ukasz\" holds characters"},
        {{"modify", old, "Caf\xc3\xa9", "--organisation", "\xe5\x8c\x97"}, "--organisation \"\xe5\x8c\x97\""},
        {{"group", old,
          "\xc5\x81\xc3\xb3"
          "d\xc5\xba"},
         "the group name \"\xc5\x81\xc3\xb3"
         "d\xc5\xba\""},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.args[0]);
        Result r = Nvpb(c.args);
        EXPECT_EQ(r.exit, 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_TRUE(ReadFile(old) == before);
    EXPECT_EQ(Nvpb({"add", old, "--name", "Zo\xc3\xab", "--fax", "2"}).exit, 0) << "what the code page holds";
}

}  // namespace

namespace {

TEST_F(NvpbTest, AddAndModifyFollowTheEntryDialogsRules) {
    ASSERT_EQ(Nvpb({"create", book}).exit, 0);
    Result added = Nvpb({"add", book, "--name", "Anna Lee", "--fax", "+45 (1) 234-5", "--organisation", "Acme",
                         "--phone", "555 9", "--email", "anna@acme.test", "--mailbox", "7"});
    EXPECT_EQ(added.exit, 0) << added.err;
    EXPECT_EQ(added.out, "1\n") << "the new id, for a script";
    EXPECT_EQ(ReadBook()[0].values[entryrules::kMailbox], u"007") << "as the editor and the import store it";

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
    EXPECT_EQ(records[0].values[entryrules::kName], u"Anna B. Lee");
    EXPECT_EQ(records[0].values[entryrules::kFax], u"+45 (1) 234-5");
    EXPECT_EQ(records[0].values[entryrules::kOrganisation], u"Acme");
    EXPECT_EQ(records[0].values[entryrules::kPhone], u"");
    EXPECT_EQ(records[0].values[entryrules::kEmail], u"anna@acme.test");
    EXPECT_EQ(records[0].values[entryrules::kMailbox], u"042");

    Result bad = Nvpb({"modify", book, "--id", "1", "--fax", "x"});
    EXPECT_EQ(bad.exit, 1);
    EXPECT_EQ(ReadBook()[0].values[entryrules::kFax], u"+45 (1) 234-5") << "a refused change stores nothing";
}

TEST_F(NvpbTest, GroupCreatesAddsRemovesAndRenames) {
    MakeBook({Entry(u"Anna", u"1"), Entry(u"Bob", u"2"), Entry(u"Bob", u"3")});
    Result made = Nvpb({"group", book, "[Sales]", "--add", "Anna", "--add", "Bob|3"});
    EXPECT_EQ(made.exit, 0) << made.err;
    EXPECT_NE(made.err.find("group \"Sales\" created"), std::string::npos) << made.err;
    auto records = ReadBook();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_TRUE(records[3].isGroup);
    EXPECT_EQ(records[3].values[entryrules::kName], u"Sales") << "brackets are the list's, not the name's";
    EXPECT_EQ(records[3].members, (std::vector<uint16_t>{1, 3}));

    Result ambiguous = Nvpb({"group", book, "Sales", "--add", "Bob", "--remove", "Anna"});
    EXPECT_EQ(ambiguous.exit, 1);
    EXPECT_NE(ambiguous.err.find("#2 #3"), std::string::npos) << ambiguous.err;
    EXPECT_EQ(ReadBook()[3].members, (std::vector<uint16_t>{1, 3})) << "nothing changes before every member is known";

    Result changed = Nvpb({"group", book, "Sales", "--add", "#2", "--remove", "Anna", "--rename", "Field Sales"});
    EXPECT_EQ(changed.exit, 0) << changed.err;
    records = ReadBook();
    EXPECT_EQ(records[3].values[entryrules::kName], u"Field Sales");
    EXPECT_EQ(records[3].members, (std::vector<uint16_t>{3, 2}));

    EXPECT_EQ(Nvpb({"group", book, "Field Sales", "--add", "Carl"}).exit, 1);

    // A name the book would store otherwise is refused, never changed.
    const std::string before = ReadFile(book);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } refused[] = {
        {{"Sales[EU]"}, "the group name may not hold \"[\""},
        {{"Sales]"}, "the group name may not hold \"]\""},
        {{"A|B"}, "the group name may not hold \"|\""},
        {{std::string(30, 'g')}, "the group name is too long: at most 29"},
        {{"[ ]"}, "the group name is empty"},
        {{"Field Sales", "--rename", "Sales [EU]"}, "--rename may not hold \"[\""},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"group", book};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = Nvpb(args);
        EXPECT_EQ(r.exit, 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_TRUE(ReadFile(book) == before) << "nothing made or renamed";
}

// A full book refuses the value, as a duplicate does; the file is sound.
TEST_F(NvpbTest, AFullBookRefusesTheAddNotTheFile) {
    {
        BookService access(storagecore::LinkedEngine());
        ASSERT_EQ(access.Create(U16(book), true), 0);
        ASSERT_EQ(access.BeginBatch(), 0);
        for (int i = 0; i < 999; ++i)
            ASSERT_EQ(access.Add(Entry(u"Filler " + U16(std::to_string(i)), u"9"), nullptr), 0);
        ASSERT_EQ(access.Add(Group(u"Team", {}), nullptr), 0);
        ASSERT_EQ(access.CommitBatch(), 0);
    }
    const std::string before = ReadFile(book);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"add", book, "--name", "Anna", "--fax", "1"},
                                                 std::vector<std::string>{"group", book, "Sales"}}) {
        SCOPED_TRACE(args[0]);
        Result r = Nvpb(args);
        EXPECT_EQ(r.exit, 1) << r.err;
        EXPECT_NE(r.err.find(book + ": the phone book is full (1000 entries and groups)"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_TRUE(ReadFile(book) == before);
    EXPECT_EQ(Nvpb({"group", book, "Team", "--add", "Filler 1"}).exit, 0) << "a full book still takes members";
}

// The program and another editor change one book at the same moment; every
// change of both is in the book afterwards.
TEST_F(NvpbTest, ProgramAndEngineEditingAtOnceLoseNothing) {
    ASSERT_EQ(Nvpb({"create", book}).exit, 0);
    constexpr int kEach = 40;
    const pid_t child = fork();
    if (child == 0) {
        BookService access(storagecore::LinkedEngine());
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

// --- import, export of vCards, convert, compact ------------------------------------

namespace {

// Name and fax number of every entry, one "name|fax" per line.
std::string Entries(const std::vector<BookRecord>& records) {
    std::string out;
    for (const BookRecord& r : records) {
        if (r.isGroup) continue;
        textcore::AppendUtf8(out, r.values[entryrules::kName] + u"|" + r.values[entryrules::kFax]);
        out += "\n";
    }
    return out;
}

std::string Fixture(const std::string& name) {
    return std::string(NVPB_FIXTURES) + "/" + name;
}

// Holds the book's lock byte as another editor in the middle of a change does.
class LockHolder {
public:
    explicit LockHolder(const std::string& path) : m_fd(open(path.c_str(), O_RDWR)) {
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0x7FFFFFF0;
        lock.l_len = 1;
        locked = m_fd >= 0 && fcntl(m_fd, F_OFD_SETLK, &lock) == 0;
    }
    ~LockHolder() {
        if (m_fd >= 0) close(m_fd);
    }
    bool locked = false;

private:
    int m_fd;
};

// The files people have, imported with no option: what the import dialog
// proposes for them is what the tool takes.
TEST_F(NvpbTest, ImportTakesTheProposalOfTheTextCore) {
    struct Case {
        const char* file;
        const char* entries;
        const char* summary;
    } cases[] = {
        // A header row, semicolons, a UTF-8 byte-order mark.
        {"outlook_fr_utf8bom.csv",
         "Fran\xc3\xa7ois Lef\xc3\xa8vre|01 42 00 00 01\nH\xc3\xa9l\xc3\xa8ne Dubois|04 72 00 00 09\n",
         "2 read, 2 added, 0 already in the book, 0 no fax number, 0 invalid, 0 book full"},
        // LF line ends, a contact without a fax number counted apart.
        {"gmail_en_lf.csv", "Priya Raman|+1 415 555 0199\nZo\xc3\xab Kraus|030 555 0002\n",
         "3 read, 2 added, 0 already in the book, 1 no fax number, 0 invalid, 0 book full"},
        // ANSI text without a header's help for the encoding.
        {"outlook_de_ansi.csv", "J\xc3\xbcrgen Gro\xc3\x9f|089 123456\nK\xc3\xa4the \xc3\x96zt\xc3\xbcrk|0711 998877\n",
         "3 read, 2 added, 0 already in the book, 1 no fax number, 0 invalid, 0 book full"},
        // vCard 2.1 from a phone.
        {"android_21.vcf", "Sigr\xc3\xban \xc3\x85str\xc3\xb6m|+46 8 555 000 01\nOlle|08-555 123 45\n",
         "3 read, 2 added, 0 already in the book, 1 no fax number, 0 invalid, 0 book full"},
        // No header row: the field list's order.
        {"no_header_lf.csv", "Ann Archer|555 0001\nBen Baker|555 0003\n",
         "2 read, 2 added, 0 already in the book, 0 no fax number, 0 invalid, 0 book full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(Nvpb({"create", book, "--force"}).exit, 0);
        Result r = Nvpb({"import", book, Fixture(c.file)});
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(r.out, Fixture(c.file) + ": " + c.summary + "\n");
        EXPECT_EQ(Entries(ReadBook()), c.entries);
    }
    // Standard input, read once for the proposal and the rows alike.
    ASSERT_EQ(Nvpb({"create", book, "--force"}).exit, 0);
    Result piped = Nvpb({"import", book, "-"}, Fixture("gmail_en_lf.csv"));
    EXPECT_EQ(piped.exit, 0) << piped.err;
    EXPECT_EQ(Entries(ReadBook()), "Priya Raman|+1 415 555 0199\nZo\xc3\xab Kraus|030 555 0002\n");
}

// The dry run's verdicts are the import dialog's preview, book included
// (a name already there, one twice in the file, a full book), and a real
// import then stores exactly the rows it called added.
TEST_F(NvpbTest, DryRunShowsWhatTheImportThenStoresAndChangesNothing) {
    {
        BookService access(storagecore::LinkedEngine());
        ASSERT_EQ(access.Create(U16(book), true), 0);
        ASSERT_EQ(access.BeginBatch(), 0);
        ASSERT_EQ(access.Add(Entry(u"Anna", u"1"), nullptr), 0);
        for (int i = 0; i < 997; ++i)
            ASSERT_EQ(access.Add(Entry(u"Filler " + U16(std::to_string(i)), u"9"), nullptr), 0);
        ASSERT_EQ(access.CommitBatch(), 0);
    }
    const std::string file = dir + "/in.csv";
    WriteFile(file,
              "Name,Fax,Mailbox\r\n"
              "Anna,1,\r\n"
              "Bob,2,7\r\n"
              "bob,2,\r\n"
              "Carl,,\r\n"
              "Dora,12ab,\r\n"
              "Emil,5,x\r\n"
              "Eve,5,\r\n"
              "Finn,6,\r\n");
    const std::string before = ReadFile(book);
    Result dry = Nvpb({"import", book, file, "--dry-run", "--format", "csv"});
    EXPECT_EQ(dry.exit, 0) << dry.err;
    EXPECT_EQ(dry.out,
              "row,verdict,name,fax,organisation,phone,email,mailbox\r\n"
              "2,already in the book,Anna,1,,,,\r\n"
              "3,added,Bob,2,,,,007\r\n"
              "4,already in the book,bob,2,,,,\r\n"
              "5,no fax number,Carl,,,,,\r\n"
              "6,\"invalid: the fax number holds \"\"a\"\", which a fax number may not hold\",Dora,12ab,,,,\r\n"
              "7,\"invalid: the mailbox holds \"\"x\"\", which a mailbox may not hold\",Emil,5,,,,x\r\n"
              "8,added,Eve,5,,,,\r\n"
              "9,book full,Finn,6,,,,\r\n");
    EXPECT_NE(dry.err.find("dry run, nothing changed: 8 read, 2 added, 2 already in the book, 1 no fax number, 2 "
                           "invalid, 1 book full"),
              std::string::npos)
        << dry.err;
    EXPECT_TRUE(ReadFile(book) == before) << "a dry run writes nothing";

    Result real = Nvpb({"import", book, file});
    EXPECT_EQ(real.exit, 0) << real.err;
    EXPECT_EQ(real.out, file + ": 8 read, 2 added, 2 already in the book, 1 no fax number, 2 invalid, 1 book full\n");
    const auto records = ReadBook();
    ASSERT_EQ(records.size(), 1000u);
    EXPECT_EQ(Entries({records[998], records[999]}), "Bob|2\nEve|5\n");
    // A mailbox of digits is imported in the form the editor shows it.
    EXPECT_EQ(records[998].values[entryrules::kMailbox], u"007");
}

// Each option overrides what was found in the file, and what follows from it
// (the header row under other delimiters) is found again.
TEST_F(NvpbTest, ImportOptionsOverrideTheProposal) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> options;
        const char* entries;
        const char* summary = "";
    } cases[] = {
        {"proposal alone", "Anna,Lee;555 1\r\n", {}, ""},
        {"field delimiter", "Anna,Lee;555 1\r\n", {"--field-delimiter", ";"}, "Anna,Lee|555 1\n"},
        {"record delimiter", "Anna,1;Bob,2", {"--record-delimiter", ";"}, "Anna|1\nBob|2\n"},
        {"a header row taken as data",
         "Name,Fax\r\nAnna,1\r\n",
         {"--header", "no"},
         "Anna|1\n",
         "2 read, 1 added, 0 already in the book, 0 no fax number, 1 invalid"},
        {"header row declared, columns given",
         "id,who,number\r\n7,Anna,1\r\n",
         {"--header", "yes", "--fields", "skip,name,fax"},
         "Anna|1\n"},
        {"columns in another order", "1,Anna\r\n", {"--fields", "fax,name"}, "Anna|1\n"},
        {"first and last name", "Lee,Anna,1\r\n", {"--fields", "last-name,first-name,fax"}, "Anna Lee|1\n"},
        // Commas and semicolons as many: the proposal takes commas and sees no
        // header; under semicolons the first record is one.
        {"a header found again under the given delimiter",
         "Name;Fax;x,y,z\r\nAnna;1;a,b,c\r\n",
         {"--field-delimiter", ";"},
         "Anna|1\n",
         "1 read, 1 added"},
        {"UTF-8 bytes read as ANSI", "Caf\xc3\xa9,1\r\n", {"--encoding", "ansi"}, "Caf\xc3\x83\xc2\xa9|1\n"},
        {"UTF-8 by default", "Caf\xc3\xa9,1\r\n", {}, "Caf\xc3\xa9|1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Nvpb({"create", book, "--force"}).exit, 0);
        const std::string file = dir + "/in.txt";
        WriteFile(file, c.bytes);
        std::vector<std::string> args = {"import", book, file};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Result r = Nvpb(args);
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(Entries(ReadBook()), c.entries) << r.out;
        EXPECT_NE(r.out.find(c.summary), std::string::npos) << r.out;
    }
}

// A nightly list of another system, changed between two days, imported each
// night with --update: changed fax numbers and a renamed company update
// their entries (the names and group memberships the book has stay), a new
// contact is added, one left out of the list stays, and the same list again
// changes nothing. The dry run says what the import then stores.
TEST_F(NvpbTest, ANightlyListImportedWithUpdateKeepsTheBookExact) {
    const auto show = [&] {
        std::string out;
        for (const BookRecord& r : ReadBook()) {
            std::u16string line = U16(std::to_string(r.id)) + u" ";
            for (const std::u16string& v : r.values) line += v + u"|";
            for (uint16_t m : r.members) line += U16(" " + std::to_string(m));
            textcore::AppendUtf8(out, line + u"\n");
        }
        return out;
    };
    const std::vector<std::string> where = {"--update", "--country", "DE", "--area", "030"};
    const auto import = [&](const char* day, std::vector<std::string> more) {
        std::vector<std::string> args = {"import", book, Fixture(day)};
        args.insert(args.end(), where.begin(), where.end());
        args.insert(args.end(), more.begin(), more.end());
        return Nvpb(args);
    };
    ASSERT_EQ(Nvpb({"create", book}).exit, 0);
    Result first = import("nightly_day1.csv", {});
    ASSERT_EQ(first.exit, 0) << first.err;
    EXPECT_EQ(first.out, Fixture("nightly_day1.csv") +
                             ": 4 read, 4 added, 0 updated, 0 already in the book, 0 no fax number, 0 invalid, 0 "
                             "book full, 0 ambiguous\n");
    ASSERT_EQ(Nvpb({"group", book, "Norvo", "--add", "Anna Berg", "--add", "Tom Vogt"}).exit, 0);

    Result dry = import("nightly_day2.csv", {"--dry-run", "--format", "csv"});
    ASSERT_EQ(dry.exit, 0) << dry.err;
    EXPECT_EQ(dry.out,
              "row,verdict,name,fax,organisation,phone,email,mailbox\r\n"
              "2,will change: fax +49 30 5557 1200 \u2192 +49 30 5557 1299,ANNA BERG,+49 30 5557 1299,Norvo GmbH,"
              "030 5557 1000,anna.berg@example.com,\r\n"
              "3,will change: phone \u2192 030 5557 1301,Tom Vogt,(030) 5557-1300,Norvo GmbH,030 5557 1301,"
              "tom.vogt@example.com,\r\n"
              "4,\"will change: fax 089 4411 2200 \u2192 0049 89 4411 2299, organisation Kurz & Partner \u2192 Kurz "
              "Partner mbB\",Lena Kurz,0049 89 4411 2299,Kurz Partner mbB,,,\r\n"
              "5,added,Mira Sommer,0221 998 877,Norvo GmbH,,mira@example.com,\r\n");
    EXPECT_NE(dry.err.find("dry run, nothing changed: 4 read, 1 added, 3 updated, 0 already in the book"),
              std::string::npos)
        << dry.err;

    Result second = import("nightly_day2.csv", {});
    ASSERT_EQ(second.exit, 0) << second.err;
    EXPECT_EQ(second.out, Fixture("nightly_day2.csv") +
                              ": 4 read, 1 added, 3 updated, 0 already in the book, 0 no fax number, 0 invalid, 0 "
                              "book full, 0 ambiguous\n");
    const std::string want =
        "1 Anna Berg|+49 30 5557 1299|Norvo GmbH|030 5557 1000|anna.berg@example.com||\n"
        "2 Tom Vogt|030 5557 1300|Norvo GmbH|030 5557 1301|tom.vogt@example.com||\n"
        "3 Lena Kurz|0049 89 4411 2299|Kurz Partner mbB||||\n"
        "4 Jonas Weber|+49 40 3311 7700|Hafen AG||jonas@example.com||\n"
        "5 Norvo|||||| 1 2\n"
        "6 Mira Sommer|0221 998 877|Norvo GmbH||mira@example.com||\n";
    EXPECT_EQ(show(), want);

    // The next night brings the same list: nothing to change, nothing written.
    const std::string before = ReadFile(book);
    Result third = import("nightly_day2.csv", {});
    ASSERT_EQ(third.exit, 0) << third.err;
    EXPECT_EQ(third.out, Fixture("nightly_day2.csv") +
                             ": 4 read, 0 added, 0 updated, 4 already in the book, 0 no fax number, 0 invalid, 0 "
                             "book full, 0 ambiguous\n");
    EXPECT_TRUE(ReadFile(book) == before) << "an import without a change writes nothing";

    // Without --update the list's changed rows are new entries, but the
    // rows that are entries written differently are already in the book.
    Result plain = Nvpb({"import", book, Fixture("nightly_day1.csv"), "--country", "49", "--area", "30"});
    ASSERT_EQ(plain.exit, 0) << plain.err;
    EXPECT_EQ(plain.out, Fixture("nightly_day1.csv") +
                             ": 4 read, 2 added, 2 already in the book, 0 no fax number, 0 invalid, 0 book full\n");
}

// A file that cannot be read, is not in the form the settings say, or a book
// in use: a message naming the file, a status a script can test, and the
// book as it was.
TEST_F(NvpbTest, ImportErrorsChangeNothing) {
    MakeBook({Entry(u"Anna", u"1")});
    const std::string good = dir + "/good.csv";
    WriteFile(good, "Bob,2\r\n");
    const std::string malformed = dir + "/malformed.csv";
    WriteFile(malformed, "Carl,3\r\nJohn\r\nDora,4\r\n");
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string message;
    } cases[] = {
        {{"import", book, dir + "/none.csv"}, 2, dir + "/none.csv: No such file or directory"},
        {{"import", book, dir}, 2, dir + ": Is a directory"},
        // Opens, but every read fails.
        {{"import", book, "/proc/self/mem"}, 2, "/proc/self/mem: Input/output error"},
        {{"import", book, malformed}, 1, "malformed.csv: record 2 has no field delimiter"},
        {{"import", book, good, "--encoding", "utf-32"}, 1, "--encoding is utf-8, utf-16 or ansi"},
        {{"import", book, good, "--header", "maybe"}, 1, "--header is yes or no"},
        {{"import", book, good, "--fields", "name"}, 1, "--fields needs fax"},
        {{"import", book, good, "--fields", "fax,age"}, 1, "unknown field \"age\""},
        {{"import", book, good, "--format", "json"}, 1, "--format is for the rows of a --dry-run"},
        {{"import", book, Fixture("apple_30.vcf"), "--fields", "name,fax"}, 1, "holds vCards"},
        {{"import", dir + "/none.xpb", good}, 2, "none.xpb: no such file"},
        {{"import", book}, 1, "missing argument"},
        {{"import", book, good, "--country", "Narnia"}, 1, "not \"Narnia\" and \"\""},
        {{"import", book, good, "--country", "49", "--area", "3x"}, 1, "not \"49\" and \"3x\""},
    };
    const std::string before = ReadFile(book);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        Result r = Nvpb(c.args);
        EXPECT_EQ(r.exit, c.exit) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(ReadFile(book) == before) << "the book as it was";
    }

    // The disk is full when the batch is written: nothing of the file is
    // added, and the message names the book and the reason.
    std::string rows;
    for (int i = 0; i < 900; ++i)
        rows += "Person " + std::to_string(i) + ",555 " + std::to_string(i) + ",An organisation with a long name\r\n";
    const std::string large = dir + "/large.csv";
    WriteFile(large, rows);
    Result full = Nvpb({"import", book, large}, "", static_cast<long>(before.size()));
    EXPECT_EQ(full.exit, 2) << full.err;
    EXPECT_NE(full.err.find(book + ": writing failed: File too large; nothing was imported"), std::string::npos)
        << full.err;
    EXPECT_EQ(full.out, "");
    EXPECT_TRUE(ReadFile(book) == before) << "the book as it was";
    EXPECT_EQ(Nvpb({"import", book, large}).exit, 0) << "with room again the same import goes through";
    EXPECT_EQ(ReadBook().size(), 901u);
    const std::string after = ReadFile(book);

    // Another editor holds the book beyond the retry time, for the import
    // and its dry run alike.
    LockHolder other(book);
    ASSERT_TRUE(other.locked);
    for (bool dryRun : {false, true}) {
        std::vector<std::string> args = {"import", book, good};
        if (dryRun) args.push_back("--dry-run");
        Result r = Nvpb(args);
        EXPECT_EQ(r.exit, 3) << r.err;
        EXPECT_NE(r.err.find("in use by another editor"), std::string::npos) << r.err;
    }
    EXPECT_TRUE(ReadFile(book) == after) << "the book as it was";
}

// A read that fails past the first 64 KB, which the proposal read: the file
// is one change, so nothing of it is added, and the message names the file
// and the system's reason. The file is the test's own memory, read through
// /proc/self/mem, with no page mapped after it.
TEST_F(NvpbTest, ReadFailurePastTheProposalAddsNothing) {
    MakeBook({Entry(u"Anna", u"1")});
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::string rows;
    for (int i = 0; rows.size() < 70000; ++i) rows += "Person " + std::to_string(i) + "," + std::to_string(i) + "\n";
    const std::size_t length = (rows.size() + page - 1) / page * page;
    char* area =
        static_cast<char*>(mmap(nullptr, length + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(area, MAP_FAILED);
    ASSERT_EQ(munmap(area + length, page), 0);
    std::memset(area, '\n', length);
    std::memcpy(area, rows.data(), rows.size());
    const int memory = open("/proc/self/mem", O_RDONLY);
    ASSERT_GE(memory, 0);
    ASSERT_EQ(lseek(memory, reinterpret_cast<off_t>(area), SEEK_SET), reinterpret_cast<off_t>(area));
    const std::string before = ReadFile(book);
    const Result r = Nvpb({"import", book, "-"}, "", -1, memory);
    close(memory);
    munmap(area, length);
    EXPECT_EQ(r.exit, 2) << r.err;
    EXPECT_NE(r.err.find("-: Input/output error; nothing was imported"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(ReadFile(book) == before) << "the book as it was";
}

// What the file holds is stored as it holds it, or refused: a file that is
// ASCII for its first 64 KB and has a Windows-1252 letter further on, a
// letter past a field's limit, bytes that are no text in the encoding.
TEST_F(NvpbTest, ImportStoresNothingChanged) {
    MakeBook({});
    // Fewer rows than a book holds.
    std::string ascii;
    for (int i = 0; ascii.size() < 70000; ++i)
        ascii += "Person " + std::to_string(i) + "," + std::to_string(i) +
                 ",An organisation with a long name that fills the first block of the file\n";
    const std::string ansi = dir + "/ansi.csv", utf8 = dir + "/utf8.csv";
    WriteFile(ansi, ascii +
                        "M\xfc"
                        "ller,2\nGus,3,,,,1234x\nIda," +
                        std::string(46, '4') + "x\n");
    WriteFile(utf8, "Zo\xc3\xab,1\n" + ascii +
                        "M\xfc"
                        "ller,2\n");
    const Result a = Nvpb({"import", book, ansi});
    EXPECT_EQ(a.exit, 0) << a.err;
    EXPECT_NE(a.out.find("2 invalid"), std::string::npos) << a.out;
    const Result u = Nvpb({"import", book, utf8});
    EXPECT_EQ(u.exit, 0) << u.err;
    EXPECT_NE(u.out.find("1 invalid"), std::string::npos) << u.out;
    EXPECT_NE(u.err.find("utf8.csv: 1 record holds bytes that are no text in the file's encoding"), std::string::npos)
        << u.err;
    std::vector<std::u16string> names;
    for (const BookRecord& r : ReadBook())
        if (r.values[entryrules::kName].rfind(u"Person", 0) != 0) names.push_back(r.values[entryrules::kName]);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"M\u00fcller", u"Zo\u00eb"}));
}

// vCards written by the tool read back into the same book, and so does its
// CSV with a header row: every value, whatever it holds.
TEST_F(NvpbTest, ExportsReadBackToTheSameBook) {
    BookRecord full = Entry(u"Smith, John; Jr.", u"+1 (555) 123-4", u"Acme \"Tools\", Inc.", u"7");
    full.values[entryrules::kPhone] = u"555 1000";
    full.values[entryrules::kEmail] = u"john@acme.example";
    BookRecord wide = Entry(u"\u738b\u5c0f\u660e \u00c5str\u00f6m \U0001F600", u"0", u"\u5317\u4eac");
    // Edge blanks, commas (dialling pauses in a fax number), semicolons and
    // backslashes.
    BookRecord edges = Entry(u" Edge, A; B\\ ", u"*31#,,555 1234 ", u" Org; x, y\\ ");
    edges.values[entryrules::kPhone] = u" 1,2;3\\n ";
    edges.values[entryrules::kEmail] = u" a,b@x.org ";
    MakeBook({full, wide, Entry(u"Bob\\Backslash", u"2"), edges, Group(u"Team", {1, 2})});
    const auto original = ReadBook();
    for (const std::vector<std::string>& form :
         {std::vector<std::string>{"--format", "vcard"}, std::vector<std::string>{"--header"}}) {
        SCOPED_TRACE(form[0]);
        const std::string file = dir + (form[0] == "--header" ? "/out.csv" : "/out.vcf");
        std::vector<std::string> args = {"export", book, file};
        args.insert(args.end(), form.begin(), form.end());
        Result out = Nvpb(args);
        ASSERT_EQ(out.exit, 0) << out.err;
        const std::string copy = dir + "/copy.xpb";
        ASSERT_EQ(Nvpb({"create", copy, "--force"}).exit, 0);
        Result in = Nvpb({"import", copy, file});
        ASSERT_EQ(in.exit, 0) << in.err;
        const auto back = ReadBook(copy);
        ASSERT_EQ(back.size(), 4u) << "groups are left out";
        for (size_t i = 0; i < back.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(back[i].values[entryrules::kName], original[i].values[entryrules::kName]);
            EXPECT_EQ(back[i].values[entryrules::kFax], original[i].values[entryrules::kFax]);
            EXPECT_EQ(back[i].values[entryrules::kOrganisation], original[i].values[entryrules::kOrganisation]);
            EXPECT_EQ(back[i].values[entryrules::kPhone], original[i].values[entryrules::kPhone]);
            EXPECT_EQ(back[i].values[entryrules::kEmail], original[i].values[entryrules::kEmail]);
            // The book's mailbox is a number: "7" stored by an add reads back
            // from a file as the editor shows it, "007".
            EXPECT_EQ(back[i].values[entryrules::kMailbox],
                      entryrules::MailboxOfNumber(entryrules::MailboxNumber(original[i].values[entryrules::kMailbox])));
        }
    }
    EXPECT_EQ(Nvpb({"export", book, "-", "--format", "vcard"}).out.rfind("BEGIN:VCARD\r\nVERSION:3.0\r\n", 0), 0u);
    Result mixed = Nvpb({"export", book, "-", "--format", "vcard", "--header"});
    EXPECT_EQ(mixed.exit, 1);
    EXPECT_NE(mixed.err.find("--header is for delimited text"), std::string::npos) << mixed.err;
}

// An ANSI export that would write "?" for characters the code page lacks is
// refused, naming how many entries and the first; --allow-loss writes it.
TEST_F(NvpbTest, AnsiExportRefusesToLoseCharacters) {
    MakeBook({Entry(u"Zo\u00eb", u"1"), Entry(u"\u0141ukasz", u"2"), Entry(u"Ann", u"3", u"\u5317\u4eac")});
    const std::string file = dir + "/out.csv";
    WriteFile(file, "kept");
    Result refused = Nvpb({"export", book, file, "--encoding", "ansi"});
    EXPECT_EQ(refused.exit, 1);
    EXPECT_NE(refused.err.find("out.csv: 2 entries hold characters the ANSI code page lacks, the first "
                               "\"\xc5\x81ukasz\"; nothing was written"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(ReadFile(file), "kept");

    Result allowed =
        Nvpb({"export", book, file, "--encoding", "ansi", "--allow-loss", "--fields", "name,organisation"});
    EXPECT_EQ(allowed.exit, 0) << allowed.err;
    EXPECT_EQ(ReadFile(file), "Zo\xeb,\r\n?ukasz,\r\nAnn,??\r\n");
    EXPECT_EQ(Nvpb({"export", book, file, "--allow-loss"}).exit, 1) << "only with ansi";
    EXPECT_EQ(Nvpb({"export", book, file, "--encoding", "ansi", "--fields", "fax"}).exit, 0)
        << "only the fields written count";
}

// The window's conversion: the new book beside the old one (or where told),
// every entry, group and membership, members following their entries to
// the new ids even when the old book lists a group first; the old book only
// read; an existing copy kept unless --force.
TEST_F(NvpbTest, ConvertCopiesTheWholeOldBook) {
    const std::string folder = dir + "/my.books";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string old = folder + "/team.pb";
    {
        BookService access(storagecore::LinkedEngine());
        ASSERT_EQ(access.Create(U16(old), false), 0);
        int group = 0, anna = 0, bob = 0, other = 0;
        ASSERT_EQ(access.Add(Group(u"Sales", {}), &group), 0);
        ASSERT_EQ(access.Add(Entry(u"Anna Caf\u00e9", u"555 1", u"Acme", u"7"), &anna), 0);
        ASSERT_EQ(access.Add(Entry(u"Bob", u"555 2"), &bob), 0);
        ASSERT_EQ(access.Add(Group(u"Empty", {}), &other), 0);
        ASSERT_EQ(access.Remove(anna), 0);  // ids in the new book need not be the old ones
        ASSERT_EQ(access.Add(Entry(u"Anna Caf\u00e9", u"555 1", u"Acme", u"7"), &anna), 0);
        ASSERT_EQ(access.AddToGroup(group, bob), 0);
        ASSERT_EQ(access.AddToGroup(group, anna), 0);
    }
    const std::string oldBytes = ReadFile(old);
    Result r = Nvpb({"convert", old});
    EXPECT_EQ(r.exit, 0) << r.err;
    const std::string converted = folder + "/team.xpb";
    EXPECT_EQ(r.out, old + " -> " + converted + ": 2 entries, 2 groups\n");
    EXPECT_TRUE(ReadFile(old) == oldBytes) << "the old book is only read";
    auto records = ReadBook(converted);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(Entries(records), "Bob|555 2\nAnna Caf\xc3\xa9|555 1\n");
    EXPECT_EQ(records[1].values[entryrules::kMailbox], u"7");
    EXPECT_EQ(records[2].values[entryrules::kName], u"Sales");
    EXPECT_EQ(records[2].members, (std::vector<uint16_t>{uint16_t(records[0].id), uint16_t(records[1].id)}))
        << "members in their order";
    EXPECT_EQ(records[3].values[entryrules::kName], u"Empty");
    EXPECT_EQ(Nvpb({"check", converted}).exit, 0);
    {
        BookService access(storagecore::LinkedEngine());
        ASSERT_EQ(access.Open(U16(converted), true), 0);
        EXPECT_TRUE(access.IsUnicode());
    }

    const std::string copyBytes = ReadFile(converted);
    Result again = Nvpb({"convert", old});
    EXPECT_EQ(again.exit, 2);
    EXPECT_NE(again.err.find("team.xpb: the file exists (--force replaces it)"), std::string::npos) << again.err;
    EXPECT_TRUE(ReadFile(converted) == copyBytes) << "the existing copy is kept";
    EXPECT_EQ(Nvpb({"convert", old, "--force"}).exit, 0);
    EXPECT_EQ(ReadBook(converted).size(), 4u);

    const std::string named = dir + "/named";
    EXPECT_EQ(Nvpb({"convert", old, named}).exit, 0);
    EXPECT_EQ(ReadBook(named).size(), 4u);

    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string message;
    } refused[] = {
        {{"convert", converted}, 1, "team.xpb: already in the current format"},
        {{"convert", old, old}, 1, "the new book would replace the old one"},
        {{"convert", dir + "/none.pb"}, 2, "none.pb: no such file"},
        {{"convert", dir}, 2, dir + ":"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.message);
        Result f = Nvpb(c.args);
        EXPECT_EQ(f.exit, c.exit) << f.err;
        EXPECT_NE(f.err.find(c.message), std::string::npos) << f.err;
    }
    EXPECT_TRUE(ReadFile(old) == oldBytes) << "the old book is only read";
    EXPECT_FALSE(std::ifstream(dir + "/none.xpb").good());

    // The new book takes a group's name without its brackets, as the editor
    // makes groups: "[Team]" then meets "Team", and the copy stops whole.
    const std::string clash = dir + "/clash.pb";
    MakeBook({Entry(u"Anna", u"1"), Group(u"Team", {1}), Group(u"[Team]", {})}, false, clash);
    Result stopped = Nvpb({"convert", clash});
    EXPECT_EQ(stopped.exit, 1) << stopped.err;
    EXPECT_NE(
        stopped.err.find("\"[Team]\" could not be carried over: another record of that name; no new book was made"),
        std::string::npos)
        << stopped.err;
    EXPECT_FALSE(std::ifstream(dir + "/clash.xpb").good()) << "no half-made copy";

    // A full disk while the copy is written: no new book, the old one as it was.
    const std::string fullCopy = dir + "/full.xpb";
    Result full = Nvpb({"convert", old, fullCopy}, "", 2048);
    EXPECT_EQ(full.exit, 2) << full.err;
    EXPECT_NE(full.err.find("full.xpb:"), std::string::npos) << full.err;
    EXPECT_FALSE(std::ifstream(fullCopy).good()) << "no half-made copy";
    EXPECT_TRUE(ReadFile(old) == oldBytes) << "the old book is only read";

    LockHolder other(old);
    ASSERT_TRUE(other.locked);
    const std::string busyCopy = dir + "/busy.xpb";
    Result busy = Nvpb({"convert", old, busyCopy});
    EXPECT_EQ(busy.exit, 3) << busy.err;
    EXPECT_FALSE(std::ifstream(busyCopy).good()) << "no half-made copy";
}

// Compaction rewrites the log of a book with many changes behind it; every
// record, id and membership stays, the file shrinks, and the editor's rules
// for a book in use hold.
TEST_F(NvpbTest, CompactKeepsEveryRecordAndGivesSpaceBack) {
    {
        BookService access(storagecore::LinkedEngine());
        ASSERT_EQ(access.Create(U16(book), true), 0);
        std::vector<int> ids;
        for (int i = 0; i < 400; ++i) {
            int id = 0;
            ASSERT_EQ(access.Add(Entry(u"Person " + U16(std::to_string(i)), u"555 0100",
                                       u"An organisation with a long name to fill the log"),
                                 &id),
                      0);
            ids.push_back(id);
        }
        int group = 0;
        ASSERT_EQ(access.Add(Group(u"Kept", {}), &group), 0);
        ASSERT_EQ(access.AddToGroup(group, ids[399]), 0);
        for (int i = 0; i < 395; ++i) ASSERT_EQ(access.Remove(ids[i]), 0);
    }
    const auto before = ReadBook();
    const long long sizeBefore = static_cast<long long>(ReadFile(book).size());
    Result r = Nvpb({"compact", book});
    EXPECT_EQ(r.exit, 0) << r.err;
    const long long sizeAfter = static_cast<long long>(ReadFile(book).size());
    EXPECT_LT(sizeAfter, sizeBefore);
    EXPECT_EQ(r.out,
              book + ": " + std::to_string(sizeBefore) + " bytes before, " + std::to_string(sizeAfter) + " after\n");
    const auto after = ReadBook();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].id, before[i].id);
        EXPECT_EQ(after[i].values[entryrules::kName], before[i].values[entryrules::kName]);
        EXPECT_EQ(after[i].members, before[i].members);
    }
    EXPECT_EQ(Nvpb({"check", book}).exit, 0);
    EXPECT_EQ(Nvpb({"add", book, "--name", "New", "--fax", "1"}).out, std::to_string(before.back().id + 1) + "\n")
        << "ids are not handed out again";

    WriteFile(dir + "/junk.xpb", std::string(3000, 'x'));
    Result junk = Nvpb({"compact", dir + "/junk.xpb"});
    EXPECT_EQ(junk.exit, 2);
    EXPECT_EQ(ReadFile(dir + "/junk.xpb"), std::string(3000, 'x'));
    LockHolder other(book);
    ASSERT_TRUE(other.locked);
    const std::string held = ReadFile(book);
    EXPECT_EQ(Nvpb({"compact", book}).exit, 3);
    EXPECT_TRUE(ReadFile(book) == held) << "a busy book is not written";
}

// An import and another editor adding at the same moment: the import's
// batch is committed on the newest state, and nothing of either is lost.
TEST_F(NvpbTest, ImportAndAnotherEditorAtOnceLoseNothing) {
    ASSERT_EQ(Nvpb({"create", book}).exit, 0);
    constexpr int kEach = 30, kImports = 10, kRows = 20;
    const pid_t child = fork();
    if (child == 0) {
        BookService access(storagecore::LinkedEngine());
        int failures = access.Open(U16(book), false) != 0;
        for (int i = 0; i < kEach; ++i) {
            failures += access.Add(Entry(u"Editor " + U16(std::to_string(i)), u"1"), nullptr) != 0;
            usleep(5000);
        }
        _exit(failures == 0 ? 0 : 1);
    }
    int toolFailures = 0;
    for (int n = 0; n < kImports; ++n) {
        std::string rows;
        for (int i = 0; i < kRows; ++i) rows += "Import " + std::to_string(n) + "-" + std::to_string(i) + ",2\n";
        const std::string file = dir + "/in" + std::to_string(n) + ".csv";
        WriteFile(file, rows);
        Result r = Nvpb({"import", book, file});
        toolFailures += r.exit != 0 || r.out.find(std::to_string(kRows) + " added") == std::string::npos;
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(toolFailures, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadBook().size(), static_cast<size_t>(kEach + kImports * kRows));
    EXPECT_EQ(Nvpb({"check", book}).exit, 0);
}

}  // namespace

// --- files that are no regular file, output that cannot be written ---------------

namespace {

// A FIFO, a folder or a loop of links where a book should be: the system's
// reason, at once (a FIFO would otherwise hold the program forever), and
// nothing made in its place.
TEST_F(NvpbTest, ABookThatIsNoRegularFileIsToldWithTheSystemsReason) {
    MakeBook({Entry(u"Anna", u"1")});
    const std::string fifo = dir + "/pipe.xpb", loop = dir + "/loop.xpb";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
    const std::string csv = dir + "/in.csv";
    WriteFile(csv, "Bob,2\r\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"list", fifo}, fifo + ": not a regular file"},
        {{"check", fifo}, fifo + ": not a regular file"},
        {{"add", fifo, "--name", "Bob", "--fax", "2"}, fifo + ": not a regular file"},
        {{"import", fifo, csv}, fifo + ": not a regular file"},
        {{"create", fifo, "--force"}, fifo + ": not a regular file"},
        {{"export", book, fifo}, fifo + ": not a regular file"},
        {{"list", dir}, dir + ": Is a directory"},
        {{"check", dir}, dir + ": Is a directory"},
        {{"list", loop}, loop + ": Too many levels of symbolic links"},
        {{"compact", loop}, loop + ": Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        Result r = Nvpb(c.args);
        EXPECT_EQ(r.exit, 2) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is left as it was";
}

// Data that does not reach standard output is a failed command: a full
// disk behind it, and a file-size limit for a file the program writes,
// are told with the system's reason instead of exit 0 or a silent death.
TEST_F(NvpbTest, OutputThatCannotBeWrittenIsAFailure) {
    std::vector<BookRecord> records = {Entry(u"Anna", u"1"), Group(u"Team", {1})};
    for (int i = 0; i < 40; ++i) records.push_back(Entry(u"Person " + U16(std::to_string(i)), u"555 0100", u"Acme"));
    MakeBook(records);
    const std::string csv = dir + "/in.csv";
    WriteFile(csv, "Bob,2\r\n");
    stdoutTo = "/dev/full";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"list", book}, std::vector<std::string>{"show", book, "Team"},
          std::vector<std::string>{"export", book, "-"},
          std::vector<std::string>{"export", book, "-", "--format", "vcard"},
          std::vector<std::string>{"import", book, csv, "--dry-run"}, std::vector<std::string>{"--help"},
          std::vector<std::string>{"--version"}}) {
        SCOPED_TRACE(args[0] + " " + args.back());
        Result r = Nvpb(args);
        EXPECT_EQ(r.exit, 2) << r.err;
        EXPECT_NE(r.err.find("nvpb: standard output cannot be written: No space left on device"), std::string::npos)
            << r.err;
    }
    stdoutTo.clear();

    const std::string file = dir + "/out.csv";
    // The limit lets the message through, not the export.
    Result limited = Nvpb({"export", book, file}, "", 300);
    EXPECT_EQ(limited.exit, 2) << limited.err;
    EXPECT_NE(limited.err.find(file + ": File too large"), std::string::npos) << limited.err;
    EXPECT_FALSE(std::ifstream(file).good()) << "no half-written file";
}

// Bytes that hold no record of the form the file's name says are refused
// alike, whether the name says delimited text or vCards; an empty vCard
// file is an empty list.
TEST_F(NvpbTest, AFileNotInTheFormItsNameSaysImportsNothing) {
    MakeBook({Entry(u"Anna", u"1")});
    const std::string garbage = "\x89PNG\r\n\x1a\n\x01\x02\x03 garbage without a delimiter";
    const std::string before = ReadFile(book);
    for (const char* name : {"/junk.csv", "/junk.vcf"}) {
        SCOPED_TRACE(name);
        WriteFile(dir + name, garbage);
        for (bool dryRun : {false, true}) {
            std::vector<std::string> args = {"import", book, dir + name};
            if (dryRun) args.push_back("--dry-run");
            Result r = Nvpb(args);
            EXPECT_EQ(r.exit, 1) << r.err;
            EXPECT_NE(r.err.find(dir + name + ": "), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("nothing was imported"), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "");
        }
    }
    EXPECT_TRUE(ReadFile(book) == before);
    WriteFile(dir + "/empty.vcf", "\xef\xbb\xbf\r\n");
    Result empty = Nvpb({"import", book, dir + "/empty.vcf"});
    EXPECT_EQ(empty.exit, 0) << empty.err;
    EXPECT_NE(empty.out.find("0 read, 0 added"), std::string::npos) << empty.out;
}

// The table pads by the columns a terminal gives each character: CJK and
// emoji two, a combining accent none; a tab or other control character
// inside a value is shown as a blank.
TEST_F(NvpbTest, TableColumnsLineUpByDisplayWidth) {
    MakeBook({Entry(u"\u738b\u5c0f\u660e", u"1", u"\U0001F600 Ltd"), Entry(u"e\u0301mile", u"22", u"Acme"),
              Entry(u"tab\there", u"3", u"\uff21\uff22"), Entry(u"Bob\x1b[2J", u"4")});
    Result r = Nvpb({"list", book, "--entries"});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out,
              "id  type   name      fax  organisation  phone  email  mailbox\n"
              "1   entry  \xe7\x8e\x8b\xe5\xb0\x8f\xe6\x98\x8e    1    \xf0\x9f\x98\x80 Ltd\n"
              "2   entry  e\xcc\x81mile     22   Acme\n"
              "3   entry  tab here  3    \xef\xbc\xa1\xef\xbc\xa2\n"
              "4   entry  Bob [2J   4\n");
}

// Another editor takes the book's lock after the import's batch began and
// holds it through the commit: busy (3), "nothing was imported", the book
// as it was. Standard input paces the import: once more than the proposal's
// bytes and a pipe's buffer are written, the rows are being read into the
// batch.
TEST_F(NvpbTest, ImportBusyOnlyAtItsCommitExits3) {
    MakeBook({Entry(u"Anna", u"1")});
    const std::string fifo = dir + "/rows.csv";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::string rows;
    for (int i = 0; rows.size() < 256 * 1024; ++i)
        rows += "Person " + std::to_string(i) + ",555 " + std::to_string(i) + "\r\n";
    const std::string before = ReadFile(book);
    // The lock is held until the program has ended, however slowly its
    // retries run.
    int release[2];
    ASSERT_EQ(pipe2(release, O_CLOEXEC), 0);
    const pid_t writer = fork();
    if (writer == 0) {
        // Opens the FIFO once the program has; then, with every byte taken
        // but the pipe's last buffer, the lock is taken and the file ended.
        close(release[1]);
        const int fd = open(fifo.c_str(), O_WRONLY);
        bool ok = fd >= 0 && write(fd, rows.data(), rows.size()) == static_cast<ssize_t>(rows.size());
        LockHolder other(book);
        ok = ok && other.locked;
        close(fd);
        char ended = 0;
        ok = read(release[0], &ended, 1) == 0 && ok;
        _exit(ok ? 0 : 1);
    }
    close(release[0]);
    Result r = Nvpb({"import", book, "-"}, fifo);
    close(release[1]);
    int status = 0;
    waitpid(writer, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the lock was taken after the rows were written";
    EXPECT_EQ(r.exit, 3) << r.err;
    EXPECT_NE(r.err.find(book + ": in use by another editor beyond the retry time; nothing was imported"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(ReadFile(book) == before) << "the book as it was";
}

}  // namespace

// The environment's locale for one run of the program: the default
// dialing location without --country.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* locale) {
        if (const char* old = std::getenv("LC_ALL")) m_old = old;
        setenv("LC_ALL", locale, 1);
    }
    ~ScopedLocale() {
        if (m_old.empty())
            unsetenv("LC_ALL");
        else
            setenv("LC_ALL", m_old.c_str(), 1);
    }

private:
    std::string m_old;
};

// An entry that is the same contact as another (the name folded, the fax
// number in its canonical form for the dialing location) is refused unless
// --allow-duplicate; a shared fax number alone, or the entry itself, is not.
TEST_F(NvpbTest, AddAndModifyRefuseTheSameContact) {
    MakeBook({Entry(u"Anna Lindqvist", u"+49 30 5557-1200"), Entry(u"Bob", u"030 1111")});
    struct Case {
        std::vector<std::string> args;
        const char* locale;
        int exit;
    } cases[] = {
        {{"add", "--name", "anna  LINDQVIST", "--fax", "030 55571200", "--country", "49", "--area", "30"}, "C", 1},
        {{"add", "--name", "Anna Lindqvist", "--fax", "5557 1200", "--country", "DE", "--area", "030"}, "C", 1},
        {{"add", "--name", "Anna Lindqvist", "--fax", "5557 1200", "--country", "49", "--area", "40"}, "C", 0},
        {{"add", "--name", "Carl", "--fax", "+49 30 5557-1200", "--country", "49"}, "C", 0},
        // Without --country the locale's country reads a national number.
        {{"add", "--name", "Anna Lindqvist", "--fax", "030 5557 1200"}, "de_DE.UTF-8", 1},
        {{"add", "--name", "Anna Lindqvist", "--fax", "030 5557 1200"}, "C", 0},
        {{"modify", "Bob", "--name", "Anna Lindqvist", "--fax", "0049 (0)30 55571200", "--country", "49"}, "C", 1},
        {{"modify", "--id", "1", "--fax", "030 55571200", "--country", "49"}, "C", 0},
        {{"add", "--name", "Anna Lindqvist", "--fax", "0301", "--country", "4x9"}, "C", 1},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& a : c.args) trace += a + " ";
        SCOPED_TRACE(trace + c.locale);
        MakeBook({Entry(u"Anna Lindqvist", u"+49 30 5557-1200"), Entry(u"Bob", u"030 1111")});
        std::vector<std::string> args = c.args;
        args.insert(args.begin() + 1, book);
        ScopedLocale locale(c.locale);
        Result r = Nvpb(args);
        EXPECT_EQ(r.exit, c.exit) << r.err;
        EXPECT_EQ(ReadBook().size(), c.exit == 0 && args[0] == "add" ? 3u : 2u);
        if (c.exit != 0 && r.err.find("same contact") != std::string::npos) {
            EXPECT_NE(r.err.find("\"Anna Lindqvist\" (fax +49 30 5557-1200, id 1)"), std::string::npos) << r.err;
            args.push_back("--allow-duplicate");
            Result allowed = Nvpb(args);
            EXPECT_EQ(allowed.exit, 0) << allowed.err;
        }
    }
}

// The sets with their reasons; a shared office fax alone makes none.
TEST_F(NvpbTest, DuplicatesListsTheSetsWithTheirReasons) {
    MakeBook({Entry(u"Anna Lindqvist", u"+49 30 5557-1200"), Entry(u"anna lindqvist", u"030 55571200", u"Norvo"),
              Entry(u"Anna  Lindqvist", u"030 5557 9999"), Entry(u"Bob", u"+49 30 5557-1200"),
              Entry(u"J\u00f6rg", u"1"), Entry(u"Jorg", u"1")});
    Result table = Nvpb({"duplicates", book, "--country", "49", "--area", "30"});
    EXPECT_EQ(table.exit, 0) << table.err;
    EXPECT_EQ(table.out,
              "set  reason                                         id  name             fax               "
              "organisation  phone  email  mailbox\n"
              "1    same name and fax number, written differently  1   Anna Lindqvist   +49 30 5557-1200\n"
              "1    same name and fax number, written differently  2   anna lindqvist   030 55571200      Norvo\n"
              "2    same name, different fax numbers               1   Anna Lindqvist   +49 30 5557-1200\n"
              "2    same name, different fax numbers               2   anna lindqvist   030 55571200      Norvo\n"
              "2    same name, different fax numbers               3   Anna  Lindqvist  030 5557 9999\n"
              "3    same name and fax number, written differently  5   J\xc3\xb6rg             1\n"
              "3    same name and fax number, written differently  6   Jorg             1\n");
    Result json = Nvpb({"duplicates", book, "--format", "json", "--country", "49", "--area", "30"});
    EXPECT_EQ(json.exit, 0) << json.err;
    EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 3);
    EXPECT_NE(json.out.find("\n{\"set\":2,\"reason\":\"same-name-different-fax\",\"entries\":[{\"id\":1,"),
              std::string::npos)
        << json.out;
    EXPECT_EQ(json.out.substr(0, json.out.find('\n') + 1),
              "{\"set\":1,\"reason\":\"same-name-and-fax\",\"entries\":[{\"id\":1,\"name\":\"Anna Lindqvist\",\"fax\":"
              "\"+49 30 5557-1200\",\"organisation\":\"\",\"phone\":\"\",\"email\":\"\",\"mailbox\":\"\"},{\"id\":2,"
              "\"name\":\"anna lindqvist\",\"fax\":\"030 55571200\",\"organisation\":\"Norvo\",\"phone\":\"\","
              "\"email\":\"\",\"mailbox\":\"\"}]}\n");
    EXPECT_EQ(Nvpb({"duplicates", book, "--format", "xml"}).exit, 1);
}

// A dry run tells what the merge then does and changes nothing; the merge
// keeps one record with the more complete values and the others' groups.
// A merge is one change of the book's history: listed by the entry kept,
// and undone whole (the removed entry back under its id, in its groups).
TEST_F(NvpbTest, AMergeIsUndoneWhole) {
    MakeBook({Entry(u"Anna Lindqvist", u"+49 30 5557-1200"), Entry(u"anna lindqvist", u"030 55571200", u"Norvo"),
              Group(u"Sales", {2})});
    std::vector<BookRecord> before = ReadBook();
    std::sort(before.begin(), before.end(), [](const BookRecord& a, const BookRecord& b) { return a.id < b.id; });
    ASSERT_EQ(Nvpb({"merge", book, "1", "2", "--keep", "1", "--country", "49", "--area", "30"}).exit, 0);
    ASSERT_EQ(ReadBook().size(), 2u);
    Result history = Nvpb({"history", book});
    ASSERT_EQ(history.exit, 0) << history.err;
    const std::string newest = history.out.substr(history.out.find('\n') + 1);
    EXPECT_NE(newest.substr(0, newest.find('\n')).find("merge of duplicates into \"Anna Lindqvist\""),
              std::string::npos)
        << history.out;
    Result undone = Nvpb({"undo", book});
    ASSERT_EQ(undone.exit, 0) << undone.err;
    // The restored entry comes back under its id, wherever the engine's
    // walk now finds it.
    std::vector<BookRecord> back = ReadBook();
    std::sort(back.begin(), back.end(), [](const BookRecord& a, const BookRecord& b) { return a.id < b.id; });
    ASSERT_EQ(back.size(), before.size());
    for (size_t i = 0; i < back.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back[i].id, before[i].id);
        EXPECT_EQ(back[i].values, before[i].values);
        EXPECT_EQ(back[i].members, before[i].members);
    }
}

TEST_F(NvpbTest, MergeKeepsOneRecordWithTheOthersGroups) {
    MakeBook({Entry(u"Anna Lindqvist", u"+49 30 5557-1200"), Entry(u"anna lindqvist", u"030 55571200", u"Norvo"),
              Entry(u"Bob", u"+49 30 5557-1200"), Group(u"Team", {1, 3}), Group(u"Sales", {2})});
    const std::vector<BookRecord> before = ReadBook();
    Result dry = Nvpb({"merge", book, "1", "2", "--keep", "1", "--dry-run", "--country", "49", "--area", "30"});
    EXPECT_EQ(dry.exit, 0) << dry.err;
    EXPECT_EQ(dry.out,
              "keep 1\nremove 2\nname: \"Anna Lindqvist\" (from 1; not \"anna lindqvist\")\n"
              "fax: \"+49 30 5557-1200\" (from 1; not \"030 55571200\")\n"
              "organisation: \"Norvo\" (from 2; not \"\")\njoins group \"Sales\"\n");
    EXPECT_EQ(ReadBook().size(), before.size());

    Result merged = Nvpb({"merge", book, "1", "2", "--keep", "1", "--country", "49", "--area", "30"});
    EXPECT_EQ(merged.exit, 0) << merged.err;
    EXPECT_EQ(merged.out, dry.out);
    const std::vector<BookRecord> after = ReadBook();
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0].id, 1);
    EXPECT_EQ(after[0].values[entryrules::kOrganisation], u"Norvo");
    EXPECT_EQ(after[0].values[entryrules::kFax], u"+49 30 5557-1200");
    EXPECT_EQ(after[2].values[entryrules::kName], u"Team");
    EXPECT_EQ(after[2].members, (std::vector<uint16_t>{1, 3}));
    EXPECT_EQ(after[3].values[entryrules::kName], u"Sales");
    EXPECT_EQ(after[3].members, (std::vector<uint16_t>{1}));

    struct Case {
        std::vector<std::string> args;
        const char* message;
    } errors[] = {
        {{"1", "9"}, "no entry with id 9"}, {{"1", "1"}, "at least two different ids"},
        {{"1", "x"}, "not \"x\""},          {{"1", "3", "--keep", "4"}, "not among those merged"},
        {{"1", "4"}, "no entry with id 4"},  // a group is no entry
    };
    for (const Case& c : errors) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"merge", book};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = Nvpb(args);
        EXPECT_EQ(r.exit, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(ReadBook().size(), 4u);
    }
}

namespace {

// The editor's own changes, as the editor makes them through the book
// service: an entry, its rename and an import of three contacts.
void EditorChanges(const std::string& path) {
    BookService editor(storagecore::LinkedEngine());
    ASSERT_EQ(0, editor.Create(U16(path), true));
    editor.SetAuthor(storagecore::ChangeProgram::Editor, u"anna");
    BookRecord r;
    r.values[entryrules::kName] = u"Anna";
    r.values[entryrules::kFax] = u"1";
    int anna = 0;
    ASSERT_EQ(0, editor.Add(r, &anna));
    r.values[entryrules::kName] = u"Anna Lindqvist";
    ASSERT_EQ(0, editor.Modify(anna, r));
    ASSERT_EQ(0, editor.BeginBatch());
    for (const char16_t* name : {u"Row A", u"Row B", u"Row C"}) {
        r.values[entryrules::kName] = name;
        ASSERT_EQ(0, editor.Add(r, nullptr));
    }
    ASSERT_EQ(0, editor.CommitBatch());
    editor.EndBatch();
}

}  // namespace

// The editor's import undone by nvpb after the editor closed: the history
// names who did what, a dry run lists and changes nothing, the undo is a
// change of its own.
TEST_F(NvpbTest, HistoryAndUndoOfTheEditorsImport) {
    EditorChanges(book);
    Result r = Nvpb({"history", book});
    ASSERT_EQ(0, r.exit) << r.err;
    std::istringstream lines(r.out);
    std::string header, newest, older;
    std::getline(lines, header);
    std::getline(lines, newest);
    std::getline(lines, older);
    EXPECT_EQ(0u, header.find("number")) << r.out;
    EXPECT_EQ(0u, newest.find("3 ")) << r.out;
    EXPECT_NE(std::string::npos, newest.find("anna")) << r.out;
    EXPECT_NE(std::string::npos, newest.find("editor")) << r.out;
    EXPECT_NE(std::string::npos, newest.find("import of 3 contacts")) << r.out;
    EXPECT_NE(std::string::npos, older.find("changes to \"Anna Lindqvist\"")) << r.out;

    r = Nvpb({"history", book, "--format", "json"});
    ASSERT_EQ(0, r.exit) << r.err;
    EXPECT_EQ(0u, r.out.find("{\"number\":3,")) << r.out;
    EXPECT_EQ(3, std::count(r.out.begin(), r.out.end(), '\n'));

    const std::string before = ReadFile(book);
    r = Nvpb({"undo", book, "--dry-run"});
    ASSERT_EQ(0, r.exit) << r.err;
    EXPECT_EQ(3, std::count(r.out.begin(), r.out.end(), '\n')) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("remove entry \"Row B\"")) << r.out;
    EXPECT_EQ(before, ReadFile(book)) << "a dry run writes nothing";

    r = Nvpb({"undo", book});
    ASSERT_EQ(0, r.exit) << r.err;
    ASSERT_EQ(1u, ReadBook().size());
    r = Nvpb({"history", book});
    EXPECT_NE(std::string::npos, r.out.find("undo of import of 3 contacts")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("nvpb")) << r.out;

    // The next undo goes one level further down: the rename.
    r = Nvpb({"undo", book});
    ASSERT_EQ(0, r.exit) << r.err;
    EXPECT_EQ(u"Anna", ReadBook().at(0).values[entryrules::kName]);
}

TEST_F(NvpbTest, UndoRefusedByALaterChangeNamesTheRecord) {
    EditorChanges(book);
    // nvpb renames Anna after the editor did.
    ASSERT_EQ(0, Nvpb({"modify", book, "Anna Lindqvist", "--name", "Anna Berg"}).exit);
    const std::string before = ReadFile(book);
    Result r = Nvpb({"undo", book, "2"});
    EXPECT_EQ(1, r.exit);
    EXPECT_NE(std::string::npos, r.err.find("\"Anna Berg\"")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("later change")) << r.err;
    EXPECT_EQ(before, ReadFile(book));

    struct Case {
        std::vector<std::string> args;
        int exit;
        const char* says;
    } cases[] = {
        {{"undo", book, "99"}, 1, "not in the book's history"},
        {{"undo", book, "two"}, 1, "not a change number"},
        {{"undo", book, "0"}, 1, "not a change number"},
        {{"history", book, "--format", "csv"}, 1, "table or json"},
        {{"undo", dir + "/missing.xpb"}, 2, "missing.xpb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        r = Nvpb(c.args);
        EXPECT_EQ(c.exit, r.exit);
        EXPECT_NE(std::string::npos, r.err.find(c.says)) << r.err;
    }
    EXPECT_EQ(before, ReadFile(book));
}
