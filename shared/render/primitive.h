// The primitive batcher of the renderer. Least form: it records what it is
// asked to do (the 2D mode switch, the quads and the flushes) so that its
// callers can be checked before the renderer exists; only a textured 2D quad
// is drawn (at once, on the device layer's device), the rest draws nothing.
#pragma once
#include <cstdint>

#include "shared/render/services.h"  // primitive_2DMode, primitive_Flush

struct TmTexture;

int primitive_Init(void* device);
void primitive_Shutdown(void);
// Queues one screen quad (texture null: a plain colour).
void primitive_DrawQuad2D(float x, float y, float width, float height, float u0, float v0, float u1, float v1,
                          const TmTexture* texture, int flags, uint32_t colour, int blend);
// Queues one screen quad with the material "2DQuadTex"; (left, top) and
// (right, bottom) are in the image's own 0..1 space. Drawn at once here.
void primitive_DrawTexturedQuad2D(float x, float y, float width, float height, float left, float top, float right,
                                  float bottom, const TmTexture* texture, int flags, uint32_t colour, int sourceBlend,
                                  int destBlend);

// Recording of the least form: flushes and quads since the last clear.
int primitive_GetFlushCount(void);
int primitive_GetQuadCount(void);
void primitive_ClearRecord(void);
