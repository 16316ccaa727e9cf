// The primitive batcher. Least form: records the flushes and the queued
// quads and keeps the 2D mode switch; nothing is drawn.
#include "shared/render/primitive.h"

int primitive_2DMode;

static struct {
    int flushes;
    int quads;
} primitive;

int primitive_Init(void* device) {
    primitive_2DMode = 0;
    primitive.flushes = 0;
    primitive.quads = 0;
    return 1;
}

void primitive_Shutdown(void) { primitive_2DMode = 0; }

void primitive_DrawQuad2D(float x, float y, float width, float height, float u0, float v0, float u1, float v1,
                          const TmTexture* texture, int flags, uint32_t colour, int blend) {
    primitive.quads++;
}

void primitive_DrawTexturedQuad2D(float x, float y, float width, float height, float left, float top, float right,
                                  float bottom, const TmTexture* texture, int flags, uint32_t colour, int sourceBlend,
                                  int destBlend) {
    primitive.quads++;
}

void primitive_Flush(void) { primitive.flushes++; }
int primitive_GetFlushCount(void) { return primitive.flushes; }
int primitive_GetQuadCount(void) { return primitive.quads; }
void primitive_ClearRecord(void) {
    primitive.flushes = 0;
    primitive.quads = 0;
}
