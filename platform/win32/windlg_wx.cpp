// The dialog view: shows dialogs with wxWidgets when a display exists.
//
// Built as a module of its own that the dialog layer loads on the first
// dialog it shows, so that the toolkit and its libraries are not loaded (and
// the program's signal handling not delayed) before then. The module calls
// back into the program's window and dialog layers, which the program exports.
//
// The controls' state lives in the dialog layer; this view only mirrors it
// into widgets and turns what the user does with them into the layer's user
// actions. Sizes come from the template's dialog units, converted with the
// dialog's own font as the original dialog manager does.
#include "platform/win32/wincommdlg.h"
#include "platform/win32/windlg.h"
#include "platform/win32/winwx.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/colordlg.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/init.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct WxView {
    int started = 0;  // 0 not tried, 1 running, -1 failed
    std::unordered_map<HWND, wxDialog*> dialogs;
    std::unordered_map<HWND, wxWindow*> widgets;
    bool syncing = false;
};

WxView& wxview() {
    static WxView state;
    return state;
}

int wxview_Available(void) {
    WxView& v = wxview();
    if (!v.started) v.started = winwx_StartToolkit() ? 1 : -1;
    return v.started > 0;
}

DWORD wxview_Kind(HWND control) { return GetWindowStyle(control) & BS_TYPEMASK; }

std::string wxview_Text(HWND hwnd) {
    int n = (int)SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0);
    std::string text((size_t)n + 1, '\0');
    GetWindowText(hwnd, text.data(), n + 1);
    text.resize((size_t)n);
    return text;
}

// Copies one control's state into its widget.
void wxview_SyncPane(HWND pane);

