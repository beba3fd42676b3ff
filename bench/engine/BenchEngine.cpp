// The engine's storage core side by side with SQLite in its fastest fully
// durable mode (WAL, synchronous=FULL), on the same 1000 records of realistic
// field lengths, on the same disk, the two timed in turn sample by sample:
//   add        1000 entries, one durable change each (SQLite: one transaction each)
//   enumerate  open the book afresh through the engine library's wide export
//              and take all 1000 records into the caller's entry buffers, one
//              FindFirstOrNext2 call per record, as the program does (the
//              library's export layer built natively on POSIX files; beside
//              it the same loop on the storage core without the exports);
//              SQLite: open, one prepared SELECT, with its text stored as
//              UTF-8 and as UTF-16, read as UTF-16
//   search     one pattern matching about 5% (SQLite: LIKE over the same fields)
//   open       open a 1000-record book and read its first record, in a process
//              that has opened it before (warm) and as the first open of a
//              fresh process (cold; the file itself is in the system's cache)
// and the peak heap use of opening and enumerating 1000 records through the
// exports, measured in a fresh process so the process-wide read buffer counts.
//   damage_loss  what one damaged byte costs: 1000 random single-byte flips,
//              each in a fresh copy of a 1000-record book made of a snapshot
//              of 500, a batch of 250 and 250 single adds, opened; the
//              records lost per flip, median and worst (and worst outside the
//              header area, the first 1024 bytes)
//   service_add_one  one add through the book service into a book of 999,
//              as the editor adds (with its history entry), beside one
//              durable add of the engine
//   undo_import_1000  undo an import of 1000 contacts through the book
//              service, beside one durable add: with the service that made
//              the import (the editor's Ctrl+Z) and after a fresh open of the
//              book (nvpb undo); and the file's size after 1000 single adds
//              through the service, each with its history entry
// Every figure prints its median, its sample count and its spread.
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

#include <random>

#include "BookQuery.h"
#include "BookStore.h"
#include "MemoryFileIo.h"
#include "PosixFileIo.h"
#include "TextMatch.h"
#include "nvfpd02.h"
#include "storage/core/BookService.h"
#include "storage/core/LinkedEngine.h"

using namespace pbcore;

// Heap accounting for the peak memory figure, only in the fresh process
// that measures it: elsewhere the two atomic updates of every allocation
// would be timed as the program's own cost. Each block says whether it was
// counted, so one allocated before the counting began is freed uncounted.
namespace {
std::atomic<size_t> g_heapNow{0}, g_heapPeak{0};
bool g_heapCounting = false;
}

void* operator new(size_t n) {
    void* p = std::malloc(n + 16);
    if (!p) throw std::bad_alloc();
    size_t* head = static_cast<size_t*>(p);
    head[0] = n;
    head[1] = g_heapCounting;
    if (g_heapCounting) {
        size_t now = g_heapNow += n;
        size_t peak = g_heapPeak.load();
        while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now)) {
        }
    }
    return static_cast<char*>(p) + 16;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    size_t* head = reinterpret_cast<size_t*>(static_cast<char*>(p) - 16);
    if (head[1]) g_heapNow -= head[0];
    std::free(head);
}
void operator delete(void* p, size_t) noexcept {
    operator delete(p);
}

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Samples {
    std::vector<double> v;
    void Add(double ms) { v.push_back(ms); }
    double Median() const {
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
    }
    double Min() const { return *std::min_element(v.begin(), v.end()); }
    double Max() const { return *std::max_element(v.begin(), v.end()); }
};

struct Person {
    std::u16string text[kTextFieldCount];
};

