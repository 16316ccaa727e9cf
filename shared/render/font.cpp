/*
Bitmap fonts (see font.h).

A font's sheet is a texture whose glyph cells are outlined by marker pixels:
the n-th cell found, scanning rows of cells left to right and top to bottom,
is the glyph of code n. The scan reads the sheet once, at creation, into a
plain table of rectangles, texture coordinates and advances; nothing reads the
texture afterwards.

Layout walks the text byte by byte as unsigned codes. Every code that takes
further bytes (0x05 and its letter, the ten colour digits) checks each of them
for the terminator before using it, and a glyph is drawn or advanced over only
when the sheet has a cell for it: a text of any bytes stays inside its own end
and inside the glyph table.

A font whose sheet is missing (no texture layer, no file) keeps a fixed-pitch
table so that the interface still lays text out; it draws nothing.
*/
#include "shared/render/font.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/core/util.h"
#include "shared/render/d3d.h"
#include "shared/render/d3dstate.h"
#include "shared/render/material.h"
#include "shared/render/materiallist.h"
#include "shared/render/primitive.h"
#include "shared/render/texturemgr.h"
#include "shared/render/tload.h"

namespace {

constexpr int kTextVertexBufferFailed = 647;
constexpr float kWorldPixel = 0.0125f;  // world units per sheet pixel
constexpr float kWorldLineStep = 0.8f;  // world text's line spacing, in line heights
constexpr float kHalfPixel = 0.5f;      // pixel centres sit on whole coordinates
constexpr float kUOffset = 0.01f;       // texels nudged into the cell, over the texture width
constexpr int kMaxSheetSide = 8192;

constexpr uint32_t kWorldVertexBytes = 24;  // x, y, z, colour, u, v

Material* baseMaterial;
TextClip textClip;
bool reportedWorldMaterial;  // a material unfit for world text is reported once

bool font_IsMarker(const void* pixels, int pitch, D3DFORMAT format, int x, int y) {
    const uint8_t* row = (const uint8_t*)pixels + (size_t)y * (size_t)pitch;
    if (format == D3DFMT_A4R4G4B4) {
        uint16_t v;
        memcpy(&v, row + (size_t)x * 2, 2);
        return v == FONT_MARKER_ARGB16;
    }
    uint32_t v;
    memcpy(&v, row + (size_t)x * 4, 4);
    return v == FONT_MARKER_ARGB;
}

// Whether the sheet has a cell for the code.
bool font_HasGlyph(const Font* font, unsigned code) { return code < (unsigned)font->glyphCount; }

float font_Advance(const Font* font, unsigned code) {
    return font_HasGlyph(font, code) ? font->glyphWidths[code] - font->glyphAdjust[code] : 0.0f;
}

// How many bytes a 0x05 code takes (the code included), and what it does to
// the colour; never beyond the terminator. For 'c' the ten digits are taken
// and the character after them is drawn as usual.
int font_ColourCode(const Font* font, const unsigned char* p, uint32_t callColour, uint32_t* current) {
    unsigned char kind = p[1];
    if (kind == 0) return 1;
    if (kind == 'b') {
        *current = font->colour;
        return 2;
    }
    if (kind == 'd') {
        *current = callColour;
        return 2;
    }
    if (kind != 'c') return 2;
    char digits[FONT_COLOUR_DIGITS + 1];
    for (int i = 0; i < FONT_COLOUR_DIGITS; i++) {
        if (p[2 + i] == 0) return 2 + i;  // cut short: the text ends here
        digits[i] = (char)p[2 + i];
    }
    digits[FONT_COLOUR_DIGITS] = 0;
    // "0x" reads as digits of value 0, which the 32-bit value shifts out.
    *current = util_ParseHex(digits);
    return 2 + FONT_COLOUR_DIGITS;
}

struct LayoutState {
    const Font* font;
    float x, y;
    uint32_t callColour, colour;
    uint32_t flags;
    int quads;
    FontQuadSink sink;
    void* context;
};

void font_EmitGlyph(LayoutState* s, unsigned code, float x, float y, uint32_t colour) {
    const Font* f = s->font;
    const float* uv = f->glyphUV[code];
    float scale = f->scale > 0.0f ? f->scale : 1.0f;
    float w = (uv[2] - uv[0]) * (float)f->textureWidth / scale;
    float h = (uv[3] - uv[1]) * (float)f->textureHeight / scale;
    if (textClip.enabled) {
        float right = x + w;
        if (right < (float)textClip.left || right > (float)textClip.right || x > (float)textClip.right) return;
    }
    FontQuad q;
    q.x0 = x - kHalfPixel;
    q.y0 = y - kHalfPixel;
    q.x1 = x + w - kHalfPixel;
    q.y1 = y + h - kHalfPixel;
    float nudge = f->textureWidth > 0 ? kUOffset / (float)f->textureWidth : 0.0f;
    q.u0 = uv[0] + nudge;
    q.v0 = uv[1];
    q.u1 = uv[2] + nudge;
    q.v1 = uv[3];
    q.colour = colour;
    q.code = (int)code;
    s->quads++;
    if (s->sink) s->sink(&q, s->context);
}

void font_DrawGlyph(LayoutState* s, unsigned code) {
    if ((s->flags & FONT_COLOUR_SHADOW) && s->colour != s->callColour) {
        font_EmitGlyph(s, code, s->x + 1.0f, s->y, FONT_SHADOW_ARGB);
        font_EmitGlyph(s, code, s->x, s->y + 1.0f, FONT_SHADOW_ARGB);
        font_EmitGlyph(s, code, s->x + 1.0f, s->y + 1.0f, FONT_SHADOW_ARGB);
    }
    font_EmitGlyph(s, code, s->x, s->y, s->colour);
}

// Walks one text, calling the glyph function for each drawn code; stops at
// the terminator or (when stopAtNewline) at a newline, which it returns past.
template <typename GlyphFn>
const unsigned char* font_Walk(const Font* font, const unsigned char* p, float* x, uint32_t callColour,
                               uint32_t* colour, bool stopAtNewline, GlyphFn glyph) {
    while (*p) {
        unsigned code = *p;
        if (code == FONT_CODE_NEWLINE && stopAtNewline) return p + 1;
        if (code == FONT_CODE_COLOUR) {
            p += font_ColourCode(font, p, callColour, colour);
            continue;
        }
        p++;
        if (code == FONT_CODE_CARET) {
            if (font_HasGlyph(font, '_')) glyph('_', *x, *colour);
            continue;
        }
        if (code == FONT_CODE_TAB) {
            *x = (float)font_GetNextTabStop(font, *x);
            continue;
        }
        if (code < 32 || !font_HasGlyph(font, code)) continue;
        if (code != ' ') glyph(code, *x, *colour);
        *x += font_Advance(font, code);
    }
    return p;
}

// The measured width of one line: advances of codes 32..127 only.
float font_LineWidth(const Font* font, const unsigned char* p, bool stopAtNewline) {
    float width = 0.0f;
    uint32_t colour = 0;
    while (*p) {
        unsigned code = *p;
        if (code == FONT_CODE_NEWLINE && stopAtNewline) break;
        if (code == FONT_CODE_COLOUR) {
            p += font_ColourCode(font, p, 0, &colour);
            continue;
        }
        p++;
        if (code >= 32 && code <= 127) width += font_Advance(font, code);
    }
    return width;
}

void font_CreateVertexBuffer(Font* font) {
    font->vertexBuffer = nullptr;
    if (!font->device) return;
    if (D3D_FAILED(font->device->CreateVertexBuffer(FONT_VERTEX_BUFFER_BYTES, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                                    D3DPOOL_DEFAULT, &font->vertexBuffer))) {
        font->vertexBuffer = nullptr;
        REPORT(ERROR_LEVEL_WARNING, "%s", text_GetTextOr(kTextVertexBufferFailed, "Unable to create vertex buffer"));
    }
}

}  // namespace

