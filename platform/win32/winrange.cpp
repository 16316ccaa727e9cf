// Trackbars, up-down controls and progress bars: a range and a position each,
// kept in a record on the window. A program's change never notifies; a
// user's does, as the real controls do.
#include "platform/win32/winrange.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/win32/winctl.h"
#include "platform/win32/windlg.h"

// Runs three kinds of control on one shared record type, Range, reached through the window's user
// data. Each window procedure first passes its message to winrange_Lifetime, which makes the
// record on WM_CREATE, frees it on WM_DESTROY and otherwise returns it for the procedure's own
// switch. The winrange_User functions stand for the user's actions: they look the record up by
// window and class, ignore disabled controls, and tell the parent by scroll messages. Arrow keys
// on an up-down control take that same path through winrange_UserStep.
struct NMUPDOWN {
    NMHDR hdr;
    int iPos;
    int iDelta;
};

namespace {

// One layout serves all three classes: tickFrequency, line and page are used by trackbars, step by
// progress bars and buddy by up-down controls. low may be greater than high, so code that needs
// ordered ends must sort them first.
struct Range {
    int low = 0, high = 100, pos = 0;
    int tickFrequency = 1, line = 1, page = 20, step = 10;
    HWND buddy = nullptr;
};

// Owns the records. Windows hold raw pointers to them, so each is allocated separately: growing or
// erasing from the vector moves the owners, not the records.
struct WinRange {
    std::vector<std::unique_ptr<Range>> ranges;
};

WinRange& winrange() {
    static WinRange state;
    return state;
}

// The class check must come before the cast, because another class may keep something else in its
// user data. The result is also null once WM_DESTROY has cleared the pointer.
Range* winrange_Get(HWND hwnd, const char* cls) {
    if (!IsWindow(hwnd) || strcmp(GetWindowClassName(hwnd), cls) != 0) return nullptr;
    return (Range*)GetWindowUserData(hwnd);
}

int winrange_Clamp(const Range* r, int pos) {
    // std::clamp needs ordered ends. With low 100 and high 0, a position of 120 becomes 100 and -5
    // becomes 0.
    int lo = std::min(r->low, r->high), hi = std::max(r->low, r->high);
    return std::clamp(pos, lo, hi);
}

// The record every control of this module keeps, made on WM_CREATE and freed on WM_DESTROY.
Range* winrange_Lifetime(HWND hwnd, UINT message, bool* handled) {
    *handled = true;
    WinRange& w = winrange();
    if (message == WM_CREATE) {
        w.ranges.push_back(std::make_unique<Range>());
        SetWindowUserData(hwnd, w.ranges.back().get());
        return nullptr;
    }
    auto* r = (Range*)GetWindowUserData(hwnd);
    if (message == WM_DESTROY) {
        // Cleared before the record is freed, so a later message to this window finds null and
        // goes to DefWindowProc instead of reading freed memory.
        SetWindowUserData(hwnd, nullptr);
        for (auto it = w.ranges.begin(); it != w.ranges.end(); ++it)
            if (it->get() == r) {
                w.ranges.erase(it);
                break;
            }
        return nullptr;
    }
    *handled = r == nullptr;
    return r;
}

LRESULT winrange_TrackbarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    bool handled;
    Range* r = winrange_Lifetime(hwnd, message, &handled);
    if (handled)
        return message == WM_CREATE || message == WM_DESTROY ? 0 : DefWindowProc(hwnd, message, wParam, lParam);
    auto changed = [&](LRESULT result) {
        windlg_ControlChanged(hwnd);
        return result;
    };
    switch (message) {
    case TBM_GETPOS: return r->pos;
    case TBM_GETRANGEMIN: return r->low;
    case TBM_GETRANGEMAX: return r->high;
    case TBM_SETPOS: r->pos = winrange_Clamp(r, (int)lParam); return changed(0);
    case TBM_SETRANGE:
        // Both ends are signed 16-bit words: a low word of 0xFFFF means -1, not 65535.
        r->low = (int16_t)LOWORD((uintptr_t)lParam);
        r->high = (int16_t)HIWORD((uintptr_t)lParam);
        r->pos = winrange_Clamp(r, r->pos);
        return changed(0);
    case TBM_SETRANGEMIN:
        r->low = (int)lParam;
        r->pos = winrange_Clamp(r, r->pos);
        return changed(0);
    case TBM_SETRANGEMAX:
        r->high = (int)lParam;
        r->pos = winrange_Clamp(r, r->pos);
        return changed(0);
    // Kept at 1 or more, so whoever reads it through winrange_TickFrequency can step by it without
    // a zero or negative interval.
    case TBM_SETTICFREQ: r->tickFrequency = std::max(1, (int)wParam); return changed(0);
    case TBM_SETPAGESIZE: {
        int old = r->page;
        r->page = (int)lParam;
        return old;
    }
    case TBM_SETLINESIZE: {
        int old = r->line;
        r->line = (int)lParam;
        return old;
    }
    case WM_KEYDOWN: {
        // Arrows move by a line, Page keys by a page, Home and End to the ends.
        int pos = r->pos;
        UINT code;
        switch (wParam) {
        case VK_LEFT:
        case VK_UP: pos -= r->line, code = TB_LINEUP; break;
        case VK_RIGHT:
        case VK_DOWN: pos += r->line, code = TB_LINEDOWN; break;
        case VK_PRIOR: pos -= r->page, code = TB_PAGEUP; break;
        case VK_NEXT: pos += r->page, code = TB_PAGEDOWN; break;
        case VK_HOME: pos = r->low, code = TB_TOP; break;
        case VK_END: pos = r->high, code = TB_BOTTOM; break;
        default: return 0;
        }
        // The key cases may overshoot, and this brings them back: in 0..100 with a page of 20,
        // Page Down at 95 gives 115, stored as 100.
        r->pos = winrange_Clamp(r, pos);
        windlg_ControlChanged(hwnd);
        UINT scroll = (GetWindowStyle(hwnd) & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
        SendMessage(GetParent(hwnd), scroll, MAKEWPARAM((int)code, r->pos), (LPARAM)hwnd);
        SendMessage(GetParent(hwnd), scroll, MAKEWPARAM(TB_ENDTRACK, r->pos), (LPARAM)hwnd);
        return 0;
    }
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

void winrange_ShowInBuddy(HWND updown, const Range* r) {
    if (!(GetWindowStyle(updown) & UDS_SETBUDDYINT) || !IsWindow(r->buddy)) return;
    // Sixteen bytes hold any 32-bit int: the longest, -2147483648, takes 11 characters and the
    // terminator.
    char text[16];
    snprintf(text, sizeof text, "%d", r->pos);
    SetWindowText(r->buddy, text);
}

LRESULT winrange_UpDownProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    bool handled;
    Range* r = winrange_Lifetime(hwnd, message, &handled);
    // This must stand before the handled test, which returns for WM_CREATE. winrange_Lifetime has
    // already made the record but returned null, so it is read again from the user data below.
    if (message == WM_CREATE && (GetWindowStyle(hwnd) & UDS_AUTOBUDDY)) {
        // The buddy is the control made just before this one in the same parent.
        HWND parent = GetParent(hwnd), previous = nullptr;
        for (int i = 0; HWND c = GetChildWindow(parent, i); i++) {
            if (c == hwnd) break;
            previous = c;
        }
        auto* made = (Range*)GetWindowUserData(hwnd);
        made->buddy = previous;
        made->low = 100;  // the real control starts upside down, 100 down to 0
        made->high = 0;
    }
    if (handled)
        return message == WM_CREATE || message == WM_DESTROY ? 0 : DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case UDM_SETRANGE:
        // The upper end is in the low word here, the reverse of TBM_SETRANGE: MAKELPARAM(10, 0)
        // gives low 0 and high 10.
        r->high = (int16_t)LOWORD((uintptr_t)lParam);
        r->low = (int16_t)HIWORD((uintptr_t)lParam);
        r->pos = winrange_Clamp(r, r->pos);
        windlg_ControlChanged(hwnd);
        return 0;
    case UDM_SETRANGE32:
        r->low = (int)wParam;
        r->high = (int)lParam;
        r->pos = winrange_Clamp(r, r->pos);
        windlg_ControlChanged(hwnd);
        return 0;
    // Only 16 bits of each end fit in this answer; UDM_GETRANGE32 gives the full values.
    case UDM_GETRANGE: return MAKELPARAM(r->high, r->low);
    case UDM_GETRANGE32:
        if (wParam) *(int*)wParam = r->low;
        if (lParam) *(int*)lParam = r->high;
        return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
        int old = r->pos;
        // The 16-bit message takes its position from the signed low word, the 32-bit one from the
        // whole parameter. Both are clamped, so the buddy shows the stored position, not the
        // requested one.
        r->pos = winrange_Clamp(r, message == UDM_SETPOS ? (int16_t)LOWORD((uintptr_t)lParam) : (int)lParam);
        winrange_ShowInBuddy(hwnd, r);
        windlg_ControlChanged(hwnd);
        return old;
    }
    case UDM_GETPOS: return MAKELPARAM(r->pos, 0);
    case UDM_GETPOS32: return r->pos;
    case UDM_SETBUDDY: {
        HWND old = r->buddy;
        r->buddy = (HWND)wParam;
        return (LRESULT)old;
    }
    case UDM_GETBUDDY: return (LRESULT)(IsWindow(r->buddy) ? r->buddy : nullptr);
    case WM_KEYDOWN:
        // winrange_UserStep tells the parent, which may destroy this control, so r is not used
        // after the call.
        if (wParam == VK_UP) winrange_UserStep(hwnd, 1);
        if (wParam == VK_DOWN) winrange_UserStep(hwnd, -1);
        return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

LRESULT winrange_ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    bool handled;
    Range* r = winrange_Lifetime(hwnd, message, &handled);
    if (handled)
        return message == WM_CREATE || message == WM_DESTROY ? 0 : DefWindowProc(hwnd, message, wParam, lParam);
    auto changed = [&](LRESULT result) {
        windlg_ControlChanged(hwnd);
        return result;
    };
    // Taken before the switch because the messages that move the bar answer with the position it
    // had before.
    int old = r->pos;
    switch (message) {
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
        LRESULT previous = MAKELPARAM(r->low, r->high);
        // The 16-bit form packs both ends in lParam as unsigned words; the 32-bit form takes low
        // from wParam and high from lParam.
        int low = message == PBM_SETRANGE ? LOWORD((uintptr_t)lParam) : (int)wParam;
        int high = message == PBM_SETRANGE ? HIWORD((uintptr_t)lParam) : (int)lParam;
        // The bar holds 16 bits: a wider range would wrap, so it is clamped.
        r->low = std::clamp(low, 0, 0xFFFF);
        r->high = std::clamp(high, 0, 0xFFFF);
        r->pos = winrange_Clamp(r, r->pos);
        return changed(previous);
    }
    case PBM_GETRANGE:
        if (lParam) {
            ((int*)lParam)[0] = r->low;
            ((int*)lParam)[1] = r->high;
        }
        // wParam picks the end returned, low when nonzero and high when zero, whether or not the
        // caller also passed a buffer for both.
        return wParam ? r->low : r->high;
    case PBM_SETPOS: r->pos = winrange_Clamp(r, (int)wParam); return changed(old);
    case PBM_DELTAPOS: r->pos = winrange_Clamp(r, r->pos + (int)wParam); return changed(old);
    case PBM_SETSTEP: {
        int previous = r->step;
        r->step = (int)wParam;
        return previous;
    }
    case PBM_STEPIT:
        // Past the end the real bar starts again from the bottom.
        r->pos = r->pos + r->step > r->high ? r->low + (r->pos + r->step - r->high) : r->pos + r->step;
        // Needed when a step is larger than the range: in 0..5 with step 20, a bar at 0 wraps to
        // 15 and is held at 5. A negative step stops at the low end in the same way.
        r->pos = winrange_Clamp(r, r->pos);
        return changed(old);
    case PBM_GETPOS: return r->pos;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

void winrange_RegisterClasses(void) {
    winctl_Register(TRACKBAR_CLASS, winrange_TrackbarProc);
    winctl_Register(UPDOWN_CLASS, winrange_UpDownProc);
    winctl_Register(PROGRESS_CLASS, winrange_ProgressProc);
}

// One movement of a drag: it sends TB_THUMBTRACK but no end message, so the caller finishes with
// winrange_UserEndTrack, as winrange_UserDrag does.
void winrange_UserTrack(HWND trackbar, int position) {
    Range* r = winrange_Get(trackbar, TRACKBAR_CLASS);
    if (!r || !IsWindowEnabled(trackbar)) return;
    r->pos = winrange_Clamp(r, position);
    windlg_ControlChanged(trackbar);
    UINT scroll = (GetWindowStyle(trackbar) & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    SendMessage(GetParent(trackbar), scroll, MAKEWPARAM(TB_THUMBTRACK, r->pos), (LPARAM)trackbar);
}

void winrange_UserEndTrack(HWND trackbar) {
    Range* r = winrange_Get(trackbar, TRACKBAR_CLASS);
    if (!r || !IsWindowEnabled(trackbar)) return;
    UINT scroll = (GetWindowStyle(trackbar) & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    SendMessage(GetParent(trackbar), scroll, MAKEWPARAM(TB_ENDTRACK, r->pos), (LPARAM)trackbar);
}

void winrange_UserDrag(HWND trackbar, const int* positions, int count) {
    if (!winrange_Get(trackbar, TRACKBAR_CLASS) || !positions || count <= 0) return;
    // The parent may destroy the trackbar while it is told: each step checks it again.
    for (int i = 0; i < count; i++) winrange_UserTrack(trackbar, positions[i]);
    winrange_UserEndTrack(trackbar);
}

int winrange_TickFrequency(HWND trackbar) {
    Range* r = winrange_Get(trackbar, TRACKBAR_CLASS);
    return r ? r->tickFrequency : 0;
}

void winrange_UserStep(HWND updown, int delta) {
    Range* r = winrange_Get(updown, UPDOWN_CLASS);
    if (!r || !IsWindowEnabled(updown) || delta == 0) return;
    // The range may run either way: "up" moves from low towards high.
    int direction = r->high >= r->low ? 1 : -1;
    NMUPDOWN note{};
    note.iPos = r->pos;
    // In a fresh auto-buddy control, running from 100 down to 0, a delta of 1 becomes -1, so 50
    // steps to 49.
    note.iDelta = delta * direction;
    if (winctl_Notify(updown, UDN_DELTAPOS, &note.hdr)) return;  // the parent refused the change
    // The parent may have destroyed the control while handling the notice, so the record is looked
    // up again before it is used.
    if (!(r = winrange_Get(updown, UPDOWN_CLASS))) return;
    int lo = std::min(r->low, r->high), hi = std::max(r->low, r->high);
    // iDelta is read back from the notice, so a change the parent made to it takes effect.
    int pos = r->pos + note.iDelta;
    // Wrapping lands on the opposite end and drops the excess: in 0..10, a step of 3 from 9 gives
    // 0, not 1. Without UDS_WRAP it stops at 10.
    if (pos > hi) pos = (GetWindowStyle(updown) & UDS_WRAP) ? lo : hi;
    if (pos < lo) pos = (GetWindowStyle(updown) & UDS_WRAP) ? hi : lo;
    r->pos = pos;
    winrange_ShowInBuddy(updown, r);
    windlg_ControlChanged(updown);
    // Both messages use the local pos, not r->pos, because the parent may destroy the control, and
    // its record, during the first.
    SendMessage(GetParent(updown), WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, pos), (LPARAM)updown);
    SendMessage(GetParent(updown), WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, pos), (LPARAM)updown);
}
