// A test-only engine library for cases the real engine cannot show: it
// offers only one of the two function sets (FAKE_WIDE_SET / FAKE_NARROW_SET)
// and forwards every call to the real engine, copied beside it as
// nvfpd02_real.dll. With FAKE_ENDLESS its searches never report the end; with
// FAKE_FAILING_SEARCH every search stops after its first record as the
// engine stops one that cannot read the book (done, and a read fault left in
// the header); with
// FAKE_NESTED_GROUPS the old-format group "All" also lists the group "Sales"
// among its members, as a book written by another program may.
#define NVFPD02_BUILDING
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "engine/include/nvfpd02.h"

namespace {

// Loads the real engine on the first call and keeps the handle for later ones. The path is built
// from this library's own location, not the program's, so the copy lying beside this library is
// the one loaded.
HMODULE RealEngine() {
    static HMODULE real = [] {
        HMODULE self = nullptr;
        // With FROM_ADDRESS the second argument is an address inside the wanted module, not a
        // name. UNCHANGED_REFCOUNT means that the handle need not be released.
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&RealEngine), &self);
        wchar_t path[MAX_PATH];
        DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
        while (length > 0 && path[length - 1] != L'\\') --length;
        // length now stands just behind the last backslash, so only the file name is replaced: for
        // C:\a\nvfpd02.dll it drops from 16 to 5, giving C:\a\nvfpd02_real.dll.
        lstrcpyW(path + length, L"nvfpd02_real.dll");
        return LoadLibraryW(path);
    }();
    return real;
}

// Looks a function up in the real engine by its exported name; F must be the exact type of that
// function, since nothing checks the cast.
template <class F>
F Real(const char* name) {
    // The detour through void (*)() avoids compiler warnings about casting between unlike function
    // types.
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(RealEngine(), name)));
}

}  // namespace

// Defines an exported function that looks up its namesake in the real engine on the first call and
// reuses the pointer afterwards. args and call are passed in parentheses so that their commas do
// not split the macro arguments.
#define FAKE_FORWARD(name, ret, args, call)                       \
    extern "C" __declspec(dllexport) ret NVFPD02_CALL name args { \
        static PFN_##name real = Real<PFN_##name>(#name);         \
        return real call;                                         \
    }

#ifdef FAKE_NARROW_SET
FAKE_FORWARD(PbCreatePhonebook, int, (PB * h, const char* f, int* s), (h, f, s))
FAKE_FORWARD(PbOpenPhonebook, int, (PB * h, const char* f, int r, int* s), (h, f, r, s))
FAKE_FORWARD(PbFreePBE, int, (PB * h, PBE* e), (h, e))
FAKE_FORWARD(PbFindFirstOrNext, int, (PB * h, PBE* e, PbSearchPatternList p, int* c), (h, e, p, c))
#ifdef FAKE_ENDLESS
extern "C" __declspec(dllexport) int NVFPD02_CALL PbFindFirstOrNext2(PB*, PBE* e, PbSearchPatternList, int* c, int* d) {
    *c = *c < 0 ? 1 : *c + 1;
    *d = 0;
    // The cursor doubles as the entry number: a negative one becomes 1, then 1 becomes 2 and so
    // on. The id is its low 16 bits.
    e->id = static_cast<uint16_t>(*c);
    e->kind = PB_KIND_ENTRY;
    snprintf(e->name, PB_NAME_UNITS, "Entry %d", *c);
    snprintf(e->fax, PB_FAX_UNITS, "%d", *c);
    return 1;
}
#elif defined(FAKE_FAILING_SEARCH)
extern "C" __declspec(dllexport) int NVFPD02_CALL
    PbFindFirstOrNext2(PB* h, PBE* e, PbSearchPatternList p, int* c, int* d) {
    static PFN_PbFindFirstOrNext2 real = Real<PFN_PbFindFirstOrNext2>("PbFindFirstOrNext2");
    // A cursor of zero or less is a search that is just starting, so the real engine delivers the
    // first record. A positive cursor ends the search below.
    if (*c <= 0) return real(h, e, p, c, d);
    // Without this word in the header, the done flag and the result 0 would look like an ordinary
    // end of the book.
    h->engineWord4 = PB_STATUS_READ_FAULT;
    *d = 1;
    return 0;
}
#else
FAKE_FORWARD(PbFindFirstOrNext2, int, (PB * h, PBE* e, PbSearchPatternList p, int* c, int* d), (h, e, p, c, d))
#endif
FAKE_FORWARD(PbAddEntry, int, (PB * h, PBE* e, int* s), (h, e, s))
#ifdef FAKE_NESTED_GROUPS
extern "C" __declspec(dllexport) int NVFPD02_CALL
    PbGetEntry(PB* h, PBE* e, const char* n, const char* f, int i, int* s) {
    static PFN_PbGetEntry real = Real<PFN_PbGetEntry>("PbGetEntry");
    int result = real(h, e, n, f, i, s);
    // Acts only on a successful lookup of the group named exactly "All" that still has room for
    // one more member. The change is made in the caller's record, not in the book.
    if (*s == 0 && e->kind == PB_KIND_GROUP && strcmp(e->name, "All") == 0 && e->memberCount < PB_MAX_MEMBERS) {
        const unsigned kFields = 16;
        // A record holds only pointers to its fields and members, so the second lookup needs
        // buffers of its own. They are static and shared by all calls, which is enough because
        // only the id is used afterwards.
        static char fieldData[kFields][PB_FIELD_UNITS];
        static char* fields[kFields];
        static uint16_t members[PB_MAX_MEMBERS];
        for (unsigned k = 0; k < kFields; ++k) fields[k] = fieldData[k];
        PBE sales = {};
        sales.fields = fields;
        sales.members = members;
        int status = -1;
        // A book with more than 16 user fields would not fit the buffers; the lookup is then
        // skipped, status stays -1 and no member is added.
        if (h->userFieldCount <= kFields) real(h, &sales, "Sales", "", -1, &status);
        // The id goes behind the last member: with one member it is written to members[1] and the
        // count becomes 2.
        if (status == 0) e->members[e->memberCount++] = sales.id;
    }
    // Result and status are those of the caller's own lookup, whether or not "Sales" was found.
    return result;
}
#else
FAKE_FORWARD(PbGetEntry, int, (PB * h, PBE* e, const char* n, const char* f, int i, int* s), (h, e, n, f, i, s))
#endif
FAKE_FORWARD(PbAddToGroup, int, (PB * h, int g, int m, int* s), (h, g, m, s))
FAKE_FORWARD(PbModifyEntry, int, (PB * h, int i, PBE* e, int* s), (h, i, e, s))
FAKE_FORWARD(PbRemoveEntry, int, (PB * h, int i, int* s), (h, i, s))
FAKE_FORWARD(PbRemoveFromGroup, int, (PB * h, int g, int m, int* s), (h, g, m, s))
#endif

