// The map file's preview picture in its least form: each terrain cell in its
// texture's colour from the climate's texture list, scaled to 128 x 128. The
// mini-map's rendering replaces it in place. Main thread only.
#pragma once
#include <cstdint>

constexpr int EXPORTPREVIEW_SIDE = 128;

// Fills out (128 x 128 pixels 0xAARRGGBB, row after row) from the open map.
// Without the list file every cell is black; 1 when the list was read.
int exportpreview_Render(uint32_t* out);
