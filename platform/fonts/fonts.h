// Font files and glyph rendering: stands in for the system's font table and
// its rendering of a face into a bitmap. Faces are found by name through
// fontconfig, with the names the game asks for mapped onto installed free
// families, and rendered with FreeType in 8-bit coverage.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct FontsGlyph {
    int width, height;              // the coverage bitmap's size
    int left, top;                  // bitmap origin relative to the pen: right, and up from the baseline
    int advance;                    // pixels to the next pen position
    std::vector<uint8_t> coverage;  // width x height, top-down
};

struct FontsFace {
    std::string file;                     // the font file fontconfig chose
    int ascender, descender, lineHeight;  // pixels at the requested size (descender negative)
    void* handle;
};

// The installed family a face name stands for ("Arial" -> "Liberation Sans").
const char* fonts_MapFace(const char* face, bool* bold, bool* italic);
// Finds and opens the face at a pixel height; false (and a message in error)
// when no file is found or FreeType cannot read it.
bool fonts_OpenFace(const char* face, int pixelHeight, FontsFace* out, std::string* error);
// Renders one character (Latin-1 code) of an open face.
bool fonts_RenderGlyph(const FontsFace* face, unsigned code, FontsGlyph* out);
void fonts_CloseFace(FontsFace* face);
// Gives back what fontconfig keeps between lookups (its configuration and
// caches), once every face is closed; a later fonts_OpenFace starts it again.
void fonts_Finish(void);
