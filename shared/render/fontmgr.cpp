/*
The font manager (see fontmgr.h).

Fonts live in one table allocated at start-up; a request for a face, size and
style finds the font made before (the face compared without regard to case)
or makes the next one. The table is never compacted, so an index stays valid
until shutdown. A full table answers 0 and says so once.

Shadows and outlines are extra copies of the text drawn first, in white when
the text is black and in black otherwise, with the text's alpha.
*/
#include "shared/render/fontmgr.h"

#include <strings.h>
#include <cstring>

#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/core/str.h"
#include "shared/render/d3d.h"
#include "shared/render/font.h"
#include "shared/render/primitive.h"
#include "shared/render/tload.h"

namespace {

constexpr char kFontTestFolder[] = "fonts\\fonttest\\";
// The first four bytes of an accepted file, 00 01 00 00 read big-endian. A file that opens
// differently, such as an OpenType font tagged "OTTO", is refused.
constexpr uint32_t kTrueTypeVersion = 0x00010000u;
constexpr int kNameIdFullName = 4;

// The manager's whole state. Everything declared before records is cleared by fontmgr_Init, while
// records and recordCount outlive both a start and a shutdown, so the order of the fields matters.
struct FontMgrData {
    int initialised;
    Font* fonts;  // capacity entries, index 0 never made
    int capacity;
    // The next free index, which starts at 1 so that 0 can mean "no font".
    int count;
    int reportedFull;
    int registered;
    // File, size and style of the last fontmgr_ChangeFontData request that got past its argument
    // check, kept to skip an immediate repeat.
    char lastFile[FONTMGR_FULL_NAME];
    int lastSize, lastStyle;
    FontDrawRecord records[FONTMGR_RECORDS];
    int recordCount;
};
FontMgrData fontmgr;

// Turns an index into a table entry, or null for 0, a negative index, one not yet handed out, or a
// stopped manager. The drawing, measuring and setting calls go through it, so they accept a bad
// index.
Font* fontmgr_Get(int font) {
    if (!fontmgr.initialised || font < 1 || font >= fontmgr.count) return nullptr;
    return &fontmgr.fonts[font];
}

// Once the table is full, further draws go unrecorded until fontmgr_ClearRecord, so the entries
// kept are the earliest ones since the last clear.
void fontmgr_Record(int font, int x, int y, uint32_t colour, const char* text, uint32_t flags) {
    if (fontmgr.recordCount >= FONTMGR_RECORDS) return;
    FontDrawRecord& record = fontmgr.records[fontmgr.recordCount++];
    record.font = font;
    record.x = x;
    record.y = y;
    record.colour = colour;
    record.flags = flags;
    record.mode2D = primitive_Is2D();
    str_SafeCopy(record.text, text, sizeof record.text);
}

// TrueType numbers are big-endian, so they are put together byte by byte, which also works at
// unaligned offsets. The casts come before the shifts because a first byte of 0x80 or more would
// not fit a signed int shifted by 24.
uint32_t fontmgr_ReadU32(const uint8_t* p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}
uint16_t fontmgr_ReadU16(const uint8_t* p) { return (uint16_t)(p[0] << 8 | p[1]); }

// Letters, digits, spaces, '-' and '_' are kept; anything else (separators,
// dots, drive colons) becomes '_', so that a name can only name a file.
void fontmgr_CleanName(char* name) {
    for (char* p = name; *p; p++) {
        char c = *p;
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                    c == '-' || c == '_';
        if (!keep) *p = '_';
    }
}

}  // namespace

/*
==================
fontmgr_Init / fontmgr_Shutdown
==================
*/
int fontmgr_Init(int capacity) {
    // A second start keeps the existing table, and its capacity argument has no effect.
    if (fontmgr.initialised) return 1;
    if (capacity <= 0) capacity = FONTMGR_DEFAULT_CAPACITY;
    Font* fonts = (Font*)MEM_ALLOC(sizeof(Font) * (size_t)capacity, MEMA_ZERO, "FontMgrData");
    if (!fonts) return 0;
    int records = fontmgr.recordCount;
    // Stops short of records, so texts recorded before the start can still be read.
    memset(&fontmgr, 0, offsetof(FontMgrData, records));
    fontmgr.recordCount = records;
    fontmgr.fonts = fonts;
    fontmgr.capacity = capacity;
    fontmgr.count = 1;
    fontmgr.initialised = 1;
    // Without a device there is nothing to release or restore, and the table can still serve
    // callers that only measure.
    if (d3d_GetData() && d3d_GetData()->device) {
        d3d_AddDeviceFunctions(nullptr, fontmgr_ReleaseDeviceObjects, fontmgr_RestoreDeviceObjects);
        fontmgr.registered = 1;
    }
    return 1;
}

// Each font is destroyed while the table still holds it, and the base material they share is
// released after them. Pointers from fontmgr_GetFontRecord are dead afterwards.
void fontmgr_Shutdown(void) {
    if (!fontmgr.initialised) return;
    for (int i = 1; i < fontmgr.count; i++) font_Destroy(&fontmgr.fonts[i]);
    MEM_FREE(fontmgr.fonts);
    fontmgr.fonts = nullptr;
    fontmgr.initialised = 0;
    fontmgr.count = 0;
    fontmgr.capacity = 0;
    font_ReleaseBaseMaterial();
}

