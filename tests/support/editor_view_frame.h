// The editor's 3D view in a captioned frame of its own, laid out as the main
// window lays it out (a 950 x 700 frame, a 20-pixel bar): the tests of the
// view's input, drawing and terrain passes start from it.
#pragma once
#include "editor/objectwnd.h"
#include "editor/objtype.h"
#include "editor/renderwnd.h"
#include "editor/terr.h"
#include "editor/terredit.h"
#include "editor/undo.h"
#include "platform/win32/winuser.h"

namespace editortest {

// The frame with the view created and laid out in it; null when either fails.
inline HWND CreateViewFrame(const char* className) {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = className;
    RegisterClassEx(&wc);
    HWND frame = CreateWindowEx(0, className, "frame", WS_CAPTION, 0, 0, 950, 700, nullptr, nullptr, nullptr, nullptr);
    if (!frame || renderwnd_Create(frame) != 1) return nullptr;
    renderwnd_Resize(0, 950, 700, 20);  // an 800 x 615 view
    return frame;
}

// An empty document with its edits and undo (no waits between undo steps),
// no object tool, and the view on this host in a frame of its own: null when
// any of it fails.
inline HWND StartViewOnDocument(const char* className, const RenderWndHost& host) {
    renderwnd_SetHost(&host);
    if (!terr_Init()) return nullptr;
    terredit_Init();
    undo_SetPause([](unsigned) {});
    objectwnd_Destroy();
    objtype_Reset();
    return CreateViewFrame(className);
}

}  // namespace editortest
