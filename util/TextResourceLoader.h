// TextResourceLoader: the process-wide language texts.
//
// Language packs are resource-only DLLs named nvtxtGT.dll, one per user
// interface language, laid out below the program's directory:
//   <program dir>\Norvo\Language Data\V5.0\<language>\nvtxtGT.dll
// where <language> is the three-letter Windows abbreviation ("ENU", "DEU",
// "HEB", ...). Every text is a string table entry looked up by number.
//
// Choosing the language (GetCurrentUserUILanguage):
//   1. the environment variable NV_UI_LANGUAGE, when it names an installed
//      pack (used by tests and screenshots: NV_UI_LANGUAGE=HEB);
//   2. the user's default UI language, when a pack for it is installed;
//   3. otherwise the bundled English pack "ENU", so a user whose language
//      has no pack sees English rather than a window without texts.
//
// Printer route: a fax printer may bring its own texts. For a printer handle
// GenerateTextDllFilePath looks, in this order, for
//   a. the printer data value "LanguageDataPath" (a folder holding the
//      <language>\nvtxtGT.dll packs, written by the driver's installer);
//   b. the folder of the printer's driver file, with the same layout as
//      below the program: <driver dir>\Norvo\Language Data\V5.0\...;
// taking the user's language there or else English; when neither holds a
// pack (or the printer could not be opened) the program's own pack is used.
#pragma once

#include <windows.h>

#include "CNvString.h"

class TextResourceLoader {
public:
    // Loads the pack at path for the static LoadStringW (any earlier pack is
    // released). The flag is reserved and passed as false. Returns whether
    // the pack could be loaded; without a pack every text is empty.
    static bool Initialize(const CNvString& path, bool flag);
    // The same for the pack that belongs to the printer (see above).
    static bool Initialize(HANDLE printer, bool flag);
    // Releases the pack; later texts are empty.
    static void Uninitialize();

    // Path of the pack that belongs to a printer; never empty (falls back to
    // GetProgramTextDllFilePath).
    static CNvString GenerateTextDllFilePath(HANDLE printer);
    // Three-letter name of the language whose pack is used (see above).
    static CNvString GetCurrentUserUILanguage();
    // The text by number from the loaded pack; empty when absent.
    static CNvString LoadStringW(UINT id);

    // <directory>Norvo\Language Data\V5.0\<language>\nvtxtGT.dll; directory
    // ends with a backslash (or is empty).
    static CNvString BuildTextDllFilePath(const CNvString& directory, const CNvString& language);
    // The pack of GetCurrentUserUILanguage below the program's directory.
    static CNvString GetProgramTextDllFilePath();
    // The language to use below a pack root (a folder holding <language>
    // folders): preferred when its pack exists there, else "ENU".
    static CNvString ChooseLanguage(const CNvString& packRoot, const CNvString& preferred);

    // Three-letter abbreviation of the user's default UI language ("ENU"
    // when Windows cannot tell).
    static CNvString GetSystemUILanguage();
};

// Name of the bundled language pack used when no better one exists.
extern const wchar_t* const kFallbackLanguage;
// Environment variable that selects a language pack on demand.
extern const wchar_t* const kLanguageEnvironmentVariable;