void wxview_Sync(HWND control) {
    WxView& v = wxview();
    auto it = v.widgets.find(control);
    if (it == v.widgets.end()) {
        // A pane, or a control of one, is shown in the pane's parent dialog.
        HWND parent = GetParent(control);
        if (windlg_ShownInParent(control))
            wxview_SyncPane(control);
        else if (parent && windlg_ShownInParent(parent))
            wxview_SyncPane(parent);
        return;
    }
    wxWindow* w = it->second;
    if (winwx_IsControlWidget(w)) {
        // Drawn from the model: shown again as it is now.
        w->Enable(IsWindowEnabled(control));
        w->Show(IsWindowVisible(control));
        w->Refresh();
        return;
    }
    v.syncing = true;
    w->Enable(IsWindowEnabled(control));
    // In the view's own dialogs a hidden control, or one in a hidden pane, is not shown.
    HWND parent = GetParent(control);
    if (v.dialogs.count(parent))
        w->Show(IsWindowVisible(control) != 0);
    else if (parent && v.dialogs.count(GetParent(parent)) && windlg_ShownInParent(parent))
        w->Show(IsWindowVisible(control) && IsWindowVisible(parent));
    const char* cls = GetWindowClassName(control);
    wxString text = wxString::FromUTF8(wxview_Text(control));
    if (auto* check = dynamic_cast<wxCheckBox*>(w)) {
        check->SetLabel(text);
        check->SetValue(SendMessage(control, BM_GETCHECK, 0, 0) == BST_CHECKED);
    } else if (auto* radio = dynamic_cast<wxRadioButton*>(w)) {
        radio->SetLabel(text);
        radio->SetValue(SendMessage(control, BM_GETCHECK, 0, 0) == BST_CHECKED);
    } else if (auto* edit = dynamic_cast<wxTextCtrl*>(w)) {
        if (edit->GetValue() != text) edit->ChangeValue(text);
    } else if (strcmp(cls, "COMBOBOX") == 0 || strcmp(cls, "LISTBOX") == 0) {
        bool combo = strcmp(cls, "COMBOBOX") == 0;
        auto* items = dynamic_cast<wxItemContainer*>(w);
        int count = (int)SendMessage(control, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
        wxArrayString wanted;
        for (int i = 0; i < count; i++) {
            int len = (int)SendMessage(control, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, (WPARAM)i, 0);
            std::string item((size_t)len + 1, '\0');
            SendMessage(control, combo ? CB_GETLBTEXT : LB_GETTEXT, (WPARAM)i, (LPARAM)(uintptr_t)item.data());
            item.resize((size_t)len);
            if (!combo && (GetWindowStyle(control) & LBS_USETABSTOPS)) {
                // Leading tabs indent to the tab stops; a space is about four dialog units wide.
                std::string shown((size_t)len + 1, '\0');
                int indent = windlg_ListItemIndent(control, i, shown.data(), len + 1);
                shown.resize(strlen(shown.c_str()));
                item = std::string((size_t)std::max(0, indent / 4), ' ') + shown;
            }
            wanted.Add(wxString::FromUTF8(item));
        }
        // The items are put in again only when they changed: a list refilled
        // under the person using it (the toolkit mid-way through a key or a
        // choice) loses its keyboard state.
        bool same = (int)items->GetCount() == count;
        for (int i = 0; same && i < count; i++) same = items->GetString((unsigned)i) == wanted[(size_t)i];
        if (!same) {
            items->Clear();
            if (count > 0) items->Append(wanted);
        }
        int sel = (int)SendMessage(control, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
        auto* chooser = dynamic_cast<wxItemContainerImmutable*>(w);
        if (chooser->GetSelection() != (sel >= 0 ? sel : wxNOT_FOUND))
            chooser->SetSelection(sel >= 0 ? sel : wxNOT_FOUND);
        // A drop-down's edit shows the control's text, typed or chosen.
        if (auto* edit = dynamic_cast<wxComboBox*>(w); edit && edit->GetValue() != text) edit->ChangeValue(text);
    } else {
        w->SetLabel(text);
    }
    v.syncing = false;
}

}  // namespace

// Ends the modal loop once the dialog procedure has called EndDialog.
void wxview_AfterUserAction(HWND dialog) {
    WxView& v = wxview();
    auto it = v.dialogs.find(dialog);
    if (it != v.dialogs.end() && windlg_IsEnded(dialog) && it->second->IsModal()) it->second->EndModal(0);
}

// ORU_TRACE_CONTROLS: where each control shows on the screen, for tests
// that act on it as a person does: "control <template> <id> <left> <top>
// <right> <bottom>" in screen pixels (template 0 for a frame's own
// children), "control <template> <id> hidden" once it no longer shows;
// written when it first shows and whenever its place changes.
void wxview_TraceControls(void) {
    static int on = -1;
    if (on < 0) {
        const char* v = getenv("ORU_TRACE_CONTROLS");
        on = v && strcmp(v, "1") == 0;
    }
    if (!on) return;
    static std::unordered_map<HWND, wxRect> written;
    bool any = false;
    for (auto& [control, w] : wxview().widgets) {
        if (!IsWindow(control)) continue;
        wxRect r = w->IsShownOnScreen() ? w->GetScreenRect() : wxRect();
        auto it = written.find(control);
        if (it != written.end() && it->second == r) continue;
        if (it == written.end() && r.IsEmpty()) continue;
        written[control] = r;
        int templateId = windlg_TemplateOf(GetParent(control));
        if (r.IsEmpty())
            fprintf(stderr, "control %d %d hidden\n", templateId, GetDlgCtrlID(control));
        else
            fprintf(stderr, "control %d %d %d %d %d %d\n", templateId, GetDlgCtrlID(control), r.x, r.y, r.x + r.width,
                    r.y + r.height);
        any = true;
    }
    if (any) fflush(stderr);
}

void wxview_FocusControl(HWND control) {
    WxView& v = wxview();
    auto it = v.widgets.find(control);
    if (it == v.widgets.end() || !it->second->IsShownOnScreen()) return;
    // A combo's own edit is part of it.
    for (wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent())
        if (w == it->second) return;
    it->second->SetFocus();
}

namespace {
// The toolkit's focus coming to a widget (a click, Tab) moves the model's there,
// with the focus messages.
wxWindow* wxview_TrackFocus(wxWindow* w, HWND control) {
    if (w)
        w->Bind(wxEVT_SET_FOCUS, [w, control](wxFocusEvent& e) {
            winuser_UserFocus(winwx_FocusOwner(w, control));
            e.Skip();
        });
    return w;
}
}  // namespace

void wxview_Adopt(HWND control, wxWindow* widget) {
    if (widget)
        wxview().widgets[control] = widget;
    else
        wxview().widgets.erase(control);
}

wxWindow* wxview_MakeWidgetOf(wxWindow* parent, HWND control, const wxPoint& pos, const wxSize& size);

wxWindow* wxview_MakeWidget(wxWindow* parent, HWND control, const wxPoint& pos, const wxSize& size) {
    return wxview_TrackFocus(wxview_MakeWidgetOf(parent, control, pos, size), control);
}

wxWindow* wxview_MakeWidgetOf(wxWindow* parent, HWND control, const wxPoint& pos, const wxSize& size) {
    if (wxWindow* drawn = winwx_MakeControl(parent, control, pos, size)) return drawn;
    const char* cls = GetWindowClassName(control);
    wxString text = wxString::FromUTF8(wxview_Text(control));
    DWORD style = GetWindowStyle(control);
    wxWindow* w = nullptr;
    if (strcmp(cls, "BUTTON") == 0) {
        switch (wxview_Kind(control)) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE: {
            auto* box = new wxCheckBox(parent, wxID_ANY, text, pos, size);
            box->Bind(wxEVT_CHECKBOX, [control](wxCommandEvent&) {
                if (wxview().syncing) return;
                windlg_UserClick(control);
                wxview_Sync(control);
                wxview_AfterUserAction(GetParent(control));
            });
            w = box;
            break;
        }
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: {
            auto* radio = new wxRadioButton(parent, wxID_ANY, text, pos, size, (style & WS_GROUP) ? wxRB_GROUP : 0);
            radio->Bind(wxEVT_RADIOBUTTON, [control](wxCommandEvent&) {
                if (wxview().syncing) return;
                windlg_UserClick(control);
                wxview_AfterUserAction(GetParent(control));
            });
            w = radio;
            break;
        }
        case BS_GROUPBOX: w = new wxStaticBox(parent, wxID_ANY, text, pos, size); break;
        default: {
            auto* button = new wxButton(parent, wxID_ANY, text, pos, size);
            if (wxview_Kind(control) == BS_DEFPUSHBUTTON) button->SetDefault();
            button->Bind(wxEVT_BUTTON, [control](wxCommandEvent&) {
                windlg_UserClick(control);
                wxview_AfterUserAction(GetParent(control));
            });
            w = button;
            break;
        }
        }
    } else if (strcmp(cls, "EDIT") == 0) {
        long flags = (style & ES_MULTILINE) ? wxTE_MULTILINE : 0;
        if (style & ES_READONLY) flags |= wxTE_READONLY;
        auto* edit = new wxTextCtrl(parent, wxID_ANY, text, pos, size, flags);
        edit->Bind(wxEVT_TEXT, [control, edit](wxCommandEvent&) {
            if (wxview().syncing) return;
            windlg_UserType(control, edit->GetValue().utf8_str());
            wxview_AfterUserAction(GetParent(control));
        });
        w = edit;
    } else if (strcmp(cls, "COMBOBOX") == 0) {
        if ((style & 3) != CBS_DROPDOWNLIST) {
            // A drop-down with an edit of its own: typing, choosing, opening and closing.
            auto* combo = new wxComboBox(parent, wxID_ANY, text, pos, wxSize(size.x, -1));
            combo->Bind(wxEVT_TEXT, [control, combo](wxCommandEvent&) {
                if (wxview().syncing) return;
                windlg_UserType(control, combo->GetValue().utf8_str());
                wxview_AfterUserAction(GetParent(control));
            });
            combo->Bind(wxEVT_COMBOBOX, [control, combo](wxCommandEvent&) {
                if (wxview().syncing) return;
                windlg_UserSelect(control, combo->GetSelection());
                wxview_AfterUserAction(GetParent(control));
            });
            combo->Bind(wxEVT_COMBOBOX_DROPDOWN, [control](wxCommandEvent&) {
                if (!wxview().syncing) windlg_UserDropDown(control, 1);
            });
            combo->Bind(wxEVT_COMBOBOX_CLOSEUP, [control](wxCommandEvent&) {
                if (!wxview().syncing) windlg_UserDropDown(control, 0);
            });
            return combo;
        }
        // A drop-down list's template height includes the open list.
        auto* choice = new wxChoice(parent, wxID_ANY, pos, wxSize(size.x, -1));
        choice->Bind(wxEVT_CHOICE, [control, choice](wxCommandEvent&) {
            if (wxview().syncing) return;
            windlg_UserSelect(control, choice->GetSelection());
            wxview_AfterUserAction(GetParent(control));
        });
        w = choice;
    } else if (strcmp(cls, "LISTBOX") == 0) {
        auto* list = new wxListBox(parent, wxID_ANY, pos, size);
        list->Bind(wxEVT_LISTBOX_DCLICK, [control, list](wxCommandEvent&) {
            if (wxview().syncing) return;
            windlg_UserDoubleClick(control, list->GetSelection());
            wxview_AfterUserAction(GetParent(control));
        });
        list->Bind(wxEVT_LISTBOX, [control, list](wxCommandEvent&) {
            if (wxview().syncing) return;
            windlg_UserSelect(control, list->GetSelection());
            wxview_AfterUserAction(GetParent(control));
        });
        w = list;
    } else {
        w = new wxStaticText(parent, wxID_ANY, text, pos, size);
    }
    return w;
}

