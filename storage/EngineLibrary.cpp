#include "storage/EngineLibrary.h"

#include <io.h>

#include <vector>

#include "util/OperatingSystem.h"

namespace {

// The engine's function tables, filled from the loaded library: the
// original sets whole (a partial set could not serve a book), then the newer
// calls set by set.

template <class F>
bool Resolve(HMODULE engine, const char* name, F& slot) {
    FARPROC proc = GetProcAddress(engine, name);
    if (!proc) return false;
    // Through a plain function pointer type: the engine's exports have their
    // own signatures, which FARPROC does not describe.
    slot = reinterpret_cast<F>(reinterpret_cast<void (*)()>(proc));
    return true;
}

template <class Table>
std::unique_ptr<Table> LoadTable(HMODULE engine, const char* const (&names)[11]) {
    if (!engine) return nullptr;
    auto table = std::make_unique<Table>();
    bool complete = Resolve(engine, names[0], table->CreatePhonebook) &&
                    Resolve(engine, names[1], table->OpenPhonebook) && Resolve(engine, names[2], table->FreePBE) &&
                    Resolve(engine, names[3], table->FindFirstOrNext) &&
                    Resolve(engine, names[4], table->FindFirstOrNext2) && Resolve(engine, names[5], table->AddEntry) &&
                    Resolve(engine, names[6], table->GetEntry) && Resolve(engine, names[7], table->AddToGroup) &&
                    Resolve(engine, names[8], table->ModifyEntry) && Resolve(engine, names[9], table->RemoveEntry) &&
                    Resolve(engine, names[10], table->RemoveFromGroup);
    if (!complete) return nullptr;
    return table;
}

const char* const kNarrowNames[11] = {
    "PbCreatePhonebook", "PbOpenPhonebook", "PbFreePBE",     "PbFindFirstOrNext", "PbFindFirstOrNext2", "PbAddEntry",
    "PbGetEntry",        "PbAddToGroup",    "PbModifyEntry", "PbRemoveEntry",     "PbRemoveFromGroup",
};

const char* const kWideNames[11] = {
    "WPbCreatePhonebook",  "WPbOpenPhonebook", "WPbFreePBE",         "WPbFindFirstOrNext",
    "WPbFindFirstOrNext2", "WPbAddEntry",      "WPbGetEntry",        "WPbAddToGroup",
    "WPbModifyEntry",      "WPbRemoveEntry",   "WPbRemoveFromGroup",
};

// A set of the newer calls (batches, upkeep, history), whole or not at all:
// null when the engine lacks any of them.
#define NV_DEFINE_SET_LOADER(Load, Table, EXPORTS)    \
    std::unique_ptr<Table> Load(HMODULE engine) {     \
        if (!engine) return nullptr;                  \
        auto table = std::make_unique<Table>();       \
        bool complete = true;                         \
        EXPORTS(NV_RESOLVE_ONE)                       \
        return complete ? std::move(table) : nullptr; \
    }
#define NV_RESOLVE_ONE(name, ret, args) complete = Resolve(engine, #name, table->name) && complete;
NV_DEFINE_SET_LOADER(LoadBatchFunctions, EngineBatchFunctions, NVFPD02_BATCH_EXPORTS)
NV_DEFINE_SET_LOADER(LoadMaintenanceFunctions, EngineMaintenanceFunctions, NVFPD02_MAINTENANCE_EXPORTS)
NV_DEFINE_SET_LOADER(LoadHistoryFunctions, EngineHistoryFunctions, NVFPD02_HISTORY_EXPORTS)
#undef NV_RESOLVE_ONE
#undef NV_DEFINE_SET_LOADER

void CloseNarrow(int32_t file) {
    _lclose(static_cast<HFILE>(file));
}

void CloseWide(int32_t file) {
    CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(file)));
}

CNvString TextOfView(std::u16string_view text) {
    return CNvString(reinterpret_cast<const wchar_t*>(text.data()), static_cast<int>(text.size()));
}

std::string ToAnsi(std::u16string_view text, size_t maxBytes) {
    return AnsiText(text, maxBytes);
}

std::u16string FromAnsi(std::string_view bytes) {
    const CNvString text = CNvString::FromMultiByte(bytes.data(), static_cast<int>(bytes.size()));
    return std::u16string(reinterpret_cast<const char16_t*>(text.GetLpcwstr()), static_cast<size_t>(text.GetLength()));
}

