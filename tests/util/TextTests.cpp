// Texts from the real language packs built beside this test.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "OperatingSystem.h"
#include "ResourceLoader.h"
#include "TextResourceLoader.h"
#include "texts.h"

namespace {

CNvString ProgramDirectory() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    CNvString p(path);
    return p.Left(p.ReverseFind(L'\\') + 1);
}

CNvString PackPath(const wchar_t* language) {
    return TextResourceLoader::BuildTextDllFilePath(ProgramDirectory(), language);
}

// Sets an environment variable for one test and restores it afterwards.
struct ScopedEnvironment {
    ScopedEnvironment(const wchar_t* name, const wchar_t* value) : name(name) {
        wchar_t buffer[256];
        hadOld = GetEnvironmentVariableW(name, buffer, 256) > 0;
        if (hadOld) old = buffer;
        SetEnvironmentVariableW(name, value);
    }
    ~ScopedEnvironment() { SetEnvironmentVariableW(name, hadOld ? old.c_str() : nullptr); }
    const wchar_t* name;
    bool hadOld = false;
    std::wstring old;
};

// The conversions of a printf format, e.g. "%d of %d" -> "dd".
std::string Conversions(const CNvString& format) {
    std::string out;
    for (int i = 0; i < format.GetLength(); ++i) {
        if (format[i] != L'%') continue;
        ++i;
        while (i < format.GetLength() && wcschr(L"0123456789.-+ #l", format[i])) ++i;
        if (i < format.GetLength() && format[i] != L'%') out += static_cast<char>(format[i]);
    }
    return out;
}

}  // namespace

TEST(LanguagePath, BuiltBelowTheProgramDirectory) {
    EXPECT_EQ(TextResourceLoader::BuildTextDllFilePath(L"C:\\Program Files\\Norvo\\", L"ENU"),
              L"C:\\Program Files\\Norvo\\Norvo\\Language Data\\V5.0\\ENU\\nvtxtGT.dll");
    EXPECT_EQ(TextResourceLoader::BuildTextDllFilePath(L"", L"HEB"), L"Norvo\\Language Data\\V5.0\\HEB\\nvtxtGT.dll");
    EXPECT_TRUE(OperatingSystem::FileExists(PackPath(L"ENU")));
    EXPECT_TRUE(OperatingSystem::FileExists(PackPath(L"HEB")));
}

TEST(LanguagePath, FallsBackToEnglishWithoutAPack) {
    CNvString root = ProgramDirectory() + L"Norvo\\Language Data\\V5.0\\";
    struct Case {
        const wchar_t* preferred;
        const wchar_t* chosen;
    };
    const Case cases[] = {
        {L"HEB", L"HEB"}, {L"ENU", L"ENU"},         {L"DEU", L"ENU"},  // no German pack installed
        {L"", L"ENU"},    {L"..\\..\\ENU", L"ENU"},                    // never a path
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextResourceLoader::ChooseLanguage(root, c.preferred), c.chosen) << c.preferred;
    EXPECT_EQ(TextResourceLoader::ChooseLanguage(L"C:\\nowhere\\", L"HEB"), L"ENU");
}

TEST(LanguagePath, EnvironmentSelectsAnInstalledPack) {
    {
        ScopedEnvironment env(L"NV_UI_LANGUAGE", L"heb");
        EXPECT_EQ(TextResourceLoader::GetCurrentUserUILanguage(), L"HEB");
        EXPECT_EQ(TextResourceLoader::GetProgramTextDllFilePath(), PackPath(L"HEB"));
    }
    {
        // A pack that does not exist is ignored: the user's language or English.
        ScopedEnvironment env(L"NV_UI_LANGUAGE", L"XYZ");
        CNvString language = TextResourceLoader::GetCurrentUserUILanguage();
        EXPECT_TRUE(OperatingSystem::FileExists(PackPath(language))) << language.GetLpcwstr();
    }
    ScopedEnvironment env(L"NV_UI_LANGUAGE", nullptr);
    CNvString system = TextResourceLoader::GetSystemUILanguage();
    EXPECT_EQ(system.GetLength(), 3);
    CNvString expected = OperatingSystem::FileExists(PackPath(system)) ? system : CNvString(L"ENU");
    EXPECT_EQ(TextResourceLoader::GetCurrentUserUILanguage(), expected);
}