#ifdef FAKE_WIDE_SET
FAKE_FORWARD(WPbCreatePhonebook, int, (WPB * h, const wchar_t* f, int* s), (h, f, s))
FAKE_FORWARD(WPbOpenPhonebook, int, (WPB * h, const wchar_t* f, int r, int* s), (h, f, r, s))
FAKE_FORWARD(WPbFreePBE, int, (WPB * h, WPBE* e), (h, e))
FAKE_FORWARD(WPbFindFirstOrNext, int, (WPB * h, WPBE* e, PbSearchPatternList p, int* c), (h, e, p, c))
FAKE_FORWARD(WPbAddEntry, int, (WPB * h, WPBE* e, int* s), (h, e, s))
FAKE_FORWARD(WPbGetEntry, int, (WPB * h, WPBE* e, const wchar_t* n, const wchar_t* f, int i, int* s),
             (h, e, n, f, i, s))
FAKE_FORWARD(WPbAddToGroup, int, (WPB * h, int g, int m, int* s), (h, g, m, s))
FAKE_FORWARD(WPbModifyEntry, int, (WPB * h, int i, WPBE* e, int* s), (h, i, e, s))
FAKE_FORWARD(WPbRemoveEntry, int, (WPB * h, int i, int* s), (h, i, s))
FAKE_FORWARD(WPbRemoveFromGroup, int, (WPB * h, int g, int m, int* s), (h, g, m, s))
#ifdef FAKE_ENDLESS
// Every call delivers one more entry and never says that there are no more.
extern "C" __declspec(dllexport) int NVFPD02_CALL
    WPbFindFirstOrNext2(WPB*, WPBE* e, PbSearchPatternList, int* c, int* d) {
    *c = *c < 0 ? 1 : *c + 1;
    *d = 0;
    e->id = static_cast<uint16_t>(*c);
    e->kind = PB_KIND_ENTRY;
    swprintf(e->name, PB_NAME_UNITS, L"Entry %d", *c);
    swprintf(e->fax, PB_FAX_UNITS, L"%d", *c);
    return 1;
}
#elif defined(FAKE_FAILING_SEARCH)
extern "C" __declspec(dllexport) int NVFPD02_CALL
    WPbFindFirstOrNext2(WPB* h, WPBE* e, PbSearchPatternList p, int* c, int* d) {
    static PFN_WPbFindFirstOrNext2 real = Real<PFN_WPbFindFirstOrNext2>("WPbFindFirstOrNext2");
    // Same rule as in the narrow set: the first record comes from the real engine, and any call
    // with a positive cursor reports the read fault.
    if (*c <= 0) return real(h, e, p, c, d);
    h->engineWord4 = PB_STATUS_READ_FAULT;
    *d = 1;
    return 0;
}
#else
FAKE_FORWARD(WPbFindFirstOrNext2, int, (WPB * h, WPBE* e, PbSearchPatternList p, int* c, int* d), (h, e, p, c, d))
#endif
#endif

// The batch calls pass through in every variant: the database's imports and
// conversions go through them.
FAKE_FORWARD(PbBeginBatch, int, (PB * h, PbBatch* b, int* s), (h, b, s))
FAKE_FORWARD(PbBatchAddEntry, int, (PB * h, PbBatch b, PBE* e, int* s), (h, b, e, s))
FAKE_FORWARD(PbCommitBatch, int, (PB * h, PbBatch b, int* s), (h, b, s))
FAKE_FORWARD(WPbBeginBatch, int, (WPB * h, PbBatch* b, int* s), (h, b, s))
FAKE_FORWARD(WPbBatchAddEntry, int, (WPB * h, PbBatch b, WPBE* e, int* s), (h, b, e, s))
FAKE_FORWARD(WPbCommitBatch, int, (WPB * h, PbBatch b, int* s), (h, b, s))
FAKE_FORWARD(PbBatchAddToGroup, int, (PbBatch b, int g, int m, int* s), (b, g, m, s))
FAKE_FORWARD(PbBatchModifyEntry, int, (PB * h, PbBatch b, int i, PBE* e, int* s), (h, b, i, e, s))
FAKE_FORWARD(WPbBatchModifyEntry, int, (WPB * h, PbBatch b, int i, WPBE* e, int* s), (h, b, i, e, s))
FAKE_FORWARD(PbBatchRemoveEntry, int, (PbBatch b, int i, int* s), (b, i, s))
FAKE_FORWARD(PbEndBatch, int, (PbBatch b), (b))
