// The water tool's state in its least form: its mode and the rotation the
// wheel turns in mode 3. The water tool window and its brush come with their
// module, which replaces this one in place.
#pragma once

constexpr int WATERWND_MODE_ROTATE = 3;

int waterwnd_GetMode(void);
void waterwnd_SetMode(int mode);
int waterwnd_GetRotation(void);  // degrees, 0..359
void waterwnd_SetRotation(int degrees);
// The water brush at the picked point; counted until the brush lands.
void waterwnd_EditCells(float x, float y);
int waterwnd_GetStrokes(void);
