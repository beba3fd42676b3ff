// Entry point of the phone book program.
#include <windows.h>

#include <memory>

#include "AppState.h"
#include "CPhoneBookDlg.h"
#include "Startup.h"
#include "TextResourceLoader.h"
#include "resource.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*commandLine*/, int /*show*/) {
    g_hInstance = instance;

    // The wide command line carries paths outside the ANSI code page intact;
    // it is the same text as the narrow one WinMain receives.
    StartupOptions options = ParseStartupOptions(CommandLineArguments(GetCommandLineW()));
    g_helpFilePath = options.helpFilePath;

    LoadLanguageTexts(options.printerName);
    g_appTitle = g_textLibrary.LoadStringW(IDS_APP_TITLE);

    RegisterMainWindowClass(instance);
    if (!CreateHiddenMainWindow(instance)) return 0;

    auto mainWindow = std::make_unique<CPhoneBookDlg>();
    HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDR_ACCELERATORS));
    mainWindow->SetStartupOptions(options.phonebookPath, options.fixedFile, options.readOnly);

    const int exitCode = RunMainWindow([&] { return mainWindow->Create(g_hHiddenWindow); }, accelerators);
    mainWindow.reset();
    return exitCode;
}
