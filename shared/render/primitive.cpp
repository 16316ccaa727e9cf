// The primitive batcher. Least form: records the flushes and keeps the 2D
// mode switch; nothing is drawn.
#include "shared/render/primitive.h"

int primitive_2DMode;

static struct {
    int flushes;
} primitive;

void primitive_Flush(void) { primitive.flushes++; }
int primitive_GetFlushCount(void) { return primitive.flushes; }
void primitive_ClearRecord(void) { primitive.flushes = 0; }
