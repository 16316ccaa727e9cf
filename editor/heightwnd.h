// The height brush tool in its least form: the view hands it the picked
// point at each brush stroke, which it counts; the brush and its window
// replace it in place. Main thread only.
#pragma once

void heightwnd_Reset(void);
void heightwnd_ApplyBrush(float x, float y);
int heightwnd_GetStrokes(void);
