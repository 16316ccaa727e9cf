// The start-up pictures and the About box: the splash picture of the
// screen's size class with its two texts (the about text and the version
// line), the black logo, each drawn as one frame centred in the layout, and
// the About dialog with the window title, the about text and the build date.
#pragma once
#include <cstdint>

#include "platform/win32/winuser.h"

constexpr int MAINPICS_DLG_ABOUT = 103;

void mainpics_ShowSplashScreen(void);
void mainpics_ShowBlackLogo(void);
// The About dialog, modal over owner.
void mainpics_ShowAbout(HWND owner);
intptr_t mainpics_AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