// The code page's exact name of the file, else its short form's (see
// ShortForm); none when neither fits: the best-fit mapping would name
// another file, or none.
bool Exact(const CNvString& text, std::string* out) {
    const int length = text.GetLength();
    if (length == 0) return false;
    BOOL lossy = FALSE;
    const int needed =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.GetLpcwstr(), length, nullptr, 0, nullptr, &lossy);
    if (needed <= 0 || lossy) return false;
    out->assign(static_cast<size_t>(needed), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.GetLpcwstr(), length, &(*out)[0], needed, nullptr, &lossy);
    return !lossy;
}

CNvString ShortForm(const CNvString& path) {
    const DWORD needed = GetShortPathNameW(path.GetLpcwstr(), nullptr, 0);
    if (needed == 0) return CNvString();
    std::vector<wchar_t> buffer(needed + 1);
    const DWORD length = GetShortPathNameW(path.GetLpcwstr(), buffer.data(), needed + 1);
    return length == 0 || length > needed ? CNvString() : CNvString(buffer.data(), static_cast<int>(length));
}

// The ANSI code page cannot hold every path: a path it cannot hold exactly
// goes by its short form; a file still to be made by its folder's short form
// and its name.
bool AnsiPath(std::u16string_view view, std::string* out) {
    const CNvString path = TextOfView(view);
    if (Exact(path, out)) return true;
    CNvString shortPath = ShortForm(path);
    if (shortPath.IsEmpty()) {
        const int slash = path.ReverseFind(L'\\');
        if (slash > 0) {
            const CNvString folder = ShortForm(path.Left(slash));
            if (!folder.IsEmpty()) shortPath = folder + path.Mid(slash);
        }
    }
    return !shortPath.IsEmpty() && Exact(shortPath, out);
}

}  // namespace

std::string AnsiText(std::u16string_view text, size_t maxBytes, UINT codePage) {
    // The string class's conversion, which cuts on whole characters.
    std::vector<char> buffer(maxBytes + 1, 0);
    const int n = TextOfView(text).GetAsMultiByte(buffer.data(), static_cast<int>(buffer.size()), codePage);
    return std::string(buffer.data(), static_cast<size_t>(n > 0 ? n : 0));
}

const storagecore::EngineAccess& SystemEngineAccess() {
    static const storagecore::EngineAccess access = [] {
        storagecore::EngineAccess a;
        a.closeNarrow = CloseNarrow;
        a.closeWide = CloseWide;
        a.toAnsi = ToAnsi;
        a.fromAnsi = FromAnsi;
        a.ansiPath = AnsiPath;
        return a;
    }();
    return access;
}

CNvString EngineLibraryPath() {
    std::vector<wchar_t> path(32768);
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    const CNvString full(path.data(), static_cast<int>(length));
    return full.Left(full.ReverseFind(L'\\') + 1) + L"nvfpd02.dll";
}

EngineLibrary::EngineLibrary(const CNvString& path) : m_path(path), m_access(SystemEngineAccess()) {}

EngineLibrary::~EngineLibrary() {
    // The tables die with the library they point into.
    m_access = SystemEngineAccess();
}

bool EngineLibrary::IsPresent() {
    if (!m_present && !m_path.IsEmpty()) m_present = OperatingSystem::FileExists(m_path);
    return m_present;
}

bool EngineLibrary::Load() {
    if (IsLoaded()) return true;
    if (!IsPresent()) return false;
    if (!m_module) {
        m_module.reset(OperatingSystem::LoadModule(m_path, false));
        if (!m_module) return false;
    }
    m_wide = LoadTable<WideEngineFunctions>(m_module.get(), kWideNames);
    m_narrow = LoadTable<NarrowEngineFunctions>(m_module.get(), kNarrowNames);
    m_batch = LoadBatchFunctions(m_module.get());
    m_maintenance = LoadMaintenanceFunctions(m_module.get());
    m_access.wide = m_wide.get();
    m_access.narrow = m_narrow.get();
    m_access.batch = m_batch.get();
    m_access.maintenance = m_maintenance.get();
    m_history = LoadHistoryFunctions(m_module.get());
    m_access.history = m_history.get();
    return IsLoaded();
}
