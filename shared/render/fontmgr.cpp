// The font manager. Least form: fonts are names in a table, drawing is
// recorded, extents are those of a fixed-pitch face.
#include "shared/render/fontmgr.h"
#include "shared/render/primitive.h"
#include "shared/core/str.h"
#include <cstring>
#include <strings.h>

struct FontSlot {
    int used;
    char face[FONTMGR_FACE_LENGTH];
    int size;
    int style;
};

static struct {
    FontSlot fonts[FONTMGR_FONTS];  // slot 0 stays unused: 0 means no font
    FontDrawRecord records[FONTMGR_RECORDS];
    int recordCount;
} fontmgr;

static const FontSlot* fontmgr_Slot(int font) {
    if (font <= 0 || font >= FONTMGR_FONTS || !fontmgr.fonts[font].used) return nullptr;
    return &fontmgr.fonts[font];
}

int fontmgr_Init(int flags) {
    memset(&fontmgr, 0, sizeof fontmgr);
    return 1;
}

void fontmgr_Shutdown(void) { memset(&fontmgr, 0, sizeof fontmgr); }

int fontmgr_GetFont(const char* face, int size, int style) {
    if (!face) return 0;
    for (int i = 1; i < FONTMGR_FONTS; i++) {
        const FontSlot& slot = fontmgr.fonts[i];
        if (slot.used && slot.size == size && slot.style == style && !strcasecmp(slot.face, face)) return i;
    }
    for (int i = 1; i < FONTMGR_FONTS; i++) {
        FontSlot& slot = fontmgr.fonts[i];
        if (slot.used) continue;
        slot.used = 1;
        str_SafeCopy(slot.face, face, sizeof slot.face);
        slot.size = size;
        slot.style = style;
        return i;
    }
    return 0;
}

bool fontmgr_GetTextExtent(int font, const char* text, int ignored, int* width, int* height) {
    const FontSlot* slot = fontmgr_Slot(font);
    int w = 0, h = 0;
    if (slot && text) {
        w = (int)strlen(text) * slot->size * 6 / 10;
        h = slot->size + 2;
    }
    if (width) *width = w;
    if (height) *height = h;
    return slot != nullptr;
}

bool fontmgr_DrawText(int font, int x, int y, uint32_t colour, const char* text, uint32_t flags) {
    if (!fontmgr_Slot(font)) return false;
    if (fontmgr.recordCount < FONTMGR_RECORDS) {
        FontDrawRecord& record = fontmgr.records[fontmgr.recordCount++];
        record.font = font;
        record.x = x;
        record.y = y;
        record.colour = colour;
        record.flags = flags;
        record.mode2D = primitive_2DMode;
        str_SafeCopy(record.text, text ? text : "", sizeof record.text);
    }
    return true;
}

int fontmgr_GetRecordCount(void) { return fontmgr.recordCount; }

const FontDrawRecord* fontmgr_GetRecord(int index) {
    if (index < 0 || index >= fontmgr.recordCount) return nullptr;
    return &fontmgr.records[index];
}

void fontmgr_ClearRecord(void) { fontmgr.recordCount = 0; }
