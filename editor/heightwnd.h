// The height brush: a round brush that raises, lowers, levels, smooths or
// resets the height map under the cursor, and its tool window (dialog 364:
// the five modes, the Height and Delta sliders with their fields, Size).
// Brush writes record no undo entries; a stroke holds the undo recorder's
// suppression flag while it runs. Small amounts carry over between
// applications in a remainder per vertex (columns and rows 0..255), kept
// for the whole run. Main thread only.
#pragma once

#include "platform/win32/winuser.h"

enum : int {
    HEIGHTWND_RAISE = 0,
    HEIGHTWND_LOWER = 1,
    HEIGHTWND_LEVEL = 2,
    HEIGHTWND_RESET = 3,
    HEIGHTWND_SMOOTH = 4,
};

// Dialog 364 and its controls.
enum : int {
    HEIGHTWND_DIALOG = 364,
    HEIGHTWND_MODE_GROUP = 1393,
    HEIGHTWND_RAISE_BUTTON = 1287,
    HEIGHTWND_LOWER_BUTTON = 1288,
    HEIGHTWND_LEVEL_BUTTON = 1289,
    HEIGHTWND_SMOOTH_BUTTON = 1290,
    HEIGHTWND_RESET_BUTTON = 1291,
    HEIGHTWND_SHAPE_GROUP = 1395,
    HEIGHTWND_HEIGHT_LABEL = 1111,
    HEIGHTWND_HEIGHT_SLIDER = 1007,
    HEIGHTWND_HEIGHT_FIELD = 1200,
    HEIGHTWND_DELTA_LABEL = 1448,
    HEIGHTWND_DELTA_SLIDER = 1008,
    HEIGHTWND_DELTA_FIELD = 1201,
    HEIGHTWND_SIZE_LABEL = 1398,
    HEIGHTWND_SIZE_SLIDER = 1009,
};
constexpr int HEIGHTWND_FRAC_SIDE = 256;  // remainders for columns and rows 0..255
constexpr float HEIGHTWND_MAX_HEIGHT = 25.5f;
constexpr float HEIGHTWND_MAX_DELTA = 0.5f;

// Makes dialog 364 in the tool frame and the remainder buffer; 0 when
// either cannot be made.
int heightwnd_Create(HINSTANCE instance, HWND parent);
void heightwnd_Shutdown(void);
HWND heightwnd_GetWindow(void);
int heightwnd_AllocFracBuffer(int width, int height);
void heightwnd_FreeFracBuffer(void);
// The tool frame's messages in mode 32839: the mode buttons and the
// vertical sliders' tracking.
LRESULT heightwnd_ToolProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

void heightwnd_SetMode(int mode);
int heightwnd_GetMode(void);
void heightwnd_SetHeightRange(int min, int max);
int heightwnd_GetHeight(void);
// The Delta field clamped to 0..0.5; a clamped value is shown, and its
// slider moved to it.
float heightwnd_GetDelta(void);
int heightwnd_GetBrushSize(void);
float heightwnd_ClampHeight(float height);

// One application of the current mode at the exact ground point (x, y) in
// world units; nothing when its nearest vertex is off the map or in the
// last column or row. Holds the undo suppression flag while it runs.
void heightwnd_ApplyBrush(float x, float y);
// A wheel turn (signed delta) in the brush's mode: the full Delta up for 0
// or more, down below, at the 3D view's picked point.
void heightwnd_WheelRaiseLower(int direction);
void heightwnd_WheelRaiseLowerAt(int direction, float x, float y);
// The brush's outline at the 3D view's picked point.
void heightwnd_DrawBrush(void);

// Adds (subtracts) amount to the vertex's remainder and takes out whole
// 0.1 steps, returned; 0 outside columns and rows 0..255.
float heightwnd_AccumulateUp(int column, int row, float amount);
float heightwnd_AccumulateDown(int column, int row, float amount);
