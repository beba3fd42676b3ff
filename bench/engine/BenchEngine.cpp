// The engine's storage core side by side with SQLite in its fastest fully
// durable mode (WAL, synchronous=FULL), on the same 1000 records of realistic
// field lengths, on the same disk:
//   add        1000 entries, one durable change each (SQLite: one transaction each)
//   enumerate  all 1000 records into entry buffers (SQLite: one prepared SELECT)
//   search     one pattern matching about 5% (SQLite: LIKE over the same fields)
//   open       open a 1000-record book and read its first record
// and the peak heap use of opening and enumerating 1000 records.
#include <fcntl.h>
#include <sys/stat.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "BookQuery.h"
#include "BookStore.h"
#include "PosixFileIo.h"
#include "TextMatch.h"

using namespace pbcore;

// Heap accounting for the peak memory figure.
namespace {
std::atomic<size_t> g_heapNow{0}, g_heapPeak{0};
}

void* operator new(size_t n) {
    void* p = std::malloc(n + 16);
    if (!p) throw std::bad_alloc();
    *static_cast<size_t*>(p) = n;
    size_t now = g_heapNow += n;
    size_t peak = g_heapPeak.load();
    while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now)) {
    }
    return static_cast<char*>(p) + 16;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    char* base = static_cast<char*>(p) - 16;
    g_heapNow -= *reinterpret_cast<size_t*>(base);
    std::free(base);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Person {
    std::u16string text[kTextFieldCount];
};

std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// 1000 people: 20 family names (so each matches about 5%), realistic
// organisations, numbers and addresses.
std::vector<Person> MakePeople() {
    const char* first[] = {"Anna", "Peter", "Maria", "Thomas", "Julia", "Michael", "Laura", "Daniel",
                           "Sophie", "Stefan", "Emma", "Lukas", "Clara", "Jonas", "Lena", "Felix",
                           "Hannah", "Paul", "Mia", "David", "Sarah", "Simon", "Nina", "Tobias", "Eva"};
    const char* last[] = {"Schmidt", "Meyer", "Weber", "Wagner", "Becker", "Hoffmann", "Koch", "Richter",
                          "Klein", "Wolf", "Neumann", "Schwarz", "Zimmermann", "Braun", "Hartmann",
                          "Lange", "Krause", "Lehmann", "Kaiser", "Fuchs"};
    const char* org[] = {"Nordstern Logistik GmbH", "Alpen Consulting AG", "Rheinland Versicherung",
                         "Stadtwerke Hafenstadt", "Berger Maschinenbau KG", "Sonnenhof Kliniken",
                         "Elbtal Immobilien", "Fischer Rechtsanwaelte", "Grunwald Elektrotechnik",
                         "Havel Druckerei", "Isar Software Labs", "Jura Steuerberatung"};
    std::vector<Person> people;
    for (int i = 0; i < 1000; ++i) {
        Person p;
        std::string f = first[i % 25], l = last[(i / 25 + i) % 20];
        p.text[kName] = U(f + " " + l + " " + std::to_string(i));
        char fax[32], phone[32];
        std::snprintf(fax, sizeof fax, "+49 %d %d %04d", 30 + i % 60, 5550000 + i * 7, i);
        std::snprintf(phone, sizeof phone, "+49 %d %d %04d", 30 + i % 60, 5550000 + i * 7, i + 1);
        p.text[kFax] = U(fax);
        p.text[kPhone] = U(phone);
        p.text[kOrganisation] = U(org[i % 12]);
        std::string lower = f + "." + l;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        p.text[kEmail] = U(lower + std::to_string(i) + "@example-company.de");
        if (i % 7 == 0) p.text[kMailbox] = U(std::to_string(100 + i % 900));
        people.push_back(p);
    }
    return people;
}

// An entry buffer as the engine library fills it.
struct EntryBuffer {
    uint16_t id;
    uint8_t kind;
    char16_t name[32], fax[47], fields[5][60];
};

void CopyText(std::u16string_view t, char16_t* buf, size_t size) {
    size_t n = std::min(t.size(), size - 1);
    std::memcpy(buf, t.data(), n * 2);
    std::memset(buf + n, 0, (size - n) * 2);
}

void Fill(EntryBuffer& e, const Record& r) {
    e.id = r.id;
    e.kind = r.kind;
    CopyText(r.Text(kName), e.name, 32);
    CopyText(r.Text(kFax), e.fax, 47);
    for (unsigned f = 0; f < 5; ++f) CopyText(r.Text(kOrganisation + f), e.fields[f], 60);
}