/*
==================
font_CreateBaseMaterial / font_ReleaseBaseMaterial
==================
*/
int font_CreateBaseMaterial(void) {
    if (!baseMaterial)
        baseMaterial = materiallist_LoadMaterial("materials\\FontMaterials.rmt", "BaseFontMaterial", "Auto");
    if (!baseMaterial)
        REPORT(ERROR_LEVEL_WARNING,
               "BaseFontMaterial not found in materials\\FontMaterials.rmt; fonts use their "
               "sheets alone");
    return 1;
}

void font_ReleaseBaseMaterial(void) {
    if (baseMaterial) material_Release(baseMaterial);
    baseMaterial = nullptr;
}

/*
==================
font_Init / font_Create

A font takes its sheet through a copy of the base material when there is one,
else straight from the texture manager. Without a readable sheet it keeps a
fixed-pitch table and reports (level 2: the sheet is a data file).
==================
*/
int font_Init(Font* font, const char* face, int size, int style) {
    if (!font) return 0;
    memset(font, 0, sizeof *font);
    return font_Create(font, face, size, style);
}

void font_GetTextureName(const Font* font, char* out, int size) {
    str_SafeSprintf(out, size, "font_%s%d", font->face, (int)font->size);
}

int font_Create(Font* font, const char* face, int size, int style) {
    if (!font || !face) return 0;
    str_SafeCopy(font->face, face, sizeof font->face);
    font->size = (int16_t)size;
    font->style = (int16_t)style;
    font->scale = 1.0f;
    font->device = d3d_GetData() ? d3d_GetData()->device : nullptr;
    font->colour = FONT_DEFAULT_COLOUR;
    font_SetFixedPitch(font);

    char name[64], sheet[96];
    font_GetTextureName(font, name, sizeof name);
    str_SafeSprintf(sheet, sizeof sheet, "interface\\%s.tga", name);
    // A sheet that is not there is said once, here, by the name of its file;
    // the texture layer is not asked for it, so it adds no reports of its own.
    bool present = texturemgr_TextureFileExists(sheet);
    if (baseMaterial) {
        font->material = material_Copy(baseMaterial, nullptr);
        if (font->material) {
            material_SetName(font->material, name);
            material_SetStageTextureName(font->material, 0, 0, sheet);
            if (present) {
                material_LoadTextures(font->material);
                font->texture = material_GetStageTexture(font->material, 0, 0);
            }
        }
    } else if (present) {
        font->texture = texturemgr_GetTexture(sheet, nullptr, 0, 0);
    }
    font_CreateVertexBuffer(font);
    if (!font->texture) {
        // Without a device nothing is drawn (a tool, a test): measuring alone is quiet.
        if (font->device && !present)
            REPORT(ERROR_LEVEL_WARNING, "Unable to load font texture %s: no such file under textures", sheet);
        else if (font->device)
            REPORT(ERROR_LEVEL_WARNING, "Unable to load font texture %s", sheet);
        return 0;
    }
    return font_ReadGlyphs(font) ? 1 : 0;
}

