// The editor's status bar in its least form: the bar with its parts, the
// first showing the tool mode's help line and the second the map's size.
#pragma once
#include "platform/win32/winuser.h"

constexpr int STATUSBAR_ID = 32811;
constexpr int STATUSBAR_PARTS = 4;

int statusbar_Create(HWND parent);
void statusbar_Destroy(void);
HWND statusbar_GetWindow(void);
int statusbar_GetHeight(void);
void statusbar_Resize(void);
void statusbar_Refresh(void);
void statusbar_SetText(int part, const char* text);
