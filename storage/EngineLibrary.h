// The engine library beside the running program: the one loader of its
// function tables, for the editor's database and the command-line program,
// which hand them to the book service (storage/core/BookService.h). It also
// supplies what the service needs of the system: the file closing of both
// sets and the ANSI code page the old format's texts and file names use.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "storage/core/EngineFunctionTable.h"
#include "storage/core/EngineAccess.h"
#include "util/CNvString.h"
#include "util/Handles.h"

// The program's own folder (up to and including its last "\") followed by
// "nvfpd02.dll".
CNvString EngineLibraryPath();

// The system's part of an engine access, without the engine's tables: for
// converting records where no engine is loaded.
const storagecore::EngineAccess& SystemEngineAccess();

// Text in a code page, cut on whole characters to at most maxBytes bytes (a
// double-byte character is never split).
std::string AnsiText(std::u16string_view text, size_t maxBytes, UINT codePage = CP_ACP);

class EngineLibrary {
public:
    explicit EngineLibrary(const CNvString& path = EngineLibraryPath());
    ~EngineLibrary();
    EngineLibrary(const EngineLibrary&) = delete;
    EngineLibrary& operator=(const EngineLibrary&) = delete;

    // Whether the library file exists. A missing file is looked for again at
    // every call; once found, it is taken as present.
    bool IsPresent();
    // Loads the library and fills its tables, unless that is done. A failed
    // load is tried again at the next call. True when a function set is
    // complete.
    bool Load();
    bool IsLoaded() const { return m_access.wide || m_access.narrow; }
    // Null tables until loaded, and for a set the library lacks a function of.
    const storagecore::EngineAccess& Access() const { return m_access; }

private:
    CNvString m_path;
    bool m_present = false;
    UniqueModule m_module;
    std::unique_ptr<NarrowEngineFunctions> m_narrow;
    std::unique_ptr<WideEngineFunctions> m_wide;
    std::unique_ptr<EngineBatchFunctions> m_batch;
    std::unique_ptr<EngineMaintenanceFunctions> m_maintenance;
    std::unique_ptr<EngineHistoryFunctions> m_history;
    storagecore::EngineAccess m_access;
};