void font_Destroy(Font* font) {
    if (!font) return;
    if (font->material) material_Release(font->material);
    if (font->texture) tmtexture_Release(font->texture);
    if (font->vertexBuffer) font->vertexBuffer->Release();
    if (font->builtTexture) font->builtTexture->Release();
    font->material = nullptr;
    font->texture = nullptr;
    font->vertexBuffer = nullptr;
    font->builtTexture = nullptr;
}

int font_Rebuild(Font* font, const char* face, int size, int style) {
    if (!font || !face) return 0;
    char faceCopy[FONT_FACE_LENGTH];
    str_SafeCopy(faceCopy, face, sizeof faceCopy);
    font_Destroy(font);
    return font_Create(font, faceCopy, size, style);
}

bool font_ReleaseDeviceObjects(Font* font) {
    if (font && font->vertexBuffer) font->vertexBuffer->Release();
    if (font) font->vertexBuffer = nullptr;
    return true;
}

bool font_RestoreDeviceObjects(Font* font) {
    if (!font) return true;
    if (font->vertexBuffer) font->vertexBuffer->Release();
    font->device = d3d_GetData() ? d3d_GetData()->device : nullptr;
    font_CreateVertexBuffer(font);
    return true;
}

/*
==================
font_SetFixedPitch
==================
*/
void font_SetFixedPitch(Font* font) {
    memset(font->glyphRects, 0, sizeof font->glyphRects);
    memset(font->glyphUV, 0, sizeof font->glyphUV);
    memset(font->glyphWidths, 0, sizeof font->glyphWidths);
    memset(font->glyphAdjust, 0, sizeof font->glyphAdjust);
    for (int c = 32; c <= 127; c++) font->glyphWidths[c] = (float)font->size * 6.0f / 10.0f;
    font->lineHeight = (float)(font->size + 2);
    font->glyphCount = 128;
    font->fixedPitch = 1;
    font->textureWidth = font->textureHeight = 0;
}

