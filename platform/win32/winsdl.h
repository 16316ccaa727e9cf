// The window system of the programs that show windows, on SDL2: windows,
// keyboard and mouse input, the cursor and message boxes. It is a library of
// its own (platform_win32_sdl), so that a program without a window links no
// SDL video; the window layer (winuser.h) reaches it only through the table
// that winsdl_Install fills.
#pragma once
#include "platform/win32/winuser.h"

// Makes SDL the window system behind the window layer: windows made from now
// on are shown in SDL windows. Called once, before the first window.
void winsdl_Install(void);

// The SDL window behind a game window (null when none could be made, or for a
// message-only window).
struct SDL_Window* GetSDLWindow(HWND hwnd);

// Translation of SDL events, exposed for tests and for layers that read
// events themselves: fills up to max messages and returns how many.
int winsdl_TranslateEvent(const union SDL_Event* event, MSG* out, int max);
