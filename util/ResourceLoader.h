// ResourceLoader: one loaded language pack (a resource-only DLL) and its
// texts by number. Owns the module and releases it when destroyed.
#pragma once

#include <windows.h>

#include "CNvString.h"

class ResourceLoader {
public:
    ResourceLoader() = default;
    ~ResourceLoader();
    ResourceLoader(const ResourceLoader&) = delete;
    ResourceLoader& operator=(const ResourceLoader&) = delete;

    // Loads the pack as a data file (its code never runs), releasing any
    // earlier one. Returns false when the file cannot be loaded.
    bool LoadDll(const CNvString& path);
    void Unload();
    bool IsLoaded() const { return m_module != nullptr; }
    HMODULE GetModule() const { return m_module; }

    // The text by number; empty when no pack is loaded or the text is absent.
    CNvString LoadStringW(UINT id) const;

    // Reads a string table entry of any module, with no length limit.
    static CNvString LoadStringFrom(HMODULE module, UINT id);

private:
    HMODULE m_module = nullptr;
};