TEST(LanguagePath, PrinterWithoutPackUsesTheProgramPack) {
    ScopedEnvironment env(L"NV_UI_LANGUAGE", nullptr);
    EXPECT_EQ(TextResourceLoader::GenerateTextDllFilePath(nullptr), TextResourceLoader::GetProgramTextDllFilePath());
}

TEST(Texts, LoadedByNumberFromTheEnglishPack) {
    ASSERT_TRUE(TextResourceLoader::Initialize(PackPath(L"ENU"), false));
    EXPECT_EQ(TextResourceLoader::LoadStringW(IDS_APP_TITLE), L"Phone Book");
    EXPECT_EQ(TextResourceLoader::LoadStringW(IDS_LANGUAGE_LAYOUT), L"ENU");
    EXPECT_EQ(TextResourceLoader::LoadStringW(IDS_SEARCH_INITIAL), L"");
    EXPECT_EQ(TextResourceLoader::LoadStringW(12345), L"");                   // no such text
    EXPECT_EQ(TextResourceLoader::LoadStringW(IDS_TITLE_READONLY)[0], L' ');  // a suffix
    TextResourceLoader::Uninitialize();
    EXPECT_EQ(TextResourceLoader::LoadStringW(IDS_APP_TITLE), L"");
}

TEST(Texts, RightToLeftPackSaysHebrew) {
    ResourceLoader pack;
    ASSERT_TRUE(pack.LoadDll(PackPath(L"HEB")));
    EXPECT_EQ(pack.LoadStringW(IDS_LANGUAGE_LAYOUT), L"HEB");
    EXPECT_EQ(pack.LoadStringW(IDS_APP_TITLE), L"\u05e1\u05e4\u05e8 \u05d8\u05dc\u05e4\u05d5\u05e0\u05d9\u05dd");
    EXPECT_FALSE(pack.LoadStringW(IDS_MENU_NEW).IsEmpty());  // untranslated texts are there too
}

TEST(Texts, MissingPackGivesEmptyTexts) {
    ResourceLoader pack;
    EXPECT_FALSE(pack.LoadDll(L"C:\\nowhere\\nvtxtGT.dll"));
    EXPECT_FALSE(pack.LoadDll(L""));
    EXPECT_EQ(pack.LoadStringW(IDS_APP_TITLE), L"");
    EXPECT_FALSE(TextResourceLoader::Initialize(CNvString(L"C:\\nowhere\\nvtxtGT.dll"), false));
    EXPECT_EQ(TextResourceLoader::LoadStringW(IDS_APP_TITLE), L"");
}

TEST(Texts, FormattedTextsTakeTheirArguments) {
    // A text with the wrong conversions would read the wrong arguments at
    // run time, so every formatted text is checked in both packs.
    struct Case {
        UINT id;
        const char* conversions;
    };
    const Case cases[] = {
        {IDS_ABOUT_COPYRIGHT, "s"},
        {IDS_OPEN_FAILED, "s"},
        {IDS_BOOK_FULL, "d"},
        {IDS_ENTRY_EXISTS, "ss"},
        {IDS_GROUP_EXISTS, "s"},
        {IDS_DELETE_GROUP, "s"},
        {IDS_DELETE_ENTRY, "ss"},
        {IDS_DELETE_MANY, "d"},
        {IDS_IMPORT_SUMMARY, "dd"},
        {IDS_IMPORT_INVALID, "dd"},
        {IDS_IMPORT_INVALID_AND_DUP, "dd"},
        {IDS_IMPORT_DUPLICATES, "dd"},
        {IDS_IMPORT_REFUSED, "ddd"},
        // Texts that are shown as they are hold no conversions at all.
        {IDS_APP_TITLE, ""},
        {IDS_TITLE_READONLY, ""},
        {IDS_MISSING_NAME, ""},
        {IDS_TARGET_EXISTS, ""},
        {IDS_CONVERT_DETAILS, ""},
    };
    for (const wchar_t* language : {L"ENU", L"HEB"}) {
        ResourceLoader pack;
        ASSERT_TRUE(pack.LoadDll(PackPath(language)));
        for (const Case& c : cases) {
            CNvString text = pack.LoadStringW(c.id);
            EXPECT_FALSE(text.IsEmpty()) << c.id;
            EXPECT_EQ(Conversions(text), c.conversions) << language << " text " << c.id;
        }
    }
}

