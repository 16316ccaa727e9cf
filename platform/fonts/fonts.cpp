// Font files and glyph rendering over fontconfig and FreeType (see fonts.h).
#include "platform/fonts/fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <strings.h>
#include <cstring>

namespace {

// Turns a face name into an open FreeType face and renders its characters one at a time into
// tightly packed 8-bit coverage. fonts_OpenFace maps the name through kFaces, lets fontconfig pick
// a file for that family and style, and keeps the FreeType objects behind the handle that
// fonts_RenderGlyph and fonts_CloseFace cast back. Each open face has an FT_Library of its own, so
// closing one leaves the others usable.
struct FaceMapping {
    const char* face;
    const char* family;
    bool bold, italic;
};

// The faces the game's texts ask for, on the families fonts-liberation installs.
constexpr FaceMapping kFaces[] = {
    {"Arial", "Liberation Sans", false, false},      {"Zapf Calligraphic 801 BT", "Liberation Serif", false, false},
    {"Gourd Bold", "Liberation Serif", true, false}, {"Albertus MT Lt", "Liberation Sans", false, false},
    {"Morpheus", "Liberation Serif", true, false},
};

struct Face {
    FT_Library library;
    FT_Face face;
};

}  // namespace

// Compares without case. An unlisted name comes back as the caller's own pointer with both styles
// false, so it lives only as long as that argument.
const char* fonts_MapFace(const char* face, bool* bold, bool* italic) {
    *bold = *italic = false;
    for (const FaceMapping& m : kFaces) {
        if (strcasecmp(m.face, face) != 0) continue;
        *bold = m.bold;
        *italic = m.italic;
        return m.family;
    }
    return face;
}

bool fonts_OpenFace(const char* name, int pixelHeight, FontsFace* out, std::string* error) {
    *out = FontsFace{};
    bool bold, italic;
    const char* family = fonts_MapFace(name, &bold, &italic);
    if (!FcInit()) {
        *error = "fontconfig cannot start";
        return false;
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, (const FcChar8*)family);
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions must precede FcFontMatch, which expects a pattern completed with the
    // configuration's rules and defaults.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    FcChar8* file = nullptr;
    int index = 0;
    if (!match || FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) {
        if (match) FcPatternDestroy(match);
        *error = std::string("no installed font for ") + name;
        return false;
    }
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    // The string belongs to match, so it is copied before the pattern is destroyed.
    out->file = (const char*)file;
    FcPatternDestroy(match);

    auto* f = new Face{};
    if (FT_Init_FreeType(&f->library) != 0) {
        delete f;
        *error = "FreeType cannot start";
        return false;
    }
    if (FT_New_Face(f->library, out->file.c_str(), index, &f->face) != 0 ||
        FT_Set_Pixel_Sizes(f->face, 0, (FT_UInt)pixelHeight) != 0) {
        // This also frees the face when FT_New_Face succeeded and only the size was refused.
        FT_Done_FreeType(f->library);
        delete f;
        *error = "FreeType cannot read " + out->file;
        return false;
    }
    const FT_Size_Metrics& m = f->face->size->metrics;
    // Metrics are in 1/64 pixel and both round outward from the baseline: 641 gives 704 >> 6 = 11,
    // and a descender of -130 gives -3.
    out->ascender = (int)((m.ascender + 63) >> 6);
    out->descender = (int)(m.descender >> 6);
    out->lineHeight = out->ascender - out->descender;
    out->handle = f;
    return true;
}

bool fonts_RenderGlyph(const FontsFace* face, unsigned code, FontsGlyph* out) {
    *out = FontsGlyph{};
    auto* f = (Face*)face->handle;
    if (!f) return false;
    FT_UInt glyph = FT_Get_Char_Index(f->face, code);  // Latin-1 codes are their Unicode points
    if (FT_Load_Glyph(f->face, glyph, FT_LOAD_DEFAULT) != 0 ||
        FT_Render_Glyph(f->face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return false;
    const FT_GlyphSlot slot = f->face->glyph;
    const FT_Bitmap& b = slot->bitmap;
    // A glyph without pixels, such as a space, has no rows and passes here, so it still yields its
    // advance.
    if (b.pixel_mode != FT_PIXEL_MODE_GRAY && b.rows > 0) return false;
    out->width = (int)b.width;
    out->height = (int)b.rows;
    out->left = slot->bitmap_left;
    out->top = slot->bitmap_top;
    out->advance = (int)((slot->advance.x + 32) >> 6);
    out->coverage.resize((size_t)out->width * (size_t)out->height);
    // Rows are copied singly because pitch, the step between rows in FreeType's buffer, may differ
    // from the width.
    for (int y = 0; y < out->height; y++)
        memcpy(out->coverage.data() + (size_t)y * out->width, b.buffer + (ptrdiff_t)y * b.pitch, (size_t)out->width);
    return true;
}

void fonts_CloseFace(FontsFace* face) {
    auto* f = (Face*)face->handle;
    if (f) {
        FT_Done_Face(f->face);
        FT_Done_FreeType(f->library);
        delete f;
    }
    // A second close then finds a null handle and does nothing.
    face->handle = nullptr;
}

void fonts_Finish(void) { FcFini(); }
