/*
 * Gives the controls of a window better answers for assistive software and handles their help and
 * context-menu keys. A control taken over gets a subclass procedure and a small heap record of
 * facts, found again through a window property and freed when the window is destroyed. When
 * WM_GETOBJECT asks for the client object, the procedure wraps the system's accessible object in
 * one that consults those facts, then the system, then the control's class, styles and
 * neighbouring label. If any part of that fails, the request goes on to the control's normal
 * handling. A list can also be described row by row by an AccessibleItems object, which is only
 * pointed to and so must outlive its use.
 */
#include "util/Accessibility.h"

#include <commctrl.h>
#include <oleacc.h>

#include <cwctype>
#include <new>
#include <vector>

#include "util/SystemFunction.h"

namespace {

// MinGW's oleacc import library links a wrong IID_IAccessible (it reads
// bdaa25ff-0000-9090-...); this is the interface's number.
const IID kIidAccessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
constexpr UINT_PTR kSubclassId = 0x4E564143;  // "NVAC"
// The system's help request after F1 (winuser.h leaves it out).
constexpr UINT kKeyF1Message = 0x004D;

// Found when assistive software first asks: oleacc and oleaut32 would cost
// every start their loading (with OLE behind them) for the few users that
// run a screen reader.
struct OleFunctions {
    decltype(&CreateStdAccessibleObject) createStandard;
    decltype(&LresultFromObject) lresultFromObject;
    decltype(&SysAllocString) allocString;

    // All three are needed together: without the allocator, for instance, an object could be built
    // but could not return a string. AnswerGetObject checks this before it creates anything, so
    // the code behind it calls the pointers without testing them.
    bool Ready() const { return createStandard && lresultFromObject && allocString; }
};

// The lookup runs at the first call and its outcome is kept for the life of the process, a failed
// one included.
const OleFunctions& Ole() {
    static const OleFunctions functions = {
        SystemFunction<decltype(&CreateStdAccessibleObject)>(L"oleacc.dll", "CreateStdAccessibleObject"),
        SystemFunction<decltype(&LresultFromObject)>(L"oleacc.dll", "LresultFromObject"),
        SystemFunction<decltype(&SysAllocString)>(L"oleaut32.dll", "SysAllocString"),
    };
    return functions;
}

// What the program has said about one control. The record belongs to the subclass and is deleted
// at WM_NCDESTROY; `items` is borrowed and is not deleted with it.
struct ControlFacts {
    std::wstring name;
    const AccessibleItems* items = nullptr;
};

LRESULT CALLBACK ControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR ref);

// Kept in a window property as well as with the subclass: MinGW's comctl32
// import library has no GetWindowSubclass to find it with.
const wchar_t kFactsProperty[] = L"NvAccessibleFacts";

// Null for a null window, for a control not taken over, and for one already destroyed, since the
// property is removed with the window. Callers use that null as the sign to fall back on the
// system's answers.
ControlFacts* FactsOf(HWND control) {
    return control ? static_cast<ControlFacts*>(GetPropW(control, kFactsProperty)) : nullptr;
}

// Returns the control's facts, installing them first if needed. Calling it again for the same
// control hands back the existing record, so a name set earlier survives a later
// MakeControlsAccessible.
ControlFacts* TakeOver(HWND control) {
    if (!control) return nullptr;
    if (ControlFacts* facts = FactsOf(control)) return facts;
    auto* facts = new (std::nothrow) ControlFacts;
    if (!facts) return nullptr;
    if (!SetPropW(control, kFactsProperty, facts)) {
        delete facts;
        return nullptr;
    }
    // From here on the subclass owns the record. If it can't be installed, nothing would free the
    // record at WM_NCDESTROY, so the property is taken off before the delete and FactsOf can't
    // return a dangling pointer.
    if (!SetWindowSubclass(control, ControlProc, kSubclassId, reinterpret_cast<DWORD_PTR>(facts))) {
        RemovePropW(control, kFactsProperty);
        delete facts;
        return nullptr;
    }
    return facts;
}

