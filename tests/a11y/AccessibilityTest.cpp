// Every window and dialog of the program as assistive software meets it,
// through the accessible objects the system hands out in this process (as
// a screen reader would get them): every control has a role and, unless it
// is plain text or a picture, a name; states follow the controls; the
// items of the lists are there, the ticks of the field check list among
// them; no two controls of a window share an access key.
#include "Scenes.h"

#include "TestSupport.h"
#include "util/CNvString.h"
#include "resources/resource.h"
#include "util/Accessibility.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <string>
#include <vector>

namespace {

// MinGW's import library links a wrong IID_IAccessible.
const IID kIidAccessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// Holds one reference to a control's accessible object for as long as it lives. Name, Value, Role,
// State and ChildCount use m_object unchecked, so ok() must have been true before they are called.
// In them child 0 (CHILDID_SELF) is the control itself, and its items count from 1.
class Accessible {
public:
    explicit Accessible(HWND control) {
        m_result =
            AccessibleObjectFromWindow(control, OBJID_CLIENT, kIidAccessible, reinterpret_cast<void**>(&m_object));
    }
    ~Accessible() {
        if (m_object) m_object->Release();
    }
    // A copy would release the same reference a second time.
    Accessible(const Accessible&) = delete;
    Accessible& operator=(const Accessible&) = delete;

    bool ok() const { return SUCCEEDED(m_result) && m_object; }
    HRESULT result() const { return m_result; }

    std::wstring Name(long child = CHILDID_SELF) const { return Text(&IAccessible::get_accName, child); }
    std::wstring Value(long child = CHILDID_SELF) const { return Text(&IAccessible::get_accValue, child); }
    long Role(long child = CHILDID_SELF) const { return Number(&IAccessible::get_accRole, child); }
    DWORD State(long child = CHILDID_SELF) const {
        return static_cast<DWORD>(Number(&IAccessible::get_accState, child));
    }
    long ChildCount() const {
        // A call that fails without writing the count leaves -1, which matches no real number of
        // items.
        long count = -1;
        m_object->get_accChildCount(&count);
        return count;
    }

private:
    static VARIANT Child(long child) {
        VARIANT v;
        v.vt = VT_I4;
        v.lVal = child;
        return v;
    }
    // Reads the name or the value, whichever getter is passed. Any result but S_OK gives an empty
    // string, so a missing text and a failed call look the same to the tests. The BSTR is the
    // caller's to free, and SysFreeString accepts null.
    std::wstring Text(HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR*), long child) const {
        BSTR text = nullptr;
        std::wstring result;
        if ((m_object->*get)(Child(child), &text) == S_OK && text) result = text;
        SysFreeString(text);
        return result;
    }
    // Reads the role or the state. A role may also come back as a string; that and a failed call
    // both give 0. For a role, CheckControl reports 0 as missing; for a state, it means that no
    // flag is set. A VT_I4 result owns nothing, so only the failing branch clears the variant.
    long Number(HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, VARIANT*), long child) const {
        VARIANT v;
        VariantInit(&v);
        if ((m_object->*get)(Child(child), &v) != S_OK || v.vt != VT_I4) {
            VariantClear(&v);
            return 0;
        }
        return v.lVal;
    }

    IAccessible* m_object = nullptr;
    HRESULT m_result = E_FAIL;
};

// Direct children in z-order. Hidden ones are left out, so a control that a dialog does not show
// in its present mode is not held to the checks.
std::vector<HWND> VisibleChildren(HWND window) {
    std::vector<HWND> children;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (IsWindowVisible(child)) children.push_back(child);
    return children;
}

std::string Where(UINT templateId, HWND control) {
    return "template " + std::to_string(templateId) + ", control " + std::to_string(GetDlgCtrlID(control)) + " (" +
           CNvString(nvtest::ClassName(control).c_str()).GetAsMultiByte().data() + ")";
}

// Button types are numbers in the low style bits, not flags: a default push button is 1,
// BS_CHECKBOX 2 and BS_AUTOCHECKBOX 3. They must be compared whole, since a test for the bit of 2
// would let other types in. Three-state boxes do not count here.
bool IsCheckBox(HWND control) {
    if (nvtest::ClassName(control) != WC_BUTTONW) return false;
    const LONG_PTR type = GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX;
}

bool IsPictureButton(HWND control) {
    return nvtest::ClassName(control) == WC_BUTTONW &&
           (GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK) == BS_OWNERDRAW;
}

// The owner-drawn style tells a list with ticks from a plain list box, which CheckControl must not
// send through the tick test.
bool IsCheckList(HWND control) {
    return nvtest::ClassName(control) == WC_LISTBOXW && (GetWindowLongPtrW(control, GWL_STYLE) & LBS_OWNERDRAWFIXED);
}

std::wstring ListBoxText(HWND list, int index) {
    wchar_t text[256] = {};
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return text;
}

// The row goes in wParam and the column in iSubItem. cchTextMax counts the terminator, so a text
// is cut to 255 characters; a failed call leaves the zeroed buffer, which reads as empty.
std::wstring ListViewText(HWND list, int row, int column) {
    wchar_t text[256] = {};
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 256;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}


