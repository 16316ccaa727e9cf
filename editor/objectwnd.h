// The object tool window in its least form: its mode (place or select), the
// definition chosen to place, and the properties sheet's refresh and show
// requests, counted. The object tool window replaces it in place. Main
// thread only.
#pragma once

enum : int { OBJECTWND_PLACE = 0, OBJECTWND_SELECT = 1 };

void objectwnd_Reset(void);
void objectwnd_SetMode(int mode);
// The effective mode: the tool's own, inverted while Shift is held.
int objectwnd_GetMode(int shiftHeld);
// The definition the tool places (0 for none).
void objectwnd_SetSelectedObjDefID(int defId);
int objectwnd_GetSelectedObjDefID(void);
// The model of the chosen definition (0 for none).
int objectwnd_GetSelectedModel(void);
void objectwnd_RefreshProperties(void);
int objectwnd_GetRefreshCount(void);
void objectwnd_ShowPropertySheet(void);
int objectwnd_GetSheetShows(void);
