// The clipboard: plain text only, on SDL's clipboard (the X selection under
// X11, a private copy under the dummy driver).
//
// Callers work as with the system's clipboard: open it for a window, ask for
// the text's handle, lock the handle for its bytes, unlock it and close the
// clipboard. The handle answered by GetClipboardData belongs to the clipboard
// and stays valid until it is closed; a handle given to SetClipboardData
// becomes the clipboard's. Text crosses as bytes: what SDL holds as UTF-8
// arrives as its UTF-8 bytes. Main thread only. Part of the SDL library
// (platform_win32_sdl): opening the clipboard makes SDL the window system
// when none was installed.
#pragma once
#include <cstddef>

#include "platform/win32/winuser.h"

typedef HANDLE HGLOBAL;

enum : UINT { CF_TEXT = 1 };
enum : UINT { GMEM_FIXED = 0x0, GMEM_MOVEABLE = 0x2, GMEM_ZEROINIT = 0x40 };

// Movable memory blocks, as the clipboard takes and gives them.
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
void* GlobalLock(HGLOBAL block);  // null for a null or freed block
BOOL GlobalUnlock(HGLOBAL block);
size_t GlobalSize(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block);  // null when freed, the block when it could not be

// 0 when it is already open or there is no video to hold a clipboard.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard(void);
BOOL EmptyClipboard(void);
BOOL IsClipboardFormatAvailable(UINT format);
// The text as a CF_TEXT block (terminated), null when there is none or the
// clipboard is not open.
HANDLE GetClipboardData(UINT format);
// Puts the block's text on the clipboard, which then owns the block; null on failure.
HANDLE SetClipboardData(UINT format, HANDLE data);
