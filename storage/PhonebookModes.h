// The two modes of PhonebookDB as traits, so that every operation is written
// once and runs through the records and the function set of either mode.
// Private to the storage layer.
#pragma once

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <vector>

#include "storage/PhonebookDB.h"
#include "storage/core/EntryRules.h"

// Engine text of at most capacity units (the engine may fill a buffer
// without a terminator).
inline CNvString TextOf(const char* bytes, size_t capacity) {
    return CNvString::FromMultiByte(bytes, static_cast<int>(strnlen(bytes, capacity)));
}
inline CNvString TextOf(const wchar_t* units, size_t capacity) {
    return CNvString(units, static_cast<int>(wcsnlen(units, capacity)));
}

// Writes text into a buffer of capacity units, cut to fit, zero-terminated.
inline void PutText(char* buffer, size_t capacity, const CNvString& text) {
    std::memset(buffer, 0, capacity);
    text.GetAsMultiByte(buffer, static_cast<int>(capacity));
}
inline void PutText(wchar_t* buffer, size_t capacity, const CNvString& text) {
    const std::u16string_view whole(reinterpret_cast<const char16_t*>(text.GetLpcwstr()),
                                    static_cast<size_t>(text.GetLength()));
    const size_t count = entryrules::CutToLimit(whole, capacity - 1).size();
    std::wmemset(buffer, 0, capacity);
    std::wmemcpy(buffer, text.GetLpcwstr(), count);
}

// A text as the narrow set takes it: ANSI, zero-terminated.
class NarrowArgument {
public:
    explicit NarrowArgument(const CNvString& text) : m_bytes(text.GetAsMultiByte()) { m_bytes.push_back(0); }
    const char* Get() const { return m_bytes.data(); }

private:
    std::vector<char> m_bytes;
};

// A file path as the narrow set takes it. The ANSI code page cannot hold
// every path: its best-fit mapping would name another file (or none), so a
// path it cannot hold exactly goes by its short form, and when that does not
// fit either, there is no narrow path at all (Get() is null).
class NarrowPathArgument {
public:
    explicit NarrowPathArgument(const CNvString& path) {
        if (Exact(path)) return;
        CNvString shortPath = ShortForm(path);
        if (shortPath.IsEmpty()) {
            // A file still to be made: its folder's short form and its name.
            const int slash = path.ReverseFind(L'\\');
            if (slash > 0) {
                const CNvString folder = ShortForm(path.Left(slash));
                if (!folder.IsEmpty()) shortPath = folder + path.Mid(slash);
            }
        }
        if (shortPath.IsEmpty() || !Exact(shortPath)) m_bytes.clear();
    }
    const char* Get() const { return m_bytes.empty() ? nullptr : m_bytes.data(); }

private:
    bool Exact(const CNvString& text) {
        m_bytes.clear();
        const int length = text.GetLength();
        if (length == 0) return false;
        BOOL lossy = FALSE;
        const int needed =
            WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.GetLpcwstr(), length, nullptr, 0, nullptr, &lossy);
        if (needed <= 0 || lossy) return false;
        m_bytes.resize(static_cast<size_t>(needed) + 1, 0);
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.GetLpcwstr(), length, m_bytes.data(), needed, nullptr,
                            &lossy);
        if (lossy) m_bytes.clear();
        return !lossy;
    }
    static CNvString ShortForm(const CNvString& path) {
        const DWORD needed = GetShortPathNameW(path.GetLpcwstr(), nullptr, 0);
        if (needed == 0) return CNvString();
        std::vector<wchar_t> buffer(needed + 1);
        const DWORD length = GetShortPathNameW(path.GetLpcwstr(), buffer.data(), needed + 1);
        return length == 0 || length > needed ? CNvString() : CNvString(buffer.data(), static_cast<int>(length));
    }

    std::vector<char> m_bytes;
};

class WideArgument {
public:
    explicit WideArgument(const CNvString& text) : m_text(text) {}
    const wchar_t* Get() const { return m_text.GetLpcwstr(); }

private:
    CNvString m_text;
};

struct NarrowMode {
    using Header = PB;
    using Entry = PBE;
    using Char = char;
    using Functions = NarrowEngineFunctions;
    using Argument = NarrowArgument;
    using PathArgument = NarrowPathArgument;
    using EntryPtr = PBEPtr;
    using MembershipCall = decltype(NarrowEngineFunctions::AddToGroup);
    static const uint16_t kSignature = PB_SIGNATURE_NARROW;
    static const bool kUnicode = false;

