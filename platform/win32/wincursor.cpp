// The mouse cursor (see wincursor.h): two system cursors, the current one
// kept in the layer and handed to the window system when it changes.
#include "platform/win32/wincursor.h"

#include "platform/win32/winuser_internal.h"

struct CursorTag {
    int shape;
};

namespace {

CursorTag kArrow = {WINCURSOR_ARROW};
CursorTag kWait = {WINCURSOR_WAIT};
HCURSOR current = nullptr;

}  // namespace

HCURSOR LoadCursor(HINSTANCE instance, const char* name) {
    if (instance) return nullptr;
    if (name == IDC_ARROW) return &kArrow;
    if (name == IDC_WAIT) return &kWait;
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR old = current;
    current = cursor;
    const WinUserVideo* video = winuser_InstalledVideo();
    if (old != cursor && video && video->setCursor) video->setCursor(wincursor_Shape(cursor));
    return old;
}

HCURSOR GetCursor(void) { return current; }

int wincursor_Shape(HCURSOR cursor) { return cursor ? cursor->shape : WINCURSOR_ARROW; }
