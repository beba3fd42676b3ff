// The default character lists of a caller without a language pack are the
// English pack's own texts 1618 and 1619.
#include <windows.h>

#include <gtest/gtest.h>

#include "resources/texts.h"
#include "storage/core/EntryRules.h"

TEST(EnglishPackTest, DefaultCharacterListsAreThePacksTexts) {
    HMODULE pack = LoadLibraryExW(L"Norvo\\Language Data\\V5.0\\ENU\\nvtxtGT.dll", nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(nullptr, pack) << GetLastError();
    wchar_t text[128] = {};
    ASSERT_GT(LoadStringW(pack, IDS_ALLOWED_FAX_CHARS, text, 128), 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)), entryrules::kEnglishFaxCharacters);
    ASSERT_GT(LoadStringW(pack, IDS_ALLOWED_MAILBOX_CHARS, text, 128), 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)), entryrules::kEnglishMailboxCharacters);
    FreeLibrary(pack);
}
