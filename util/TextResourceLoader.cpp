/*
 * Works out which language pack file to load and keeps that one pack behind static calls. A path
 * is built from a root folder and a language name, starting from the printer's roots if a handle
 * is given and otherwise from the program's folder. Initialize hands the path to the shared
 * ResourceLoader, which LoadStringW then reads, so texts come back empty until Initialize has
 * succeeded and again after Uninitialize.
 */
#include "TextResourceLoader.h"

#include <winspool.h>

#include <vector>

#include "OperatingSystem.h"
#include "ResourceLoader.h"
#include "SystemFunction.h"

const wchar_t* const kFallbackLanguage = L"ENU";
const wchar_t* const kLanguageEnvironmentVariable = L"NV_UI_LANGUAGE";

namespace {

// The one pack behind the static LoadStringW. A function-local object, so
// it exists before the first use whatever the order of start-up.
ResourceLoader& StaticPack() {
    static ResourceLoader pack;
    return pack;
}

CNvString ProgramDirectory() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return CNvString();
        // A truncated path returns the full buffer size, so only a smaller count proves that the
        // whole path and its terminator fitted.
        if (n < buffer.size()) break;
        buffer.resize(buffer.size() * 2);  // long path: try a bigger buffer
    }
    CNvString path(buffer.data());
    // Keeps the last backslash, because the callers append folder names directly: "C:\App\x.exe"
    // gives "C:\App\".
    return path.Left(path.ReverseFind(L'\\') + 1);
}

CNvString PackRootBelow(const CNvString& directory) {
    // The folder that holds one folder per language.
    return directory + L"Norvo\\Language Data\\V5.0\\";
}

CNvString PackInRoot(const CNvString& root, const CNvString& language) {
    return root + language + L"\\nvtxtGT.dll";
}

// A language name is used as a folder name, so only plain names qualify.
bool IsPlainLanguageName(const CNvString& name) {
    if (name.IsEmpty() || name.GetLength() > 16) return false;
    for (int i = 0; i < name.GetLength(); ++i) {
        wchar_t c = name[i];
        bool ok =
            (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'-' || c == L'_';
        if (!ok) return false;
    }
    return true;
}

CNvString EnvironmentLanguage() {
    wchar_t value[32] = {};
    DWORD n = GetEnvironmentVariableW(kLanguageEnvironmentVariable, value, 32);
    // On success n excludes the terminator, so 31 characters still fit; for a longer value n is
    // the required size, and the variable counts as unset.
    if (n == 0 || n >= 32) return CNvString();
    CNvString language(value);
    language.Trim();
    return IsPlainLanguageName(language) ? language.MakeUpper() : CNvString();
}

CNvString WithTrailingBackslash(CNvString folder) {
    // An empty folder stays empty, so GenerateTextDllFilePath still skips it as a missing root
    // instead of searching from "\".
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != L'\\') folder += L'\\';
    return folder;
}

// The printer's own pack root, from its printer data or its driver folder.
CNvString PrinterPackRoots(HANDLE printer, CNvString* driverRoot) {
    CNvString dataRoot;
    // Both lookups run once, on the first call, and a null result is kept as well.
    static const auto getPrinterData = SystemFunction<decltype(&GetPrinterDataW)>(L"winspool.drv", "GetPrinterDataW");
    static const auto getPrinterDriver =
        SystemFunction<decltype(&GetPrinterDriverW)>(L"winspool.drv", "GetPrinterDriverW");
    if (!getPrinterData || !getPrinterDriver) return dataRoot;
    DWORD type = 0, needed = 0;
    wchar_t name[] = L"LanguageDataPath";
    if (getPrinterData(printer, name, &type, nullptr, 0, &needed) == ERROR_MORE_DATA && needed > 0 &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
        // The extra zeroed character ends the string if the stored value has no terminator.
        std::vector<BYTE> data(needed + sizeof(wchar_t), 0);
        if (getPrinterData(printer, name, &type, data.data(), needed, &needed) == ERROR_SUCCESS)
            dataRoot = WithTrailingBackslash(CNvString(reinterpret_cast<const wchar_t*>(data.data())));
    }
    needed = 0;
    // This call only asks for the size. If it fails for another reason, needed stays 0 and
    // driverRoot is left empty.
    getPrinterDriver(printer, nullptr, 2, nullptr, 0, &needed);
    if (needed > 0) {
        std::vector<BYTE> info(needed, 0);
        if (getPrinterDriver(printer, nullptr, 2, info.data(), needed, &needed)) {
            // The structure's strings lie inside info, so the buffer must outlive every read
            // through driver.
            auto* driver = reinterpret_cast<DRIVER_INFO_2W*>(info.data());
            CNvString driverPath(driver->pDriverPath);
            int slash = driverPath.ReverseFind(L'\\');
            if (slash >= 0) *driverRoot = PackRootBelow(driverPath.Left(slash + 1));
        }
    }
    return dataRoot;
}

}  // namespace

