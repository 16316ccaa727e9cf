// The font manager of the renderer. Least form: a table of fonts by face,
// size and style, and a record of every text it is asked to draw (with the
// primitive layer's 2D mode at the time), so that its callers can be checked
// before the renderer exists. It draws nothing; a text's extent is that of a
// fixed-pitch face (size * 6 / 10 pixels a character, size + 2 high).
#pragma once
#include <cstdint>

constexpr int FONTMGR_FONTS = 32;
constexpr int FONTMGR_FACE_LENGTH = 64;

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

// Recording of the least form.
constexpr int FONTMGR_RECORDS = 256;
constexpr int FONTMGR_RECORD_TEXT = 128;
struct FontDrawRecord {
    int font;
    int x, y;
    uint32_t colour;
    uint32_t flags;
    int mode2D;                      // primitive_2DMode during the call
    char text[FONTMGR_RECORD_TEXT];  // cut to fit
};
int fontmgr_GetRecordCount(void);   // draws recorded, at most FONTMGR_RECORDS
const FontDrawRecord* fontmgr_GetRecord(int index);
void fontmgr_ClearRecord(void);
