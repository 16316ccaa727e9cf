// Full-screen movies, least form: no player yet, so every movie is skipped
// (reported in the log at the debug level) and the program goes on.
#pragma once
#include "platform/win32/winuser.h"

// Plays "Movies\<name>"; 0 when the program must quit, 1 otherwise.
int movie_Play(const char* fileName, int flag);
void movie_PaintBlack(HWND window);
int movie_GetSkippedCount(void);