std::u16string U(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// 1000 people: 20 family names (so each matches about 5%), realistic
// organisations, numbers and addresses.
std::vector<Person> MakePeople() {
    const char* first[] = {"Anna",   "Peter", "Maria", "Thomas", "Julia", "Michael", "Laura", "Daniel", "Sophie",
                           "Stefan", "Emma",  "Lukas", "Clara",  "Jonas", "Lena",    "Felix", "Hannah", "Paul",
                           "Mia",    "David", "Sarah", "Simon",  "Nina",  "Tobias",  "Eva"};
    const char* last[] = {"Schmidt",  "Meyer", "Weber",  "Wagner",  "Becker",  "Hoffmann",   "Koch",
                          "Richter",  "Klein", "Wolf",   "Neumann", "Schwarz", "Zimmermann", "Braun",
                          "Hartmann", "Lange", "Krause", "Lehmann", "Kaiser",  "Fuchs"};
    const char* org[] = {"Nordstern Logistik GmbH", "Alpen Consulting AG",    "Rheinland Versicherung",
                         "Stadtwerke Hafenstadt",   "Berger Maschinenbau KG", "Sonnenhof Kliniken",
                         "Elbtal Immobilien",       "Fischer Rechtsanwaelte", "Grunwald Elektrotechnik",
                         "Havel Druckerei",         "Isar Software Labs",     "Jura Steuerberatung"};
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

// One durable add to an empty book, and 1000 adds in one batch committed
// durably (as an import does), on the same file in turn.
double OurAddOne(const std::string& path, const Person& p) {
    unlink(path.c_str());
    OpenBook b(path, O_RDWR | O_CREAT | O_TRUNC);
    if (b.store->Create(Format::Wide, &b.book) != Status::Ok) Die("create failed");
    auto t0 = Clock::now();
    Record r;
    r.SetTexts({p.text[0], p.text[1], p.text[2], p.text[3], p.text[4], p.text[5], p.text[6]});
    uint16_t id;
    if (b.store->Add(&b.book, std::move(r), &id) != Status::Ok) Die("add failed");
    return Ms(Clock::now() - t0);
}

double OurBatchAdd(const std::string& path, const std::vector<Person>& people) {
    unlink(path.c_str());
    OpenBook b(path, O_RDWR | O_CREAT | O_TRUNC);
    if (b.store->Create(Format::Wide, &b.book) != Status::Ok) Die("create failed");
    auto t0 = Clock::now();
    BookStore::Batch batch;
    if (b.store->BeginBatch(&b.book, &batch) != Status::Ok) Die("begin failed");
    for (const Person& p : people) {
        Record r;
        r.SetTexts({p.text[0], p.text[1], p.text[2], p.text[3], p.text[4], p.text[5], p.text[6]});
        uint16_t id;
        if (b.store->BatchAdd(batch, std::move(r), &id) != Status::Ok) Die("batch add failed");
    }
    if (b.store->CommitBatch(&b.book, batch) != Status::Ok) Die("commit failed");
    double ms = Ms(Clock::now() - t0);
    if (b.book->records.size() != people.size()) Die("batch lost records");
    return ms;
}

// The program's way to a book: the book service, which keeps every change's
// history entry in the book.
storagecore::BookRecord RecordOf(const Person& p) {
    storagecore::BookRecord r;
    r.values[entryrules::kName] = p.text[kName];
    r.values[entryrules::kFax] = p.text[kFax];
    r.values[entryrules::kOrganisation] = p.text[kOrganisation];
    r.values[entryrules::kMailbox] = p.text[kMailbox];
    r.values[entryrules::kPhone] = p.text[kPhone];
    r.values[entryrules::kEmail] = p.text[kEmail];
    return r;
}

std::u16string U16Path(const std::string& path) {
    return std::u16string(path.begin(), path.end());
}

// An import of 1000 contacts through the service, then its undo: one read
// of the history, one plan, one batch of 1000 removals with one flush. The
// editor undoes with the service that made the change (Ctrl+Z); nvpb opens
// the book afresh (reopen), so the change is read back from the book.
double ServiceUndoImport(const std::string& path, const std::vector<Person>& people, bool reopen = false) {
    unlink(path.c_str());
    storagecore::BookService book(storagecore::LinkedEngine());
    if (book.Create(U16Path(path), true) != 0) Die("create failed");
    book.SetAuthor(storagecore::ChangeProgram::Editor, u"bench");
    if (book.BeginBatch() != 0) Die("begin failed");
    for (const Person& p : people)
        if (book.Add(RecordOf(p), nullptr) != 0) Die("import add failed");
    if (book.CommitBatch() != 0) Die("import commit failed");
    book.EndBatch();
    if (reopen) {
        book.Close();
        if (book.Open(U16Path(path), false) != 0) Die("open failed");
    }
    storagecore::UndoOutcome outcome;
    auto t0 = Clock::now();
    if (book.Undo(0, false, &outcome) != 0) Die("undo failed");
    double ms = Ms(Clock::now() - t0);
    size_t left = 0;
    book.Find(true, [&](const storagecore::BookRecord&) { return ++left, true; });
    if (left != 0) Die("undo left records");
    return ms;
}

// One add (and its removal, untimed) through the service into a book of
// 999, as the editor adds an entry: the engine's add with its history entry,
// and the records the change reads as it begins.
Samples ServiceAddOne(const std::string& path, const std::vector<Person>& people, int runs) {
    unlink(path.c_str());
    storagecore::BookService book(storagecore::LinkedEngine());
    if (book.Create(U16Path(path), true) != 0) Die("create failed");
    if (book.BeginBatch() != 0) Die("begin failed");
    for (size_t i = 1; i < people.size(); ++i)
        if (book.Add(RecordOf(people[i]), nullptr) != 0) Die("import add failed");
    if (book.CommitBatch() != 0) Die("import commit failed");
    book.EndBatch();
    Samples add;
    for (int run = 0; run < runs; ++run) {
        int id = 0;
        auto t0 = Clock::now();
        if (book.Add(RecordOf(people[0]), &id) != 0) Die("add failed");
        add.Add(Ms(Clock::now() - t0));
        if (book.Remove(id) != 0) Die("remove failed");
    }
    return add;
}

// The file after 1000 single adds through the service (each with its
// history entry), and the same book compacted.
void ServiceSizes(const std::string& path, const std::vector<Person>& people, long long* added, long long* compacted) {
    unlink(path.c_str());
    storagecore::BookService book(storagecore::LinkedEngine());
    if (book.Create(U16Path(path), true) != 0) Die("create failed");
    for (const Person& p : people)
        if (book.Add(RecordOf(p), nullptr) != 0) Die("add failed");
    struct stat st;
    stat(path.c_str(), &st);
    *added = st.st_size;
    if (book.Compact() != 0) Die("compact failed");
    book.Close();
    stat(path.c_str(), &st);
    *compacted = st.st_size;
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

void PrintOne(const std::string& figure, const Samples& s) {
    std::printf("engine.%s: %.3f ms (median of %zu)\n", figure.c_str(), s.Median(), s.v.size());
    std::printf("engine.%s spread: %.3f-%.3f ms\n", figure.c_str(), s.Min(), s.Max());
}

void Print(const char* figure, const Samples& ours, const Samples& theirs, const char* theirName = "sqlite") {
    PrintOne(figure, ours);
    PrintOne(std::string(figure) + " " + theirName, theirs);
    std::printf("engine.%s ratio: %.2f\n", figure, ours.Median() / theirs.Median());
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

// SQLite's copy of the records with its text stored in the given encoding.
void FillSqlite(const std::string& path, const char* encoding, const std::vector<Person>& people) {
    unlink(path.c_str());
    unlink((path + "-wal").c_str());
    unlink((path + "-shm").c_str());
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        Die("sqlite open failed");
    sqlite3_exec(db, (std::string("PRAGMA encoding='") + encoding + "'").c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db,
                 "CREATE TABLE records(id INTEGER PRIMARY KEY, kind INTEGER, name TEXT, fax TEXT, org TEXT, "
                 "unused TEXT, mailbox TEXT, phone TEXT, email TEXT, members BLOB)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO records(kind,name,fax,org,unused,mailbox,phone,email) VALUES(1,?,?,?,?,?,?,?)",
                       -1, &ins, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const Person& p : people) {
        for (unsigned f = 0; f < kTextFieldCount; ++f)
            sqlite3_bind_text16(ins, int(f) + 1, p.text[f].data(), int(p.text[f].size() * 2), SQLITE_STATIC);
        if (sqlite3_step(ins) != SQLITE_DONE) Die("sqlite insert failed");
        sqlite3_reset(ins);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(ins);
    sqlite3_close(db);
}

// Opens the book afresh and hands out one record per call from a cursor, as
// the program's enumeration loop asks the engine library for them.
size_t OurEnumerateFresh(const std::string& path, std::vector<EntryBuffer>& out) {
    OpenBook b(path, O_RDWR);
    if (b.store->Load(&b.book) != Status::Ok) Die("open failed");
    out.clear();
    EntryBuffer e;
    std::vector<std::u16string> none;
    for (size_t cursor = 0;;) {
        int i = NextMatch(*b.book, none, cursor);
        if (i < 0) break;
        Fill(e, *b.book->records[size_t(i)]);
        out.push_back(e);
        cursor = size_t(i) + 1;
    }
    return out.size();
}

// The program's path: the wide open export on the file, then one
// FindFirstOrNext2 call per record into an entry record with the caller's
// field and member buffers.
size_t ExportEnumerateFresh(const std::string& path, std::vector<EntryBuffer>& out) {
    std::u16string name(path.begin(), path.end());
    WPB header;
    int status = -1;
    WPbOpenPhonebook(&header, name.c_str(), 0, &status);
    if (status != 0) Die("export open failed");
    PbWChar fieldBuffers[PB_USER_FIELDS][PB_FIELD_UNITS];
    PbWChar* fields[PB_USER_FIELDS];
    for (unsigned f = 0; f < PB_USER_FIELDS; ++f) fields[f] = fieldBuffers[f];
    static uint16_t members[PB_MAX_MEMBERS];
    WPBE entry = {};
    entry.fields = fields;
    entry.members = members;
    out.clear();
    EntryBuffer e;
    int cursor = -1, done = 0;
    while (WPbFindFirstOrNext2(&header, &entry, nullptr, &cursor, &done)) {
        e.id = entry.id;
        e.kind = entry.kind;
        std::memcpy(e.name, entry.name, sizeof e.name);
        std::memcpy(e.fax, entry.fax, sizeof e.fax);
        std::memcpy(e.fields, fieldBuffers, sizeof e.fields);
        out.push_back(e);
    }
    if (header.engineWord4 != 0) Die("export enumeration failed");
    close(header.hFile);
    return out.size();
}

size_t SqliteEnumerateFresh(const std::string& path, std::vector<EntryBuffer>& out) {
    sqlite3* db = OpenSqlite(path);
    sqlite3_stmt* all = nullptr;
    sqlite3_prepare_v2(db, "SELECT id,kind,name,fax,org,unused,mailbox,phone,email FROM records ORDER BY id", -1, &all,
                       nullptr);
    size_t n = SqliteQuery(all, out);
    sqlite3_finalize(all);
    sqlite3_close(db);
    return n;
}

// The first open of a fresh process, and the peak heap of opening and
// enumerating every record there: "cold_ms peak_bytes" on stdout.
int FreshProcess(const std::string& path) {
    std::vector<EntryBuffer> buffers;
    buffers.reserve(1001);
    size_t base = g_heapNow.load();
    g_heapPeak = base;
    auto t0 = Clock::now();
    {
        OpenBook b(path, O_RDWR);
        if (b.store->Load(&b.book) != Status::Ok || b.book->records.empty()) Die("open failed");
        EntryBuffer e;
        Fill(e, *b.book->records[0]);
    }
    double cold = Ms(Clock::now() - t0);
    // The read buffer the first open made stays with the process and counts.
    g_heapPeak = g_heapNow.load();
    ExportEnumerateFresh(path, buffers);
    std::printf("%.6f %zu\n", cold, g_heapPeak.load() - base);
    return 0;
}

// Runs this program again as a fresh process; its two figures.
bool RunFresh(const std::string& self, const std::string& path, double* cold, size_t* peak) {
    std::string cmd = "'" + self + "' --fresh '" + path + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return false;
    bool ok = std::fscanf(p, "%lf %zu", cold, peak) == 2;
    return pclose(p) == 0 && ok;
}

}  // namespace

// The records a single flipped byte costs, over many flips.
void DamageLoss(const std::vector<Person>& people) {
    MemoryFileIo io;
    BookStore store(io, Windows1252Codec(), false);
    BookPtr book;
    if (store.Create(Format::Wide, &book) != Status::Ok) Die("create failed");
    auto record = [&](int i) {
        Record r;
        r.kind = kKindEntry;
        const Person& p = people[size_t(i)];
        r.SetTexts({p.text[0], p.text[1], p.text[2], p.text[3], p.text[4], p.text[5], p.text[6]});
        return r;
    };
    auto batchOf = [&](int from, int to) {
        BookStore::Batch batch;
        uint16_t id = 0;
        if (store.BeginBatch(&book, &batch) != Status::Ok) Die("batch failed");
        for (int i = from; i < to; ++i)
            if (store.BatchAdd(batch, record(i), &id) != Status::Ok) Die("batch add failed");
        if (store.CommitBatch(&book, batch) != Status::Ok) Die("commit failed");
    };
    batchOf(0, 500);
    if (store.Compact(&book) != Status::Ok) Die("compact failed");
    batchOf(500, 750);
    for (int i = 750; i < 1000; ++i) {
        uint16_t id = 0;
        if (store.Add(&book, record(i), &id) != Status::Ok) Die("add failed");
    }
    const std::vector<uint8_t> image = io.Cached();
    const size_t end = size_t(book->tailEnd);
    std::mt19937 rng(20270104);
    std::vector<double> lost, lostOutside;
    int failed = 0, told = 0;
    for (int flip = 0; flip < 1000; ++flip) {
        std::vector<uint8_t> damaged = image;
        size_t at = rng() % end;
        damaged[at] ^= static_cast<uint8_t>(1 + rng() % 255);
        MemoryFileIo copy(std::move(damaged));
        BookStore reader(copy, Windows1252Codec(), true);
        BookPtr read;
        double n = 1000;
        if (reader.Load(&read) == Status::Ok)
            n = 1000.0 - double(read->records.size());
        else
            ++failed;
        if (read && read->damage) ++told;
        lost.push_back(n);
        if (at >= kDataStart) lostOutside.push_back(n);
    }
    std::sort(lost.begin(), lost.end());
    std::sort(lostOutside.begin(), lostOutside.end());
    std::printf("engine.damage_loss: median %.0f records, worst %.0f, worst outside the header area %.0f "
                "(1000 flips in a book of %zu bytes, %zu of them outside; %d told, %d failed to open)\n",
                lost[lost.size() / 2], lost.back(), lostOutside.empty() ? 0.0 : lostOutside.back(), end,
                lostOutside.size(), told, failed);
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--fresh") {
        g_heapCounting = true;
        return FreshProcess(argv[2]);
    }
    std::string dir = ScratchDir(argv[0]);
    std::string ours = dir + "/bench.xpb", theirs = dir + "/bench.sqlite";
    std::string theirs8 = dir + "/bench-utf8.sqlite", theirs16 = dir + "/bench-utf16.sqlite";
    std::vector<Person> people = MakePeople();
    if (argc == 2 && std::string(argv[1]) == "--damage") {
        DamageLoss(people);
        return 0;
    }
    // The undo alone, many times, for a profiler.
    if (argc == 2 && std::string(argv[1]) == "--undo") {
        Samples undo;
        const bool reopen = std::getenv("NV_BENCH_REOPEN") != nullptr;
        for (int run = 0; run < 201; ++run) undo.Add(ServiceUndoImport(ours, people, reopen));
        PrintOne("undo_import_1000", undo);
        return 0;
    }

    // Durable adds move with the disk's load: many samples, taken in turn.
    Samples addOurs, addTheirs;
    for (int run = 0; run < 11; ++run) {
        addOurs.Add(OurAdd(ours, people));
        addTheirs.Add(SqliteAdd(theirs, people));
    }
    Print("add", addOurs, addTheirs);

    // A batch of 1000 beside one durable add: the whole import at the cost
    // of a few single changes.
    Samples addOne, batchAdd;
    for (int run = 0; run < 11; ++run) {
        addOne.Add(OurAddOne(ours, people[0]));
        batchAdd.Add(OurBatchAdd(ours, people));
    }
    PrintOne("add_one", addOne);
    PrintOne("batch_add_1000", batchAdd);
    std::printf("engine.batch ratio: %.2f\n", batchAdd.Median() / addOne.Median());


    // SQLite stores what it was given as UTF-16 in the database's encoding
    // (UTF-8 unless asked otherwise); both are measured.
    FillSqlite(theirs8, "UTF-8", people);
    FillSqlite(theirs16, "UTF-16le", people);
    std::vector<EntryBuffer> out;
    out.reserve(1001);
    Samples enumOurs, enumCore, enum8, enum16;
    for (int run = 0; run < 51; ++run) {
        auto t0 = Clock::now();
        if (ExportEnumerateFresh(ours, out) != 1000) Die("enumeration lost records");
        enumOurs.Add(Ms(Clock::now() - t0));
        t0 = Clock::now();
        if (OurEnumerateFresh(ours, out) != 1000) Die("enumeration lost records");
        enumCore.Add(Ms(Clock::now() - t0));
        t0 = Clock::now();
        if (SqliteEnumerateFresh(theirs8, out) != 1000) Die("sqlite enumeration lost records");
        enum8.Add(Ms(Clock::now() - t0));
        t0 = Clock::now();
        if (SqliteEnumerateFresh(theirs16, out) != 1000) Die("sqlite enumeration lost records");
        enum16.Add(Ms(Clock::now() - t0));
    }
    Print("enumerate", enumOurs, enum8, "sqlite utf-8");
    PrintOne("enumerate sqlite utf-16", enum16);
    std::printf("engine.enumerate ratio utf-16: %.2f\n", enumOurs.Median() / enum16.Median());
    PrintOne("enumerate core without the exports", enumCore);

    OpenBook book(ours, O_RDWR);
    sqlite3* db = OpenSqlite(theirs);
    sqlite3_stmt* like = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT id,kind,name,fax,org,unused,mailbox,phone,email FROM records WHERE "
                       "name LIKE ?1 OR name LIKE ?2 OR org LIKE ?1 OR org LIKE ?2 OR fax LIKE ?1 OR "
                       "fax LIKE ?2 OR email LIKE ?1 OR email LIKE ?2 ORDER BY id",
                       -1, &like, nullptr);
    sqlite3_bind_text(like, 1, "hartmann%", -1, SQLITE_STATIC);
    sqlite3_bind_text(like, 2, "% hartmann%", -1, SQLITE_STATIC);
    Samples searchOurs, searchTheirs;
    size_t found = 0, foundTheirs = 0;
    for (int run = 0; run < 51; ++run) {
        auto t0 = Clock::now();
        found = OurEnumerate(book, {Fold(u"Hartmann*")}, out);
        searchOurs.Add(Ms(Clock::now() - t0));
        t0 = Clock::now();
        foundTheirs = SqliteQuery(like, out);
        searchTheirs.Add(Ms(Clock::now() - t0));
    }
    if (found != foundTheirs) std::fprintf(stderr, "bench_engine: search found %zu, sqlite %zu\n", found, foundTheirs);
    Print("search", searchOurs, searchTheirs);
    std::printf("engine.search matches: %zu of 1000\n", found);
    sqlite3_finalize(like);
    sqlite3_close(db);

    Samples openOurs, openTheirs;
    for (int run = 0; run < 51; ++run) {
        auto t0 = Clock::now();
        {
            OpenBook b(ours, O_RDWR);
            if (b.store->Load(&b.book) != Status::Ok || b.book->records.empty()) Die("open failed");
            EntryBuffer e;
            Fill(e, *b.book->records[0]);
        }
        openOurs.Add(Ms(Clock::now() - t0));
        t0 = Clock::now();
        {
            sqlite3* d = OpenSqlite(theirs);
            sqlite3_stmt* first = nullptr;
            sqlite3_prepare_v2(
                d, "SELECT id,kind,name,fax,org,unused,mailbox,phone,email FROM records ORDER BY id LIMIT 1", -1,
                &first, nullptr);
            EntryBuffer e;
            if (sqlite3_step(first) != SQLITE_ROW) Die("sqlite open failed");
            Fill(e, first);
            sqlite3_finalize(first);
            sqlite3_close(d);
        }
        openTheirs.Add(Ms(Clock::now() - t0));
    }
    Print("open", openOurs, openTheirs);

    // The first open of a fresh process, and the peak heap there.
    Samples cold, peak;
    std::string self = "/proc/self/exe";
    char resolved[4096];
    ssize_t n = readlink(self.c_str(), resolved, sizeof resolved - 1);
    if (n > 0) self.assign(resolved, size_t(n));
    for (int run = 0; run < 11; ++run) {
        double ms = 0;
        size_t bytes = 0;
        if (!RunFresh(self, ours, &ms, &bytes)) Die("fresh process failed");
        cold.Add(ms);
        peak.Add(double(bytes));
    }
    PrintOne("open cold", cold);
    std::printf("engine.enumerate_peak_memory: %.0f KiB (median of %zu fresh processes, %.0f-%.0f)\n",
                peak.Median() / 1024, peak.v.size(), peak.Min() / 1024, peak.Max() / 1024);
    DamageLoss(people);

    // Last, so that the figures above read the same book as before.
    // Undoing a 1000-contact import beside one durable add: one flush too.
    Samples undoImport, undoReopened, addOneAgain;
    for (int run = 0; run < 21; ++run) {
        addOneAgain.Add(OurAddOne(ours, people[0]));
        undoImport.Add(ServiceUndoImport(ours, people));
        undoReopened.Add(ServiceUndoImport(ours, people, true));
    }
    PrintOne("undo_import_1000", undoImport);
    std::printf("engine.undo_import_1000 ratio: %.2f\n", undoImport.Median() / addOneAgain.Median());
    PrintOne("undo_import_1000 after a fresh open", undoReopened);
    std::printf("engine.undo_import_1000 ratio after a fresh open: %.2f\n",
                undoReopened.Median() / addOneAgain.Median());
    // The editor's add, beside the engine's own durable add.
    Samples serviceAdd = ServiceAddOne(ours, people, 51);
    PrintOne("service_add_one", serviceAdd);
    std::printf("engine.service_add_one ratio to one engine add: %.2f\n", serviceAdd.Median() / addOneAgain.Median());
    long long added = 0, compacted = 0;
    OurAdd(ours, people);
    struct stat bare;
    stat(ours.c_str(), &bare);
    ServiceSizes(ours, people, &added, &compacted);
    std::printf("engine.size_after_1000_adds: %lld bytes (the same records compacted, with their history: %lld; "
                "1000 adds without history: %lld)\n",
                added, compacted, static_cast<long long>(bare.st_size));
    return 0;
}
