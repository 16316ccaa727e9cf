// The visual blocks of game objects, least form: the visual layer starts and stops and keeps the frame time; no model is bound to a block yet.
#pragma once
#include <cstdint>

int gblock_InitGraphics(void* device);  // lights, scenes, fog, views, splats and particles
void gblock_ShutdownGraphics(void);
int gblock_Init(void* device);
void gblock_Shutdown(void);
void gblock_SetFrameTime(int milliseconds);
int gblock_GetFrameTime(void);
