// The font manager of the renderer. Least form: a table of fonts by face,
// size and style, and a record of every text it is asked to draw (with the
// primitive layer's 2D mode at the time), so that its callers can be checked
// before the renderer exists. It draws nothing; a text's extent is that of a
// fixed-pitch face (size * 6 / 10 pixels a character, size + 2 high).
#pragma once
#include <cstdint>

#include "shared/render/services.h"

constexpr int FONTMGR_FONTS = 32;
constexpr int FONTMGR_FACE_LENGTH = 64;

// Empties the font table (flags are not used).
int fontmgr_Init(int flags);
void fontmgr_Shutdown(void);
// fontmgr_GetFont, fontmgr_GetTextExtent and fontmgr_DrawText are in services.h.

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
int fontmgr_GetRecordCount(void);  // draws recorded, at most FONTMGR_RECORDS
const FontDrawRecord* fontmgr_GetRecord(int index);
void fontmgr_ClearRecord(void);