std::wstring WindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    if (length <= 0) return {};
    // One more than the length, for the terminating null. The reported length may exceed the real
    // text, so the result is built up to the first null and not from the length.
    std::vector<wchar_t> text(static_cast<size_t>(length) + 1);
    GetWindowTextW(window, text.data(), length + 1);
    return text.data();
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// Compares the whole class name without regard to case. A control registered under a class name of
// its own doesn't match, even if it behaves like a standard one, and is then treated as a plain
// client.
bool IsClass(HWND window, const wchar_t* name) {
    return lstrcmpiW(ClassOf(window).c_str(), name) == 0;
}

// The role a control of this class plays, for a system object that calls
// every control a "client".
long RoleOfClass(HWND control) {
    const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
    if (IsClass(control, WC_BUTTONW)) {
        // The button kinds are numbers in the low bits and not separate flags, so they are
        // compared after masking. Owner-drawn and default buttons both end in the push button
        // case.
        switch (style & BS_TYPEMASK) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE: return ROLE_SYSTEM_CHECKBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return ROLE_SYSTEM_RADIOBUTTON;
        case BS_GROUPBOX: return ROLE_SYSTEM_GROUPING;
        default: return ROLE_SYSTEM_PUSHBUTTON;
        }
    }
    if (IsClass(control, WC_EDITW)) return ROLE_SYSTEM_TEXT;
    if (IsClass(control, WC_STATICW)) {
        const LONG_PTR kind = style & SS_TYPEMASK;
        return kind == SS_ICON || kind == SS_BITMAP || kind == SS_ENHMETAFILE ? ROLE_SYSTEM_GRAPHIC
                                                                              : ROLE_SYSTEM_STATICTEXT;
    }
    if (IsClass(control, WC_LISTBOXW) || IsClass(control, WC_LISTVIEWW)) return ROLE_SYSTEM_LIST;
    if (IsClass(control, WC_COMBOBOXW)) return ROLE_SYSTEM_COMBOBOX;
    if (IsClass(control, PROGRESS_CLASSW)) return ROLE_SYSTEM_PROGRESSBAR;
    return ROLE_SYSTEM_CLIENT;
}

// The states only the control itself knows, over what the system said.
DWORD CompleteState(HWND control, long role, DWORD state) {
    const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
    // A disabled control can't take the focus, so the focusable bit is removed even if the system
    // had set it.
    if (!IsWindowEnabled(control)) {
        state |= STATE_SYSTEM_UNAVAILABLE;
        state &= ~STATE_SYSTEM_FOCUSABLE;
    } else if (style & WS_TABSTOP) {
        state |= STATE_SYSTEM_FOCUSABLE;
    }
    if (!IsWindowVisible(control)) state |= STATE_SYSTEM_INVISIBLE;
    if (GetFocus() == control) state |= STATE_SYSTEM_FOCUSED;
    if (role == ROLE_SYSTEM_CHECKBUTTON || role == ROLE_SYSTEM_RADIOBUTTON) {
        // The check mark is asked from the control and replaces both bits the system gave.
        // Clearing them first keeps a box that has since been unchecked from still being reported
        // as checked or mixed.
        const LRESULT check = SendMessageW(control, BM_GETCHECK, 0, 0);
        state &= ~(STATE_SYSTEM_CHECKED | STATE_SYSTEM_MIXED);
        if (check == BST_CHECKED) state |= STATE_SYSTEM_CHECKED;
        if (check == BST_INDETERMINATE) state |= STATE_SYSTEM_MIXED;
    } else if (role == ROLE_SYSTEM_PUSHBUTTON && IsClass(control, WC_BUTTONW)) {
        if (SendMessageW(control, BM_GETSTATE, 0, 0) & BST_PUSHED) state |= STATE_SYSTEM_PRESSED;
        // The style is compared as a masked kind, because BS_DEFPUSHBUTTON shares its bits with
        // other button kinds.
        if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) state |= STATE_SYSTEM_DEFAULT;
    } else if (role == ROLE_SYSTEM_TEXT && (style & ES_READONLY)) {
        state |= STATE_SYSTEM_READONLY;
    }
    return state;
}

