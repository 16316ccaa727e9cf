// The wxWidgets window system (see winwx.h).
//
// A top-level window is a wxFrame whose client area is one panel; the frame's
// menu bar is rebuilt from the model whenever the menu changes. The frame's
// child windows get widgets on the next gather, placed at their rectangles
// in pixels. Common controls are widgets of one class that draws the
// control's state from the model and turns clicks and drags into the
// model's user calls, so what is shown is exactly what tests read headless.
// Input to the panel arrives as the same window messages SDL's would give.
#include "platform/win32/winwx.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/cursor.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/gdicmn.h>
#include <wx/glcanvas.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/winctl.h"
#include "platform/win32/wincursor.h"
#include "platform/win32/windlg.h"
#include "platform/win32/winlistview.h"
#include "platform/win32/winmenu.h"
#include "platform/win32/winmsgbox.h"
#include "platform/win32/winrange.h"
#include "platform/win32/winsheet.h"
#include "platform/win32/wintree.h"
#include "platform/win32/winview.h"
#include "platform/win32/winxgrab.h"

namespace {

struct FrameRecord {
    HWND hwnd;
    wxFrame* frame;
    wxPanel* panel;
    std::map<int, UINT> commands;  // the toolkit's item ids (it allows only 15 bits) to command ids
    // A tool window's frame and a property sheet are laid out in their dialogs'
    // units: their sizes and their children's places are shown at the font in
    // use, so that no label or field is cut.
    bool dialogUnits = false;
    // Placed once it first shows (a frame moved before then loses its children's places):
    // centred over this frame when set, and inside the work area.
    bool placePending = true;
    HWND centreOver = nullptr;
};

// A frame's size or place in the model as the toolkit shows it.
wxSize winwx_Shown(const FrameRecord* f, wxSize size) {
    return f->dialogUnits ? f->panel->ConvertDialogToPixels(size) : size;
}
wxPoint winwx_Shown(const FrameRecord* f, wxPoint at) {
    return f->dialogUnits ? f->panel->ConvertDialogToPixels(at) : at;
}

struct WinWx {
    int started = 0;  // 0 not tried, 1 running, -1 failed
    wxGUIEventLoop* loop = nullptr;
    std::vector<FrameRecord*> frames;
    std::map<HWND, wxWindow*> frameChildren;         // controls of frames that have widgets
    std::map<HWND, unsigned> pictureSerials;         // the picture each picture window shows
    std::map<HWND, std::vector<HWND>> pageControls;  // the controls of child dialogs shown as panels
    wxGLContext* current = nullptr;                  // the context current on...
    wxGLCanvas* currentCanvas = nullptr;             // ...this canvas
};

WinWx& winwx() {
    static WinWx state;
    return state;
}

const wxColour kFace(212, 208, 200), kShadow(128, 128, 128), kPressed(112, 112, 112), kWindow(255, 255, 255),
    kSelection(10, 36, 106), kBar(0, 0, 128);

bool winwx_IsClass(HWND hwnd, const char* cls) { return strcmp(GetWindowClassName(hwnd), cls) == 0; }

}  // namespace

wxRect winwx_WorkArea(void) {
    wxRect area = wxDisplay(0u).GetClientArea();
    if (area.width <= 0 || area.height <= 0) area = wxRect(wxPoint(0, 0), wxGetDisplaySize());
    return area;
}

// A window that would stick out of the work area is moved inside it; one
// larger than it keeps its caption and its top-left corner on the screen.
void winwx_KeepInWorkArea(wxWindow* window) {
    wxRect area = winwx_WorkArea(), r = window->GetRect();
    int x = std::max(area.x, std::min(r.x, area.x + area.width - r.width));
    int y = std::max(area.y, std::min(r.y, area.y + area.height - r.height));
    if (x != r.x || y != r.y) window->Move(x, y);
}

namespace {

wxBitmap winwx_FromBitmap(HBITMAP bitmap) {
    int w = 0, h = 0;
    if (!wingdi_BitmapSize(bitmap, &w, &h)) return wxBitmap();
    wxImage image(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            DWORD p = wingdi_GetPixel(bitmap, x, y);
            image.SetRGB(x, y, (unsigned char)(p >> 16), (unsigned char)(p >> 8), (unsigned char)p);
        }
    return wxBitmap(image);
}

wxBitmap winwx_FromImageList(HIMAGELIST list, int index) {
    int w = 0, h = 0;
    if (!ImageList_GetIconSize(list, &w, &h) || index < 0 || index >= ImageList_GetImageCount(list)) return wxBitmap();
    wxImage image(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            DWORD p = winctl_ImagePixel(list, index, x, y);
            image.SetRGB(x, y, (unsigned char)(p >> 16), (unsigned char)(p >> 8), (unsigned char)p);
        }
    return wxBitmap(image);
}

constexpr int kRow = 16, kIndent = 19, kHeader = 18, kThumb = 10;

// A key as the frame's message (the frame the window belongs to); 0 when the key has none.
UINT winwx_PostKey(HWND hwnd, wxKeyEvent& e, bool down);
// A key pressed in a widget whose keys are the frame's; Alt with a letter and F10 are left to the menu bar.
void winwx_KeyDown(HWND hwnd, wxKeyEvent& e);

// One widget class for every control drawn from the model.
class ControlWidget : public wxWindow {
public:
    ControlWidget(wxWindow* parent, HWND control, const wxPoint& pos, const wxSize& size)
        : wxWindow(parent, wxID_ANY, pos, size, wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE), control_(control) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &ControlWidget::OnPaint, this);
        Bind(wxEVT_LEFT_DOWN, &ControlWidget::OnDown, this);
        Bind(wxEVT_LEFT_UP, &ControlWidget::OnUp, this);
        Bind(wxEVT_LEFT_DCLICK, &ControlWidget::OnDouble, this);
        Bind(wxEVT_MOTION, &ControlWidget::OnMotion, this);
        Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { EndDrag(); });
        Bind(wxEVT_KEY_DOWN, &ControlWidget::OnKey, this);
        // A bar of the frame passes the frame's keys on, whichever of its widgets has the focus.
        if (IsBar())
            Bind(wxEVT_KEY_UP, [this](wxKeyEvent& e) {
                winwx_PostKey(control_, e, false);
                e.Skip();
            });
    }

    bool IsBar() {
        return winwx_IsClass(control_, TOOLBARCLASSNAME) || winwx_IsClass(control_, STATUSCLASSNAME) ||
               winwx_IsClass(control_, PROGRESS_CLASS);
    }

