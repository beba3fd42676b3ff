// nvpb against the sqlite3 shell, each run as a script runs it: a process
// started, doing its work and ended, timed from start to exit. The same 1000
// rows live in a phone book and in an SQLite table. Figures:
//   cli.export_1000        nvpb export BOOK FILE (CSV)
//   cli.export_1000 sqlite3  sqlite3 -csv DB ".once FILE" "SELECT ..."
//   cli.list_search_1000   nvpb list BOOK --search lee
//   cli.list_search_1000 sqlite3  the same rows by LIKE
// with the runs alternated, so both see the same load.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../Samples.h"
#include "storage/core/BookService.h"
#include "storage/core/LinkedEngine.h"

extern char** environ;

namespace {

double NowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs the program with its output to /dev/null; the time from start to exit.
double Timed(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const double start = NowMs();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        fprintf(stderr, "cannot start %s\n", argv[0]);
        exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double elapsed = NowMs() - start;
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "%s failed\n", argv[0]);
        exit(1);
    }
    return elapsed;
}

std::u16string U16(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

struct Row {
    std::string name, fax, organisation, phone, email, mailbox;
};

std::vector<Row> MakeRows() {
    const char* first[] = {"Anna", "Bob", "Carla", "David", "Eva", "Frank", "Greta", "Hans", "Ines", "Jon"};
    const char* last[] = {"Smith", "Lee",  "Meyer", "Novak", "Olsen", "Petit",  "Quinn", "Rossi",  "Sato", "Tanaka",
                          "Ueda",  "Vega", "Weber", "Xu",    "Young", "Zeller", "Brown", "Garcia", "Kim",  "Lopez"};
    const char* org[] = {"Acme", "Globex", "Initech", "Umbrella", "Hooli"};
    std::vector<Row> rows;
    for (int i = 0; i < 1000; ++i) {
        Row r;
        r.name = std::string(first[i % 10]) + " " + last[(i / 10) % 20] + " " + std::to_string(i);
        r.fax = "+49 30 " + std::to_string(1000000 + i * 7);
        r.organisation = org[i % 5];
        r.phone = "030 " + std::to_string(2000000 + i);
        r.email = "user" + std::to_string(i) + "@example.com";
        r.mailbox = i % 3 ? std::to_string(i % 1000) : "";
        rows.push_back(r);
    }
    return rows;
}

std::string Sql(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

void Report(const char* name, const Samples& tool, const Samples& sqlite, const char* ratioName) {
    tool.Print(name, 2);
    sqlite.Print((std::string(name) + " sqlite3").c_str(), 2);
    printf("%s ratio: %.2f\n", ratioName, tool.Median() / sqlite.Median());
}

}  // namespace

int main() {
    char pattern[] = "/tmp/bench-cli-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string book = dir + "/book.xpb", db = dir + "/book.db";
    const std::vector<Row> rows = MakeRows();

    {
        storagecore::BookService access(storagecore::LinkedEngine());
        if (access.Create(U16(book), true) != 0) return 1;
        for (const Row& r : rows) {
            storagecore::BookRecord record;
            record.values[entryrules::kName] = U16(r.name);
            record.values[entryrules::kFax] = U16(r.fax);
            record.values[entryrules::kOrganisation] = U16(r.organisation);
            record.values[entryrules::kPhone] = U16(r.phone);
            record.values[entryrules::kEmail] = U16(r.email);
            record.values[entryrules::kMailbox] = U16(r.mailbox);
            int id = 0;
            if (access.Add(record, &id) != 0) return 1;
        }
    }
    {
        std::string script =
            "CREATE TABLE entries(name TEXT, fax TEXT, organisation TEXT, phone TEXT, email TEXT, "
            "mailbox TEXT);\nBEGIN;\n";
        for (const Row& r : rows)
            script += "INSERT INTO entries VALUES(" + Sql(r.name) + "," + Sql(r.fax) + "," + Sql(r.organisation) + "," +
                      Sql(r.phone) + "," + Sql(r.email) + "," + Sql(r.mailbox) + ");\n";
        script += "COMMIT;\n";
        FILE* sql = fopen((dir + "/load.sql").c_str(), "w");
        fputs(script.c_str(), sql);
        fclose(sql);
        if (std::system((std::string(SQLITE3_SHELL) + " " + db + " < " + dir + "/load.sql").c_str()) != 0) return 1;
    }

    const std::string columns = "SELECT name,fax,organisation,phone,email,mailbox FROM entries";
    const std::vector<std::string> toolExport = {NVPB_PROGRAM, "export", book, dir + "/nvpb.csv"};
    const std::vector<std::string> sqliteExport = {SQLITE3_SHELL, "-csv", db, ".once " + dir + "/sqlite.csv",
                                                   columns + ";"};
    // The search box's words: "lee" at the start of a word of name,
    // organisation, fax number or e-mail address.
    const std::vector<std::string> toolSearch = {NVPB_PROGRAM, "list", book, "--search", "lee"};
    const std::string like = columns +
                             " WHERE name LIKE 'lee%' OR name LIKE '% lee%' OR organisation LIKE 'lee%'"
                             " OR fax LIKE 'lee%' OR email LIKE 'lee%';";
    const std::vector<std::string> sqliteSearch = {SQLITE3_SHELL, db, like};

    Samples exportTool, exportSqlite, searchTool, searchSqlite;
    Timed(toolExport);  // warm the page cache for both
    Timed(sqliteExport);
    for (int run = 0; run < 31; ++run) {
        exportTool.Add(Timed(toolExport));
        exportSqlite.Add(Timed(sqliteExport));
        searchTool.Add(Timed(toolSearch));
        searchSqlite.Add(Timed(sqliteSearch));
    }
    Report("cli.export_1000", exportTool, exportSqlite, "cli.export");
    Report("cli.list_search_1000", searchTool, searchSqlite, "cli.list_search");
    std::system(("rm -rf '" + dir + "'").c_str());
    return 0;
}
