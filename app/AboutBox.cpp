#include "app/AboutBox.h"

#include "app/AppState.h"
#include "app/ProgramVersion.h"
#include "util/Handles.h"
#include "resources/resource.h"
#include "util/CNvString.h"
#include "util/Dpi.h"
#include "util/TextResourceLoader.h"

namespace {

// Shown in the About box; the installer's version resource says the same.
const wchar_t kBuildVersion[] = L"" NV_PROGRAM_VERSION;
const wchar_t kYearRange[] = L"2003-2026";

// Sizes in points at the window's DPI, so the texts keep their size on a
// monitor of another scale.
HFONT CreateArialFont(HWND window, int points, int weight) {
    LOGFONTW font = {};
    font.lfHeight = -MulDiv(points, static_cast<int>(WindowDpi(window)), 72);
    font.lfWeight = weight;
    lstrcpynW(font.lfFaceName, L"Arial", LF_FACESIZE);
    return CreateFontIndirectW(&font);
}

void SetControlText(HWND dialog, int control, const CNvString& text) {
    SetDlgItemTextW(dialog, control, text.GetLpcwstr());
}

// The product name may wrap; the control keeps its width and bottom edge and
// grows or shrinks upwards to the height the text needs in its font.
void FitProductName(HWND dialog, const CNvString& name, HFONT font) {
    HWND control = GetDlgItem(dialog, IDC_ABOUT_PRODUCT);
    if (!control) return;
    RECT client;
    GetClientRect(control, &client);
    RECT measured = client;
    {
        WindowDc dc(dialog);
        DcSelection selected(dc.get(), font);
        DrawTextW(dc.get(), name.GetLpcwstr(), -1, &measured, DT_CALCRECT | DT_WORDBREAK);
    }

    RECT placed;
    GetWindowRect(control, &placed);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&placed), 2);
    const int height = measured.bottom - measured.top;
    const int width = placed.right - placed.left;
    MoveWindow(control, placed.left, placed.bottom - height, width, height, TRUE);
}

}  // namespace

AboutBox::AboutBox() : DialogBase(IDD_ABOUT, IDD_ABOUT_RTL) {}

AboutBox::~AboutBox() {
    // The picture control must not show the bitmap once it is deleted.
    DestroyWindowNow();
}

INT_PTR AboutBox::OnInitDialog() {
    HWND dialog = GetWindow();
    m_background.reset(LoadBitmapW(ProgramInstance(), MAKEINTRESOURCEW(IDB_ABOUT_BACKGROUND)));
    SendDlgItemMessageW(dialog, IDC_ABOUT_PICTURE, STM_SETIMAGE, IMAGE_BITMAP,
                        reinterpret_cast<LPARAM>(m_background.get()));

    // Each text gets its font from the control itself: a font selected
    // into the DC while the colours are chosen would be replaced by the
    // control's own before it draws.
    m_productFont.reset(CreateArialFont(dialog, 24, FW_BOLD));
    m_versionFont.reset(CreateArialFont(dialog, 10, FW_BOLD));
    m_textFont.reset(CreateArialFont(dialog, 9, FW_NORMAL));
    const struct {
        int control;
        HFONT font;
    } fonts[] = {
        {IDC_ABOUT_PRODUCT, m_productFont.get()},
        {IDC_ABOUT_VERSION, m_versionFont.get()},
        {IDC_ABOUT_LEGAL, m_textFont.get()},
        {IDC_ABOUT_TRADEMARK, m_textFont.get()},
    };
    for (const auto& f : fonts)
        if (f.font) SendDlgItemMessageW(dialog, f.control, WM_SETFONT, reinterpret_cast<WPARAM>(f.font), FALSE);

    SetWindowTextW(dialog, TextResourceLoader::LoadStringW(IDS_ABOUT_CAPTION).GetLpcwstr());
    const CNvString product = TextResourceLoader::LoadStringW(IDS_ABOUT_PRODUCT);
    SetControlText(dialog, IDC_ABOUT_PRODUCT, product);
    if (m_productFont) FitProductName(dialog, product, m_productFont.get());

    SetControlText(dialog, IDC_ABOUT_VERSION,
                   TextResourceLoader::LoadStringW(IDS_ABOUT_VERSION) + L" " + kBuildVersion);
    CNvString legal;
    legal.Format(TextResourceLoader::LoadStringW(IDS_ABOUT_COPYRIGHT).GetLpcwstr(), kYearRange);
    SetControlText(dialog, IDC_ABOUT_LEGAL, legal);
    SetControlText(dialog, IDC_ABOUT_TRADEMARK, TextResourceLoader::LoadStringW(IDS_ABOUT_TRADEMARK));
    SetControlText(dialog, IDOK, TextResourceLoader::LoadStringW(IDS_CLOSE));
    return TRUE;
}

HBRUSH AboutBox::OnCtlColorStatic(HDC dc) {
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkMode(dc, TRANSPARENT);
    return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}

void AboutBox::EndBox() {
    // The picture control no longer shows the bitmap once it is deleted.
    SendDlgItemMessageW(GetWindow(), IDC_ABOUT_PICTURE, STM_SETIMAGE, IMAGE_BITMAP, 0);
    End(IDOK);
}

INT_PTR AboutBox::OnCommand(WORD id, WORD /*code*/, HWND /*control*/) {
    // Only OK ends the box; Esc is deliberately not an answer.
    if (id != IDOK) return FALSE;
    EndBox();
    return TRUE;
}

INT_PTR AboutBox::OnMessage(UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    switch (message) {
    case WM_CTLCOLORSTATIC: return reinterpret_cast<INT_PTR>(OnCtlColorStatic(reinterpret_cast<HDC>(wParam)));
    case WM_CLOSE: EndBox(); return TRUE;
    default: return FALSE;
    }
}

void RunAboutBox(HWND owner, bool mirrored) {
    AboutBox box;
    box.FixLayout(mirrored);
    box.DoModal(owner);
}