private:
    HWND control_;
    bool dragging_ = false;
    int downButton_ = -1, hoverButton_ = -1;

    // A user's action may end a modal dialog or destroy the control itself.
    void After() {
        HWND parent = ::GetParent(control_);
        wxview_AfterUserAction(parent);
        if (IsWindow(control_)) Refresh();
    }

    int ToolbarButtonAt(const wxPoint& p) {
        int count = (int)SendMessage(control_, TB_BUTTONCOUNT, 0, 0);
        for (int i = 0; i < count; i++) {
            RECT r;
            TBBUTTON b{};
            SendMessage(control_, TB_GETBUTTON, (WPARAM)i, (LPARAM)&b);
            if ((b.fsStyle & TBSTYLE_SEP) || (b.fsState & TBSTATE_HIDDEN) || !winctl_ToolbarButtonRect(control_, i, &r))
                continue;
            if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return b.idCommand;
        }
        return -1;
    }

    void TrackbarGeometry(int* lo, int* hi, int* length, bool* vertical) {
        *lo = (int)SendMessage(control_, TBM_GETRANGEMIN, 0, 0);
        *hi = (int)SendMessage(control_, TBM_GETRANGEMAX, 0, 0);
        *vertical = (::GetWindowStyle(control_) & TBS_VERT) != 0;
        wxSize size = GetClientSize();
        *length = std::max(1, (*vertical ? size.y : size.x) - 2 * kThumb);
    }
    int TrackbarPosAt(const wxPoint& p) {
        int lo, hi, length;
        bool vertical;
        TrackbarGeometry(&lo, &hi, &length, &vertical);
        int along = (vertical ? p.y : p.x) - kThumb;
        along = std::clamp(along, 0, length);
        return lo + (int)(((long long)along * (hi - lo) + length / 2) / length);
    }

    std::vector<HTREEITEM> TreeRows() {
        int n = wintree_VisibleItems(control_, nullptr, 0);
        std::vector<HTREEITEM> rows((size_t)n);
        wintree_VisibleItems(control_, rows.data(), n);
        return rows;
    }

    void PaintToolbar(wxPaintDC& dc) {
        HWND tb = control_;
        auto images = (HIMAGELIST)SendMessage(tb, TB_GETIMAGELIST, 0, 0);
        int count = (int)SendMessage(tb, TB_BUTTONCOUNT, 0, 0);
        for (int i = 0; i < count; i++) {
            TBBUTTON b{};
            RECT r;
            if (!SendMessage(tb, TB_GETBUTTON, (WPARAM)i, (LPARAM)&b) || (b.fsState & TBSTATE_HIDDEN) ||
                !winctl_ToolbarButtonRect(tb, i, &r))
                continue;
            if (b.fsStyle & TBSTYLE_SEP) {
                dc.SetPen(wxPen(kShadow));
                int x = (r.left + r.right) / 2;
                dc.DrawLine(x, r.top + 2, x, r.bottom - 2);
                continue;
            }
            // A pressed or checked button is sunk and darker: the editor uses the look as a mode mark.
            bool down = (b.fsState & (TBSTATE_PRESSED | TBSTATE_CHECKED)) != 0;
            dc.SetPen(wxPen(down ? kShadow : kFace));
            dc.SetBrush(wxBrush(down ? kPressed : kFace));
            dc.DrawRectangle(r.left, r.top, r.right - r.left, r.bottom - r.top);
            wxBitmap picture = winwx_FromImageList(images, b.iBitmap);
            if (picture.IsOk()) {
                int ox = r.left + (r.right - r.left - picture.GetWidth()) / 2 + (down ? 1 : 0);
                int oy = r.top + (r.bottom - r.top - picture.GetHeight()) / 2 + (down ? 1 : 0);
                if (!(b.fsState & TBSTATE_ENABLED)) picture = picture.ConvertToDisabled();
                dc.DrawBitmap(picture, ox, oy);
            }
        }
    }

    void PaintStatus(wxPaintDC& dc) {
        int parts = (int)SendMessage(control_, SB_GETPARTS, 0, 0);
        dc.SetTextForeground(*wxBLACK);
        for (int i = 0; i < parts; i++) {
            RECT r;
            SendMessage(control_, SB_GETRECT, (WPARAM)i, (LPARAM)&r);
            dc.SetPen(wxPen(kShadow));
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(r.left, r.top + 2, r.right - r.left - 2, r.bottom - r.top - 2);
            int n = (int)SendMessage(control_, SB_GETTEXTLENGTH, (WPARAM)i, 0);
            std::string text((size_t)n + 1, '\0');
            SendMessage(control_, SB_GETTEXT, (WPARAM)i, (LPARAM)text.data());
            text.resize((size_t)n);
            // A text longer than its part is cut at the part's edge.
            wxDCClipper clip(dc, wxRect(r.left, r.top, std::max(1, (int)(r.right - r.left - 3)), r.bottom - r.top));
            dc.DrawText(wxString::FromUTF8(text), r.left + 3, r.top + 3);
        }
        if (::GetWindowStyle(control_) & SBARS_SIZEGRIP) {
            wxSize s = GetClientSize();
            dc.SetPen(wxPen(kShadow));
            for (int k = 4; k <= 12; k += 4) dc.DrawLine(s.x - k, s.y - 1, s.x - 1, s.y - k);
        }
    }

    void PaintProgress(wxPaintDC& dc) {
        wxSize s = GetClientSize();
        int range[2] = {0, 0};
        SendMessage(control_, PBM_GETRANGE, 0, (LPARAM)range);
        int pos = (int)SendMessage(control_, PBM_GETPOS, 0, 0);
        int filled = range[1] > range[0] ? (int)((long long)(pos - range[0]) * s.x / (range[1] - range[0])) : 0;
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(kWindow));
        dc.DrawRectangle(0, 0, s.x, s.y);
        dc.SetBrush(wxBrush(kBar));
        dc.DrawRectangle(0, 0, filled, s.y);
    }

    void PaintTrackbar(wxPaintDC& dc) {
        int lo, hi, length;
        bool vertical;
        TrackbarGeometry(&lo, &hi, &length, &vertical);
        int pos = (int)SendMessage(control_, TBM_GETPOS, 0, 0);
        int at = kThumb + (hi > lo ? (int)((long long)(pos - lo) * length / (hi - lo)) : 0);
        wxSize s = GetClientSize();
        dc.SetPen(wxPen(kShadow));
        dc.SetBrush(wxBrush(kWindow));
        if (vertical) {
            dc.DrawRectangle(s.x / 2 - 2, kThumb, 4, length);
            dc.SetBrush(wxBrush(kShadow));
            dc.DrawRectangle(2, at - kThumb / 2, s.x - 4, kThumb);
        } else {
            dc.DrawRectangle(kThumb, s.y / 2 - 2, length, 4);
            dc.SetBrush(wxBrush(kShadow));
            dc.DrawRectangle(at - kThumb / 2, 2, kThumb, s.y - 4);
        }
    }

    void PaintUpDown(wxPaintDC& dc) {
        wxSize s = GetClientSize();
        dc.SetPen(wxPen(kShadow));
        dc.SetBrush(wxBrush(kFace));
        dc.DrawRectangle(0, 0, s.x, s.y / 2);
        dc.DrawRectangle(0, s.y / 2, s.x, s.y - s.y / 2);
        dc.SetBrush(*wxBLACK_BRUSH);
        wxPoint up[3] = {{s.x / 2, 2}, {2, s.y / 2 - 2}, {s.x - 2, s.y / 2 - 2}};
        wxPoint down[3] = {{s.x / 2, s.y - 2}, {2, s.y / 2 + 2}, {s.x - 2, s.y / 2 + 2}};
        dc.DrawPolygon(3, up);
        dc.DrawPolygon(3, down);
    }

    void PaintTree(wxPaintDC& dc) {
        auto selected = (HTREEITEM)SendMessage(control_, TVM_GETNEXTITEM, TVGN_CARET, 0);
        std::vector<HTREEITEM> rows = TreeRows();
        for (size_t i = 0; i < rows.size(); i++) {
            char text[256];
            TVITEM item{};
            item.mask = TVIF_TEXT | TVIF_CHILDREN | TVIF_STATE;
            item.hItem = rows[i];
            item.pszText = text;
            item.cchTextMax = sizeof text;
            item.stateMask = TVIS_EXPANDED;
            if (!SendMessage(control_, TVM_GETITEM, 0, (LPARAM)&item)) continue;
            int y = (int)i * kRow, x = wintree_Depth(control_, rows[i]) * kIndent;
            if (item.cChildren) {
                dc.SetPen(wxPen(kShadow));
                dc.SetBrush(wxBrush(kWindow));
                dc.DrawRectangle(x + 4, y + 3, 9, 9);
                dc.SetPen(*wxBLACK_PEN);
                dc.DrawLine(x + 6, y + 7, x + 11, y + 7);
                if (!(item.state & TVIS_EXPANDED)) dc.DrawLine(x + 8, y + 5, x + 8, y + 10);
            }
            bool chosen = rows[i] == selected;
            wxString label = wxString::FromUTF8(text);
            wxSize extent = dc.GetTextExtent(label);
            if (chosen) {
                dc.SetPen(*wxTRANSPARENT_PEN);
                dc.SetBrush(wxBrush(kSelection));
                dc.DrawRectangle(x + kIndent, y, extent.x + 4, kRow);
            }
            dc.SetTextForeground(chosen ? *wxWHITE : *wxBLACK);
            dc.DrawText(label, x + kIndent + 2, y + (kRow - extent.y) / 2);
        }
    }

    void PaintListView(wxPaintDC& dc) {
        int order[64];
        int columns = std::min(64, winlistview_ColumnOrder(control_, order, 64));
        wxSize s = GetClientSize();
        dc.SetPen(wxPen(kShadow));
        dc.SetBrush(wxBrush(kFace));
        dc.DrawRectangle(0, 0, s.x, kHeader);
        dc.SetTextForeground(*wxBLACK);
        int rows = (int)SendMessage(control_, LVM_GETITEMCOUNT, 0, 0);
        int x = 0;
        for (int c = 0; c < columns; c++) {
            char text[128];
            LVCOLUMN column{LVCF_TEXT | LVCF_WIDTH, 0, 0, text, sizeof text, 0};
            SendMessage(control_, LVM_GETCOLUMN, (WPARAM)order[c], (LPARAM)&column);
            dc.DrawText(wxString::FromUTF8(text), x + 3, 2);
            dc.DrawLine(x + column.cx - 1, 0, x + column.cx - 1, kHeader);
            for (int r = 0; r < rows && kHeader + r * kRow < s.y; r++) {
                int y = kHeader + r * kRow;
                bool chosen = SendMessage(control_, LVM_GETITEMSTATE, (WPARAM)r, LVIS_SELECTED) != 0;
                if (chosen) {
                    dc.SetPen(*wxTRANSPARENT_PEN);
                    dc.SetBrush(wxBrush(kSelection));
                    dc.DrawRectangle(x, y, column.cx, kRow);
                }
                LVITEM item{};
                item.iSubItem = order[c];
                item.pszText = text;
                item.cchTextMax = sizeof text;
                SendMessage(control_, LVM_GETITEMTEXT, (WPARAM)r, (LPARAM)&item);
                dc.SetTextForeground(chosen ? *wxWHITE : *wxBLACK);
                dc.DrawText(wxString::FromUTF8(text), x + 3, y + 1);
                dc.SetTextForeground(*wxBLACK);
            }
            x += column.cx;
        }
    }

    // Tabs along the top, the chosen one joined to the page's frame below them.
    void PaintTabs(wxPaintDC& dc) {
        int count = (int)SendMessage(control_, TCM_GETITEMCOUNT, 0, 0);
        int chosen = (int)SendMessage(control_, TCM_GETCURSEL, 0, 0);
        wxSize s = GetClientSize();
        int bottom = 0;
        for (int i = 0; i < count; i++) {
            RECT r;
            if (!SendMessage(control_, TCM_GETITEMRECT, (WPARAM)i, (LPARAM)&r)) continue;
            bottom = std::max(bottom, (int)r.bottom);
            dc.SetPen(wxPen(kShadow));
            dc.SetBrush(wxBrush(i == chosen ? kWindow : kFace));
            dc.DrawRectangle(r.left, r.top - (i == chosen ? 2 : 0), r.right - r.left, r.bottom - r.top + 1);
            char title[64] = "";
            TCITEM item{};
            item.mask = TCIF_TEXT;
            item.pszText = title;
            item.cchTextMax = sizeof title;
            SendMessage(control_, TCM_GETITEM, (WPARAM)i, (LPARAM)&item);
            wxDCClipper clip(dc, wxRect(r.left, r.top, std::max(1, (int)(r.right - r.left)), r.bottom - r.top));
            dc.SetTextForeground(*wxBLACK);
            dc.DrawText(wxString::FromUTF8(title), r.left + 4, r.top + 3);
        }
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(0, bottom, s.x, s.y - bottom);
    }

    void OnPaint(wxPaintEvent&) {
        wxPaintDC dc(this);
        wxSize s = GetClientSize();
        bool white = winwx_IsClass(control_, WC_TREEVIEW) || winwx_IsClass(control_, WC_LISTVIEW);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(white ? kWindow : kFace));
        dc.DrawRectangle(0, 0, s.x, s.y);
        if (!IsWindow(control_)) return;
        if (winwx_IsClass(control_, TOOLBARCLASSNAME))
            PaintToolbar(dc);
        else if (winwx_IsClass(control_, STATUSCLASSNAME))
            PaintStatus(dc);
        else if (winwx_IsClass(control_, PROGRESS_CLASS))
            PaintProgress(dc);
        else if (winwx_IsClass(control_, TRACKBAR_CLASS))
            PaintTrackbar(dc);
        else if (winwx_IsClass(control_, UPDOWN_CLASS))
            PaintUpDown(dc);
        else if (winwx_IsClass(control_, WC_TREEVIEW))
            PaintTree(dc);
        else if (winwx_IsClass(control_, WC_LISTVIEW))
            PaintListView(dc);
        else if (winwx_IsClass(control_, WC_TABCONTROL))
            PaintTabs(dc);
        else if (winwx_IsClass(control_, "BUTTON")) {
            HBITMAP picture = windlg_PaintControl(control_, s.x, s.y);
            dc.DrawBitmap(winwx_FromBitmap(picture), 0, 0);
            DeleteObject(picture);
        }
    }

    void OnDown(wxMouseEvent& e) {
        SetFocus();
        if (!IsWindow(control_)) return;
        wxPoint p = e.GetPosition();
        if (winwx_IsClass(control_, TOOLBARCLASSNAME)) {
            downButton_ = ToolbarButtonAt(p);
        } else if (winwx_IsClass(control_, WC_TABCONTROL)) {
            // The tab control chooses the page itself: the module calls nothing a program may not link.
            SendMessage(control_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
            After();
        } else if (winwx_IsClass(control_, TRACKBAR_CLASS)) {
            dragging_ = true;
            CaptureMouse();
            winrange_UserTrack(control_, TrackbarPosAt(p));
            After();
        } else if (winwx_IsClass(control_, UPDOWN_CLASS)) {
            winrange_UserStep(control_, p.y < GetClientSize().y / 2 ? 1 : -1);
            After();
        } else if (winwx_IsClass(control_, WC_TREEVIEW)) {
            std::vector<HTREEITEM> rows = TreeRows();
            size_t row = (size_t)std::max(0, p.y / kRow);
            if (row >= rows.size()) return;
            int x = wintree_Depth(control_, rows[row]) * kIndent;
            if (p.x >= x && p.x < x + kIndent)
                wintree_UserExpand(control_, rows[row], TVE_TOGGLE);
            else
                wintree_UserClick(control_, rows[row]);
            After();
        } else if (winwx_IsClass(control_, WC_LISTVIEW)) {
            if (p.y >= kHeader) winlistview_UserClick(control_, (p.y - kHeader) / kRow);
            After();
        }
    }

    void EndDrag() {
        if (!dragging_) return;
        dragging_ = false;
        if (HasCapture()) ReleaseMouse();
        winrange_UserEndTrack(control_);
        After();
    }

    void OnUp(wxMouseEvent& e) {
        if (!IsWindow(control_)) return;
        if (winwx_IsClass(control_, TOOLBARCLASSNAME)) {
            int id = ToolbarButtonAt(e.GetPosition());
            if (id >= 0 && id == downButton_) winctl_UserPressButton(control_, id);
            downButton_ = -1;
            After();
        } else if (winwx_IsClass(control_, TRACKBAR_CLASS)) {
            EndDrag();
        } else if (winwx_IsClass(control_, "BUTTON")) {
            // The point in the control's own client pixels, which the widget may show larger.
            RECT client{};
            ::GetClientRect(control_, &client);
            wxSize shown = GetClientSize();
            wxPoint p = e.GetPosition();
            if (shown.x > 0 && shown.y > 0 && client.right > 0 && client.bottom > 0)
                windlg_UserClickAt(control_, (int)(p.x * client.right / shown.x), (int)(p.y * client.bottom / shown.y));
            else
                windlg_UserClick(control_);
            After();
        }
    }

    void OnDouble(wxMouseEvent& e) {
        if (!IsWindow(control_)) return;
        wxPoint p = e.GetPosition();
        if (winwx_IsClass(control_, WC_LISTVIEW) && p.y >= kHeader) {
            winlistview_UserDoubleClick(control_, (p.y - kHeader) / kRow);
            After();
        } else if (winwx_IsClass(control_, WC_TREEVIEW)) {
            std::vector<HTREEITEM> rows = TreeRows();
            size_t row = (size_t)std::max(0, p.y / kRow);
            if (row < rows.size()) wintree_UserDoubleClick(control_, rows[row]);
            After();
        } else {
            OnDown(e);
        }
    }

    void OnMotion(wxMouseEvent& e) {
        if (!IsWindow(control_)) return;
        if (dragging_ && e.LeftIsDown()) {
            int pos = TrackbarPosAt(e.GetPosition());
            if (pos != (int)SendMessage(control_, TBM_GETPOS, 0, 0)) {
                winrange_UserTrack(control_, pos);
                After();
            }
        } else if (winwx_IsClass(control_, TOOLBARCLASSNAME)) {
            // The pointer resting on a button: the tooltip asks the owner for its text.
            int id = ToolbarButtonAt(e.GetPosition());
            auto tip = (HWND)SendMessage(control_, TB_GETTOOLTIPS, 0, 0);
            if (id == hoverButton_ || !tip) return;
            hoverButton_ = id;
            char text[256] = "";
            if (id >= 0 && winctl_UserHover(tip, ::GetParent(control_), (UINT_PTR)id))
                winctl_TooltipText(tip, text, sizeof text);
            SetToolTip(text[0] ? wxString::FromUTF8(text) : wxString());
        }
    }

    void OnKey(wxKeyEvent& e) {
        if (IsBar()) {
            winwx_KeyDown(control_, e);
            return;
        }
        UINT vk = 0;
        switch (e.GetKeyCode()) {
        case WXK_LEFT: vk = VK_LEFT; break;
        case WXK_RIGHT: vk = VK_RIGHT; break;
        case WXK_UP: vk = VK_UP; break;
        case WXK_DOWN: vk = VK_DOWN; break;
        case WXK_HOME: vk = VK_HOME; break;
        case WXK_END: vk = VK_END; break;
        case WXK_PAGEUP: vk = VK_PRIOR; break;
        case WXK_PAGEDOWN: vk = VK_NEXT; break;
        default: e.Skip(); return;
        }
        SendMessage(control_, WM_KEYDOWN, vk, 0);
        After();
    }
};

