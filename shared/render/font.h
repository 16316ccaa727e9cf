// Bitmap fonts. A font is a sheet (a texture under textures\interface named
// after the face and size) whose glyph cells are outlined by marker pixels;
// the sheet is read once into a glyph table and text is drawn as one textured
// quad a glyph. Text carries control codes: 0x05 'b' / 'd' / 'c'+ten hex
// characters set the colour, 0x07 draws a caret, 0x09 jumps to a tab stop.
//
// Text bytes are unsigned: a code the sheet has no glyph for is neither drawn
// nor advanced over, and every multi-byte code stops at the terminator, so a
// text from a peer can never make the layout read past its end.
//
// The layout (which glyph goes where, in which colour) is computed apart from
// the drawing and handed to a sink, so that it can be checked without a
// device; font_DrawText sends each quad on to the primitive layer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/d3d8/d3d8.h"

struct Material;
struct TmTexture;

constexpr int FONT_GLYPHS = 255;  // character codes 0..254
constexpr int FONT_TAB_STOPS = 10;
constexpr int FONT_FACE_LENGTH = 32;
constexpr uint32_t FONT_DEFAULT_COLOUR = 0xFF006000u;
constexpr uint32_t FONT_MARKER_ARGB = 0xF0F0F000u;  // outline pixels of a sheet's cells
constexpr uint16_t FONT_MARKER_ARGB16 = 0xFFF0;
constexpr int FONT_ROW_GAP = 3;  // a new row of cells starts this far below the previous row's lowest cell
constexpr int FONT_VERTEX_BUFFER_BYTES = 8400;

// Control codes inside text.
constexpr unsigned char FONT_CODE_COLOUR = 0x05;
constexpr unsigned char FONT_CODE_CARET = 0x07;
constexpr unsigned char FONT_CODE_TAB = 0x09;
constexpr unsigned char FONT_CODE_NEWLINE = 0x0A;
constexpr int FONT_COLOUR_DIGITS = 10;  // "0xAARRGGBB" after 0x05 'c'

// Flags of font_DrawText beyond the font manager's shadow and outline.
enum : uint32_t {
    FONT_CENTRED = 0x4,         // world text: each line centred on the position
    FONT_COLOUR_SHADOW = 0x10,  // a soft shadow under coloured stretches
    FONT_SHADOW_ARGB = 0x80000000u,
};

struct FontRect {
    int32_t left, top, right, bottom;
};

struct Font {
    char face[FONT_FACE_LENGTH];
    int16_t size, style;
    float scale;
    int32_t textureWidth, textureHeight;
    FontRect glyphRects[FONT_GLYPHS];
    float glyphUV[FONT_GLYPHS][4];  // left u, top v, right u, bottom v
    float glyphWidths[FONT_GLYPHS];
    float glyphAdjust[FONT_GLYPHS];
    float lineHeight;
    int16_t tabStops[FONT_TAB_STOPS];
    uint32_t colour;
    int32_t glyphCount;  // cells read from the sheet; codes at or beyond are not drawn
    int32_t fixedPitch;  // no sheet: measured as a fixed-pitch face, nothing drawn
    IDirect3DDevice8* device;
    IDirect3DTexture8* builtTexture;
    IDirect3DVertexBuffer8* vertexBuffer;
    Material* material;
    TmTexture* texture;  // the sheet, with a reference
};

// One glyph quad in screen space, corners as sent to the device.
struct FontQuad {
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
    uint32_t colour;
    int code;
};
typedef void (*FontQuadSink)(const FontQuad* quad, void* context);

// One glyph quad in the world: corners top-left, bottom-left, top-right,
// bottom-right.
struct FontWorldQuad {
    D3DVECTOR corners[4];
    float u0, v0, u1, v1;
    uint32_t colour;
    int code;
};
typedef void (*FontWorldSink)(const FontWorldQuad* quad, void* context);

struct TextClip {
    int enabled;
    int left, top, right, bottom;
};

// The base of every font's material ("BaseFontMaterial" of FontMaterials.rmt);
// 1 always: without it fonts load their sheets as plain textures.
int font_CreateBaseMaterial(void);
void font_ReleaseBaseMaterial(void);

// Zeroes the record and creates the font. 1 when its sheet was read.
int font_Init(Font* font, const char* face, int size, int style);
int font_Create(Font* font, const char* face, int size, int style);
void font_Destroy(Font* font);
int font_Rebuild(Font* font, const char* face, int size, int style);
bool font_ReleaseDeviceObjects(Font* font);
bool font_RestoreDeviceObjects(Font* font);
// "font_<face><size>" into out (size bytes).
void font_GetTextureName(const Font* font, char* out, int size);

// Reads the glyph table from the font's sheet texture (level 0 locked).
bool font_ReadGlyphs(Font* font);
// The scan over top-down pixels of one format (D3DFMT_A8R8G8B8 as uint32_t,
// D3DFMT_A4R4G4B4 as uint16_t); pitch in bytes; the texture size for the
// coordinates. False, with a report, for a sheet with no usable cell.
bool font_ReadGlyphsFromPixels(Font* font, const void* pixels, int width, int height, int pitch, D3DFORMAT format,
                               int textureWidth, int textureHeight);
// A sheet file's bytes (a 32-bit TGA) read into the glyph table; refused with
// a report when short, inconsistent or without cells.
bool font_ReadSheet(Font* font, const uint8_t* data, size_t length);
bool font_ReadSheetFile(Font* font, const char* path);
// Every code 32..127 advances size * 0.6 pixels (the sum cut to whole pixels),
// line height size + 2.
void font_SetFixedPitch(Font* font);

bool font_GetTextExtent(const Font* font, const char* text, int* width, int* height);
int font_GetCharIndexAtPoint(const Font* font, const char* text, int x, int y);
int font_SetTabStop(Font* font, int index, int pixels);
void font_ClearTabStops(Font* font);
int font_GetNextTabStop(const Font* font, float x);  // 0 without a stop beyond x
void font_SetColor(Font* font, uint32_t colour);
void font_SetTextClipRect(int enabled, int left, int top, int right, int bottom);
const TextClip* font_GetTextClipRect(void);

// The quads of a text in drawing order; the number of quads.
int font_LayoutText(const Font* font, float x, float y, uint32_t colour, const char* text, uint32_t flags,
                    FontQuadSink sink, void* context);
int font_LayoutTextInWorld(const Font* font, const D3DVECTOR* position, const D3DVECTOR* up, const D3DVECTOR* side,
                           uint32_t colour, const char* text, uint32_t flags, FontWorldSink sink, void* context);
bool font_DrawText(Font* font, int x, int y, uint32_t colour, const char* text, uint32_t flags);
// World text goes into the material's batch with the font's sheet on the
// material's first stage; the material's vertices must be position, colour
// and one texture coordinate (reported once and false otherwise).
bool font_DrawTextInWorld(Font* font, Material* material, const D3DVECTOR* position, uint32_t colour, const char* text,
                          uint32_t flags);
