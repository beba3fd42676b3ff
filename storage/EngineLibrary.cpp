#include "storage/EngineLibrary.h"

#include <io.h>

#include <vector>

#include "storage/PhonebookModes.h"
#include "util/OperatingSystem.h"

namespace {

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
    // The string class's conversion, which cuts on whole characters.
    std::vector<char> buffer(maxBytes + 1, 0);
    const int n = TextOfView(text).GetAsMultiByte(buffer.data(), static_cast<int>(buffer.size()));
    return std::string(buffer.data(), static_cast<size_t>(n));
}

std::u16string FromAnsi(std::string_view bytes) {
    const CNvString text = CNvString::FromMultiByte(bytes.data(), static_cast<int>(bytes.size()));
    return std::u16string(reinterpret_cast<const char16_t*>(text.GetLpcwstr()), static_cast<size_t>(text.GetLength()));
}

bool AnsiPath(std::u16string_view path, std::string* out) {
    const NarrowPathArgument argument(TextOfView(path));
    if (!argument.Get()) return false;
    *out = argument.Get();
    return true;
}

}  // namespace

CNvString EngineLibraryPath() {
    std::vector<wchar_t> path(32768);
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    const CNvString full(path.data(), static_cast<int>(length));
    return full.Left(full.ReverseFind(L'\\') + 1) + L"nvfpd02.dll";
}

EngineLibrary::EngineLibrary() {
    OperatingSystem system;
    const CNvString path = EngineLibraryPath();
    if (!system.FileExists(path)) return;
    m_module = system.LoadModule(path, false);
    m_wide = LoadWideEngineFunctions(m_module);
    m_narrow = LoadNarrowEngineFunctions(m_module);
    m_batch = LoadEngineBatchFunctions(m_module);
    m_maintenance = LoadEngineMaintenanceFunctions(m_module);
    m_access.wide = m_wide.get();
    m_access.batch = m_batch.get();
    m_access.maintenance = m_maintenance.get();
    m_access.narrow = m_narrow.get();
    m_access.closeNarrow = CloseNarrow;
    m_access.closeWide = CloseWide;
    m_access.toAnsi = ToAnsi;
    m_access.fromAnsi = FromAnsi;
    m_access.ansiPath = AnsiPath;
}

EngineLibrary::~EngineLibrary() {
    if (m_module) OperatingSystem().UnloadModule(m_module);
}