// Mouse input of a view or a picture window, as the window's own messages.
void winwx_BindMouse(wxWindow* widget, HWND hwnd);
// Keys typed while a view or a picture window has the toolkit's focus: the
// frame's, as if its panel had them.
void winwx_BindKeys(wxWindow* widget, HWND hwnd);

// An OpenGL view: the device's back end draws and swaps; a paint from the
// toolkit waits for the device's next present.
class ViewCanvas : public wxGLCanvas {
public:
    ViewCanvas(wxWindow* parent, HWND view, const wxPoint& pos, const wxSize& size)
        : wxGLCanvas(parent, wxID_ANY, kAttributes, pos, size, wxFULL_REPAINT_ON_RESIZE) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) { wxPaintDC dc(this); });
        winwx_BindMouse(this, view);
        winwx_BindKeys(this, view);
    }
    static constexpr int kAttributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 16, 0};
};

// A picture window (its class has CS_OWNDC): shows the picture drawn into
// it through GetDC, face colour where nothing was drawn.
class PictureWidget : public wxWindow {
public:
    PictureWidget(wxWindow* parent, HWND hwnd, const wxPoint& pos, const wxSize& size)
        : wxWindow(parent, wxID_ANY, pos, size, wxFULL_REPAINT_ON_RESIZE), hwnd_(hwnd) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &PictureWidget::OnPaint, this);
        winwx_BindMouse(this, hwnd);
        winwx_BindKeys(this, hwnd);
    }

