// The picture windows (see winview.h). The view's class and the window
// system's table are all this module keeps; the widgets, contexts and the
// screen's pixels belong to the window system behind it.
#include "platform/win32/winview.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/win32/winuser_internal.h"

namespace {

// Makes GL child views on the window layer and forwards their context, size and swap calls to an
// installed table of functions. The table pointer is the only state here, so with none set the
// context and size calls answer null or 0 and deleting or swapping does nothing. A view comes
// first, then its context, which is made current before drawing. Grabbing works out each window's
// rectangle relative to the frame's client area, hands them to the table, and reports on stderr.
struct WinView {
    const WinViewSystem* system = nullptr;
};

WinView& winview() {
    static WinView state;
    return state;
}

// Registered again when needed: the window layer's shutdown forgets classes.
bool winview_EnsureClass() {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = WINVIEW_GLCLASS;
    RegisterClassEx(&wc);
    return true;
}

}  // namespace

// Only the pointer is kept, so the table must outlive its use here; null uninstalls it.
void winview_SetSystem(const WinViewSystem* system) { winview().system = system; }

HWND winview_CreateGLView(HWND parent, int id, int x, int y, int width, int height, WNDPROC proc) {
    if (!winuser_Live(parent)) return nullptr;
    winview_EnsureClass();
    HWND view = CreateWindowEx(0, WINVIEW_GLCLASS, "", WS_CHILD | WS_VISIBLE, x, y, width, height, parent,
                               (HMENU)(intptr_t)id, nullptr, nullptr);
    // The class starts with DefWindowProc, so proc sees nothing sent while CreateWindowEx runs; a
    // null proc leaves the default in place.
    if (view && proc) view->proc = proc;
    return view;
}

// The live check comes first because className is read through the handle.
int winview_IsGLView(HWND hwnd) { return winuser_Live(hwnd) && hwnd->className == WINVIEW_GLCLASS; }

void* winview_GLCreateContext(HWND view) {
    const WinViewSystem* s = winview().system;
    return s && winview_IsGLView(view) ? s->glCreate(view) : nullptr;
}

int winview_GLMakeCurrent(HWND view, void* context) {
    const WinViewSystem* s = winview().system;
    return s && context && winview_IsGLView(view) ? s->glMakeCurrent(view, context) : 0;
}

void winview_GLDeleteContext(HWND view, void* context) {
    const WinViewSystem* s = winview().system;
    // The context goes even when its view went first.
    if (s && context) s->glDelete(view, context);
}

int winview_GLDrawableSize(HWND view, int* width, int* height) {
    const WinViewSystem* s = winview().system;
    return s && winview_IsGLView(view) ? s->glDrawableSize(view, width, height) : 0;
}

void winview_GLSwap(HWND view) {
    const WinViewSystem* s = winview().system;
    if (s && winview_IsGLView(view)) s->glSwap(view);
}

BOOL winview_ModelRect(HWND frame, HWND window, RECT* rect) {
    if (!rect || !winuser_Live(frame) || !winuser_Live(window)) return FALSE;
    // A child's rectangle is in its parent's client area; a top-level one's on the screen.
    int x = 0, y = 0;
    HWND w = window;
    // Sums child offsets upward, stopping at the frame or at the first window without WS_CHILD; a
    // chain that ends in null has no place relative to the frame.
    for (; w && w != frame && (w->style & WS_CHILD); w = w->parent) {
        x += w->frame.left;
        y += w->frame.top;
    }
    if (w != frame) {
        if (!w) return FALSE;
        RECT outer, inner;
        winuser_StyleInsets(frame->style, &outer);
        winuser_StyleInsets(w->style, &inner);
        // Both client origins are taken in screen coordinates and subtracted. With w at left 300
        // and inset 3, and the frame at 100 and inset 4, x grows by 303 - 104 = 199.
        x += w->frame.left + inner.left - (frame->frame.left + outer.left);
        y += w->frame.top + inner.top - (frame->frame.top + outer.top);
    }
    *rect = {x, y, x + window->clientWidth, y + window->clientHeight};
    return TRUE;
}

int winview_Grab(HWND frame, const char* path, const WinViewGrabItem* items, int count) {
    if (!winuser_Live(frame) || !path || count < 0 || (count > 0 && !items)) return 0;
    std::vector<HWND> windows((size_t)count);
    std::vector<RECT> rects((size_t)count);
    for (int i = 0; i < count; i++) {
        windows[(size_t)i] = items[i].window;
        // A window that can't be placed keeps an empty rectangle, so windows and rects still match
        // by index.
        if (!winview_ModelRect(frame, items[i].window, &rects[(size_t)i])) rects[(size_t)i] = {};
    }
    const WinViewSystem* s = winview().system;
    int ok = s && frame->native && s->grab(frame, path, windows.data(), count, rects.data());
    for (int i = 0; i < count; i++) {
        const RECT& r = rects[(size_t)i];
        // Printed even when the grab fails, as left, top, width, height: {10, 20, 110, 70} gives
        // 10 20 100 50.
        fprintf(stderr, "rect %s %d %d %d %d\n", items[i].name ? items[i].name : "?", (int)r.left, (int)r.top,
                (int)(r.right - r.left), (int)(r.bottom - r.top));
    }
    if (!ok)
        fprintf(stderr, "grab: %s\n",
                s && frame->native ? "the picture could not be taken or written" : "no display shows the frame");
    fflush(stderr);
    return ok;
}