/*
==================
font_ReadGlyphsFromPixels

Cells are found row by row: a marker pixel starts a cell whose outline runs
right and down from it, each one pixel past the cell's box; the walk goes on
after the outline's run, and the
next row of cells starts FONT_ROW_GAP below the lowest cell of this one. A
cell whose outline is too short to hold a pixel makes the sheet bad.
==================
*/
bool font_ReadGlyphsFromPixels(Font* font, const void* pixels, int width, int height, int pitch, D3DFORMAT format,
                               int textureWidth, int textureHeight) {
    int bytes = format == D3DFMT_A4R4G4B4 ? 2 : format == D3DFMT_A8R8G8B8 ? 4 : 0;
    if (!font || !pixels || !bytes || width <= 0 || height <= 0 || pitch < width * bytes || textureWidth < width ||
        textureHeight < height) {
        REPORT(ERROR_LEVEL_WARNING, "Font sheet %s%d is not a 16- or 32-bit image", font ? font->face : "",
               font ? font->size : 0);
        return false;
    }
    Font table = *font;
    table.glyphCount = 0;
    memset(table.glyphWidths, 0, sizeof table.glyphWidths);
    memset(table.glyphAdjust, 0, sizeof table.glyphAdjust);
    int row = 0;
    while (row < height && table.glyphCount < FONT_GLYPHS) {
        int lowest = -1;
        for (int i = 0; i < width && table.glyphCount < FONT_GLYPHS; i++) {
            if (!font_IsMarker(pixels, pitch, format, i, row)) continue;
            int across = 0, down = 0;
            while (i + across < width && font_IsMarker(pixels, pitch, format, i + across, row)) across++;
            while (row + down < height && font_IsMarker(pixels, pitch, format, i, row + down)) down++;
            FontRect r = {i + 1, row + 1, i + across - 2, row + down - 2};
            if (r.right < r.left || r.bottom < r.top) {
                REPORT(ERROR_LEVEL_WARNING, "Font sheet %s%d: the cell at %d, %d is too small", font->face, font->size,
                       i, row);
                return false;
            }
            int g = table.glyphCount++;
            table.glyphRects[g] = r;
            table.glyphUV[g][0] = (float)r.left / (float)textureWidth;
            table.glyphUV[g][1] = (float)r.top / (float)textureHeight;
            table.glyphUV[g][2] = (float)r.right / (float)textureWidth;
            table.glyphUV[g][3] = (float)r.bottom / (float)textureHeight;
            table.glyphWidths[g] = (float)(r.right - r.left);
            table.glyphAdjust[g] = 0.0f;
            if (r.bottom > lowest) lowest = r.bottom;
            i += across - 1;  // on after the cell's outline
        }
        row = lowest < 0 ? row + 1 : lowest + FONT_ROW_GAP;
    }
    if (table.glyphCount == 0) {
        REPORT(ERROR_LEVEL_WARNING, "Font sheet %s%d holds no glyph cells", font->face, font->size);
        return false;
    }
    table.lineHeight = (float)(table.glyphRects[0].bottom - table.glyphRects[0].top);
    table.textureWidth = textureWidth;
    table.textureHeight = textureHeight;
    table.fixedPitch = 0;
    memcpy(font->glyphRects, table.glyphRects, sizeof table.glyphRects);
    memcpy(font->glyphUV, table.glyphUV, sizeof table.glyphUV);
    memcpy(font->glyphWidths, table.glyphWidths, sizeof table.glyphWidths);
    memcpy(font->glyphAdjust, table.glyphAdjust, sizeof table.glyphAdjust);
    font->glyphCount = table.glyphCount;
    font->lineHeight = table.lineHeight;
    font->textureWidth = table.textureWidth;
    font->textureHeight = table.textureHeight;
    font->fixedPitch = 0;
    return true;
}