private:
    HWND hwnd_;
    void OnPaint(wxPaintEvent&) {
        wxPaintDC dc(this);
        wxSize s = GetClientSize();
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(kFace));
        dc.DrawRectangle(0, 0, s.x, s.y);
        HBITMAP picture = IsWindow(hwnd_) ? wingdi_WindowPicture(hwnd_) : nullptr;
        if (picture) dc.DrawBitmap(winwx_FromBitmap(picture), 0, 0);
    }
};

// The mouse's messages for one window: the buttons (a second press is a double
// click only for a class that asks for them), moves and the wheel (its
// signed delta in the high word, the pointer's screen position in lParam).
FrameRecord* winwx_Frame(HWND hwnd);
HWND winwx_TopLevel(HWND hwnd);

void winwx_BindMouseTo(wxWindow* widget, HWND hwnd, bool takeFocus) {
    struct Button {
        const wxEventTypeTag<wxMouseEvent>* type;
        UINT message;
        UINT vk;
        bool down;
    };
    static const Button buttons[] = {{&wxEVT_LEFT_DOWN, WM_LBUTTONDOWN, VK_LBUTTON, true},
                                     {&wxEVT_LEFT_UP, WM_LBUTTONUP, VK_LBUTTON, false},
                                     {&wxEVT_LEFT_DCLICK, WM_LBUTTONDBLCLK, VK_LBUTTON, true},
                                     {&wxEVT_RIGHT_DOWN, WM_RBUTTONDOWN, VK_RBUTTON, true},
                                     {&wxEVT_RIGHT_UP, WM_RBUTTONUP, VK_RBUTTON, false},
                                     {&wxEVT_RIGHT_DCLICK, WM_RBUTTONDBLCLK, VK_RBUTTON, true},
                                     {&wxEVT_MIDDLE_DOWN, WM_MBUTTONDOWN, VK_MBUTTON, true},
                                     {&wxEVT_MIDDLE_UP, WM_MBUTTONUP, VK_MBUTTON, false},
                                     {&wxEVT_MIDDLE_DCLICK, WM_MBUTTONDBLCLK, VK_MBUTTON, true},
                                     {&wxEVT_MOTION, WM_MOUSEMOVE, 0, false}};
    for (const Button& b : buttons)
        widget->Bind(*b.type, [widget, hwnd, b, takeFocus](wxMouseEvent& e) {
            if (b.vk) winuser_SetKey(b.vk, b.down);
            // A press puts the toolkit's keyboard focus here, so that keys typed next reach the frame.
            if (b.down && takeFocus && wxWindow::FindFocus() != widget) widget->SetFocus();
            UINT message = b.message;
            bool doubles = winuser_Live(hwnd) && (hwnd->classStyle & CS_DBLCLKS);
            if (!doubles && message == WM_LBUTTONDBLCLK) message = WM_LBUTTONDOWN;
            if (!doubles && message == WM_RBUTTONDBLCLK) message = WM_RBUTTONDOWN;
            if (!doubles && message == WM_MBUTTONDBLCLK) message = WM_MBUTTONDOWN;
            wxPoint p = e.GetPosition();
            if (winuser_Live(hwnd)) PostMessage(hwnd, message, winuser_MouseKeys(), MAKELPARAM(p.x, p.y));
            e.Skip();
        });
    widget->Bind(wxEVT_MOUSE_CAPTURE_LOST, [](wxMouseCaptureLostEvent&) {});
    widget->Bind(wxEVT_MOUSEWHEEL, [widget, hwnd](wxMouseEvent& e) {
        if (e.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL || !winuser_Live(hwnd)) return;
        int step = e.GetWheelDelta() > 0 ? e.GetWheelDelta() : 120;
        int delta = e.GetWheelRotation() * 120 / step;
        if (delta == 0) return;
        wxPoint at = widget->ClientToScreen(e.GetPosition());
        PostMessage(hwnd, WM_MOUSEWHEEL, (WPARAM)((winuser_MouseKeys() & 0xFFFF) | ((uint32_t)(uint16_t)delta << 16)),
                    MAKELPARAM(at.x, at.y));
    });
}

void winwx_BindMouse(wxWindow* widget, HWND hwnd) { winwx_BindMouseTo(widget, hwnd, true); }

UINT winwx_VirtualKey(int code) {
    if (code >= 'a' && code <= 'z') return (UINT)(code - 'a' + 'A');
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) return (UINT)code;
    if (code >= WXK_F1 && code <= WXK_F12) return VK_F1 + (UINT)(code - WXK_F1);
    switch (code) {
    case WXK_BACK: return VK_BACK;
    case WXK_TAB: return VK_TAB;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER: return VK_RETURN;
    case WXK_ESCAPE: return VK_ESCAPE;
    case WXK_SPACE: return VK_SPACE;
    case WXK_PAGEUP: return VK_PRIOR;
    case WXK_PAGEDOWN: return VK_NEXT;
    case WXK_END: return VK_END;
    case WXK_HOME: return VK_HOME;
    case WXK_LEFT: return VK_LEFT;
    case WXK_UP: return VK_UP;
    case WXK_RIGHT: return VK_RIGHT;
    case WXK_DOWN: return VK_DOWN;
    case WXK_INSERT: return VK_INSERT;
    case WXK_DELETE: return VK_DELETE;
    case WXK_SHIFT: return VK_SHIFT;
    case WXK_CONTROL: return VK_CONTROL;
    case WXK_ALT: return VK_MENU;
    default: return 0;
    }
}