// The text of the label before a control: the nearest earlier sibling
// that is text (shown or hidden), unless a control the Tab key reaches
// stands between them. The system's object does this for edits only.
std::wstring LabelBefore(HWND control) {
    // Walks backwards through the siblings' Z order, which for controls made from a dialog
    // template follows the template's order. A label therefore has to come before the control it
    // names.
    for (HWND sibling = GetWindow(control, GW_HWNDPREV); sibling; sibling = GetWindow(sibling, GW_HWNDPREV)) {
        const LONG_PTR style = GetWindowLongPtrW(sibling, GWL_STYLE);
        if (IsClass(sibling, WC_STATICW)) {
            const LONG_PTR kind = style & SS_TYPEMASK;
            // Pictures and empty labels are stepped over, so an icon between a label and its field
            // doesn't hide the label.
            if (kind == SS_ICON || kind == SS_BITMAP || kind == SS_ENHMETAFILE) continue;
            const std::wstring text = WindowText(sibling);
            // With SS_NOPREFIX an ampersand is shown as written and stays. Otherwise it marks the
            // access key and is dropped: "&Name:" gives "Name:".
            if (!text.empty()) return (style & SS_NOPREFIX) ? text : TextWithoutAccessKey(text);
            continue;
        }
        // A control in the tab order has probably used up any label further back, so the search
        // ends and the result is empty.
        if (style & WS_TABSTOP) break;
    }
    return {};
}

// Needs Ole().Ready(), which holds for every CompletedAccessible because AnswerGetObject checks it
// first. The string returned passes to whoever receives it, who frees it.
BSTR Allocate(const std::wstring& text) {
    return Ole().allocString(text.c_str());
}

// True for a numbered element inside the control. A variant of another type counts as the control
// itself here, so the methods below take the path for the whole control.
bool IsChild(const VARIANT& child) {
    return child.vt == VT_I4 && child.lVal != CHILDID_SELF;
}