TEST(Texts, AllowedCharactersReadTheSameAsListAndFilter) {
    // Read as a filter, "a-b" is a range and "\" escapes; read as a list,
    // every character stands for itself. Both readings agree only when no
    // hyphen stands between two characters and there is no backslash.
    ResourceLoader pack;
    ASSERT_TRUE(pack.LoadDll(PackPath(L"ENU")));
    CNvString fax = pack.LoadStringW(IDS_ALLOWED_FAX_CHARS);
    CNvString mailbox = pack.LoadStringW(IDS_ALLOWED_MAILBOX_CHARS);
    for (const CNvString& set : {fax, mailbox}) {
        EXPECT_EQ(set.Find(L'\\'), -1);
        int hyphen = set.Find(L'-');
        EXPECT_TRUE(hyphen == -1 || hyphen == set.GetLength() - 1) << set.GetLpcwstr();
    }
    for (const wchar_t* c = L"0123456789 +()*#,-"; *c; ++c) EXPECT_GE(fax.Find(*c), 0) << *c;
    EXPECT_EQ(mailbox, L"0123456789");
}

static BOOL CALLBACK CollectBlock(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR blocks) {
    if (IS_INTRESOURCE(name))
        reinterpret_cast<std::vector<UINT>*>(blocks)->push_back(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name)));
    return TRUE;
}

// Every text of the English pack is in the Hebrew pack, in Hebrew: missing
// or still English is a fault, except for the texts listed here.
TEST(Texts, HebrewPackHasEveryEnglishTextTranslated) {
    // Not words: the same in every language.
    const UINT sameInEveryPack[] = {
        IDS_ALLOWED_FAX_CHARS,      // the characters a fax number may hold
        IDS_ALLOWED_MAILBOX_CHARS,  // the digits of a mailbox number
    };
    const CNvString english = PackPath(L"ENU"), hebrew = PackPath(L"HEB");
    HMODULE en = LoadLibraryExW(english, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HMODULE he = LoadLibraryExW(hebrew, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, en);
    ASSERT_NE(nullptr, he);
    // The string tables hold 16 texts per block; block b holds 16 (b - 1) on.
    std::vector<UINT> blocks;
    EnumResourceNamesW(en, RT_STRING, &CollectBlock, reinterpret_cast<LONG_PTR>(&blocks));
    const auto text = [](HMODULE pack, UINT id) {
        const wchar_t* start = nullptr;
        const int length = LoadStringW(pack, id, reinterpret_cast<LPWSTR>(&start), 0);
        return length > 0 ? std::wstring(start, static_cast<std::size_t>(length)) : std::wstring();
    };
    int compared = 0;
    for (UINT block : blocks) {
        for (UINT id = (block - 1) * 16; id < block * 16; ++id) {
            const std::wstring inEnglish = text(en, id);
            if (inEnglish.empty()) continue;
            ++compared;
            const std::wstring inHebrew = text(he, id);
            EXPECT_FALSE(inHebrew.empty()) << "text " << id << " is missing in the Hebrew pack";
            const bool same =
                std::find(std::begin(sameInEveryPack), std::end(sameInEveryPack), id) != std::end(sameInEveryPack);
            if (!same && !inHebrew.empty())
                EXPECT_NE(inEnglish, inHebrew) << "text " << id << " is still English in the Hebrew pack";
        }
    }
    EXPECT_GT(compared, 100);
    FreeLibrary(he);
    FreeLibrary(en);
}