namespace {

// A pane's controls get their widgets in the wxDialog of the pane's parent,
// placed at the pane's place there, and show while the pane does.
void wxview_SyncPane(HWND pane) {
    WxView& v = wxview();
    auto host = v.dialogs.find(GetParent(pane));
    if (host == v.dialogs.end()) return;
    wxDialog* dlg = host->second;
    RECT at;
    GetWindowRect(pane, &at);
    for (int i = 0; HWND c = GetChildWindow(pane, i); i++) {
        RECT r;
        GetWindowRect(c, &r);
        // The pane may have moved since its controls got their widgets.
        wxPoint pos = dlg->ConvertDialogToPixels(wxPoint(at.left + r.left, at.top + r.top));
        auto it = v.widgets.find(c);
        if (it == v.widgets.end()) {
            wxSize size = dlg->ConvertDialogToPixels(wxSize(r.right - r.left, r.bottom - r.top));
            wxWindow* w = wxview_MakeWidget(dlg, c, pos, size);
            if (!w) continue;
            it = v.widgets.emplace(c, w).first;
        } else if (it->second->GetPosition() != pos) {
            it->second->Move(pos);
        }
        wxview_Sync(c);
        it->second->Show(IsWindowVisible(c) && IsWindowVisible(pane));
    }
}

wxDialog* wxview_Build(HWND dialog) {
    WxView& v = wxview();
    RECT r;
    GetWindowRect(dialog, &r);
    // Owned by the frame of the window that owns it, over which it is placed.
    wxWindow* owner = nullptr;
    for (HWND up = GetParent(dialog); up && !owner; up = GetParent(up)) owner = winwx_TopWindowOf(up);
    auto* dlg = new wxDialog(owner, wxID_ANY, wxString::FromUTF8(wxview_Text(dialog)));
    dlg->SetClientSize(dlg->ConvertDialogToPixels(wxSize(r.right - r.left, r.bottom - r.top)));
    dlg->Bind(wxEVT_CLOSE_WINDOW, [dialog](wxCloseEvent&) {
        SendMessage(dialog, WM_CLOSE, 0, 0);
        wxview_AfterUserAction(dialog);
    });
    // Escape is the cancel button's command, as the original dialog manager sends it.
    dlg->Bind(wxEVT_CHAR_HOOK, [dialog](wxKeyEvent& event) {
        if (event.GetKeyCode() != WXK_ESCAPE) {
            event.Skip();
            return;
        }
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        wxview_AfterUserAction(dialog);
    });
    v.dialogs[dialog] = dlg;
    dlg->Bind(wxEVT_IDLE, [](wxIdleEvent& e) {
        wxview_TraceControls();
        e.Skip();
    });
    for (int i = 0;; i++) {
        HWND c = GetChildWindow(dialog, i);
        if (!c) break;
        if (windlg_ShownInParent(c)) {
            wxview_SyncPane(c);
            continue;
        }
        RECT r;
        GetWindowRect(c, &r);
        wxPoint pos = dlg->ConvertDialogToPixels(wxPoint(r.left, r.top));
        wxSize size = dlg->ConvertDialogToPixels(wxSize(r.right - r.left, r.bottom - r.top));
        v.widgets[c] = wxview_MakeWidget(dlg, c, pos, size);
        wxview_Sync(c);
    }
    if (owner)
        dlg->CentreOnParent();
    else
        dlg->CentreOnScreen();
    winwx_KeepInWorkArea(dlg);
    return dlg;
}

void wxview_Forget(HWND dialog) {
    WxView& v = wxview();
    for (auto it = v.widgets.begin(); it != v.widgets.end();)
        it = GetParent(it->first) == dialog || GetParent(GetParent(it->first)) == dialog || !IsWindow(it->first)
                 ? v.widgets.erase(it)
                 : std::next(it);
    v.dialogs.erase(dialog);
}

void wxview_RunModal(HWND dialog) {
    wxDialog* dlg = wxview_Build(dialog);
    // A caught SIGINT or SIGTERM cancels the dialog, so that the close it asks for
    // is not held up by a question nobody answers; the layer cancels a dialog
    // its procedure did not end.
    wxTimer watch;
    watch.Bind(wxEVT_TIMER, [dialog, dlg](wxTimerEvent&) {
        if (!winuser_SignalPending() || !dlg->IsModal()) return;
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        dlg->EndModal(0);
    });
    watch.Start(50);
    dlg->CallAfter([] { wxview_FocusControl(GetFocus()); });
    if (!windlg_IsEnded(dialog)) dlg->ShowModal();
    watch.Stop();
    wxview_Forget(dialog);
    dlg->Destroy();
    setlocale(LC_NUMERIC, "C");
}

void wxview_ShowModeless(HWND dialog, int show) {
    WxView& v = wxview();
    auto it = v.dialogs.find(dialog);
    wxDialog* dlg = it != v.dialogs.end() ? it->second : wxview_Build(dialog);
    dlg->Show(show != 0);
    if (show)
        dlg->CallAfter([dialog] {
            HWND focus = GetFocus();
            for (HWND up = focus; up; up = GetParent(up))
                if (up == dialog) wxview_FocusControl(focus);
        });
}

void wxview_Destroy(HWND dialog) {
    WxView& v = wxview();
    auto it = v.dialogs.find(dialog);
    if (it == v.dialogs.end()) return;
    wxDialog* dlg = it->second;
    wxview_Forget(dialog);
    if (!dlg->IsModal()) dlg->Destroy();
}

int wxview_ScreenRect(HWND control, RECT* rect) {
    WxView& v = wxview();
    wxWindow* w = nullptr;
    if (auto it = v.widgets.find(control); it != v.widgets.end()) w = it->second;
    if (auto it = v.dialogs.find(control); it != v.dialogs.end()) w = it->second;
    if (!w || !w->IsShownOnScreen()) return 0;
    wxRect r = w->GetScreenRect();
    if (wxDialog* dlg = dynamic_cast<wxDialog*>(w)) {
        // A dialog's rectangle is its client area, as the controls are placed in it.
        r = wxRect(dlg->ClientToScreen(wxPoint(0, 0)), dlg->GetClientSize());
    }
    *rect = {r.x, r.y, r.x + r.width, r.y + r.height};
    return 1;
}

const DialogView kWxView = {wxview_Available, wxview_RunModal, wxview_ShowModeless,
                            wxview_Destroy,   wxview_Sync,     wxview_ScreenRect};

}  // namespace

