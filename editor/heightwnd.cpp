// The height brush tool in its least form (see heightwnd.h).
#include "editor/heightwnd.h"

namespace {
int strokes;
}

void heightwnd_Reset(void) { strokes = 0; }
void heightwnd_ApplyBrush(float, float) { strokes++; }
int heightwnd_GetStrokes(void) { return strokes; }
