// The engine library beside the running program, loaded for a program that
// reaches books through storage/core's BookAccess (the command-line
// program): the same file, function sets and file closing as the editor's
// database, so a book is opened and locked the same way.
#pragma once

#include <windows.h>

#include <memory>

#include "storage/EngineFunctions.h"
#include "storage/core/EngineAccess.h"
#include "util/CNvString.h"

// The program's own folder (up to and including its last "\") followed by
// "nvfpd02.dll".
CNvString EngineLibraryPath();

class EngineLibrary {
public:
    EngineLibrary();
    ~EngineLibrary();
    EngineLibrary(const EngineLibrary&) = delete;
    EngineLibrary& operator=(const EngineLibrary&) = delete;

    // Null tables when the library is missing or offers neither set.
    const storagecore::EngineAccess& Access() const { return m_access; }

private:
    HMODULE m_module = nullptr;
    std::unique_ptr<NarrowEngineFunctions> m_narrow;
    std::unique_ptr<WideEngineFunctions> m_wide;
    std::unique_ptr<EngineBatchFunctions> m_batch;
    std::unique_ptr<EngineMaintenanceFunctions> m_maintenance;
    storagecore::EngineAccess m_access;
};