bool TextResourceLoader::Initialize(const CNvString& path, bool /*flag*/) {
    return StaticPack().LoadDll(path);
}

bool TextResourceLoader::Initialize(HANDLE printer, bool flag) {
    return Initialize(GenerateTextDllFilePath(printer), flag);
}

void TextResourceLoader::Uninitialize() {
    StaticPack().Unload();
}

CNvString TextResourceLoader::GenerateTextDllFilePath(HANDLE printer) {
    if (printer) {
        CNvString driverRoot;
        CNvString dataRoot = PrinterPackRoots(printer, &driverRoot);
        CNvString wanted = EnvironmentLanguage();
        if (wanted.IsEmpty()) wanted = GetSystemUILanguage();
        for (const CNvString& root : {dataRoot, driverRoot}) {
            if (root.IsEmpty()) continue;
            // ChooseLanguage can return "ENU" unchecked, hence the file test below. The root
            // outranks the language: with HEB wanted, an ENU pack in dataRoot wins over a HEB pack
            // in driverRoot.
            CNvString path = PackInRoot(root, ChooseLanguage(root, wanted));
            if (OperatingSystem::FileExists(path)) return path;
        }
    }
    return GetProgramTextDllFilePath();
}

CNvString TextResourceLoader::GetCurrentUserUILanguage() {
    CNvString root = PackRootBelow(ProgramDirectory());
    CNvString requested = EnvironmentLanguage();
    // A requested language without a pack falls through to the system language here, whereas the
    // printer route goes from it straight to "ENU".
    if (!requested.IsEmpty() && OperatingSystem::FileExists(PackInRoot(root, requested))) return requested;
    return ChooseLanguage(root, GetSystemUILanguage());
}

CNvString TextResourceLoader::LoadStringW(UINT id) {
    return StaticPack().LoadStringW(id);
}

CNvString TextResourceLoader::BuildTextDllFilePath(const CNvString& directory, const CNvString& language) {
    CNvString path;
    // Must give the same layout as PackRootBelow with PackInRoot, since those build the path whose
    // existence was tested.
    path.Format(L"%sNorvo\\%s\\%s\\%s\\%s", directory.GetLpcwstr(), L"Language Data", L"V5.0", language.GetLpcwstr(),
                L"nvtxtGT.dll");
    return path;
}

CNvString TextResourceLoader::GetProgramTextDllFilePath() {
    return BuildTextDllFilePath(ProgramDirectory(), GetCurrentUserUILanguage());
}

CNvString TextResourceLoader::ChooseLanguage(const CNvString& packRoot, const CNvString& preferred) {
    if (IsPlainLanguageName(preferred) && OperatingSystem::FileExists(PackInRoot(packRoot, preferred)))
        return preferred;
    // Returned without checking that this pack exists; a missing one shows up when loading fails.
    return kFallbackLanguage;
}

CNvString TextResourceLoader::GetSystemUILanguage() {
    // The abbreviation of the user's UI language (not the formatting locale):
    // "ENU" for English (United States), "HEB" for Hebrew, and so on.
    wchar_t abbreviation[16] = {};
    LCID lcid = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
    if (GetLocaleInfoW(lcid, LOCALE_SABBREVLANGNAME, abbreviation, 16) <= 0) return kFallbackLanguage;
    CNvString language(abbreviation);
    language.MakeUpper();
    return IsPlainLanguageName(language) ? language : CNvString(kFallbackLanguage);
}
