// The primitive batcher of the renderer. Least form: it records what it is
// asked to do (the 2D mode switch and the flushes) so that its callers can be
// checked before the renderer exists; it draws nothing.
#pragma once

// Set to 1 by 2D drawing around its calls and restored afterwards; cleared
// when the layer starts.
extern int primitive_2DMode;

// Sends every pending batch to the device and empties the pending set.
void primitive_Flush(void);

// Recording of the least form: flushes since the last clear.
int primitive_GetFlushCount(void);
void primitive_ClearRecord(void);