/*
==================
font_ReadSheet / font_ReadSheetFile
==================
*/
bool font_ReadSheet(Font* font, const uint8_t* data, size_t length) {
    TgaInfo info;
    if (!font || !data || !tload_ReadTGAInfo(data, length, &info) || info.width <= 0 || info.height <= 0 ||
        info.width > kMaxSheetSide || info.height > kMaxSheetSide) {
        REPORT(ERROR_LEVEL_WARNING, "Font sheet %s%d is not a readable TGA image", font ? font->face : "",
               font ? font->size : 0);
        return false;
    }
    std::vector<uint32_t> pixels((size_t)info.width * (size_t)info.height);
    if (!tload_ReadTGA32(data, length, pixels.data(), pixels.size())) {
        REPORT(ERROR_LEVEL_WARNING, "Font sheet %s%d is not a readable TGA image", font->face, font->size);
        return false;
    }
    return font_ReadGlyphsFromPixels(font, pixels.data(), info.width, info.height, info.width * 4, D3DFMT_A8R8G8B8,
                                     info.width, info.height);
}

bool font_ReadSheetFile(Font* font, const char* path) {
    uint8_t* data = nullptr;
    size_t length = 0;
    if (!path || !tload_LoadFile(path, &data, &length)) {
        REPORT(ERROR_LEVEL_WARNING, "Unable to load font texture %s", path ? path : "");
        return false;
    }
    bool ok = font_ReadSheet(font, data, length);
    MEM_FREE(data);
    return ok;
}

/*
==================
font_ReadGlyphs

From the locked top level of the sheet; a texture that cannot be locked (no
device) is read from its file instead, so that headless runs measure text as
drawn.
==================
*/
bool font_ReadGlyphs(Font* font) {
    if (!font || !font->texture) return false;
    IDirect3DTexture8* texture = font->texture->texture;
    D3DSURFACE_DESC desc = {};
    D3DLOCKED_RECT locked = {};
    if (texture && tmtexture_GetLevelDesc(texture, 0, &desc) &&
        (desc.Format == D3DFMT_A8R8G8B8 || desc.Format == D3DFMT_A4R4G4B4) &&
        D3D_SUCCEEDED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)) && locked.pBits) {
        int w = (int)desc.Width, h = (int)desc.Height;
        bool ok = font_ReadGlyphsFromPixels(font, locked.pBits, w, h, locked.Pitch, desc.Format, w, h);
        texture->UnlockRect(0);
        return ok;
    }
    if (texture) {
        REPORT(ERROR_LEVEL_WARNING, "Font sheet %s is not a 16- or 32-bit texture", font->texture->name);
        return false;
    }
    char name[64], path[128];
    font_GetTextureName(font, name, sizeof name);
    str_SafeSprintf(path, sizeof path, "textures\\interface\\%s.tga", name);
    return font_ReadSheetFile(font, path);
}

