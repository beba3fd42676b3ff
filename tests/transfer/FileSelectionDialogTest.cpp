/*
 * Checks the filter text built for the system's file dialogs and the wrapper class that shows
 * them. The filter tests compare BuildFileFilter's buffer character by character; the tests that
 * show a dialog put a FileDialogAnswer on the stack and only then call DoModal, because the system
 * dialog blocks until it is answered. A derived class that turns every choice down shows that
 * OnFileSelected has the last word on DoModal's result and error.
 */
#include "transfer/UIFileSelectionDialog.h"

#include "DialogAnswerer.h"
#include "resource.h"
#include "util/TextResourceLoader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::wstring Bytes(const ByteBuffer& buffer) {
    // The length is passed because the NULs inside the filter would otherwise cut the string at
    // the first one; size() counts bytes, so it is divided by the width of a character.
    return std::wstring(reinterpret_cast<const wchar_t*>(buffer.getLpbyte()), buffer.size() / sizeof(wchar_t));
}

std::wstring Text(UINT id) {
    return TextResourceLoader::LoadStringW(id).str();
}

TEST(BuildFileFilter, PairsOfTextAndPatternEndedByAnExtraNul) {
    using namespace std::string_literals;
    const ByteBuffer two = BuildFileFilter({{IDS_FILTER_PHONEBOOKS, L"*.xpb; *.pb"}, {IDS_FILTER_ALL, L"*.*"}});
    ASSERT_FALSE(Text(IDS_FILTER_PHONEBOOKS).empty());
    EXPECT_EQ(Bytes(two), Text(IDS_FILTER_PHONEBOOKS) + L'\0' + L"*.xpb; *.pb"s + L'\0' + Text(IDS_FILTER_ALL) + L'\0' +
                              L"*.*"s + L'\0' + L'\0');

    const ByteBuffer one = BuildFileFilter({{IDS_FILTER_CSV, L"*.csv"}});
    EXPECT_EQ(Bytes(one), Text(IDS_FILTER_CSV) + L'\0' + L"*.csv"s + L'\0' + L'\0');
    EXPECT_EQ(one.size() % 2, 0u);

    // No pairs give an empty buffer, not a lone terminator.
    EXPECT_TRUE(BuildFileFilter({}).empty());
}

TEST(UIFileSelectionDialog, ExplorerFlagIsAlwaysAdded) {
    UIFileSelectionDialog dialog(UIFileSelectionDialog::kOpen, L".xpb", L"", 0x8806, ByteBuffer(), nullptr);
    EXPECT_EQ(dialog.GetFlags(), 0x8806u | OFN_EXPLORER);
    // SetFlags replaces rather than adds: the earlier bits are gone and OFN_EXPLORER alone is put
    // back, even for 0.
    EXPECT_EQ(dialog.SetFlags(OFN_HIDEREADONLY), static_cast<DWORD>(OFN_HIDEREADONLY | OFN_EXPLORER));
    EXPECT_EQ(dialog.SetFlags(0), static_cast<DWORD>(OFN_EXPLORER));
    EXPECT_TRUE(dialog.GetFileName().IsEmpty());
}

// Answers the system's file dialog: types `name` (when given) and presses
// OK, or cancels; Caption() is what the dialog was titled.
class FileDialogAnswer {
public:
    explicit FileDialogAnswer(const std::wstring& name = L"") {
        m_answerer.Queue(name.empty() ? nvtest::DialogAnswerer::Press(IDCANCEL)
                                      : nvtest::DialogAnswerer::ChooseFile(name));
    }
    std::wstring Caption() const { return m_answerer.shown().empty() ? L"" : m_answerer.shown()[0].caption; }

private:
    nvtest::DialogAnswerer m_answerer;
};

std::wstring TempFile(const wchar_t* name) {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    std::wstring path = std::wstring(folder) + name;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // Closed at once: the file only has to exist for OFN_FILEMUSTEXIST, and this handle shares it
    // with nobody while it is open.
    CloseHandle(file);
    return path;
}

TEST(UIFileSelectionDialog, CancelReturnsFalseWithNoErrorAndNoName) {
    const ByteBuffer filter = BuildFileFilter({{IDS_FILTER_PHONEBOOKS, L"*.xpb; *.pb"}, {IDS_FILTER_ALL, L"*.*"}});
    // The choice of title below relies on kOpen being zero and kSave not.
    for (int kind : {UIFileSelectionDialog::kOpen, UIFileSelectionDialog::kSave}) {
        UIFileSelectionDialog dialog(kind, L".xpb", L"", OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, filter, nullptr);
        dialog.SetTitle(kind ? L"Save the phone book as" : L"Open a phone book");
        FileDialogAnswer answer;
        // A start value other than 0, so the 0 afterwards shows that DoModal wrote it on cancel.
        DWORD error = 12345;
        EXPECT_FALSE(dialog.DoModal(&error));
        EXPECT_EQ(error, 0u);
        EXPECT_TRUE(dialog.GetFileName().IsEmpty());
        EXPECT_EQ(answer.Caption(), kind ? L"Save the phone book as" : L"Open a phone book");
    }
}

TEST(UIFileSelectionDialog, ChosenPathIsKeptAndSurvivesACopy) {
    const std::wstring path = TempFile(L"nv-file-selection-test.xpb");
    UIFileSelectionDialog dialog(UIFileSelectionDialog::kOpen, L".xpb", L"", OFN_FILEMUSTEXIST, ByteBuffer(), nullptr);
    {
        FileDialogAnswer answer(path);
        DWORD error = 12345;
        ASSERT_TRUE(dialog.DoModal(&error));
    }
    EXPECT_EQ(dialog.GetFileName().CompareNoCase(path.c_str()), 0) << dialog.GetFileName().GetLpcwstr();
    EXPECT_EQ(dialog.GetFileTitle().CompareNoCase(L"nv-file-selection-test.xpb"), 0);
    const UIFileSelectionDialog copy(dialog);
    EXPECT_EQ(copy.GetFileName(), dialog.GetFileName());
    DeleteFileW(path.c_str());
}

class RefusingSelection : public UIFileSelectionDialog {
public:
    using UIFileSelectionDialog::UIFileSelectionDialog;
    // Runs once a file has been chosen; false turns the choice into a failed DoModal, and the 42
    // comes out through DoModal's own error argument.
    bool OnFileSelected(DWORD* error) override {
        *error = 42;
        return false;
    }
};

TEST(UIFileSelectionDialog, TheCheckAfterTheChoiceDecidesTheResult) {
    const std::wstring path = TempFile(L"nv-file-selection-refused.csv");
    RefusingSelection dialog(UIFileSelectionDialog::kOpen, L".csv", L"", OFN_FILEMUSTEXIST, ByteBuffer(), nullptr);
    FileDialogAnswer answer(path);
    DWORD error = 0;
    EXPECT_FALSE(dialog.DoModal(&error));
    EXPECT_EQ(error, 42u);
    DeleteFileW(path.c_str());
}

}  // namespace