// The system's accessible object of a control, completed with what only
// the program knows. Keeps the window, not its facts: assistive software
// may hold the object after the control is gone, and then hears what the
// system's object says.
class CompletedAccessible final : public IAccessible {
public:
    // Takes a reference of its own on the system's object, so the creator may release its one
    // straight after.
    CompletedAccessible(HWND control, IAccessible* inner, const AccessibleItems* fallbackItems)
        : m_control(control), m_inner(inner), m_fallbackItems(fallbackItems) {
        m_inner->AddRef();
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        // The three interfaces this object answers for itself return the same pointer, which keeps
        // its IUnknown identity stable as COM requires.
        if (!object) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, kIidAccessible)) {
            *object = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        // IOleWindow, IEnumVARIANT and the like: the system's object answers.
        return m_inner->QueryInterface(iid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The new count is kept in a local because the object may be gone once `delete this` has
        // run; reading the member afterwards would touch freed memory.
        const LONG left = InterlockedDecrement(&m_references);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override { return m_inner->GetTypeInfoCount(count); }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
        return m_inner->GetTypeInfo(index, locale, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override {
        return m_inner->GetIDsOfNames(iid, names, count, locale, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* parameters,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argument) override {
        return m_inner->Invoke(id, iid, locale, flags, parameters, result, exception, argument);
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override { return m_inner->get_accParent(parent); }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
        // With an item list in place the count comes from it, matching the child numbers the other
        // methods accept: a count of 3 means children 1 to 3.
        if (const AccessibleItems* items = Items()) {
            if (!count) return E_POINTER;
            *count = items->ItemCount(m_control);
            return S_OK;
        }
        return m_inner->get_accChildCount(count);
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
        if (Items() && IsChild(child)) {
            if (!object) return E_POINTER;
            *object = nullptr;
            // S_FALSE with a null object tells the caller that the child exists but has no object
            // of its own, so it goes on asking this one with the child's number.
            return ValidItem(child) ? S_FALSE : E_INVALIDARG;  // items are simple elements
        }
        return m_inner->get_accChild(child, object);
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        if (!name) return E_POINTER;
        // Sources are tried in order: the item list for a child, the name the program set, the
        // system's name if it isn't empty, and last the button text or the label before the
        // control.
        return Guarded([&]() -> HRESULT {
            if (const AccessibleItems* items = Items(); items && IsChild(child)) {
                if (!ValidItem(child)) return E_INVALIDARG;
                // Child numbers start at 1, since 0 is the control itself, while items are counted
                // from 0: child 1 is item 0.
                return Answer(items->ItemName(m_control, child.lVal - 1), name);
            }
            if (!IsChild(child)) {
                if (const ControlFacts* facts = FactsOf(m_control); facts && !facts->name.empty())
                    return Answer(facts->name, name);
            }
            const HRESULT result = m_inner->get_accName(child, name);
            if (IsChild(child) || (result == S_OK && *name && **name)) return result;
            // The system answered with an empty string that is about to be replaced. It belongs to
            // this method by now and would leak if it weren't freed first.
            if (result == S_OK && *name) SysFreeStringLater(*name);
            // An owner-drawn button draws no text, but its window text names
            // it; other controls are named by their label.
            if (IsClass(m_control, WC_BUTTONW)) return Answer(TextWithoutAccessKey(WindowText(m_control)), name);
            // A static control is itself a label, so it must not borrow the text of the one before
            // it; it is left without a name.
            if (IsClass(m_control, WC_STATICW)) return Answer(L"", name);
            return Answer(LabelBefore(m_control), name);
        });
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        if (!value) return E_POINTER;
        return Guarded([&]() -> HRESULT {
            if (const AccessibleItems* items = Items(); items && IsChild(child)) {
                if (!ValidItem(child)) return E_INVALIDARG;
                return Answer(items->ItemValue(m_control, child.lVal - 1), value);
            }
            const HRESULT result = m_inner->get_accValue(child, value);
            if (IsChild(child) || (result == S_OK && *value && **value)) return result;
            if (result == S_OK && *value) SysFreeStringLater(*value);
            // The bit means a password field only on an edit, which is why it counts below only
            // together with that class. The content of such a field is not read out.
            const bool secret = GetWindowLongPtrW(m_control, GWL_STYLE) & ES_PASSWORD;
            if ((IsClass(m_control, WC_EDITW) && !secret) || IsClass(m_control, WC_COMBOBOXW))
                return Answer(WindowText(m_control), value);
            *value = nullptr;
            // A successful but empty answer becomes S_FALSE, as the string handed back is null; an
            // error code of the system is passed on unchanged.
            return result == S_OK ? S_FALSE : result;
        });
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
        return m_inner->get_accDescription(child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        if (!role) return E_POINTER;
        if (const AccessibleItems* items = Items(); items && IsChild(child)) {
            if (!ValidItem(child)) return E_INVALIDARG;
            role->vt = VT_I4;
            role->lVal = items->ItemRole();
            return S_OK;
        }
        const HRESULT result = m_inner->get_accRole(child, role);
        if (IsChild(child)) return result;
        // A missing role or the general "client" is replaced by one worked out from the window
        // class; a more specific role from the system stands.
        if (result != S_OK || role->vt != VT_I4 || role->lVal == ROLE_SYSTEM_CLIENT) {
            if (result == S_OK) VariantClearLater(role);
            role->vt = VT_I4;
            role->lVal = RoleOfClass(m_control);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        if (!state) return E_POINTER;
        if (const AccessibleItems* items = Items(); items && IsChild(child)) {
            if (!ValidItem(child)) return E_INVALIDARG;
            state->vt = VT_I4;
            state->lVal = static_cast<LONG>(items->ItemState(m_control, child.lVal - 1));
            return S_OK;
        }
        const HRESULT result = m_inner->get_accState(child, state);
        if (IsChild(child)) return result;
        // If the system gave no usable state, the work starts from 0 and CompleteState fills in
        // what the control shows.
        DWORD known = result == S_OK && state->vt == VT_I4 ? static_cast<DWORD>(state->lVal) : 0;
        VARIANT self;
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        VARIANT role;
        role.vt = VT_EMPTY;
        // Uses this class's own role and not the system's, so that a check box the system calls a
        // client still has its check mark looked up.
        get_accRole(self, &role);
        state->vt = VT_I4;
        state->lVal = static_cast<LONG>(CompleteState(m_control, role.lVal, known));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
        return m_inner->get_accHelp(child, help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
        return m_inner->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
        if (!shortcut) return E_POINTER;
        return Guarded([&]() -> HRESULT {
            const HRESULT result = m_inner->get_accKeyboardShortcut(child, shortcut);
            if (IsChild(child) || (result == S_OK && *shortcut && **shortcut)) return result;
            if (result == S_OK && *shortcut) SysFreeStringLater(*shortcut);
            // Only a button carries its access key in its own text: "&Send" gives "Alt+S". Without
            // a key the answer is a null string and S_FALSE.
            const wchar_t key = IsClass(m_control, WC_BUTTONW) ? AccessKeyOf(WindowText(m_control)) : 0;
            if (!key) {
                *shortcut = nullptr;
                return S_FALSE;
            }
            return Answer(std::wstring(L"Alt+") + key, shortcut);
        });
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override { return m_inner->get_accFocus(child); }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
        return m_inner->get_accSelection(children);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        return m_inner->get_accDefaultAction(child, action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override { return m_inner->accSelect(flags, child); }
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override {
        return m_inner->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
        return m_inner->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override {
        return m_inner->accHitTest(x, y, child);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override { return m_inner->accDoDefaultAction(child); }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
        return m_inner->put_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
        return m_inner->put_accValue(child, value);
    }

private:
    // Private, so that the object can't be destroyed except through Release, which also limits it
    // to the heap.
    ~CompletedAccessible() { m_inner->Release(); }

    // Looked up afresh at each call, so a list set or withdrawn after the object was handed out
    // takes effect at once. The program's own list goes before the fallback, which also remains
    // once the window and its property are gone.
    const AccessibleItems* Items() const {
        const ControlFacts* facts = FactsOf(m_control);
        return facts && facts->items ? facts->items : m_fallbackItems;
    }
    bool ValidItem(const VARIANT& child) const {
        const AccessibleItems* items = Items();
        // The count is read from the control at each call because rows may have been removed since
        // the caller learned the number.
        return items && child.vt == VT_I4 && child.lVal >= 1 && child.lVal <= items->ItemCount(m_control);
    }
    static HRESULT Answer(const std::wstring& text, BSTR* out) {
        *out = text.empty() ? nullptr : Allocate(text);
        // An empty text is reported as "nothing here" with a null string, which sets it apart from
        // an allocation that failed.
        if (text.empty()) return S_FALSE;
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    // A string or variant of the system's object that is replaced: freed
    // through oleaut32, found as the allocator was.
    static void SysFreeStringLater(BSTR text) {
        // Only the lookup of the function waits until first use; the string is freed right away.
        static const auto free = SystemFunction<decltype(&SysFreeString)>(L"oleaut32.dll", "SysFreeString");
        if (free) free(text);
    }
    static void VariantClearLater(VARIANT* value) {
        static const auto clear = SystemFunction<decltype(&VariantClear)>(L"oleaut32.dll", "VariantClear");
        if (clear) clear(value);
    }
    // No exception may leave for the caller's code.
    template <class Body>
    static HRESULT Guarded(Body body) {
        try {
            return body();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_FAIL;
        }
    }

    // Starts at 1 for the creator, who must call Release once the object has been handed over.
    LONG m_references = 1;
    HWND m_control;
    IAccessible* m_inner;
    const AccessibleItems* m_fallbackItems;
};

// Rows for a list view whose system object has none of its own: its first
// child is then not a list item (Wine gives the header there).
const AccessibleItems* FallbackItems(HWND control, IAccessible* standard) {
    if (!IsClass(control, WC_LISTVIEWW)) return nullptr;
    // A list set by the program needs no substitute, as Items() prefers it anyway.
    if (const ControlFacts* facts = FactsOf(control); facts && facts->items) return nullptr;
    VARIANT first;
    first.vt = VT_I4;
    first.lVal = 1;
    VARIANT role;
    role.vt = VT_EMPTY;
    if (standard->get_accRole(first, &role) == S_OK && role.vt == VT_I4 && role.lVal == ROLE_SYSTEM_LISTITEM)
        return nullptr;
    // Static because accessible objects keep the pointer beyond this call. One instance can serve
    // all list views, as each of its methods is told which control to ask.
    static const ListViewAccessibleItems rows;
    return &rows;
}

bool AnswerGetObject(HWND control, WPARAM wParam, LRESULT* result) {
    const OleFunctions& ole = Ole();
    if (!ole.Ready()) return false;
    IAccessible* standard = nullptr;
    if (FAILED(ole.createStandard(control, OBJID_CLIENT, kIidAccessible, reinterpret_cast<void**>(&standard))) ||
        !standard)
        return false;
    // The fallback decision asks the system's object for a role, so it has to be made before that
    // object is released below.
    auto* completed = new (std::nothrow) CompletedAccessible(control, standard, FallbackItems(control, standard));
    standard->Release();
    if (!completed) return false;
    *result = ole.lresultFromObject(kIidAccessible, wParam, static_cast<IAccessible*>(completed));
    // LresultFromObject holds its own reference for the client, so the creator's is given up here
    // whether or not it succeeded.
    completed->Release();
    // Success is a positive value and an error is negative. On false the caller lets the control's
    // normal handling answer the message.
    return *result > 0;
}

bool KeyIsDown(int key) {
    // The high bit tells whether the key is down, as of the message being handled; the low bit is
    // only the toggle state.
    return (GetKeyState(key) & 0x8000) != 0;
}

bool IsContextMenuKey(UINT message, WPARAM key) {
    // The menu key counts only in the plain key messages, so together with Alt it isn't taken. F10
    // arrives as a system key, which is why ControlProc sends both message kinds here.
    if (key == VK_APPS) return message == WM_KEYDOWN || message == WM_KEYUP;
    return key == VK_F10 && KeyIsDown(VK_SHIFT);
}

LRESULT CALLBACK ControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR ref) {
    switch (message) {
    case WM_GETOBJECT:
        // The object number is a negative 32-bit value that may arrive in a 64-bit lParam with or
        // without its sign extended; cutting it to 32 bits makes both compare equal.
        if (static_cast<LONG>(lParam) == OBJID_CLIENT) {
            LRESULT result = 0;
            if (AnswerGetObject(control, wParam, &result)) return result;
        }
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // Plain F1 becomes a WM_HELP to the parent, naming this control. With Shift or Ctrl held
        // the key goes on to the control.
        if (wParam == VK_F1 && message == WM_KEYDOWN && !KeyIsDown(VK_SHIFT) && !KeyIsDown(VK_CONTROL)) {
            HELPINFO help = {};
            help.cbSize = sizeof(help);
            help.iContextType = HELPINFO_WINDOW;
            help.iCtrlId = GetDlgCtrlID(control);
            help.hItemHandle = control;
            help.dwContextId = GetWindowContextHelpId(control);
            GetCursorPos(&help.MousePos);
            SendMessageW(GetParent(control), WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
            return 0;
        }
        if (IsContextMenuKey(message, wParam)) {
            // Coordinates of -1, -1 are the convention for a menu asked for by keyboard, so the
            // handler picks a place itself and doesn't use the mouse position.
            SendMessageW(control, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(control), MAKELPARAM(-1, -1));
            return 0;
        }
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        // Asked for at the key's press; the release would ask again.
        if (IsContextMenuKey(message, wParam)) return 0;
        break;
    case kKeyF1Message: return 0;  // F1 was answered at its WM_KEYDOWN
    case WM_NCDESTROY:
        // The last message a window gets. The property goes before the record is deleted, so no
        // lookup can reach freed memory, and the message is still passed on below for the
        // control's own cleanup.
        RemoveWindowSubclass(control, ControlProc, id);
        RemovePropW(control, kFactsProperty);
        delete reinterpret_cast<ControlFacts*>(ref);
        break;
    }
    return DefSubclassProc(control, message, wParam, lParam);
}

}  // namespace

void MakeControlsAccessible(HWND window) {
    // Covers the direct children that exist at this moment. Controls created later need another
    // call, which leaves those already taken over as they are.
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) TakeOver(child);
}

void SetAccessibleName(HWND control, const std::wstring& name) {
    // The name is copied. An empty one withdraws an earlier name, and get_accName then falls back
    // on the system's answer.
    if (ControlFacts* facts = TakeOver(control)) facts->name = name;
}

void SetAccessibleItems(HWND control, const AccessibleItems* items) {
    // Withdrawing a list with null only looks for existing facts, so a control isn't subclassed
    // just to store nothing. The pointer is kept as given: the object must live until it is
    // withdrawn or the control is destroyed.
    if (ControlFacts* facts = items ? TakeOver(control) : FactsOf(control)) facts->items = items;
}

long ListViewAccessibleItems::ItemCount(HWND control) const {
    return static_cast<long>(SendMessageW(control, LVM_GETITEMCOUNT, 0, 0));
}

namespace {
std::wstring ListViewText(HWND control, long row, int column) {
    // Room for 259 characters and the terminating null; longer text is cut. Zeroing it means a
    // request that fills in nothing yields an empty string.
    wchar_t text[260] = {};
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 260;
    SendMessageW(control, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}
}  // namespace

std::wstring ListViewAccessibleItems::ItemName(HWND control, long index) const {
    return ListViewText(control, index, m_nameColumn);
}

std::wstring ListViewAccessibleItems::ItemValue(HWND control, long index) const {
    // A negative column means that rows have no value; the empty string then reaches the client as
    // S_FALSE.
    return m_valueColumn < 0 ? std::wstring() : ListViewText(control, index, m_valueColumn);
}

DWORD ListViewAccessibleItems::ItemState(HWND control, long index) const {
    const LRESULT shown =
        SendMessageW(control, LVM_GETITEMSTATE, static_cast<WPARAM>(index), LVIS_SELECTED | LVIS_FOCUSED);
    DWORD state = STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE;
    if (shown & LVIS_SELECTED) state |= STATE_SYSTEM_SELECTED;
    // A list view remembers its focused row while the focus is elsewhere, so the row is reported
    // as focused only while the list itself has the keyboard.
    if ((shown & LVIS_FOCUSED) && GetFocus() == control) state |= STATE_SYSTEM_FOCUSED;
    return state;
}

long ListViewAccessibleItems::ItemRole() const {
    return ROLE_SYSTEM_LISTITEM;
}

std::wstring TextWithoutAccessKey(const std::wstring& text) {
    std::wstring plain;
    for (size_t i = 0; i < text.size(); ++i) {
        // Skips the marker and copies what follows it, so a doubled ampersand leaves one: "&Save
        // && exit" gives "Save & exit". One at the very end has nothing to mark and is kept.
        if (text[i] == L'&' && i + 1 < text.size()) ++i;
        plain += text[i];
    }
    return plain;
}

wchar_t AccessKeyOf(const std::wstring& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != L'&') continue;
        // A doubled ampersand is a literal one, so both are passed over: "Save && e&xit" gives X,
        // while "A && B" has no key and gives 0.
        if (text[i + 1] == L'&') {
            ++i;
            continue;
        }
        return static_cast<wchar_t>(std::towupper(text[i + 1]));
    }
    return 0;
}