void fontmgr_ReleaseDeviceObjects(void) {
    // Testing initialised in the loop lets the device layer call this after a shutdown, when it
    // does nothing.
    for (int i = 1; fontmgr.initialised && i < fontmgr.count; i++) font_ReleaseDeviceObjects(&fontmgr.fonts[i]);
}

void fontmgr_RestoreDeviceObjects(void) {
    for (int i = 1; fontmgr.initialised && i < fontmgr.count; i++) font_RestoreDeviceObjects(&fontmgr.fonts[i]);
}

// Counts the reserved index 0 as well: with three fonts made it returns 4.
int fontmgr_GetCount(void) { return fontmgr.count; }
int fontmgr_GetCapacity(void) { return fontmgr.capacity; }

/*
==================
fontmgr_GetFont
==================
*/
int fontmgr_GetFont(const char* face, int size, int style) {
    if (!face) return 0;
    if (!fontmgr.initialised && !fontmgr_Init(0)) return 0;
    for (int i = 1; i < fontmgr.count; i++) {
        const Font& f = fontmgr.fonts[i];
        // A linear search; all three must match, so the same face in another size or style gets an
        // index of its own.
        if (f.size == size && f.style == style && !strcasecmp(f.face, face)) return i;
    }
    if (fontmgr.count + 1 >= fontmgr.capacity) {
        if (!fontmgr.reportedFull)
            REPORT(ERROR_LEVEL_WARNING, "The font table is full (%d fonts); %s %d is not made", fontmgr.count - 1, face,
                   size);
        fontmgr.reportedFull = 1;
        return 0;
    }
    int index = fontmgr.count++;
    // The result of font_Init is not consulted: the index is taken and returned even when no sheet
    // could be read.
    font_Init(&fontmgr.fonts[index], face, size, style);
    return index;
}

