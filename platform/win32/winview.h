// The picture windows of a program that draws beside its controls (the
// editor): the OpenGL child view its device draws in, and the grab that saves
// a frame as the display shows it.
//
// The view is a plain child window in the model: headless it has its size
// and hears its messages, and nothing draws in it. With the dialog module's
// window system (windlg_InstallWindowSystem) it is shown as an OpenGL
// canvas, and the device's OpenGL back end binds to it through the
// winview_GL* calls below instead of an SDL window. Panes that show
// pictures are ordinary child windows whose class has CS_OWNDC (wingdi.h).
#pragma once
#include "platform/win32/winuser.h"

// The class of OpenGL views (registered on the first winview_CreateGLView).
#define WINVIEW_GLCLASS "OruGLView"

// A visible OpenGL child view of parent at (x, y), width x height client
// pixels; its messages after WM_CREATE go to proc (null: DefWindowProc).
// Null when parent is not a live window.
HWND winview_CreateGLView(HWND parent, int id, int x, int y, int width, int height, WNDPROC proc);
// Whether hwnd is a live OpenGL view; any other value (an SDL window) is not.
int winview_IsGLView(HWND hwnd);

// The OpenGL binding of a view, for the device's back end. Without a window
// system that shows views (headless) there is no context: create answers null.
void* winview_GLCreateContext(HWND view);
int winview_GLMakeCurrent(HWND view, void* context);
void winview_GLDeleteContext(HWND view, void* context);
// The view's drawable in pixels; 0 when it has none.
int winview_GLDrawableSize(HWND view, int* width, int* height);
void winview_GLSwap(HWND view);

// One window the grab names.
struct WinViewGrabItem {
    const char* name;
    HWND window;
};
// Saves frame's client area as the display shows it (every window over it,
// OpenGL views included) as an uncompressed 32-bit TGA at path, top row
// first, and writes one line per item on standard error:
//     rect <name> <x> <y> <width> <height>
// in pixels from the client area's top-left corner, where the display shows
// the window (the model's rectangle when nothing is shown). 1 on success;
// 0 with a report when there is no display or the file cannot be written.
int winview_Grab(HWND frame, const char* path, const WinViewGrabItem* items, int count);
// Where a window lies relative to frame's client area in the model.
BOOL winview_ModelRect(HWND frame, HWND window, RECT* rect);

// What a window system that shows views does for them. Every entry is set.
struct WinViewSystem {
    void* (*glCreate)(HWND view);
    int (*glMakeCurrent)(HWND view, void* context);
    void (*glDelete)(HWND view, void* context);
    int (*glDrawableSize)(HWND view, int* width, int* height);
    void (*glSwap)(HWND view);
    // Writes the picture and fills each window's rectangle as shown; 0 when it could not.
    int (*grab)(HWND frame, const char* path, const HWND* windows, int count, RECT* rects);
};
// The views' window system from now on (null: none).
void winview_SetSystem(const WinViewSystem* system);
// The dialog module's entry for it, looked up by windlg_InstallWindowSystem.
#define WINVIEW_MODULE_ENTRY "winwx_ModuleViews"