FrameRecord* winwx_Frame(HWND hwnd) {
    for (FrameRecord* f : winwx().frames)
        if (f->hwnd == hwnd && winuser_Live(hwnd)) return f;
    return nullptr;
}

void winwx_BuildMenu(FrameRecord* f, wxMenu* into, HMENU menu, int depth) {
    for (int i = 0; i < GetMenuItemCount(menu) && depth < 16; i++) {
        char text[256];
        GetMenuString(menu, (UINT)i, text, sizeof text, MF_BYPOSITION);
        UINT state = GetMenuState(menu, (UINT)i, MF_BYPOSITION);
        if (state & MF_SEPARATOR) {
            into->AppendSeparator();
        } else if (HMENU sub = GetSubMenu(menu, i)) {
            auto* popup = new wxMenu;
            winwx_BuildMenu(f, popup, sub, depth + 1);
            into->AppendSubMenu(popup, wxString::FromUTF8(text));
        } else {
            // The bar is rebuilt at every change, so an item is a check item only while checked.
            bool checked = (state & MF_CHECKED) != 0;
            wxMenuItem* item =
                into->Append(wxID_ANY, wxString::FromUTF8(text), wxString(), checked ? wxITEM_CHECK : wxITEM_NORMAL);
            f->commands[item->GetId()] = GetMenuItemID(menu, i);
            if (checked) item->Check(true);
            item->Enable(!(state & (MF_GRAYED | MF_DISABLED)));
        }
    }
}

// The bar is rebuilt from the model at every change: menus are small.
void winwx_MenuChanged(HWND hwnd) {
    FrameRecord* f = winwx_Frame(hwnd);
    if (!f) return;
    HMENU menu = GetMenu(hwnd);
    wxMenuBar* old = f->frame->GetMenuBar();
    if (!menu) {
        f->frame->SetMenuBar(nullptr);
        delete old;
    } else {
        f->commands.clear();
        auto* bar = new wxMenuBar;
        for (int i = 0; i < GetMenuItemCount(menu); i++) {
            char text[256];
            GetMenuString(menu, (UINT)i, text, sizeof text, MF_BYPOSITION);
            auto* popup = new wxMenu;
            if (HMENU sub = GetSubMenu(menu, i)) winwx_BuildMenu(f, popup, sub, 1);
            bar->Append(popup, wxString::FromUTF8(text));
        }
        f->frame->SetMenuBar(bar);
        delete old;
    }
    // The bar takes room from the frame, not from the client area the program asked for.
    f->frame->SetClientSize(winwx_Shown(f, wxSize(hwnd->clientWidth, hwnd->clientHeight)));
}

// The top-level window a window belongs to.
HWND winwx_TopLevel(HWND hwnd) {
    for (int depth = 0; depth < 64 && winuser_Live(hwnd) && hwnd->parent; depth++) hwnd = hwnd->parent;
    return hwnd;
}

void winwx_Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (winuser_Live(hwnd)) PostMessage(hwnd, message, wParam, lParam);
}

void winwx_BindInput(FrameRecord* f) {
    HWND hwnd = f->hwnd;
    f->frame->Bind(wxEVT_CLOSE_WINDOW, [hwnd](wxCloseEvent& e) {
        if (e.CanVeto()) e.Veto();
        winwx_Post(hwnd, WM_CLOSE, 0, 0);
    });
    // Escape typed into a field of the frame (a sheet's page) goes to the control with
    // the model's focus, where the sheet's or the dialog's keyboard handling takes it.
    f->frame->Bind(wxEVT_CHAR_HOOK, [hwnd, f](wxKeyEvent& e) {
        wxWindow* focus = wxWindow::FindFocus();
        bool ownKeys = focus == f->panel || dynamic_cast<ViewCanvas*>(focus) || dynamic_cast<PictureWidget*>(focus) ||
                       dynamic_cast<ControlWidget*>(focus);
        if (e.GetKeyCode() != WXK_ESCAPE || e.HasAnyModifiers() || ownKeys) {
            e.Skip();
            return;
        }
        HWND target = GetFocus();
        if (winwx_TopLevel(target) != hwnd) target = hwnd;
        winwx_Post(target, WM_KEYDOWN, VK_ESCAPE, 1);
        winwx_Post(target, WM_KEYUP, VK_ESCAPE, (LPARAM)0xC0000001);
    });
    f->frame->Bind(wxEVT_MENU, [hwnd, f](wxCommandEvent& e) {
        auto it = f->commands.find(e.GetId());
        if (it != f->commands.end()) winmenu_UserChoose(hwnd, it->second);
    });
    f->frame->Bind(wxEVT_ACTIVATE, [hwnd](wxActivateEvent& e) {
        winuser_SetActive(hwnd, e.GetActive());
        // Keys held as the frame loses the keyboard are let go: their releases go elsewhere.
        if (!e.GetActive()) winuser_ReleaseKeys(hwnd);
        winwx_Post(hwnd, WM_ACTIVATE, e.GetActive() ? WA_ACTIVE : WA_INACTIVE, 0);
        e.Skip();
    });
    f->panel->Bind(wxEVT_SIZE, [hwnd, f](wxSizeEvent& e) {
        wxSize s = f->panel->GetClientSize();
        // A frame in dialog units keeps the model's size while it shows it so.
        if (f->dialogUnits && winuser_Live(hwnd) &&
            winwx_Shown(f, wxSize(hwnd->clientWidth, hwnd->clientHeight)) == s) {
            e.Skip();
            return;
        }
        if (f->dialogUnits) s = f->panel->ConvertPixelsToDialog(s);
        if (winuser_Live(hwnd) && s.x > 0 && s.y > 0 && (s.x != hwnd->clientWidth || s.y != hwnd->clientHeight)) {
            hwnd->clientWidth = s.x;
            hwnd->clientHeight = s.y;
            winwx_Post(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(s.x, s.y));
        }
        e.Skip();
    });
    winwx_BindKeys(f->panel, hwnd);
    winwx_BindMouseTo(f->panel, hwnd, false);
    // The panel taking the toolkit's focus (a click, Tab) puts the model's on the frame.
    f->panel->Bind(wxEVT_SET_FOCUS, [hwnd](wxFocusEvent& e) {
        winuser_UserFocus(hwnd);
        e.Skip();
    });
}

UINT winwx_PostKey(HWND hwnd, wxKeyEvent& e, bool down) {
    UINT vk = winwx_VirtualKey(e.GetKeyCode());
    if (!vk) return 0;
    winuser_SetKey(vk, down);
    winwx_Post(winwx_TopLevel(hwnd), down ? WM_KEYDOWN : WM_KEYUP, vk, 0);
    return vk;
}

void winwx_KeyDown(HWND hwnd, wxKeyEvent& e) {
    bool menuKey = (e.AltDown() && e.GetKeyCode() != WXK_ALT) || e.GetKeyCode() == WXK_F10;
    UINT vk = menuKey ? 0 : winwx_PostKey(hwnd, e, true);
    // A key that types no character (an arrow, Page Up) is the frame's alone:
    // left to the toolkit, it would move the keyboard to a neighbouring widget.
    if (menuKey || !vk || e.GetUnicodeKey() != WXK_NONE) e.Skip();
}

// Alt with a letter, and F10, are the menu bar's: they are left to the
// toolkit, which opens the pop-up whose letter it is.
void winwx_BindKeys(wxWindow* widget, HWND hwnd) {
    widget->Bind(wxEVT_KEY_DOWN, [hwnd](wxKeyEvent& e) { winwx_KeyDown(hwnd, e); });
    widget->Bind(wxEVT_KEY_UP, [hwnd](wxKeyEvent& e) {
        winwx_PostKey(hwnd, e, false);
        e.Skip();
    });
    widget->Bind(wxEVT_CHAR, [hwnd](wxKeyEvent& e) {
        int ch = e.GetUnicodeKey();
        if (ch >= 32 && ch < 127 && !e.AltDown() && !e.ControlDown())
            winwx_Post(winwx_TopLevel(hwnd), WM_CHAR, (WPARAM)ch, 0);
        else
            e.Skip();
    });
}