/*
==================
fontmgr_DrawText
==================
*/
bool fontmgr_DrawText(int font, int x, int y, uint32_t colour, const char* text, uint32_t flags) {
    Font* f = fontmgr_Get(font);
    if (!f || !text) return false;
    // Recorded once per call, before any drawing, so shadow and outline copies do not appear as
    // entries of their own.
    fontmgr_Record(font, x, y, colour, text, flags);
    uint32_t alpha = colour & 0xFF000000u;
    // Only the colour bits decide. Black 0xFF000000 gets 0xFFFFFFFF, while half-transparent red
    // 0x80FF0000 gets 0x80000000.
    uint32_t shadow = (colour & 0x00FFFFFFu) == 0 ? alpha | FONTMGR_SHADOW_LIGHT : alpha;
    if (flags & FONT_SHADOW) font_DrawText(f, x + 1, y, shadow, text, flags);
    // Four copies, each one pixel off diagonally, surround the text.
    if (flags & FONT_OUTLINE) {
        static const int kOffsets[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
        for (const auto& o : kOffsets) font_DrawText(f, x + o[0], y + o[1], shadow, text, flags);
    }
    // Drawn last so that the text lies over its copies. True means the font and text were
    // accepted, not that a quad was drawn.
    font_DrawText(f, x, y, colour, text, flags);
    return true;
}

/*
==================
Measuring and settings
==================
*/
bool fontmgr_GetTextExtent(int font, const char* text, int ignored, int* width, int* height) {
    int w = 0, h = 0;
    const Font* f = fontmgr_Get(font);
    bool ok = f && text && font_GetTextExtent(f, text, &w, &h);
    // Either pointer may be null, and a failed measurement writes zeros rather than leaving old
    // values behind.
    if (width) *width = ok ? w : 0;
    if (height) *height = ok ? h : 0;
    return ok;
}

int fontmgr_GetCharIndexAtPoint(int font, int textX, int textY, const char* text, int ignored, int pointX, int pointY) {
    const Font* f = fontmgr_Get(font);
    if (!f) return -1;
    // The font layer measures from the text's own origin: for a text at x 100, a point at x 130
    // becomes 30.
    return font_GetCharIndexAtPoint(f, text, pointX - textX, pointY - textY);
}

int fontmgr_GetFontHeight(int font) {
    const Font* f = fontmgr_Get(font);
    // The fraction of the line height is cut off, not rounded.
    return f ? (int)f->lineHeight : 0;
}

const Font* fontmgr_GetFontRecord(int font) { return fontmgr_Get(font); }

int fontmgr_SetTabStop(int font, int tab, int pixels) {
    Font* f = fontmgr_Get(font);
    return f ? font_SetTabStop(f, tab, pixels) : -1;
}

void fontmgr_SetFontColor(int font, uint32_t colour) {
    if (Font* f = fontmgr_Get(font)) font_SetColor(f, colour);
}

/*
==================
fontmgr_ReadFontName

The offset table (version 1.0, at least one table), the "name" table's
directory entry, then the first full-name record whose text is not empty.
Records of the Unicode and Windows platforms hold UTF-16 (big-endian), of
which the ASCII characters are kept; others hold bytes.
==================
*/
bool fontmgr_ReadFontName(const uint8_t* data, size_t length, char* out, int size) {
    if (!out || size <= 0) return false;
    // Set empty first, so every failure after this leaves an empty string in out.
    out[0] = 0;
    if (!data || length < 12 || fontmgr_ReadU32(data) != kTrueTypeVersion) return false;
    size_t tables = fontmgr_ReadU16(data + 4);
    // The header takes 12 bytes and each directory entry 16, so 10 tables need at least 172 bytes.
    if (tables == 0 || 12 + tables * 16 > length) return false;
    size_t nameAt = 0, nameLength = 0;
    for (size_t i = 0; i < tables; i++) {
        const uint8_t* entry = data + 12 + i * 16;
        if (memcmp(entry, "name", 4) != 0) continue;
        nameAt = fontmgr_ReadU32(entry + 8);
        nameLength = fontmgr_ReadU32(entry + 12);
        break;
    }
    // Comparing nameLength with what remains after nameAt avoids a sum that could wrap with a
    // 32-bit size_t. The 6 bytes are the name table's own header, read next.
    if (nameAt == 0 || nameAt > length || nameLength > length - nameAt || nameLength < 6) return false;
    const uint8_t* table = data + nameAt;
    size_t records = fontmgr_ReadU16(table + 2), strings = fontmgr_ReadU16(table + 4);
    if (6 + records * 12 > nameLength) return false;
    for (size_t i = 0; i < records; i++) {
        const uint8_t* r = table + 6 + i * 12;
        int platform = fontmgr_ReadU16(r);
        if (fontmgr_ReadU16(r + 6) != kNameIdFullName) continue;
        // The text's offset counts from the string storage, which itself counts from the start of
        // the name table, so both are added before the bounds check.
        size_t textLength = fontmgr_ReadU16(r + 8), textAt = strings + fontmgr_ReadU16(r + 10);
        if (textAt > nameLength || textLength > nameLength - textAt) continue;
        const uint8_t* text = table + textAt;
        bool wide = platform == 0 || platform == 3;
        int n = 0;
        // The limits on n leave room for the terminator, so a long name is cut. Wide text advances
        // two bytes for each character written.
        for (size_t k = 0; k < textLength && n < size - 1 && n < FONTMGR_FULL_NAME - 1; k += wide ? 2 : 1) {
            // An odd last byte of wide text counts as zero and ends the name.
            unsigned c = wide ? (k + 1 < textLength ? (unsigned)fontmgr_ReadU16(text + k) : 0u) : text[k];
            if (c == 0) break;
            out[n++] = c < 128 ? (char)c : '_';
        }
        out[n] = 0;
        // An empty text does not end the search; a later full-name record may still supply the
        // name.
        if (n == 0) continue;
        // Cleaning keeps the length: "Demo: Bold.2" becomes "Demo_ Bold_2".
        fontmgr_CleanName(out);
        return true;
    }
    return false;
}

bool fontmgr_ReadFontFileName(const char* path, char* out, int size) {
    uint8_t* data = nullptr;
    size_t length = 0;
    if (!path || !tload_LoadFile(path, &data, &length)) return false;
    bool found = fontmgr_ReadFontName(data, length, out, size);
    MEM_FREE(data);
    return found;
}

/*
==================
fontmgr_ChangeFontData
==================
*/
void fontmgr_ChangeFontData(int font, const char* fileName, int size, int style) {
    Font* f = fontmgr_Get(font);
    if (!f || !fileName) {
        REPORT(ERROR_LEVEL_WARNING, "Bad handle to fontmgr_ChangeFontData()");
        return;
    }
    if (!strcasecmp(fontmgr.lastFile, fileName) && fontmgr.lastSize == size && fontmgr.lastStyle == style) return;
    // Remembered before the file is read, so repeating a request that failed neither reads the
    // file nor reports again until file, size or style differs.
    str_SafeCopy(fontmgr.lastFile, fileName, sizeof fontmgr.lastFile);
    fontmgr.lastSize = size;
    fontmgr.lastStyle = style;
    char path[FONTMGR_FULL_NAME + sizeof kFontTestFolder], face[FONTMGR_FULL_NAME];
    str_SafeSprintf(path, sizeof path, "%s%s", kFontTestFolder, fileName);
    if (!fontmgr_ReadFontFileName(path, face, sizeof face)) {
        REPORT(ERROR_LEVEL_WARNING, "No font name in %s", path);
        // The font is left as it was.
        return;
    }
    font_Rebuild(f, face, size, style);
}

/*
==================
The record of drawn texts
==================
*/
int fontmgr_GetRecordCount(void) { return fontmgr.recordCount; }

const FontDrawRecord* fontmgr_GetRecord(int index) {
    if (index < 0 || index >= fontmgr.recordCount) return nullptr;
    return &fontmgr.records[index];
}

// Only the count is reset; record pointers obtained earlier will show new texts as later draws
// reuse the entries.
void fontmgr_ClearRecord(void) { fontmgr.recordCount = 0; }
