// System parameters the game saves at start-up and gives back at exit. On
// Linux there is no accessibility hot key to switch off, so the StickyKeys
// flags are kept as values: what a program sets is what it reads back, with no
// effect on the system.
#pragma once
#include "platform/win32/windefs.h"

enum : UINT { SPI_GETSTICKYKEYS = 0x003A, SPI_SETSTICKYKEYS = 0x003B };
enum : UINT { SPIF_UPDATEINIFILE = 0x1, SPIF_SENDCHANGE = 0x2 };

// StickyKeys flags.
enum : DWORD {
    SKF_STICKYKEYSON = 0x1,
    SKF_AVAILABLE = 0x2,
    SKF_HOTKEYACTIVE = 0x4,
    SKF_CONFIRMHOTKEY = 0x8,
    SKF_HOTKEYSOUND = 0x10,
    SKF_INDICATOR = 0x20,
};

struct STICKYKEYS {
    UINT cbSize;
    DWORD dwFlags;
};

// Only the StickyKeys actions are known; others fail (FALSE). The record's
// cbSize must be sizeof(STICKYKEYS).
BOOL SystemParametersInfo(UINT action, UINT param, void* data, UINT winIni);
// Test hook: the flags a fresh process starts with (the system default).
void winsysparam_ResetForTest(void);
