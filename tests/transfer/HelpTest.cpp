/*
 * Opens help topics through ShowHelpTopic with a real help file and with paths that lead nowhere,
 * expecting a window or a null handle.
 */
#include "util/Help.h"

#include "app/AppState.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <htmlhelp.h>

#include <string>
#include <vector>

namespace {

TEST(Help, TopicsOfTheHelpFileGivenOnTheCommandLine) {
    wchar_t directory[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, directory, MAX_PATH);
    *wcsrchr(directory, L'\\') = 0;
    // The help file is looked for beside the test program, so the result does not depend on the
    // current directory.
    const std::wstring chm = std::wstring(directory) + L"\\NvPhoneBook.chm";
    ASSERT_NE(GetFileAttributesW(chm.c_str()), INVALID_FILE_ATTRIBUTES) << "help file not built";

    g_helpFilePath = chm.c_str();
    HWND topic = ShowHelpTopic(nullptr, kHelpConversion);
    EXPECT_NE(topic, nullptr);
    EXPECT_EQ(ShowHelpTopic(nullptr, 99999), nullptr);  // no such topic
    CloseAllHelp();
    // CloseAllHelp has to destroy the window, not just hide it.
    EXPECT_FALSE(IsWindow(topic));
    nvtest::PumpMessages();
}

TEST(Help, MissingFileShowsNothingAndDoesNotFail) {
    g_helpFilePath = L"C:\\no such folder\\none.chm";
    EXPECT_EQ(ShowHelpTopic(nullptr, kHelpMainWindow), nullptr);
    g_helpFilePath = L"";
    EXPECT_EQ(ShowHelpTopic(nullptr, kHelpMainWindow), nullptr);
    CloseAllHelp();
}

}  // namespace