void Fill(EntryBuffer& e, sqlite3_stmt* st) {
    e.id = static_cast<uint16_t>(sqlite3_column_int(st, 0));
    e.kind = static_cast<uint8_t>(sqlite3_column_int(st, 1));
    auto text = [&](int col, char16_t* buf, size_t size) {
        const void* p = sqlite3_column_text16(st, col);
        size_t n = static_cast<size_t>(sqlite3_column_bytes16(st, col)) / 2;
        CopyText(std::u16string_view(static_cast<const char16_t*>(p), n), buf, size);
    };
    text(2, e.name, 32);
    text(3, e.fax, 47);
    for (int f = 0; f < 5; ++f) text(4 + f, e.fields[f], 60);
}

struct OpenBook {
    int fd = -1;
    PosixFileIo* io = nullptr;
    BookStore* store = nullptr;
    BookPtr book;
    explicit OpenBook(const std::string& path, int flags) {
        fd = open(path.c_str(), flags, 0644);
        io = new PosixFileIo(fd);
        store = new BookStore(*io, Windows1252Codec(), false);
    }
    ~OpenBook() {
        delete store;
        delete io;
        close(fd);
    }
};

void Die(const char* what) {
    std::fprintf(stderr, "bench_engine: %s\n", what);
    std::exit(1);
}

double OurAdd(const std::string& path, const std::vector<Person>& people) {
    unlink(path.c_str());
    OpenBook b(path, O_RDWR | O_CREAT | O_TRUNC);
    if (b.store->Create(Format::Wide, &b.book) != Status::Ok) Die("create failed");
    auto t0 = Clock::now();
    for (const Person& p : people) {
        Record r;
        r.SetTexts({p.text[0], p.text[1], p.text[2], p.text[3], p.text[4], p.text[5], p.text[6]});
        uint16_t id;
        if (b.store->Add(&b.book, std::move(r), &id) != Status::Ok) Die("add failed");
    }
    return Ms(Clock::now() - t0);
}

sqlite3* OpenSqlite(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        Die("sqlite open failed");
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
    return db;
}

double SqliteAdd(const std::string& path, const std::vector<Person>& people) {
    unlink(path.c_str());
    unlink((path + "-wal").c_str());
    unlink((path + "-shm").c_str());
    sqlite3* db = OpenSqlite(path);
    sqlite3_exec(db,
                 "CREATE TABLE records(id INTEGER PRIMARY KEY, kind INTEGER, name TEXT, fax TEXT, org TEXT, "
                 "unused TEXT, mailbox TEXT, phone TEXT, email TEXT, members BLOB)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO records(kind,name,fax,org,unused,mailbox,phone,email) VALUES(1,?,?,?,?,?,?,?)",
                       -1, &ins, nullptr);
    auto t0 = Clock::now();
    for (const Person& p : people) {
        for (unsigned f = 0; f < kTextFieldCount; ++f)
            sqlite3_bind_text16(ins, int(f) + 1, p.text[f].data(), int(p.text[f].size() * 2), SQLITE_STATIC);
        if (sqlite3_step(ins) != SQLITE_DONE) Die("sqlite insert failed");
        sqlite3_reset(ins);
    }
    double ms = Ms(Clock::now() - t0);
    sqlite3_finalize(ins);
    sqlite3_close(db);
    return ms;
}

size_t OurEnumerate(OpenBook& b, const std::vector<std::u16string>& patterns, std::vector<EntryBuffer>& out) {
    if (b.store->Load(&b.book) != Status::Ok) Die("load failed");
    out.clear();
    EntryBuffer e;
    for (int i = NextMatch(*b.book, patterns, 0); i >= 0; i = NextMatch(*b.book, patterns, size_t(i) + 1)) {
        Fill(e, *b.book->records[size_t(i)]);
        out.push_back(e);
    }
    return out.size();
}

size_t SqliteQuery(sqlite3_stmt* st, std::vector<EntryBuffer>& out) {
    out.clear();
    EntryBuffer e;
    while (sqlite3_step(st) == SQLITE_ROW) {
        Fill(e, st);
        out.push_back(e);
    }
    sqlite3_reset(st);
    return out.size();
}

void Print(const char* figure, double ours, double theirs) {
    std::printf("engine.%s: %.3f ms\n", figure, ours);
    std::printf("engine.%s sqlite: %.3f ms\n", figure, theirs);
    std::printf("engine.%s ratio: %.2f\n", figure, ours / theirs);
}

std::string ScratchDir(const char* argv0) {
    // Beside the build, on the same disk as the project: /tmp may be a RAM
    // disk, where a flush costs nothing.
    std::string dir(argv0);
    size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
    dir += "/../bench-engine-files";
    mkdir(dir.c_str(), 0755);
    return dir;
}

}  // namespace

