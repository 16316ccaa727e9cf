// The texture tool window in its least form: the current texture slot and
// the brush size (1, 3 or 5 cells; commands 32773 to 32775). The texture
// tool window replaces it in place. Main thread only.
#pragma once

enum : int { TEXTUREWND_CMD_BRUSH1 = 32773, TEXTUREWND_CMD_BRUSH3 = 32774, TEXTUREWND_CMD_BRUSH5 = 32775 };
constexpr int TEXTUREWND_SLOTS = 256;

void texturewnd_Reset(void);
// Makes slot the current texture (0..255); 0 for a slot outside.
int texturewnd_SetCurrentTexture(int slot);
int texturewnd_GetCurrentTexture(void);
void texturewnd_SetBrushSize(int size);  // 1, 3 or 5; others refused
int texturewnd_GetBrushSize(void);
// The brush size of a command 32773..32775; 0 for another command.
int texturewnd_BrushOfCommand(int command);
