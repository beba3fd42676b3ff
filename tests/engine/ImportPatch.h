// Replaces one entry of a loaded module's import address table, so a test
// can stand between the engine library and a system function it calls (to
// count the calls, or to make them fail) while the library runs unchanged.
#pragma once

#include <windows.h>

class ImportPatch {
public:
    // Points module's import of dll!function at replacement; Original() is
    // the function it called before. Active() is false when the module does
    // not import that function.
    ImportPatch(HMODULE module, const char* dll, const char* function, void* replacement);
    ~ImportPatch();
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;

    bool Active() const { return slot_ != nullptr; }
    void* Original() const { return original_; }

private:
    void** slot_ = nullptr;
    void* original_ = nullptr;
};
