// The primitive batcher of the renderer. Least form: it records what it is
// asked to do (the 2D mode switch and the flushes) so that its callers can be
// checked before the renderer exists; it draws nothing.
#pragma once
#include "shared/render/services.h"  // primitive_2DMode, primitive_Flush


// Recording of the least form: flushes since the last clear.
int primitive_GetFlushCount(void);
void primitive_ClearRecord(void);