int main(int, char** argv) {
    std::string dir = ScratchDir(argv[0]);
    std::string ours = dir + "/bench.xpb", theirs = dir + "/bench.sqlite";
    std::vector<Person> people = MakePeople();

    std::vector<double> addOurs, addTheirs;
    for (int run = 0; run < 3; ++run) {
        addOurs.push_back(OurAdd(ours, people));
        addTheirs.push_back(SqliteAdd(theirs, people));
    }
    Print("add", Median(addOurs), Median(addTheirs));

    OpenBook book(ours, O_RDWR);
    sqlite3* db = OpenSqlite(theirs);
    sqlite3_stmt* all = nullptr;
    sqlite3_prepare_v2(db, "SELECT id,kind,name,fax,org,unused,mailbox,phone,email FROM records ORDER BY id", -1,
                       &all, nullptr);
    std::vector<EntryBuffer> out;
    out.reserve(1001);
    std::vector<double> enumOurs, enumTheirs;
    for (int run = 0; run < 51; ++run) {
        auto t0 = Clock::now();
        if (OurEnumerate(book, {}, out) != 1000) Die("enumeration lost records");
        enumOurs.push_back(Ms(Clock::now() - t0));
        t0 = Clock::now();
        if (SqliteQuery(all, out) != 1000) Die("sqlite enumeration lost records");
        enumTheirs.push_back(Ms(Clock::now() - t0));
    }
    Print("enumerate", Median(enumOurs), Median(enumTheirs));

    sqlite3_stmt* like = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT id,kind,name,fax,org,unused,mailbox,phone,email FROM records WHERE "
                       "name LIKE ?1 OR name LIKE ?2 OR org LIKE ?1 OR org LIKE ?2 OR fax LIKE ?1 OR "
                       "fax LIKE ?2 OR email LIKE ?1 OR email LIKE ?2 ORDER BY id",
                       -1, &like, nullptr);
    sqlite3_bind_text(like, 1, "hartmann%", -1, SQLITE_STATIC);
    sqlite3_bind_text(like, 2, "% hartmann%", -1, SQLITE_STATIC);
    std::vector<double> searchOurs, searchTheirs;
    size_t found = 0, foundTheirs = 0;
    for (int run = 0; run < 51; ++run) {
        auto t0 = Clock::now();
        found = OurEnumerate(book, {Fold(u"Hartmann*")}, out);
        searchOurs.push_back(Ms(Clock::now() - t0));
        t0 = Clock::now();
        foundTheirs = SqliteQuery(like, out);
        searchTheirs.push_back(Ms(Clock::now() - t0));
    }
    if (found != foundTheirs) std::fprintf(stderr, "bench_engine: search found %zu, sqlite %zu\n", found, foundTheirs);
    Print("search", Median(searchOurs), Median(searchTheirs));
    std::printf("engine.search matches: %zu of 1000\n", found);
    sqlite3_finalize(all);
    sqlite3_finalize(like);
    sqlite3_close(db);

    std::vector<double> openOurs, openTheirs;
    for (int run = 0; run < 51; ++run) {
        auto t0 = Clock::now();
        {
            OpenBook b(ours, O_RDWR);
            if (b.store->Load(&b.book) != Status::Ok || b.book->records.empty()) Die("open failed");
            EntryBuffer e;
            Fill(e, *b.book->records[0]);
        }
        openOurs.push_back(Ms(Clock::now() - t0));
        t0 = Clock::now();
        {
            sqlite3* d = OpenSqlite(theirs);
            sqlite3_stmt* first = nullptr;
            sqlite3_prepare_v2(d, "SELECT id,kind,name,fax,org,unused,mailbox,phone,email FROM records ORDER BY id LIMIT 1",
                               -1, &first, nullptr);
            EntryBuffer e;
            if (sqlite3_step(first) != SQLITE_ROW) Die("sqlite open failed");
            Fill(e, first);
            sqlite3_finalize(first);
            sqlite3_close(d);
        }
        openTheirs.push_back(Ms(Clock::now() - t0));
    }
    Print("open", Median(openOurs), Median(openTheirs));

    // Peak heap of opening the book afresh and enumerating every record.
    {
        std::vector<EntryBuffer> buffers;
        buffers.reserve(1001);
        size_t base = g_heapNow.load();
        g_heapPeak = base;
        OpenBook b(ours, O_RDWR);
        OurEnumerate(b, {}, buffers);
        std::printf("engine.enumerate_peak_memory: %zu KiB\n", (g_heapPeak.load() - base + 1023) / 1024);
    }
    return 0;
}