    static PB& HeaderOf(PhonebookDB& db) { return db.m_narrowHeader; }
    static Functions* FunctionsOf(PhonebookDB& db) { return db.m_narrowFunctions.get(); }
    static bool IsAvailable(const PhonebookDB& db) { return db.m_narrowAvailable != 0; }
    static PBEPtr& CurrentOf(PhonebookDB& db) { return db.m_narrowCurrent; }
    static SearchPatternList& PatternsOf(PhonebookDB& db) { return db.m_narrowPatterns; }
    static EntryPtr MakeEntry(const PhonebookDB& db) { return db.MakeNarrowEntry(); }
    static PBE* NewEntry(unsigned fieldCount) { return NewPBE(fieldCount); }
    static void ClearEntry(PBE* entry) { ClearPBE(entry); }
    // The file needs the other set.
    static bool NeedsOtherSet(const PB& header) { return header.formatMarker != 0; }
    static void CloseFile(PB& header) { _lclose(static_cast<HFILE>(header.hFile)); }
    static void BeginBatch(EngineBatchFunctions& f, PB* h, PbBatch* b, int* s) { f.PbBeginBatch(h, b, s); }
    static void BatchAdd(EngineBatchFunctions& f, PB* h, PbBatch b, PBE* e, int* s) { f.PbBatchAddEntry(h, b, e, s); }
    static void CommitBatch(EngineBatchFunctions& f, PB* h, PbBatch b, int* s) { f.PbCommitBatch(h, b, s); }
};

struct WideMode {
    using Header = WPB;
    using Entry = WPBE;
    using Char = wchar_t;
    using Functions = WideEngineFunctions;
    using Argument = WideArgument;
    using PathArgument = WideArgument;
    using EntryPtr = WPBEPtr;
    using MembershipCall = decltype(WideEngineFunctions::AddToGroup);
    static const uint16_t kSignature = PB_SIGNATURE_WIDE;
    static const bool kUnicode = true;

    static WPB& HeaderOf(PhonebookDB& db) { return db.m_wideHeader; }
    static Functions* FunctionsOf(PhonebookDB& db) { return db.m_wideFunctions.get(); }
    static bool IsAvailable(const PhonebookDB& db) { return db.m_wideAvailable != 0; }
    static WPBEPtr& CurrentOf(PhonebookDB& db) { return db.m_wideCurrent; }
    static SearchPatternList& PatternsOf(PhonebookDB& db) { return db.m_widePatterns; }
    static EntryPtr MakeEntry(const PhonebookDB& db) { return db.MakeWideEntry(); }
    static WPBE* NewEntry(unsigned fieldCount) { return NewWPBE(fieldCount); }
    static void ClearEntry(WPBE* entry) { ClearWPBE(entry); }
    static bool NeedsOtherSet(const WPB& header) { return header.formatMarker == 0; }
    static void CloseFile(WPB& header) { CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(header.hFile))); }
    static void BeginBatch(EngineBatchFunctions& f, WPB* h, PbBatch* b, int* s) { f.WPbBeginBatch(h, b, s); }
    static void BatchAdd(EngineBatchFunctions& f, WPB* h, PbBatch b, WPBE* e, int* s) {
        f.WPbBatchAddEntry(h, b, e, s);
    }
    static void CommitBatch(EngineBatchFunctions& f, WPB* h, PbBatch b, int* s) { f.WPbCommitBatch(h, b, s); }
};

// Zeroes the words at offsets 0, 4 and 8 of a header.
template <class Header>
void ResetHeaderWords(Header& header) {
    header.signature = 0;
    header.engineWord4 = 0;
    header.userFieldCount = 0;
}

// Before a create: the words at 0, 4, 6 and 8, the engine's three fields and
// the handle start at zero.
inline void PrepareCreate(PB& header) {
    ResetHeaderWords(header);
    header.engineWord6 = 0;
    header.engineWord164 = 0;
    header.engineDword168 = 0;
    header.engineWord172 = 0;
    header.hFile = 0;
}
inline void PrepareCreate(WPB& header) {
    ResetHeaderWords(header);
    header.engineWord6 = 0;
    header.engineWord316 = 0;
    header.engineDword320 = 0;
    header.engineWord324 = 0;
    header.hFile = 0;
}

// Makes the buffer of mode M when it is missing, and makes it again when it
// was made for a book with another field count.
template <class M>
bool PhonebookDB::EnsureCurrentEntry() {
    typename M::EntryPtr& current = M::CurrentOf(*this);
    unsigned fieldCount = M::HeaderOf(*this).userFieldCount;
    if (current && MadeForFieldCount(current.get()) != fieldCount) current.reset();
    if (!current) current.reset(M::NewEntry(fieldCount));
    return current != nullptr;
}
