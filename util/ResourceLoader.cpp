#include "ResourceLoader.h"

#include "OperatingSystem.h"

ResourceLoader::~ResourceLoader() {
    Unload();
}

bool ResourceLoader::LoadDll(const CNvString& path) {
    Unload();
    if (path.IsEmpty()) return false;
    m_module = OperatingSystem::LoadModule(path, true);
    return m_module != nullptr;
}

void ResourceLoader::Unload() {
    if (m_module) {
        OperatingSystem::UnloadModule(m_module);
        m_module = nullptr;
    }
}

CNvString ResourceLoader::LoadStringW(UINT id) const {
    return LoadStringFrom(m_module, id);
}

CNvString ResourceLoader::LoadStringFrom(HMODULE module, UINT id) {
    if (!module) return CNvString();
    // With a zero buffer size LoadStringW hands out a pointer to the
    // resource itself, so texts of any length come back whole.
    const wchar_t* text = nullptr;
    int length = ::LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || !text) return CNvString();
    return CNvString(text, length);
}
