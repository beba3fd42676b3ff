#pragma once
#include <windows.h>

#include "util/DialogBase.h"
#include "util/Handles.h"

// The About box: product name, version, legal and trademark notices in white
// over the background picture. Only OK (or the close box) ends it.
class AboutBox : public DialogBase {
public:
    AboutBox();
    ~AboutBox() override;
    using DialogBase::FixLayout;

protected:
    INT_PTR OnInitDialog() override;
    INT_PTR OnCommand(WORD id, WORD code, HWND control) override;
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    HBRUSH OnCtlColorStatic(HDC dc);
    void EndBox();

    // Made when the box opens and deleted after the window is gone (the
    // destructor destroys one still up), so no control shows or draws with
    // a deleted object.
    UniqueBitmap m_background;
    UniqueFont m_productFont;
    UniqueFont m_versionFont;
    UniqueFont m_textFont;
};

// Runs the About box modally over `owner`; `mirrored` picks the
// right-to-left template.
void RunAboutBox(HWND owner, bool mirrored);