// The text of a control that the dialog manager reads for access keys:
// buttons and labels that do not show their text as it stands.
bool TakesAccessKey(HWND control) {
    const std::wstring kind = nvtest::ClassName(control);
    if (kind == WC_BUTTONW) return true;
    if (kind != WC_STATICW) return false;
    // With SS_NOPREFIX a label shows "&" as it stands, and icons and bitmaps show no text, so none
    // of these can give an access key.
    const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
    const LONG_PTR type = style & SS_TYPEMASK;
    return !(style & SS_NOPREFIX) && type != SS_ICON && type != SS_BITMAP;
}

// An ASSERT returns from this function alone, so CheckWindow still goes on to the window's next
// control. Ticks and pressed states are put back after their checks, because the scene goes on
// using the same window.
void CheckControl(UINT templateId, HWND control) {
    SCOPED_TRACE(Where(templateId, control));
    Accessible object(control);
    ASSERT_TRUE(object.ok()) << "no accessible object, " << std::hex << object.result();
    const long role = object.Role();
    EXPECT_NE(0, role) << "no role";
    EXPECT_NE(ROLE_SYSTEM_CLIENT, role) << "no role but \"client\"";
    if (role != ROLE_SYSTEM_STATICTEXT && role != ROLE_SYSTEM_GRAPHIC) {
        EXPECT_FALSE(object.Name().empty()) << "no name";
    }
    // Compared both ways: a disabled control has to say so, and an enabled one must not.
    EXPECT_EQ(!IsWindowEnabled(control), (object.State() & STATE_SYSTEM_UNAVAILABLE) != 0) << "disabled state";

    if (IsCheckBox(control)) {
        EXPECT_EQ(ROLE_SYSTEM_CHECKBUTTON, role);
        // BM_SETCHECK sends the dialog no click, so its handlers do not run. The state is read
        // again from the same object after each change, which shows that it follows the control.
        const LRESULT was = SendMessageW(control, BM_GETCHECK, 0, 0);
        for (LRESULT check : {BST_CHECKED, BST_UNCHECKED}) {
            SendMessageW(control, BM_SETCHECK, check, 0);
            EXPECT_EQ(check == BST_CHECKED, (object.State() & STATE_SYSTEM_CHECKED) != 0) << "checked state";
        }
        SendMessageW(control, BM_SETCHECK, was, 0);
    }
    if (IsPictureButton(control)) {
        EXPECT_EQ(ROLE_SYSTEM_PUSHBUTTON, role);
        // FALSE comes last, so the button is left released.
        for (BOOL pushed : {TRUE, FALSE}) {
            SendMessageW(control, BM_SETSTATE, pushed, 0);
            EXPECT_EQ(pushed != FALSE, (object.State() & STATE_SYSTEM_PRESSED) != 0) << "pressed state";
        }
    }
    if (IsCheckList(control)) {
        const int count = static_cast<int>(SendMessageW(control, LB_GETCOUNT, 0, 0));
        // The Space test below needs a first item to act on.
        ASSERT_GT(count, 0);
        EXPECT_EQ(count, object.ChildCount()) << "items of the check list";
        for (int i = 0; i < count; ++i) EXPECT_EQ(ListBoxText(control, i), object.Name(i + 1)) << "item " << i;
        // Space ticks the selected item and ticks it off again.
        SendMessageW(control, LB_SETCURSEL, 0, 0);
        // Two presses undo each other: an item that starts ticked must read unticked, then ticked,
        // and ends as it was found.
        const bool ticked = (object.State(1) & STATE_SYSTEM_CHECKED) != 0;
        for (bool expected : {!ticked, ticked}) {
            SendMessageW(control, WM_KEYDOWN, VK_SPACE, 0);
            EXPECT_EQ(expected, (object.State(1) & STATE_SYSTEM_CHECKED) != 0) << "tick of the first item";
        }
    }
    if (nvtest::ClassName(control) == WC_LISTVIEWW) {
        const int rows = static_cast<int>(SendMessageW(control, LVM_GETITEMCOUNT, 0, 0));
        EXPECT_EQ(rows, object.ChildCount()) << "rows of the list";
        // The first three rows stand for the rest. An empty list passes, as its count of 0 was
        // compared above.
        for (int row = 0; row < rows && row < 3; ++row) EXPECT_FALSE(object.Name(row + 1).empty()) << "row " << row;
    }
}

void ExpectUniqueAccessKeys(HWND window, UINT templateId) {
    std::map<wchar_t, HWND> keys;
    for (HWND control : VisibleChildren(window)) {
        if (!TakesAccessKey(control)) continue;
        const wchar_t key = AccessKeyOf(nvtest::WindowText(control));
        if (!key) continue;
        // emplace leaves an existing entry alone and returns it, so on a clash at->second is the
        // first control with the key and the message can name both.
        const auto [at, fresh] = keys.emplace(key, control);
        EXPECT_TRUE(fresh) << "template " << templateId << ": access key " << static_cast<int>(key) << " of control "
                           << GetDlgCtrlID(control) << " is also control " << GetDlgCtrlID(at->second) << "'s";
    }
}

