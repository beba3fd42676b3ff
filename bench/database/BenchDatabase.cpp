// Times the database's searches of a book of 1000 records (all records, and a
// pattern that selects 5 % of them) and the conversion of an old book of 1000
// records (980 entries, 20 groups of 5 members) into the current format.
#include "../BenchClock.h"
#include "../Samples.h"
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "storage/PhonebookDB.h"

namespace {

// The process id in the folder name keeps runs going on at the same time apart. The path ends in a
// backslash so that file names can be appended directly.
std::wstring TempFolder() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    wchar_t path[MAX_PATH];
    swprintf(path, MAX_PATH, L"%lsnvbench_database_%lu\\", base, GetCurrentProcessId());
    CreateDirectoryW(path, nullptr);
    return path;
}

// Returns the result of AddEntry, which the callers here take as success when it is 0. Names and
// fax numbers too long for the entry's buffers are cut off.
int Add(PhonebookDB& db, const wchar_t* name, const wchar_t* fax) {
    PhonebookEntry entry;
    lstrcpynW(entry.name, name, PBENTRY_NAME_UNITS);
    lstrcpynW(entry.fax, fax, PBENTRY_FAX_UNITS);
    lstrcpyW(entry.organisation, L"Example Trading Company");
    lstrcpyW(entry.email, L"someone@example.com");
    entry.mailbox = 12;
    // The record must have the form of the open book, wide or narrow, so the same entry is
    // converted by one of two paths.
    if (db.IsUnicode()) {
        WPBEPtr record = db.MakeWideEntry();
        PhonebookDB::EntryToRecord(entry, record.get());
        return db.AddEntry(record.get(), false);
    }
    PBEPtr record = db.MakeNarrowEntry();
    PhonebookDB::EntryToRecord(entry, record.get());
    return db.AddEntry(record.get(), false);
}

// 1000 entries; every twentieth name starts with "Zeta".
bool MakeSearchBook(const std::wstring& path) {
    PhonebookDB db;
    db.Initialize(nullptr, false);
    if (!db.Create(path.c_str(), true)) return false;
    for (int i = 0; i < 1000; ++i) {
        wchar_t name[32], fax[16];
        // Multiples of 20 from 0 to 980 get the "Zeta" name: 50 entries, the count that the
        // selective search in main insists on.
        swprintf(name, 32, i % 20 == 0 ? L"Zeta %04d" : L"Entry %04d", i);
        swprintf(fax, 16, L"0301%06d", i);
        if (Add(db, name, fax) != 0) return false;
    }
    return true;
}

// Entries come first because the group members are then given by the name and fax number of
// existing entries.
bool MakeOldBook(const std::wstring& path) {
    PhonebookDB db;
    db.Initialize(nullptr, false);
    if (!db.Create(path.c_str(), false)) return false;
    for (int i = 0; i < 980; ++i) {
        wchar_t name[32], fax[16];
        swprintf(name, 32, L"Entry %04d", i);
        swprintf(fax, 16, L"0301%06d", i);
        if (Add(db, name, fax) != 0) return false;
    }
    for (int g = 0; g < 20; ++g) {
        wchar_t name[32];
        swprintf(name, 32, L"Group %02d", g);
        uint16_t id = 0;
        if (!db.CreateGroup(name, &id, false)) return false;
        for (int m = 0; m < 5; ++m) {
            wchar_t member[32], fax[16];
            // Steps of 49 keep the groups from sharing members. The highest index is 19 * 49 + 4 =
            // 935, below the 980 entries made above. The fax number must follow the same formula
            // as there.
            swprintf(member, 32, L"Entry %04d", g * 49 + m);
            swprintf(fax, 16, L"0301%06d", g * 49 + m);
            if (!db.AddMemberByName(id, member, fax)) return false;
        }
    }
    return true;
}

// Every run's time; a run that fails makes the samples empty.
template <class F>
Samples Runs(int runs, F run) {
    Samples samples;
    for (int i = 0; i < runs; ++i) {
        double start = Now();
        // One failure also discards the times already taken, and main turns the empty result into
        // exit code 1.
        if (!run()) return Samples();
        samples.Add(Now() - start);
    }
    return samples;
}

}  // namespace

int main() {
    const std::wstring folder = TempFolder();
    const std::wstring searchBook = folder + L"search.xpb", oldBook = folder + L"old.pb", newBook = folder + L"old.xpb";
    if (!MakeSearchBook(searchBook) || !MakeOldBook(oldBook)) {
        fprintf(stderr, "bench_database: could not make the books (engine missing?)\n");
        return 1;
    }

    PhonebookDB db;
    db.Initialize(nullptr, false);
    if (!db.Open(searchBook.c_str(), false)) return 1;
    EntryList list;
    Samples all = Runs(21, [&] {
        db.SetSearchText(L"");
        db.FindEntries(list, true);
        // Checking the count inside the run means that a search with a wrong result yields no
        // figure at all.
        return list.size() == 1000;
    });
    Samples selective = Runs(21, [&] {
        // The stored names begin with a capital "Zeta", so the 50 matches also depend on the
        // search ignoring case.
        db.SetSearchText(L"zeta");
        db.FindEntries(list, true);
        return list.size() == 50;
    });
    db.Close();

    Samples convert = Runs(5, [&] {
        // Removes the previous run's output, so that each conversion starts without a target file.
        // The deletion is part of the measured time.
        DeleteFileW(newBook.c_str());
        PhonebookDB target;
        target.Initialize(nullptr, false);
        target.SetFileName(oldBook.c_str());
        return target.ConvertToCurrentFormat();
    });

    // A set emptied by a failed run still prints, with -1 for its times and a count of 0.
    all.Print("database.search_all_1000", 2);
    selective.Print("database.search_5pct_1000", 2);
    convert.Print("database.convert_1000");

    DeleteFileW(searchBook.c_str());
    DeleteFileW(oldBook.c_str());
    DeleteFileW(newBook.c_str());
    // Comes last because RemoveDirectoryW removes only an empty folder.
    RemoveDirectoryW(folder.c_str());
    return all.Count() == 0 || selective.Count() == 0 || convert.Count() == 0 ? 1 : 0;
}