/*
==================
Measuring
==================
*/
bool font_GetTextExtent(const Font* font, const char* text, int* width, int* height) {
    if (!font || !text || !width || !height) return false;
    *width = (int)font_LineWidth(font, (const unsigned char*)text, false);
    *height = (int)font->lineHeight;
    return true;
}

int font_GetCharIndexAtPoint(const Font* font, const char* text, int x, int y) {
    if (!font || !text || y < 0 || (float)y >= font->lineHeight) return -1;
    if (x < 0) return -2;
    const auto* p = (const unsigned char*)text;
    float at = 0.0f;
    int count = 0;
    uint32_t colour = 0;
    while (*p) {
        unsigned code = *p;
        if (code == FONT_CODE_COLOUR) {
            p += font_ColourCode(font, p, 0, &colour);
            continue;
        }
        p++;
        if (code < 32 || code > 127) continue;
        at += font_Advance(font, code);
        if (at > (float)x) return count;
        count++;
    }
    return -3;
}

/*
==================
Tab stops, colour and clipping
==================
*/
int font_SetTabStop(Font* font, int index, int pixels) {
    if (index < 0 || index >= FONT_TAB_STOPS) {
        REPORT(ERROR_LEVEL_WARNING, "Tab index out of range");
        return index;
    }
    if (font) font->tabStops[index] = (int16_t)pixels;
    return index;
}

void font_ClearTabStops(Font* font) {
    if (font) memset(font->tabStops, 0, sizeof font->tabStops);
}

int font_GetNextTabStop(const Font* font, float x) {
    for (int i = 0; i < FONT_TAB_STOPS; i++)
        if ((float)font->tabStops[i] > x) return font->tabStops[i];
    return 0;
}

void font_SetColor(Font* font, uint32_t colour) {
    if (font) font->colour = colour;
}

void font_SetTextClipRect(int enabled, int left, int top, int right, int bottom) {
    textClip = {enabled, left, top, right, bottom};
}

const TextClip* font_GetTextClipRect(void) { return &textClip; }

/*
==================
font_LayoutText
==================
*/
int font_LayoutText(const Font* font, float x, float y, uint32_t colour, const char* text, uint32_t flags,
                    FontQuadSink sink, void* context) {
    if (!font || !text || font->fixedPitch) return 0;
    LayoutState s = {font, x, y, colour, colour, flags, 0, sink, context};
    float pen = x;
    font_Walk(font, (const unsigned char*)text, &pen, colour, &s.colour, false,
              [&s](unsigned code, float at, uint32_t current) {
                  s.x = at;
                  s.colour = current;
                  font_DrawGlyph(&s, code);
              });
    return s.quads;
}

/*
==================
font_LayoutTextInWorld

One sheet pixel is kWorldPixel world units; the first line's top is the
position raised by a line height; each further line starts kWorldLineStep
line heights lower, and with FONT_CENTRED every line is measured and centred
on the position.
==================
*/
int font_LayoutTextInWorld(const Font* font, const D3DVECTOR* position, const D3DVECTOR* up, const D3DVECTOR* side,
                           uint32_t colour, const char* text, uint32_t flags, FontWorldSink sink, void* context) {
    if (!font || !text || !position || !up || !side || font->fixedPitch) return 0;
    const auto* p = (const unsigned char*)text;
    uint32_t current = colour;
    int quads = 0;
    float lineWorld = font->lineHeight * kWorldPixel;
    for (int line = 0;; line++) {
        float drop = (float)line * kWorldLineStep * lineWorld;
        float shift = 0.0f;
        if (flags & FONT_CENTRED) shift = -font_LineWidth(font, p, true) * (kWorldPixel / 2.0f);
        D3DVECTOR top = {position->x + up->x * (lineWorld - drop) + side->x * shift,
                         position->y + up->y * (lineWorld - drop) + side->y * shift,
                         position->z + up->z * (lineWorld - drop) + side->z * shift};
        float pen = 0.0f;
        p = font_Walk(font, p, &pen, colour, &current, true, [&](unsigned code, float at, uint32_t c) {
            const float* uv = font->glyphUV[code];
            float w = (uv[2] - uv[0]) * (float)font->textureWidth * kWorldPixel;
            float h = (uv[3] - uv[1]) * (float)font->textureHeight * kWorldPixel;
            float a = at * kWorldPixel;
            FontWorldQuad q;
            for (int k = 0; k < 4; k++) {
                float across = a + ((k & 2) ? w : 0.0f), downwards = (k & 1) ? h : 0.0f;
                q.corners[k] = {top.x + side->x * across - up->x * downwards,
                                top.y + side->y * across - up->y * downwards,
                                top.z + side->z * across - up->z * downwards};
            }
            q.u0 = uv[0];
            q.v0 = uv[1];
            q.u1 = uv[2];
            q.v1 = uv[3];
            q.colour = c;
            q.code = (int)code;
            quads++;
            if (sink) sink(&q, context);
        });
        if (!*p) break;
    }
    return quads;
}

