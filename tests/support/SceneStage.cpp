#include "SceneStage.h"

#include "TestSupport.h"
#include "WindowPicture.h"
#include "app/AppState.h"
#include "app/CPhoneBookDlg.h"
#include "app/Startup.h"
#include "controls/HighContrast.h"
#include "resources/resource.h"
#include "util/TextResourceLoader.h"

#include <commctrl.h>

#include <cstdio>

namespace nvtest {

namespace {

// Long enough for a list of the demo book and a dialog's pictures to be
// drawn after the last change; the pictures are taken from what was drawn.
constexpr DWORD kSettle = 400;

SceneStage* g_stage = nullptr;

// The condition ends the wait at 400 ms; the bound of 500 only backs it up. The unsigned
// difference stays right when the tick count wraps: 0x10 minus 0xFFFFFFF0 is 32.
void Settle() {
    const DWORD start = GetTickCount();
    PumpUntil([&] { return GetTickCount() - start >= kSettle; }, kSettle + 100);
}

}  // namespace

SceneStage::SceneStage(const std::wstring& book, const std::wstring& outDir, const std::wstring& prefix)
    : m_outDir(outDir), m_prefix(prefix) {
    g_stage = this;
    // The process set-up loads the default pack; the program itself takes
    // the one NV_UI_LANGUAGE names.
    wchar_t language[16] = {};
    // Read before SetUpGuiProcess, which removes the variable when it loads the default pack; line
    // by line, the value is then put back and the pack loaded again.
    GetEnvironmentVariableW(kLanguageEnvironmentVariable, language, 16);
    GuiSetup setup;
    setup.watchdogMilliseconds = 120 * 1000;
    SetUpGuiProcess(setup);
    if (language[0]) SetEnvironmentVariableW(kLanguageEnvironmentVariable, language);
    TextResourceLoader::Initialize(TextResourceLoader::GetProgramTextDllFilePath(), false);
    g_appTitle = TextResourceLoader::LoadStringW(IDS_APP_TITLE);

    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = g_hInstance;
    wc.lpszClassName = L"ScreenshotOwner";
    RegisterClassW(&wc);
    m_owner = CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                              g_hInstance, nullptr);
    m_dialog = std::make_unique<CPhoneBookDlg>();
    m_dialog->SetStartupOptions(CNvString(book.c_str()), false, false);
    m_main = m_dialog->Create(m_owner);
    // The constructor still returns normally here; PlayScenes sees a null Main(), skips the scenes
    // and exits with 1.
    if (!m_main) {
        Fail(L"the main window could not be made");
        return;
    }
    m_answerer.Ignore(m_main);
    SetWindowPos(m_main, nullptr, 20, 20, 760, 440, SWP_NOZORDER);
    // Shown as the program shows it at its start.
    BringToFront(m_main);
    Settle();
}

// Clearing `g_stage` first makes a late timer do nothing. The dialog object goes before the owner,
// because destroying an owner window also destroys the windows it owns.
SceneStage::~SceneStage() {
    g_stage = nullptr;
    m_dialog.reset();
    if (m_owner) DestroyWindow(m_owner);
}

void SceneStage::WhenDialogOpens(DialogAnswerer::Answer answer) {
    m_answerer.Queue([this, answer](HWND dialog) {
        m_waitingDialog = dialog;
        m_waitingAnswer = answer;
        // A timer number of 0 marks the first try, made at once; a dialog already visible gets its
        // answer without a timer.
        AnswerWhenShown(nullptr, 0, 0, 0);
    });
}

// A modal dialog is put on the screen by its own loop once no message waits,
// which may be after it was activated; until then its loop must run, so the
// answer waits on a timer.
void CALLBACK SceneStage::AnswerWhenShown(HWND, UINT, UINT_PTR timer, DWORD) {
    // Timers repeat until killed, and the answer may run a message loop of its own, so each one
    // serves a single try.
    if (timer) KillTimer(nullptr, timer);
    SceneStage* stage = g_stage;
    if (!stage || !stage->m_waitingAnswer) return;
    HWND dialog = stage->m_waitingDialog;
    if (IsWindow(dialog) && !IsWindowVisible(dialog)) {
        SetTimer(nullptr, 0, 50, &SceneStage::AnswerWhenShown);
        return;
    }
    // The slot is emptied before the answer runs, since the answer may open another dialog whose
    // own answer is stored there.
    const DialogAnswerer::Answer answer = std::move(stage->m_waitingAnswer);
    stage->m_waitingAnswer = nullptr;
    if (IsWindow(dialog)) answer(dialog);
}

void SceneStage::Shoot(const std::wstring& name, const std::vector<HWND>& over) {
    std::vector<HWND> windows{m_main};
    windows.insert(windows.end(), over.begin(), over.end());
    Settle();
    const std::wstring path = m_outDir + L"\\" + m_prefix + name + L".bmp";
    if (SaveWindows(windows, path)) return;
    std::wstring why;
    // Only explains the failure; when the windows are visible but the file could not be written,
    // `why` stays empty.
    for (HWND window : windows)
        if (!IsWindowVisible(window)) why += L" (\"" + WindowText(window) + L"\" not visible)";
    Fail(L"no picture " + path + why);
}

// Returns when the window has handled the command, so for a modal dialog only after that dialog
// has closed.
void SceneStage::Command(HWND window, int id) {
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

void SceneStage::SelectFirst(bool group) {
    HWND list = GetDlgItem(m_main, IDC_PHONEBOOK_LIST);
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        wchar_t text[64] = {};
        LVITEMW item = {};
        item.pszText = text;
        item.cchTextMax = 64;
        SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
        // Groups are shown in brackets.
        if ((text[0] == L'[') != group) continue;
        // Row -1 means every row: clearing the selection first leaves exactly one row selected in
        // a list that allows several.
        LVITEMW state = {};
        state.stateMask = LVIS_SELECTED;
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
        state.state = LVIS_SELECTED;
        SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&state));
        return;
    }
    Fail(group ? L"no group in the book" : L"no entry in the book");
}

void SceneStage::Fail(const std::wstring& what) {
    fwprintf(stderr, L"%ls\n", what.c_str());
    ++m_failures;
}

// Read after the scenes: an answer still queued means a dialog never came, which fails the run
// even without a counted failure.
int SceneStage::Status() const {
    if (m_answerer.pending() > 0) {
        fwprintf(stderr, L"%zu dialogs did not open\n", m_answerer.pending());
        return 1;
    }
    return m_failures ? 1 : 0;
}

int PlayScenes(int argc, wchar_t** argv, const wchar_t* program, const std::function<void(SceneStage&)>& scenes) {
    if (argc < 3) {
        fwprintf(stderr, L"usage: %ls BOOK OUTDIR [PREFIX]\n", program);
        return 2;
    }
    // Wine keeps no high-contrast switch: the pictures of a high-contrast
    // scheme (its colours set in the Wine prefix) ask for it here.
    wchar_t contrast[4] = {};
    if (GetEnvironmentVariableW(L"NV_HIGH_CONTRAST", contrast, 4) && contrast[0] == L'1') SetHighContrastForTesting(1);
    SceneStage stage(argv[1], argv[2], argc > 3 ? argv[3] : L"");
    if (stage.Main()) scenes(stage);
    return stage.Status();
}

}  // namespace nvtest