// A child dialog of a frame (a sheet's page, a tool frame's dialog) is a
// panel inside it holding the dialog's controls, placed as the frame's own
// children are.
wxWindow* winwx_MakePage(HWND dialog, wxWindow* parent, const wxPoint& pos, const wxSize& size, bool dialogUnits) {
    auto* panel = new wxPanel(parent, wxID_ANY, pos, size);
    panel->SetBackgroundColour(kFace);
    std::vector<HWND>& controls = winwx().pageControls[dialog];
    for (int i = 0; HWND c = GetChildWindow(dialog, i); i++) {
        RECT r;
        GetWindowRect(c, &r);
        wxSize csize(std::max(1, (int)(r.right - r.left)), std::max(1, (int)(r.bottom - r.top)));
        wxPoint cpos(r.left, r.top);
        if (dialogUnits) {
            // A picture keeps its own pixels (its clicks are read in them); the rest grow with the font.
            cpos = panel->ConvertDialogToPixels(cpos);
            if (!(c->classStyle & CS_OWNDC)) csize = panel->ConvertDialogToPixels(csize);
        }
        wxWindow* w = wxview_MakeWidget(panel, c, cpos, csize);
        if (!w) continue;
        wxview_Adopt(c, w);
        controls.push_back(c);
        w->Show(IsWindowVisible(c) != 0);
        windlg_ControlChanged(c);
    }
    panel->Show(IsWindowVisible(dialog) != 0);
    return panel;
}

// Gives the frames' controls their widgets, places them, and lets go of
// those of destroyed controls.
void winwx_Reconcile() {
    WinWx& s = winwx();
    for (auto it = s.frameChildren.begin(); it != s.frameChildren.end();) {
        if (IsWindow(it->first)) {
            ++it;
            continue;
        }
        wxview_Adopt(it->first, nullptr);
        for (HWND control : s.pageControls[it->first]) wxview_Adopt(control, nullptr);
        s.pageControls.erase(it->first);
        s.pictureSerials.erase(it->first);
        if (it->second == s.currentCanvas) s.current = nullptr, s.currentCanvas = nullptr;
        it->second->Destroy();
        it = s.frameChildren.erase(it);
    }
    for (FrameRecord* f : s.frames) {
        if (!winuser_Live(f->hwnd)) continue;
        for (int i = 0; HWND c = GetChildWindow(f->hwnd, i); i++) {
            // Dialogs are the dialog view's, except those shown inside their parent.
            if (winwx_IsClass(c, TOOLTIPS_CLASS) || (winwx_IsClass(c, "#32770") && !windlg_ShownInParent(c))) continue;
            RECT r;
            GetWindowRect(c, &r);
            wxPoint pos = winwx_Shown(f, wxPoint(r.left, r.top));
            wxSize size =
                winwx_Shown(f, wxSize(std::max(1, (int)(r.right - r.left)), std::max(1, (int)(r.bottom - r.top))));
            auto it = s.frameChildren.find(c);
            if (it == s.frameChildren.end()) {
                wxWindow* w = winwx_IsClass(c, "#32770") ? winwx_MakePage(c, f->panel, pos, size, f->dialogUnits)
                                                         : wxview_MakeWidget(f->panel, c, pos, size);
                if (!w) continue;
                wxview_Adopt(c, w);
                s.frameChildren[c] = w;
                continue;
            }
            if (it->second->GetPosition() != pos || it->second->GetSize() != size)
                it->second->SetSize(wxRect(pos, size));
            if (it->second->IsShown() != (IsWindowVisible(c) != 0)) it->second->Show(IsWindowVisible(c) != 0);
            unsigned serial = wingdi_WindowPictureSerial(c);
            if ((c->classStyle & CS_OWNDC) && s.pictureSerials[c] != serial) {
                s.pictureSerials[c] = serial;
                it->second->Refresh();
            }
        }
    }
}

// The program put the focus on a window: its widget takes the toolkit's
// focus, unless the toolkit's is inside it already (a frame's view or bar).
void winwx_FocusChanged(HWND hwnd) {
    if (winwx().started <= 0 || !winuser_Live(hwnd)) return;
    if (FrameRecord* f = winwx_Frame(hwnd)) {
        for (wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent())
            if (w == f->frame) return;
        f->panel->SetFocus();
        return;
    }
    wxview_FocusControl(hwnd);
}

int winwx_Start(void) { return winwx_StartToolkit(); }

void winwx_Stop(void) {}

