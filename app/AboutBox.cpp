#include "app/AboutBox.h"

#include "app/AppState.h"
#include "resources/resource.h"
#include "util/CNvString.h"
#include "util/TextResourceLoader.h"

namespace {

// Shown in the About box; the installer's version resource says the same.
const wchar_t kBuildVersion[] = L"5.0.0";
const wchar_t kYearRange[] = L"2003-2026";

// GDI objects the box creates, freed when it ends.
struct AboutResources {
    HBITMAP background = nullptr;
    HFONT productFont = nullptr;
    HFONT versionFont = nullptr;
    HFONT textFont = nullptr;
};

HFONT CreateArialFont(HDC dc, int points, int weight) {
    LOGFONTW font = {};
    font.lfHeight = -MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72);
    font.lfWeight = weight;
    lstrcpynW(font.lfFaceName, L"Arial", LF_FACESIZE);
    return CreateFontIndirectW(&font);
}

void SetControlText(HWND dialog, int control, const CNvString& text) {
    SetDlgItemTextW(dialog, control, text.GetLpcwstr());
}

// The product name may wrap; the control keeps its width and bottom edge and
// grows or shrinks upwards to the height the text needs in the large font.
void FitProductName(HWND dialog, const CNvString& name) {
    HWND control = GetDlgItem(dialog, IDC_ABOUT_PRODUCT);
    if (!control) return;
    RECT client;
    GetClientRect(control, &client);
    HDC dc = GetDC(dialog);
    HFONT font = CreateArialFont(dc, 24, FW_BOLD);
    HGDIOBJ previous = SelectObject(dc, font);
    RECT measured = client;
    DrawTextW(dc, name.GetLpcwstr(), -1, &measured, DT_CALCRECT | DT_WORDBREAK);
    SelectObject(dc, previous);
    DeleteObject(font);
    ReleaseDC(dialog, dc);

    RECT placed;
    GetWindowRect(control, &placed);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&placed), 2);
    const int height = measured.bottom - measured.top;
    const int width = placed.right - placed.left;
    MoveWindow(control, placed.left, placed.bottom - height, width, height, TRUE);
}

void OnInitDialog(HWND dialog) {
    auto* res = new AboutResources;
    SetWindowLongPtrW(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(res));

    res->background = LoadBitmapW(g_hInstance, MAKEINTRESOURCEW(IDB_ABOUT_BACKGROUND));
    SendDlgItemMessageW(dialog, IDC_ABOUT_PICTURE, STM_SETIMAGE, IMAGE_BITMAP,
                        reinterpret_cast<LPARAM>(res->background));

    SetWindowTextW(dialog, TextResourceLoader::LoadStringW(IDS_ABOUT_CAPTION).GetLpcwstr());
    const CNvString product = TextResourceLoader::LoadStringW(IDS_ABOUT_PRODUCT);
    SetControlText(dialog, IDC_ABOUT_PRODUCT, product);
    FitProductName(dialog, product);

    SetControlText(dialog, IDC_ABOUT_VERSION,
                   TextResourceLoader::LoadStringW(IDS_ABOUT_VERSION) + L" " + kBuildVersion);
    CNvString legal;
    legal.Format(TextResourceLoader::LoadStringW(IDS_ABOUT_COPYRIGHT).GetLpcwstr(), kYearRange);
    SetControlText(dialog, IDC_ABOUT_LEGAL, legal);
    SetControlText(dialog, IDC_ABOUT_TRADEMARK, TextResourceLoader::LoadStringW(IDS_ABOUT_TRADEMARK));
    SetControlText(dialog, IDOK, TextResourceLoader::LoadStringW(IDS_CLOSE));
}

HBRUSH OnCtlColorStatic(HWND dialog, HDC dc, HWND control) {
    auto* res = reinterpret_cast<AboutResources*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
    if (!res) return nullptr;
    HFONT* slot = &res->textFont;
    int points = 9, weight = FW_NORMAL;
    switch (GetDlgCtrlID(control)) {
    case IDC_ABOUT_PRODUCT: slot = &res->productFont; points = 24; weight = FW_BOLD; break;
    case IDC_ABOUT_VERSION: slot = &res->versionFont; points = 10; weight = FW_BOLD; break;
    default: break;
    }
    if (!*slot) *slot = CreateArialFont(dc, points, weight);
    SelectObject(dc, *slot);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkMode(dc, TRANSPARENT);
    return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}

void EndAboutBox(HWND dialog) {
    auto* res = reinterpret_cast<AboutResources*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
    SetWindowLongPtrW(dialog, GWLP_USERDATA, 0);
    if (res) {
        // The picture control no longer shows the bitmap once it is deleted.
        SendDlgItemMessageW(dialog, IDC_ABOUT_PICTURE, STM_SETIMAGE, IMAGE_BITMAP, 0);
        for (HGDIOBJ object : {static_cast<HGDIOBJ>(res->background),
                               static_cast<HGDIOBJ>(res->productFont),
                               static_cast<HGDIOBJ>(res->versionFont),
                               static_cast<HGDIOBJ>(res->textFont)})
            if (object) DeleteObject(object);
        delete res;
    }
    EndDialog(dialog, IDOK);
}

}  // namespace

INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(dialog);
        return TRUE;
    case WM_CTLCOLORSTATIC:
        return reinterpret_cast<INT_PTR>(
            OnCtlColorStatic(dialog, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
    case WM_COMMAND:
        // Only OK ends the box; Esc is deliberately not an answer.
        if (LOWORD(wParam) != IDOK) return FALSE;
        EndAboutBox(dialog);
        return TRUE;
    case WM_CLOSE:
        EndAboutBox(dialog);
        return TRUE;
    }
    return FALSE;
}

void RunAboutBox(HWND owner, bool mirrored) {
    DialogBoxParamW(g_hInstance, MAKEINTRESOURCEW(mirrored ? IDD_ABOUT_RTL : IDD_ABOUT),
                    owner, AboutDialogProc, 0);
}
