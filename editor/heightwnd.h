// The height brush tool in its least form: the view hands it the picked
// point at each brush stroke and asks it to draw its outline each frame in
// its mode; it counts both and draws nothing. The brush and its window
// replace it in place. Main thread only.
#pragma once

void heightwnd_Reset(void);
void heightwnd_ApplyBrush(float x, float y);
int heightwnd_GetStrokes(void);
void heightwnd_DrawBrush(void);
int heightwnd_GetOutlineRequests(void);