/*
==================
font_DrawText / font_DrawTextInWorld

Screen quads go to the primitive layer one by one with the sheet. World
quads go into the batch of the given material, with the sheet on its first
stage; they are drawn when the primitive layer flushes.
==================
*/
namespace {
void font_SendQuad(const FontQuad* q, void* context) {
    const Font* font = (const Font*)context;
    // The primitive layer takes the glyph's pixel rectangle; the quad's corners carry the half-pixel shift.
    primitive_DrawQuad2D(q->x0 + kHalfPixel, q->y0 + kHalfPixel, q->x1 - q->x0, q->y1 - q->y0, q->u0, q->v0, q->u1,
                         q->v1, font->texture, 0, q->colour, 0);
}
// Corners in strip order (top-left, bottom-left, top-right, bottom-right),
// each x, y, z, the colour in the position's w slot, u, v.
void font_SendWorldQuad(const FontWorldQuad* q, void*) {
    primitive_ResetScratch();
    for (int k = 0; k < 4; k++) {
        float colour;
        memcpy(&colour, &q->colour, 4);
        primitive_EmitPosition(q->corners[k].x, q->corners[k].y, q->corners[k].z, colour);
        primitive_EmitTexCoord((k & 2) ? q->u1 : q->u0, (k & 1) ? q->v1 : q->v0);
    }
    for (uint16_t k = 0; k < 4; k++) primitive_EmitIndex(k);
    primitive_EmitScratch();
}
}  // namespace

bool font_DrawText(Font* font, int x, int y, uint32_t colour, const char* text, uint32_t flags) {
    if (!font || !font->device) return false;
    d3d_CountDrawCall();
    if (!font->texture) return true;
    font_LayoutText(font, (float)x, (float)y, colour, text, flags, font_SendQuad, font);
    return true;
}

bool font_DrawTextInWorld(Font* font, Material* material, const D3DVECTOR* position, uint32_t colour, const char* text,
                          uint32_t flags) {
    if (!font || !font->device) return false;
    d3d_CountDrawCall();
    if (!font->texture || !material) return true;
    material_SetStageTexture(material, 0, 0, font->texture);
    primitive_SetMaterial(material, PRIMITIVE_TRIANGLESTRIP);
    const PrimitiveData* batch = primitive_GetCurrent();
    if (!batch || batch->material != material || batch->stride != kWorldVertexBytes) {
        if (!reportedWorldMaterial)
            REPORT(ERROR_LEVEL_WARNING, "World text needs a material of position, colour and one texture coordinate");
        reportedWorldMaterial = true;
        return false;
    }
    D3DVECTOR toViewer, up, side;
    d3d_GetCameraAxes(&toViewer, &up, &side);
    // Lines run to the screen's right: under the mission's views, which turn
    // a right-handed world into Direct3D's left-handed view space, the side
    // axis points left and would mirror every glyph.
    d3d_GetScreenRight(&side);
    font_LayoutTextInWorld(font, position, &up, &side, colour, text, flags, font_SendWorldQuad, nullptr);
    return true;
}