void* winwx_Create(Window* w, int x, int y, POINT* placed) {
    if (!winwx_StartToolkit()) return nullptr;
    long style = wxDEFAULT_FRAME_STYLE;
    FrameRecord* owner = w->owner ? winwx_Frame(w->owner) : nullptr;
    // The frame the window is placed over: its owner's, or the one its owner is in (a tool window's sheet).
    FrameRecord* over = w->owner ? winwx_Frame(winwx_TopLevel(w->owner)) : nullptr;
    // A popup with a caption (a property sheet) floats over its owner and has a close box.
    if (w->style & WS_POPUP)
        style = (w->style & WS_CAPTION) == WS_CAPTION
                    ? wxCAPTION | wxFRAME_NO_TASKBAR | ((w->style & WS_SYSMENU) ? wxSYSTEM_MENU | wxCLOSE_BOX : 0) |
                          (owner ? wxFRAME_FLOAT_ON_PARENT : 0)
                    : wxFRAME_NO_TASKBAR | wxBORDER_NONE;
    // A tool window floats over the frame that owns it, with a small caption and no taskbar entry.
    if (w->exStyle & WS_EX_TOOLWINDOW)
        style = wxCAPTION | wxFRAME_TOOL_WINDOW | wxFRAME_NO_TASKBAR | (owner ? wxFRAME_FLOAT_ON_PARENT : 0) |
                ((w->style & WS_SYSMENU) ? wxSYSTEM_MENU | wxCLOSE_BOX : 0);
    wxPoint pos = x == CW_USEDEFAULT || y == CW_USEDEFAULT ? wxDefaultPosition : wxPoint(x, y);
    auto* frame =
        new wxFrame(owner ? owner->frame : nullptr, wxID_ANY, wxString::FromUTF8(w->title), pos, wxDefaultSize, style);
    auto* panel = new wxPanel(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
    panel->SetBackgroundColour(kFace);
    auto* record = new FrameRecord{w, frame, panel, {}};
    record->dialogUnits = (w->exStyle & WS_EX_TOOLWINDOW) != 0 || w->className == "oru_PropertySheet";
    frame->SetClientSize(winwx_Shown(record, wxSize(w->clientWidth, w->clientHeight)));
    // An owned window given no place is centred over the window that owns its owners, as a dialog is.
    if (over && pos == wxDefaultPosition) {
        for (int depth = 0; depth < 8 && over->hwnd->owner; depth++)
            if (FrameRecord* up = winwx_Frame(winwx_TopLevel(over->hwnd->owner))) over = up;
        record->centreOver = over->hwnd;
    }
    winwx().frames.push_back(record);
    winwx_BindInput(record);
    wxPoint at = frame->GetPosition();
    placed->x = at.x;
    placed->y = at.y;
    return record;
}

void winwx_Destroy(void* native) {
    auto* f = (FrameRecord*)native;
    auto& frames = winwx().frames;
    frames.erase(std::remove(frames.begin(), frames.end(), f), frames.end());
    f->frame->Destroy();
    delete f;
}

// A frame first shown: centred over the frame it belongs over, moved inside
// the work area, and the model told where its client area now is.
void winwx_PlaceShown(FrameRecord* f) {
    f->placePending = false;
    if (FrameRecord* over = winwx_Frame(f->centreOver)) {
        wxRect r = f->frame->GetRect(), o = over->frame->GetRect();
        f->frame->Move(o.x + o.width / 2 - r.width / 2, o.y + o.height / 2 - r.height / 2);
    }
    winwx_KeepInWorkArea(f->frame);
    HWND hwnd = f->hwnd;
    RECT insets;
    winuser_StyleInsets(hwnd->style, &insets);
    wxPoint at = f->panel->GetScreenPosition();
    int width = hwnd->frame.right - hwnd->frame.left, height = hwnd->frame.bottom - hwnd->frame.top;
    hwnd->frame = {at.x - insets.left, at.y - insets.top, at.x - insets.left + width, at.y - insets.top + height};
}

void winwx_Show(void* native, int command) {
    auto* f = (FrameRecord*)native;
    if (command == SW_HIDE) {
        f->frame->Hide();
    } else if (command == SW_MINIMIZE) {
        f->frame->Iconize(true);
    } else {
        if (command == SW_RESTORE) f->frame->Iconize(false);
        if (command == SW_MAXIMIZE) {
            // Without a window manager nobody honours the request: the frame takes the work area itself.
            f->frame->SetSize(winwx_WorkArea());
            f->frame->Maximize(true);
            f->placePending = false;
        }
        f->frame->Show(true);
        if (f->placePending) winwx_PlaceShown(f);
        winwx_Reconcile();
    }
}

void winwx_Raise(void* native) { ((FrameRecord*)native)->frame->Raise(); }
void winwx_Move(void* native, int x, int y) {
    wxFrame* frame = ((FrameRecord*)native)->frame;
    frame->Move(x, y);
    if (frame->IsShown()) winwx_KeepInWorkArea(frame);
}
void winwx_Resize(void* native, int width, int height) {
    auto* f = (FrameRecord*)native;
    f->frame->SetClientSize(winwx_Shown(f, wxSize(width, height)));
    if (f->frame->IsShown()) winwx_KeepInWorkArea(f->frame);
}
void winwx_SetTitle(void* native, const char* title) {
    ((FrameRecord*)native)->frame->SetTitle(wxString::FromUTF8(title));
}
void winwx_SetTopmost(void* native, int topmost) {
    wxFrame* frame = ((FrameRecord*)native)->frame;
    long style = frame->GetWindowStyleFlag();
    frame->SetWindowStyleFlag(topmost ? style | wxSTAY_ON_TOP : style & ~wxSTAY_ON_TOP);
}

void winwx_Gather(void) {
    WinWx& s = winwx();
    if (s.started <= 0) return;
    // Inside a modal dialog's own loop the toolkit is already being served.
    if (!wxEventLoopBase::GetActive()) {
        if (!s.loop) s.loop = new wxGUIEventLoop;
        wxEventLoopActivator active(s.loop);
        for (int i = 0; i < 1000 && s.loop->Pending(); i++) s.loop->Dispatch();
        wxTheApp->ProcessPendingEvents();
    }
    winwx_Reconcile();
    wxview_TraceControls();
    setlocale(LC_NUMERIC, "C");
}

int winwx_Pending(void) {
    WinWx& s = winwx();
    return s.started > 0 && s.loop && !wxEventLoopBase::GetActive() && s.loop->Pending();
}

int winwx_ScreenSize(int* width, int* height) {
    wxSize size = wxGetDisplaySize();
    *width = size.x;
    *height = size.y;
    return size.x > 0 && size.y > 0;
}

void winwx_CursorPos(int* x, int* y) {
    wxPoint p = wxGetMousePosition();
    *x = p.x;
    *y = p.y;
}

// The pointer is warped through any shown frame: the toolkit warps relative to a window.
int winwx_SetCursorPos(int x, int y) {
    for (FrameRecord* f : winwx().frames) {
        if (!f->frame->IsShownOnScreen()) continue;
        wxPoint at = f->panel->ScreenToClient(wxPoint(x, y));
        f->panel->WarpPointer(at.x, at.y);
        return 1;
    }
    return 0;
}

// A blank cursor over every window of the program while the count is below zero.
void winwx_ShowCursor(int show) {
    if (winwx().started <= 0) return;
    static int hidden = 0;
    if (!show && !hidden) {
        wxSetCursor(wxCursor(wxCURSOR_BLANK));
        hidden = 1;
    } else if (show && hidden) {
        wxSetCursor(wxNullCursor);
        hidden = 0;
    }
}

// The widget of the window holding the capture takes the toolkit's, so that
// a drag leaving it still ends on its release there.
void winwx_CaptureMouse(int capture) {
    WinWx& s = winwx();
    if (s.started <= 0) return;
    wxWindow* held = wxWindow::GetCapture();
    wxWindow* wanted = nullptr;
    if (capture) {
        HWND hwnd = GetCapture();
        auto it = s.frameChildren.find(hwnd);
        if (it != s.frameChildren.end()) wanted = it->second;
        if (FrameRecord* f = winwx_Frame(hwnd)) wanted = f->panel;
    }
    if (held == wanted) return;
    if (held && held->HasCapture()) held->ReleaseMouse();
    if (wanted) wanted->CaptureMouse();
}
// A box of its own rather than the toolkit's, so that its buttons carry the
// layer's labels and answers and take Enter, Escape and their letters.
int winwx_MessageBox(const char* caption, const char* text, UINT type, const WinMsgBoxButton* buttons, int count,
                     int defaultIndex, int escapeAnswer) {
    if (winwx().started <= 0 || count <= 0) return -1;
    wxDialog box(nullptr, wxID_ANY, wxString::FromUTF8(caption), wxDefaultPosition, wxDefaultSize,
                 wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxSTAY_ON_TOP);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    wxArtID icon;
    switch (type & MB_ICONMASK) {
    case MB_ICONSTOP: icon = wxART_ERROR; break;
    case MB_ICONEXCLAMATION: icon = wxART_WARNING; break;
    case MB_ICONQUESTION: icon = wxART_QUESTION; break;
    case MB_ICONINFORMATION: icon = wxART_INFORMATION; break;
    default: break;
    }
    if (!icon.empty())
        top->Add(new wxStaticBitmap(&box, wxID_ANY, wxArtProvider::GetBitmap(icon, wxART_MESSAGE_BOX)), 0, wxALL, 10);
    top->Add(new wxStaticText(&box, wxID_ANY, wxString::FromUTF8(text)), 1, wxALL | wxALIGN_CENTER_VERTICAL, 10);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    for (int i = 0; i < count; i++) {
        auto* button = new wxButton(&box, wxID_ANY, wxString::FromUTF8(buttons[i].label));
        int answer = buttons[i].answer;
        button->Bind(wxEVT_BUTTON, [&box, answer](wxCommandEvent&) { box.EndModal(answer); });
        if (i == defaultIndex) {
            button->SetDefault();
            button->SetFocus();
        }
        row->Add(button, 0, wxALL, 4);
    }
    box.Bind(wxEVT_CHAR_HOOK, [&](wxKeyEvent& event) {
        int key = event.GetKeyCode();
        if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) key = 13;
        if (key == WXK_ESCAPE) key = 27;
        int answer = event.HasAnyModifiers() ? 0 : winmsgbox_KeyAnswer(buttons, count, defaultIndex, escapeAnswer, key);
        if (answer)
            box.EndModal(answer);
        else
            event.Skip();
    });
    box.Bind(wxEVT_CLOSE_WINDOW, [&box, escapeAnswer](wxCloseEvent&) { box.EndModal(escapeAnswer); });
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(top, 1, wxEXPAND);
    column->Add(row, 0, wxALIGN_RIGHT | wxALL, 6);
    box.SetSizerAndFit(column);
    box.CentreOnScreen();
    int answer = box.ShowModal();
    setlocale(LC_NUMERIC, "C");
    return answer > 0 ? answer : escapeAnswer;
}

// The toolkit's busy cursor over every window while the wait cursor is set.
void winwx_SetCursor(int shape) {
    if (winwx().started <= 0) return;
    static int busy = 0;
    if (shape == WINCURSOR_WAIT && !busy) {
        wxBeginBusyCursor();
        busy = 1;
    } else if (shape != WINCURSOR_WAIT && busy) {
        wxEndBusyCursor();
        busy = 0;
    }
}

void winwx_SetIcon(void* native, const uint32_t* pixels, int width, int height) {
    wxImage image(width, height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            uint32_t c = pixels[y * width + x];
            image.SetRGB(x, y, (unsigned char)(c >> 16), (unsigned char)(c >> 8), (unsigned char)c);
        }
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(image));
    ((FrameRecord*)native)->frame->SetIcon(icon);
}

