// Fonts of the renderer. Least form: the base material of the fonts is made
// with the font textures, which do not exist yet, so there is nothing to make.
#pragma once

int font_CreateBaseMaterial(void);  // 1 when made
