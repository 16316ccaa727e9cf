// The editor's status bar: ten panes along the bottom of the main window.
// Pane 0 holds "Status", 1 the map's size in tiles, 3 to 5 the camera's x,
// y and z, 6 its yaw and 7 its pitch in degrees, 8 whether the map has
// unsaved changes (texts 158 and 159); 2 and 9 stay empty. Main thread only.
#pragma once
#include <cstdint>

#include "platform/win32/winuser.h"

constexpr int STATUSBAR_ID = 32811;
constexpr int STATUSBAR_PARTS = 10;
// The panes' right edges as fractions of the bar's width.
constexpr float STATUSBAR_EDGES[STATUSBAR_PARTS] = {0.30f, 0.34f, 0.40f, 0.44f, 0.48f,
                                                    0.52f, 0.56f, 0.60f, 0.90f, 1.00f};
// The least width in pixels of a pane with a number in it ("128 x 128",
// "X=255.00"): where the fractions leave it narrower, it grows and pushes the
// panes after it right.
constexpr int STATUSBAR_MIN_NUMBER_PANE = 80;
enum : int {
    STATUSBAR_PANE_STATUS = 0,
    STATUSBAR_PANE_SIZE = 1,
    STATUSBAR_PANE_X = 3,
    STATUSBAR_PANE_Y = 4,
    STATUSBAR_PANE_Z = 5,
    STATUSBAR_PANE_YAW = 6,
    STATUSBAR_PANE_PITCH = 7,
    STATUSBAR_PANE_MODIFIED = 8,
};
enum : int { STATUSBAR_TEXT_MODIFIED = 158, STATUSBAR_TEXT_SAVED = 159 };

int statusbar_Create(HWND parent);
// The shutdown step: the bar goes with its parent, so nothing is left to do
// but forget it.
void statusbar_Destroy(void);
HWND statusbar_GetWindow(void);
int statusbar_GetHeight(void);
void statusbar_Resize(void);
// The panes' right edges for a bar of this client width: the fractions, with
// the number panes at least STATUSBAR_MIN_NUMBER_PANE wide, none past the bar.
void statusbar_PaneEdges(int clientWidth, int edges[STATUSBAR_PARTS]);
// The modified state, the camera and the map's size; every frame and
// whenever the modified flag changes.
void statusbar_Refresh(void);
void statusbar_ShowModified(void);
void statusbar_ShowCursor(void);
void statusbar_ShowMapSize(void);
// Panes 3 to 7 for a camera at position with these binary angles.
void statusbar_ShowCamera(const float position[3], uint32_t yaw, uint32_t pitch);
void statusbar_SetText(int part, const char* text);
// A pane's text as shown (empty for a bad pane or no bar).
void statusbar_GetText(int part, char* text, int size);
