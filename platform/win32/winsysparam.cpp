// StickyKeys flags kept as process values (see winsysparam.h).
#include "platform/win32/winsysparam.h"

namespace {
// What a desktop reports by default: the feature is available and its hot key active.
constexpr DWORD kDefaultStickyFlags =
    SKF_AVAILABLE | SKF_HOTKEYACTIVE | SKF_CONFIRMHOTKEY | SKF_HOTKEYSOUND | SKF_INDICATOR;
DWORD stickyFlags = kDefaultStickyFlags;
}  // namespace

BOOL SystemParametersInfo(UINT action, UINT param, void* data, UINT winIni) {
    STICKYKEYS* keys = (STICKYKEYS*)data;
    if (!keys || keys->cbSize != sizeof(STICKYKEYS)) return FALSE;
    switch (action) {
    case SPI_GETSTICKYKEYS: keys->dwFlags = stickyFlags; return TRUE;
    case SPI_SETSTICKYKEYS: stickyFlags = keys->dwFlags; return TRUE;
    default: return FALSE;
    }
}

void winsysparam_ResetForTest(void) { stickyFlags = kDefaultStickyFlags; }