// Edits whose label is not the control just before them (a "required" mark
// stood between) would be named by the wrong text.
void ExpectEditsNamedByTheirLabels(HWND window, UINT templateId) {
    // Each row gives a template, its mirrored twin, a control and the label it must be named by. A
    // window whose template is not listed passes without a check.
    const struct {
        UINT normal, twin;
        int edit, label;
    } labelled[] = {
        {IDD_ENTRY, IDD_ENTRY_RTL, IDC_ENTRY_NAME, IDC_ENTRY_NAME_LABEL},
        {IDD_ENTRY, IDD_ENTRY_RTL, IDC_ENTRY_FAX, IDC_ENTRY_FAX_LABEL},
        {IDD_ENTRY, IDD_ENTRY_RTL, IDC_ENTRY_MAILBOX, IDC_ENTRY_MAILBOX_LABEL},
        {IDD_GROUP, IDD_GROUP_RTL, IDC_GROUP_NAME, IDC_GROUP_NAME_LABEL},
        {IDD_IMPORT_EXPORT, IDD_IMPORT_EXPORT_RTL, IDC_TRANSFER_FIELDS, IDC_TRANSFER_FIELDS_LABEL},
    };
    for (const auto& l : labelled) {
        if (templateId != l.normal && templateId != l.twin) continue;
        Accessible object(GetDlgItem(window, l.edit));
        ASSERT_TRUE(object.ok());
        std::wstring label = nvtest::WindowText(GetDlgItem(window, l.label));
        // The accessible name comes without the access key's mark: a label "&Name:" has to match
        // "Name:".
        label.erase(std::remove(label.begin(), label.end(), L'&'), label.end());
        EXPECT_EQ(label, object.Name()) << "template " << templateId << ", control " << l.edit;
    }
}

// The visitor of the full walk. TemplateOf gives 0 for a window it does not recognise, and the
// ASSERT then skips the other checks of that window only.
void CheckWindow(HWND window, UINT templateId) {
    ASSERT_NE(0u, templateId) << "a window of no known template";
    for (HWND control : VisibleChildren(window)) CheckControl(templateId, control);
    ExpectUniqueAccessKeys(window, templateId);
    ExpectEditsNamedByTheirLabels(window, templateId);
}

// The parameter is the code of the language pack that the program runs in.
class AccessibilityWalk : public ::testing::TestWithParam<const wchar_t*> {};

TEST_P(AccessibilityWalk, EveryControlOfEveryWindowHasARoleANameAndItsStates) {
    const std::set<UINT> seen = VisitEveryWindow(GetParam(), CheckWindow);
    // Every template of the program was walked, in the direction of the pack.
    const bool mirrored = std::wstring(GetParam()) == L"HEB";
    // Mirrored templates have ids from 32768 up, so HEB expects just those and ENU just the ones
    // below. The sets must be equal: a dialog added to the resources fails here until
    // VisitEveryWindow opens it.
    std::set<UINT> expected;
    for (UINT id : ProgramTemplates())
        if ((id >= 32768) == mirrored) expected.insert(id);
    EXPECT_EQ(expected, seen);
}

// The import's preview: each row is read as the record's name with the
// verdict as its value, which the list view's own object cannot tell.
TEST_P(AccessibilityWalk, ThePreviewReadsEachRecordsNameAndVerdict) {
    // The walk meets the transfer dialog three times: for the export, for the import without a
    // file and for the import with one. Exactly one of these visits may reach the row checks; the
    // count also keeps the test from passing when no preview appeared.
    int previews = 0;
    VisitEveryWindow(GetParam(), [&](HWND window, UINT templateId) {
        HWND preview = GetDlgItem(window, IDC_TRANSFER_PREVIEW);
        if (!preview || !IsWindowVisible(preview)) return;
        const int rows = static_cast<int>(SendMessageW(preview, LVM_GETITEMCOUNT, 0, 0));
        if (rows == 0) return;
        ++previews;
        Accessible object(preview);
        ASSERT_TRUE(object.ok());
        for (int row = 0; row < rows; ++row) {
            SCOPED_TRACE("template " + std::to_string(templateId) + ", row " + std::to_string(row));
            // Column 1 holds the record's name and column 0 the verdict; row 0 of the list is
            // child 1 of the object.
            EXPECT_EQ(ListViewText(preview, row, 1), object.Name(row + 1));
            EXPECT_EQ(ListViewText(preview, row, 0), object.Value(row + 1));
            EXPECT_FALSE(object.Value(row + 1).empty());
        }
    });
    EXPECT_EQ(1, previews);
}

// The last argument names the two runs ENU and HEB in place of the index that gtest would use.
INSTANTIATE_TEST_SUITE_P(BothPacks, AccessibilityWalk, ::testing::Values(L"ENU", L"HEB"),
                         [](const ::testing::TestParamInfo<const wchar_t*>& info) {
                             return std::string(CNvString(info.param).GetAsMultiByte().data());
                         });

}  // namespace
