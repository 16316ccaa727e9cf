// The height brush tool in its least form (see heightwnd.h).
#include "editor/heightwnd.h"

namespace {
int strokes;
int outlines;
}  // namespace

void heightwnd_Reset(void) { strokes = outlines = 0; }
void heightwnd_ApplyBrush(float, float) { strokes++; }
int heightwnd_GetStrokes(void) { return strokes; }
void heightwnd_DrawBrush(void) { outlines++; }
int heightwnd_GetOutlineRequests(void) { return outlines; }
