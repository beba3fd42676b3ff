// The files both Windows programs write and read: the safe replace of an
// export's target, the byte source of an import, the system's error text.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "util/FileByteSource.h"
#include "util/SafeReplaceFile.h"
#include "util/SystemErrorText.h"

namespace {

class TempFolder {
public:
    TempFolder() {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        m_path = std::wstring(base) + L"nvfiles_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                 std::to_wstring(GetTickCount64()) + L"\\";
        CreateDirectoryW(m_path.c_str(), nullptr);
    }
    ~TempFolder() {
        for (const std::wstring& name : Names()) {
            SetFileAttributesW((m_path + name).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW((m_path + name).c_str());
        }
        RemoveDirectoryW(m_path.c_str());
    }
    std::wstring File(const wchar_t* name) const { return m_path + name; }
    // Every file in the folder: a failed replace leaves nothing of its own.
    std::vector<std::wstring> Names() const {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((m_path + L"*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return names;
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
        } while (FindNextFileW(search, &found));
        FindClose(search);
        return names;
    }

private:
    std::wstring m_path;
};

void WriteBytes(const std::wstring& path, const std::string& bytes) {
    UniqueHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::string ReadBytes(const std::wstring& path) {
    FileByteSource source(CNvString(path.c_str()));
    std::string bytes;
    unsigned char block[256];
    std::size_t got = 0;
    while (source.Read(block, sizeof block, got) && got > 0) bytes.append(reinterpret_cast<char*>(block), got);
    return bytes;
}

// What another program does to a file it looks into: opens it without
// letting it be renamed over or deleted.
UniqueHandle HoldOpen(const std::wstring& path) {
    return UniqueHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool Replace(const std::wstring& target, const std::string& bytes, DWORD* error) {
    SafeReplaceFile file{CNvString(target.c_str())};
    const bool done = file.Open() && file.Write(bytes.data(), bytes.size()) && file.Commit();
    *error = file.Error();
    return done;
}

}  // namespace

TEST(SafeReplaceFile, ReplacesTheTargetOrLeavesItAsItWas) {
    TempFolder folder;
    const std::wstring target = folder.File(L"out.csv");
    DWORD error = 0;
    ASSERT_TRUE(Replace(target, "new file", &error));
    EXPECT_EQ(0u, error);
    EXPECT_EQ("new file", ReadBytes(target));
    ASSERT_TRUE(Replace(target, std::string(100000, 'x'), &error));
    EXPECT_TRUE(std::string(100000, 'x') == ReadBytes(target));

    // Never committed: the new file goes, the target stays.
    {
        SafeReplaceFile file{CNvString(target.c_str())};
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write("half", 4));
        EXPECT_EQ(2u, folder.Names().size());
    }
    EXPECT_EQ(std::vector<std::wstring>{L"out.csv"}, folder.Names());

    // A read-only target is refused at once, and nothing is left beside it.
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(Replace(target, "other", &error));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), error);
    EXPECT_TRUE(std::string(100000, 'x') == ReadBytes(target)) << "the read-only target was replaced";
    EXPECT_EQ(std::vector<std::wstring>{L"out.csv"}, folder.Names());

    // A folder that does not exist: no file can be made there.
    SafeReplaceFile nowhere{CNvString(folder.File(L"missing\\out.csv").c_str())};
    EXPECT_FALSE(nowhere.Open());
    EXPECT_NE(0u, nowhere.Error());
    EXPECT_FALSE(nowhere.Write("x", 1));
    EXPECT_FALSE(nowhere.Commit());
}

// A scanner that looks into the old file for a moment delays the replace;
// one that holds it beyond the retries makes it fail with the target intact.
TEST(SafeReplaceFile, WaitsForAProgramThatHoldsTheTargetForAMoment) {
    TempFolder folder;
    const std::wstring target = folder.File(L"out.csv");
    WriteBytes(target, "old");
    {
        UniqueHandle held = HoldOpen(target);
        ASSERT_TRUE(held);
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            held.reset();
        });
        DWORD error = 0;
        const bool replaced = Replace(target, "new", &error);
        release.join();
        ASSERT_TRUE(replaced) << "error " << error;
    }
    EXPECT_EQ("new", ReadBytes(target));

    UniqueHandle held = HoldOpen(target);
    ASSERT_TRUE(held);
    DWORD error = 0;
    EXPECT_FALSE(Replace(target, "newer", &error));
    EXPECT_TRUE(error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) << error;
    held.reset();
    EXPECT_EQ("new", ReadBytes(target));
    EXPECT_EQ(std::vector<std::wstring>{L"out.csv"}, folder.Names());
}

TEST(FileByteSource, ReadsAFileAnotherProgramWritesAndTellsWhyNot) {
    TempFolder folder;
    const std::wstring path = folder.File(L"in.csv");
    WriteBytes(path, "a,b\r\n");
    // Still open for writing in the program that made it.
    UniqueHandle writer(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writer);
    EXPECT_EQ("a,b\r\n", ReadBytes(path));

    FileByteSource missing(CNvString(folder.File(L"none.csv").c_str()));
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), missing.Error());
    unsigned char byte = 0;
    std::size_t got = 1;
    EXPECT_FALSE(missing.Read(&byte, 1, got));
    EXPECT_EQ(0u, got);
}

TEST(SystemErrorText, IsTheSystemsSentenceWithoutItsLineBreak) {
    const std::wstring text = SystemErrorText(ERROR_FILE_NOT_FOUND).str();
    ASSERT_FALSE(text.empty());
    EXPECT_NE(L'\n', text.back());
    EXPECT_NE(L'\r', text.back());
    EXPECT_NE(L"system error 2", text);
    EXPECT_EQ(L"system error 4294967295", SystemErrorText(0xFFFFFFFF).str());
}
