// The font manager: a table of fonts addressed by index, created on first
// request by face, size and style and kept until shutdown. Index 0 is never
// a font (0 answers "no font"), so the valid indices are 1 .. count - 1.
//
// It keeps a record of the last texts it was asked to draw (font, place,
// colour, flags, the primitive layer's 2D mode), so that callers' layouts can
// be checked without a device.
#pragma once
#include <cstddef>
#include <cstdint>

struct Font;

constexpr int FONTMGR_DEFAULT_CAPACITY = 100;
constexpr int FONTMGR_FULL_NAME = 260;  // a font file's full name, cut to 259 characters
constexpr uint32_t FONTMGR_SHADOW_LIGHT = 0x00FFFFFFu;

// Allocates the table (capacity 0 means the default). fontmgr_GetFont starts
// the manager with the default capacity when nobody did (tools and tests that
// only measure).
int fontmgr_Init(int capacity);
void fontmgr_Shutdown(void);
void fontmgr_ReleaseDeviceObjects(void);
void fontmgr_RestoreDeviceObjects(void);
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
int fontmgr_GetCharIndexAtPoint(int font, int textX, int textY, const char* text, int ignored, int pointX, int pointY);
int fontmgr_GetFontHeight(int font);
const Font* fontmgr_GetFontRecord(int font);
int fontmgr_SetTabStop(int font, int tab, int pixels);
void fontmgr_SetFontColor(int font, uint32_t colour);
int fontmgr_GetCount(void);
int fontmgr_GetCapacity(void);
// Rebuilds a font from a TrueType file of fonts\fonttest, named by the file's
// full name; nothing when file, size and style are those of the last change.
void fontmgr_ChangeFontData(int font, const char* fileName, int size, int style);
// The full name (name id 4) of a TrueType file's bytes, cleaned so that it can
// become part of a path; true when found. Every offset is bounded by length.
bool fontmgr_ReadFontName(const uint8_t* data, size_t length, char* out, int size);
bool fontmgr_ReadFontFileName(const char* path, char* out, int size);

// The record of drawn texts.
constexpr int FONTMGR_RECORDS = 256;
constexpr int FONTMGR_RECORD_TEXT = 128;
struct FontDrawRecord {
    int font;
    int x, y;
    uint32_t colour;
    uint32_t flags;
    int mode2D;                      // primitive_Is2D() during the call
    char text[FONTMGR_RECORD_TEXT];  // cut to fit
};
int fontmgr_GetRecordCount(void);  // draws recorded, at most FONTMGR_RECORDS
const FontDrawRecord* fontmgr_GetRecord(int index);
void fontmgr_ClearRecord(void);