const DialogView* windlg_ModuleView(void) { return &kWxView; }

// ------------------------------------------------------------ common dialogs

namespace {

// The file dialog being shown: the caller's child dialog its extra control
// shows, and the selection the hook last heard of.
struct ShownFileDialog {
    wxFileDialog* dialog = nullptr;
    HWND owner = nullptr;  // the layer's file dialog, the child's parent
    HWND child = nullptr;
    void (*userSelect)(HWND dialog, const char* path) = nullptr;
    wxString selected;
};

ShownFileDialog& wxcommdlg_Shown() {
    static ShownFileDialog state;
    return state;
}

// The caller's filter pairs ("text\0pattern\0...\0\0") as the toolkit's
// wildcard ("text|pattern|..."); patterns keep their ";" lists. "*" when
// there are none. A "|" in a text would split a pair: it is shown as "/".
wxString wxcommdlg_Wildcard(const char* filter, int* pairs) {
    constexpr int kMaxPairs = 32;
    constexpr size_t kMaxText = 1024;
    wxString wildcard;
    *pairs = 0;
    for (const char* at = filter; at && *at && *pairs < kMaxPairs; (*pairs)++) {
        std::string text(at, strnlen(at, kMaxText));
        at += text.size() + 1;
        if (!*at) break;  // a text without its pattern is not a pair
        std::string pattern(at, strnlen(at, kMaxText));
        at += pattern.size() + 1;
        std::replace(text.begin(), text.end(), '|', '/');
        std::replace(pattern.begin(), pattern.end(), '|', ';');
        if (!wildcard.empty()) wildcard += "|";
        wildcard += wxString::FromUTF8(text) + "|" + wxString::FromUTF8(pattern);
    }
    if (*pairs == 0) wildcard = "*";
    return wildcard;
}

// The toolkit asks for the extra control while it builds the dialog: a panel
// holding the caller's child dialog's controls, the very widgets its hook
// fills, placed by the template's dialog units.
wxWindow* wxcommdlg_MakeChild(wxWindow* parent) {
    ShownFileDialog& shown = wxcommdlg_Shown();
    WxView& v = wxview();
    HWND child = shown.child;
    RECT r;
    GetWindowRect(child, &r);
    // Sized from the start: the toolkit lays the extra control out by the size it has when made.
    wxSize size = parent->ConvertDialogToPixels(wxSize(r.right - r.left, r.bottom - r.top));
    auto* panel = new wxPanel(parent, wxID_ANY, wxDefaultPosition, size);
    panel->SetMinSize(size);
    for (int i = 0; HWND c = GetChildWindow(child, i); i++) {
        RECT cr;
        GetWindowRect(c, &cr);
        wxPoint pos = panel->ConvertDialogToPixels(wxPoint(cr.left, cr.top));
        wxSize size = panel->ConvertDialogToPixels(wxSize(cr.right - cr.left, cr.bottom - cr.top));
        wxWindow* w = wxview_MakeWidget(panel, c, pos, size);
        if (!w) continue;
        v.widgets[c] = w;
        wxview_Sync(c);
    }
    // The toolkit updates its extra control whenever the selection changes:
    // the hook hears of each new selection and the widgets show what it set.
    panel->Bind(wxEVT_UPDATE_UI, [child](wxUpdateUIEvent&) {
        ShownFileDialog& s = wxcommdlg_Shown();
        if (!s.dialog || s.child != child || !IsWindow(child) || !s.userSelect) return;
        wxString now = s.dialog->GetCurrentlySelectedFilename();
        if (now == s.selected) return;
        s.selected = now;
        s.userSelect(s.owner, now.utf8_str());
        for (int i = 0; HWND c = GetChildWindow(child, i); i++) wxview_Sync(c);
    });
    return panel;
}

// The toolkit's own file, colour and folder dialogs, answering for the user
// as a driver does; the layer checks the answers as it checks a driver's.
void wxcommdlg_Ask(CommonDialogScreen* screen) {
    if (!winwx_StartToolkit()) return;
    // The answers' texts must last until the dialog returns: kept to the next one.
    static std::vector<std::string> kept;
    kept.clear();
    wxString title = wxString::FromUTF8(screen->title ? screen->title : "");
    wxString folder = wxString::FromUTF8(screen->folder ? screen->folder : "");
    switch (screen->kind) {
    case kCommonOpen:
    case kCommonSave: {
        bool save = screen->kind == kCommonSave;
        long style = save ? wxFD_SAVE : wxFD_OPEN | (screen->multiSelect ? wxFD_MULTIPLE : 0);
        if (title.empty()) title = save ? "Save As" : "Open";
        int pairs = 0;
        wxString wildcard = wxcommdlg_Wildcard(screen->filter, &pairs);
        wxFileDialog dialog(nullptr, title, folder, wxEmptyString, wildcard, style);
        if (pairs > 0) dialog.SetFilterIndex(std::clamp(screen->filterIndex, 0, pairs - 1));
        ShownFileDialog& shown = wxcommdlg_Shown();
        shown = ShownFileDialog{};
        if (screen->child && IsWindow(screen->child)) {
            shown.dialog = &dialog;
            shown.owner = screen->dialog;
            shown.child = screen->child;
            shown.userSelect = screen->userSelect;
            dialog.SetExtraControlCreator(wxcommdlg_MakeChild);
        }
        int answer = dialog.ShowModal();
        // The child's widgets go with the dialog; the layer destroys the child itself.
        if (shown.child) {
            for (int i = 0; HWND c = GetChildWindow(shown.child, i); i++) wxview().widgets.erase(c);
        }
        shown = ShownFileDialog{};
        if (answer != wxID_OK) break;
        wxArrayString paths;
        if (screen->multiSelect)
            dialog.GetPaths(paths);
        else
            paths.Add(dialog.GetPath());
        for (const wxString& path : paths)
            if (kept.size() < (size_t)kCommonMaxAnswers) kept.push_back(std::string(path.utf8_str()));
        screen->ok = !kept.empty();
        break;
    }
    case kCommonColor: {
        wxColourData data;
        data.SetChooseFull(screen->fullOpen);
        auto toWx = [](COLORREF c) { return wxColour(GetRValue(c), GetGValue(c), GetBValue(c)); };
        data.SetColour(toWx(screen->color));
        for (int i = 0; i < 16 && i < wxColourData::NUM_CUSTOM; i++) data.SetCustomColour(i, toWx(screen->custom[i]));
        wxColourDialog dialog(nullptr, &data);
        if (!title.empty()) dialog.SetTitle(title);
        if (dialog.ShowModal() != wxID_OK) break;
        const wxColourData& got = dialog.GetColourData();
        auto fromWx = [](const wxColour& c) { return RGB(c.Red(), c.Green(), c.Blue()); };
        screen->color = fromWx(got.GetColour());
        for (int i = 0; i < 16 && i < wxColourData::NUM_CUSTOM; i++)
            if (got.GetCustomColour(i).IsOk()) screen->custom[i] = fromWx(got.GetCustomColour(i));
        screen->ok = 1;
        break;
    }
    case kCommonFolder: {
        wxDirDialog dialog(nullptr, title.empty() ? wxString("Browse for Folder") : title, folder,
                           wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
        if (dialog.ShowModal() != wxID_OK) break;
        kept.push_back(std::string(dialog.GetPath().utf8_str()));
        screen->ok = 1;
        break;
    }
    default: break;
    }
    for (size_t i = 0; i < kept.size(); i++) screen->paths[i] = kept[i].c_str();
    screen->pathCount = (int)kept.size();
    setlocale(LC_NUMERIC, "C");
}

const CommonDialogView kCommonView = {wxcommdlg_Ask};

}  // namespace

extern "C" __attribute__((visibility("default"))) const CommonDialogView* wxcommdlg_ModuleView(void) {
    return &kCommonView;
}
