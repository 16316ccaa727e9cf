// What the engine core asks of the renderer: the text and 2D switches the
// profiler's report draws with. The renderer's own modules declare the rest.
#pragma once
#include <cstdint>

// Flags of fontmgr_DrawText.
enum : uint32_t {
    FONT_SHADOW = 0x2,
    FONT_OUTLINE = 0x8,
};
// The index of the loaded font with that face (compared without regard to
// case), size and style, else a new font at the next free index; 0 when the
// table is full. Indices start at 1.
int fontmgr_GetFont(const char* face, int size, int style);
bool fontmgr_GetTextExtent(int font, const char* text, int ignored, int* width, int* height);
bool fontmgr_DrawText(int font, int x, int y, uint32_t colour, const char* text, uint32_t flags);

// Set to 1 by 2D drawing around its calls and restored afterwards; cleared
// when the layer starts.
extern int primitive_2DMode;
// Sends every pending batch to the device and empties the pending set.
void primitive_Flush(void);