const WinUserVideo kVideo = {winwx_Start,        winwx_Stop,       winwx_Create,       winwx_Destroy,
                             winwx_Show,         winwx_Raise,      winwx_Move,         winwx_Resize,
                             winwx_SetTitle,     winwx_SetTopmost, winwx_Gather,       winwx_Pending,
                             winwx_ScreenSize,   winwx_CursorPos,  winwx_SetCursorPos, winwx_ShowCursor,
                             winwx_CaptureMouse, winwx_MessageBox, winwx_SetCursor,    winwx_SetIcon};

// ------------------------------------------------------------------ views

ViewCanvas* winwx_Canvas(HWND view) {
    WinWx& s = winwx();
    auto it = s.frameChildren.find(view);
    if (it == s.frameChildren.end()) {
        winwx_Reconcile();
        it = s.frameChildren.find(view);
    }
    return it == s.frameChildren.end() ? nullptr : dynamic_cast<ViewCanvas*>(it->second);
}

// Serves the toolkit once (a canvas becomes drawable once it is on the screen).
void winwx_Serve() {
    WinWx& s = winwx();
    if (wxEventLoopBase::GetActive()) return;
    if (!s.loop) s.loop = new wxGUIEventLoop;
    wxEventLoopActivator active(s.loop);
    for (int i = 0; i < 1000 && s.loop->Pending(); i++) s.loop->Dispatch();
    wxTheApp->ProcessPendingEvents();
}

int winwx_GLMakeCurrent(HWND view, void* context) {
    WinWx& s = winwx();
    ViewCanvas* canvas = winwx_Canvas(view);
    auto* ctx = static_cast<wxGLContext*>(context);
    if (!canvas || !ctx) return 0;
    if (s.current == ctx && s.currentCanvas == canvas) return 1;
    if (!ctx->SetCurrent(*canvas)) return 0;
    s.current = ctx;
    s.currentCanvas = canvas;
    return 1;
}

void* winwx_GLCreate(HWND view) {
    ViewCanvas* canvas = winwx_Canvas(view);
    if (!canvas) return nullptr;
    auto* context = new wxGLContext(canvas);
    if (!context->IsOK()) {
        delete context;
        return nullptr;
    }
    // The canvas takes a context once it is on the screen: the frame may just have been shown.
    for (int i = 0; i < 300; i++) {
        if (canvas->IsShownOnScreen() && winwx_GLMakeCurrent(view, context)) return context;
        winwx_Serve();
        wxMilliSleep(10);
    }
    delete context;
    return nullptr;
}

void winwx_GLDelete(HWND, void* context) {
    WinWx& s = winwx();
    if (s.current == context) s.current = nullptr, s.currentCanvas = nullptr;
    delete static_cast<wxGLContext*>(context);
}

// The canvas is given the view's size here too: the device is reset inside the
// view's WM_SIZE, before the next gather places the widgets.
int winwx_GLDrawableSize(HWND view, int* width, int* height) {
    ViewCanvas* canvas = winwx_Canvas(view);
    if (!canvas) return 0;
    RECT r;
    GetWindowRect(view, &r);
    wxSize model(std::max(1, (int)(r.right - r.left)), std::max(1, (int)(r.bottom - r.top)));
    if (canvas->GetSize() != model) canvas->SetSize(wxRect(wxPoint(r.left, r.top), model));
    wxSize size = canvas->GetClientSize();
    *width = size.x;
    *height = size.y;
    return size.x > 0 && size.y > 0;
}

void winwx_GLSwap(HWND view) {
    if (ViewCanvas* canvas = winwx_Canvas(view)) canvas->SwapBuffers();
}

// Where a window is shown, relative to the frame's client area.
bool winwx_ShownRect(FrameRecord* f, HWND hwnd, RECT* rect) {
    WinWx& s = winwx();
    wxWindow* widget = nullptr;
    auto it = s.frameChildren.find(hwnd);
    if (it != s.frameChildren.end()) widget = it->second;
    if (FrameRecord* top = winwx_Frame(hwnd)) widget = top->panel;
    wxPoint origin = f->panel->GetScreenPosition();
    RECT screen;
    // A dialog's control (a page's, a tool window's) is placed by the dialog view.
    if (!widget && windlg_GetScreenRect(hwnd, &screen)) {
        *rect = {screen.left - origin.x, screen.top - origin.y, screen.right - origin.x, screen.bottom - origin.y};
        return true;
    }
    if (!widget || !widget->IsShownOnScreen()) return false;
    wxPoint at = widget->GetScreenPosition() - origin;
    wxSize size = widget->GetClientSize();
    *rect = {at.x, at.y, at.x + size.x, at.y + size.y};
    return true;
}

int winwx_Grab(HWND frame, const char* path, const HWND* windows, int count, RECT* rects) {
    FrameRecord* f = winwx_Frame(frame);
    if (!f || !f->frame->IsShownOnScreen()) return 0;
    // Everything waiting to be painted is painted first.
    for (int i = 0; i < 5; i++) {
        winwx_Reconcile();
        winwx_Serve();
        f->frame->Update();
        wxMilliSleep(20);
    }
    for (int i = 0; i < count; i++) winwx_ShownRect(f, windows[i], &rects[i]);
    wxPoint origin = f->panel->GetScreenPosition();
    wxSize size = f->panel->GetClientSize();
    std::vector<uint32_t> pixels;
    return winxgrab_Screen(origin.x, origin.y, size.x, size.y, &pixels) &&
           winxgrab_WriteTga(path, pixels, size.x, size.y);
}

const WinViewSystem kViews = {winwx_GLCreate,       winwx_GLMakeCurrent, winwx_GLDelete,
                              winwx_GLDrawableSize, winwx_GLSwap,        winwx_Grab};

}  // namespace

const WinViewSystem* winwx_ModuleViews(void) { return &kViews; }

int winwx_StartToolkit(void) {
    WinWx& s = winwx();
    if (s.started) return s.started > 0;
    const char* display = getenv("DISPLAY");
    if (!display || !*display) {
        s.started = -1;
        return 0;
    }
    static int argc = 1;
    static char name[] = "ORU";
    static char* argv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp());
    s.started = wxEntryStart(argc, argv) ? 1 : -1;
    if (s.started > 0) {
        wxTheApp->CallOnInit();
        winmenu_SetChangedHook(winwx_MenuChanged);
        winuser_SetFocusHook(winwx_FocusChanged);
    }
    // The toolkit sets the locale from the environment; numbers must stay in "C".
    setlocale(LC_NUMERIC, "C");
    return s.started > 0;
}

wxWindow* winwx_MakeControl(wxWindow* parent, HWND control, const wxPoint& pos, const wxSize& size) {
    static const char* const drawn[] = {TOOLBARCLASSNAME, STATUSCLASSNAME, PROGRESS_CLASS, TRACKBAR_CLASS,
                                        UPDOWN_CLASS,     WC_TREEVIEW,     WC_LISTVIEW,    WC_TABCONTROL};
    bool mine = false;
    for (const char* cls : drawn) mine |= winwx_IsClass(control, cls);
    // Picture buttons are drawn from the model too: owner-drawn ones by their parent.
    if (winwx_IsClass(control, "BUTTON")) {
        DWORD style = GetWindowStyle(control);
        mine = (style & BS_TYPEMASK) == BS_OWNERDRAW || (style & BS_BITMAP);
    }
    if (strcmp(GetWindowClassName(control), WINVIEW_GLCLASS) == 0) return new ViewCanvas(parent, control, pos, size);
    if (control->classStyle & CS_OWNDC) return new PictureWidget(parent, control, pos, size);
    if (!mine) return nullptr;
    return new ControlWidget(parent, control, pos, size);
}

bool winwx_IsControlWidget(wxWindow* widget) { return dynamic_cast<ControlWidget*>(widget) != nullptr; }

HWND winwx_FocusOwner(wxWindow* widget, HWND control) {
    auto* bar = dynamic_cast<ControlWidget*>(widget);
    if (dynamic_cast<ViewCanvas*>(widget) || dynamic_cast<PictureWidget*>(widget) || (bar && bar->IsBar()))
        return winwx_TopLevel(control);
    return control;
}

wxWindow* winwx_TopWindowOf(HWND hwnd) {
    FrameRecord* f = winwx_Frame(hwnd);
    return f ? f->frame : nullptr;
}

const WinUserVideo* winwx_ModuleVideo(void) { return &kVideo; }
