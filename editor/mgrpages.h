// The engine managers' pages of the "Configure Managers" sheet (propsheet.h):
// error reporter, crash report, tracked heap and text table, registered as
// the editor starts each manager; model manager and terrain, whose providers
// exist but which the editor never registers. Each page edits a pending copy
// of its manager's settings, taken when the page is made (the model page's
// once, on the first message it ever hears), and Apply writes it into the
// live manager and saves every setting.
#pragma once
#include "editor/propsheet.h"

// Each hands its provider to propsheet_RegisterPage.
void mgrpages_RegisterErrorPage(void);
void mgrpages_RegisterExceptionPage(void);
void mgrpages_RegisterMemoryPage(void);
void mgrpages_RegisterTextPage(void);
void mgrpages_RegisterModelPage(void);
void mgrpages_RegisterTerrainPage(void);

// The providers' page makers: null when the module lacks the template.
HPROPSHEETPAGE mgrpages_CreateErrorPage(HINSTANCE instance, HMODULE resources);
HPROPSHEETPAGE mgrpages_CreateExceptionPage(HINSTANCE instance, HMODULE resources);
HPROPSHEETPAGE mgrpages_CreateMemoryPage(HINSTANCE instance, HMODULE resources);
HPROPSHEETPAGE mgrpages_CreateTextPage(HINSTANCE instance, HMODULE resources);
HPROPSHEETPAGE mgrpages_CreateModelPage(HINSTANCE instance, HMODULE resources);
HPROPSHEETPAGE mgrpages_CreateTerrainPage(HINSTANCE instance, HMODULE resources);

// The page procedures.
INT_PTR mgrpages_ErrorPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR mgrpages_ExceptionPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR mgrpages_MemoryPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR mgrpages_TextPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR mgrpages_ModelPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR mgrpages_TerrainPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
