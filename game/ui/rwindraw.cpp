/*
rwindraw.cpp

Drawing the window tree. Every frame rwin_DrawAll walks the visible tree from
the root: each window's background (a bitmap, stretched, tiled or framed, or
a plain colour), then its own RWM_DRAW, then its children in list order so
that later ones lie on top, then its nine-piece frame. The tooltip comes last,
over everything.

All of it goes through the renderer's 2D batch and the font manager; the walk
runs in 2D mode so that plain quads gather in the batch instead of being
drawn one by one, and flushes once at the end. A window with flag 0x100 has
its subtree flushed on its own.

A window's alpha scales the alpha of everything it draws; it is not
multiplied by its parent's. Scaling is integer arithmetic, so that an opaque
colour in a window of alpha 128 really comes out at 128.

Texts: drawing with alignment, wrapping into lines (a static layout of at
most 256 lines over a static copy of the text, overwritten by every wrap),
line-by-line drawing with a cursor, and hit testing for the edit box.
Colour-code markers are stepped over whole when measuring and wrapping, and
never read past the text's terminator.
*/
#include "game/ui/rwindraw.h"

#include <cstring>

#include "game/ui/rwin.h"
#include "game/ui/rwinint.h"
#include "game/ui/rwinutil.h"
#include "platform/win32/wintime.h"
#include "shared/core/str.h"
#include "shared/render/d3d.h"
#include "shared/render/font.h"
#include "shared/render/fontmgr.h"
#include "shared/render/primitive.h"
#include "shared/render/texturemgr.h"

// ---------------------------------------------------------------- colours

uint32_t rwin_ScaleColour(uint32_t colour, int alpha) {
    if (alpha >= 255) return colour;
    if (alpha < 0) alpha = 0;
    uint32_t a = (colour >> 24) * (uint32_t)alpha / 255;
    return (a << 24) | (colour & 0x00FFFFFFu);
}

uint32_t rwin_PulseColour(const RWin* window) {
    int v = (int)((double)(GetTickCount() % 1000) * 0.255);
    int alpha = v <= 127 ? 128 + v : v == 128 ? 255 : 384 - v;
    if (alpha > 255) alpha = 255;
    return rwin_ScaleColour(((uint32_t)alpha << 24) | 0x00FFFFFFu, window ? window->alpha : 255);
}

namespace {
bool rwin_Pulses(const RWin* w) {
    return (w->kind == RWIN_KIND_WINDOW || w->kind == RWIN_KIND_BUTTON || w->kind == RWIN_KIND_CHECKBOX) &&
           (w->style & 0x10);
}

// The window's bitmap texture, reloaded when it was dropped; null without one.
TmTexture* rwin_BitmapTexture(RWin* window) {
    RWinBitmapSlot* slot = window ? window->bitmap : nullptr;
    if (!slot || !slot->inUse || !rwin_EnsureBitmapLoaded(slot)) return nullptr;
    return slot->texture;
}

int rwin_PieceWidth(const RWinFrameSet* set, int piece) {
    return set && set->pieces[piece] ? set->pieces[piece]->width : 0;
}
int rwin_PieceHeight(const RWinFrameSet* set, int piece) {
    return set && set->pieces[piece] ? set->pieces[piece]->height : 0;
}
}  // namespace

/*
rwin_DrawTexturePiece

A texture (or one of frameCount frames stacked in it) at a screen rectangle:
through the window's material when it has one, else as a textured quad.
*/
void rwin_DrawTexturePiece(RWin* window, const TmTexture* texture, int x, int y, int w, int h, uint32_t colour,
                           int frame, int frameCount) {
    if (!texture) return;
    if (window && window->material) {
        primitive_SetMaterial(window->material, PRIMITIVE_TRIANGLESTRIP);
        primitive_DrawTextureFrame((float)x, (float)y, (float)w, (float)h, texture, colour, frame, frameCount);
        return;
    }
    float top = 0.0f, bottom = 1.0f;
    if (frameCount >= 2) {
        top = (float)frame / (float)frameCount;
        bottom = (float)(frame + 1) / (float)frameCount;
    }
    primitive_DrawQuad2D((float)x, (float)y, (float)w, (float)h, 0.0f, top, 1.0f, bottom, texture, nullptr, colour, 0);
}

// ---------------------------------------------------------------- the tree

namespace {
// A child is drawn with the window whose list it is in when its parent field
// names that window; a popup menu names the root instead (its rectangle is in
// root coordinates) while it stays in its creator's list.
bool rwin_DrawnWith(const RWin* child, const RWin* window) {
    return child->parent == window || child->kind == RWIN_KIND_POPUPMENU;
}
}  // namespace

/*
rwin_DrawWindowTree

A visible window's background, its own RWM_DRAW, its visible children in list
order (later ones on top) and its frame. The child list is copied first: a
procedure may destroy or reorder windows while it draws.
*/
void rwin_DrawWindowTree(RWin* window) {
    RWinData* d = rwin_State();
    window = rwin_OrRoot(window);
    if (!d || !rwin_IsLive(window) || !(window->flags & RWF_VISIBLE)) return;
    if (window == d->tooltipWindow)
        window->flags |= RWF_TOOLTIPWINDOW;
    else
        window->flags &= ~RWF_TOOLTIPWINDOW;
    // An own-batch window's subtree goes out as one batch: what was pending
    // before it goes first, and its quads wait until its end.
    bool own = (window->flags & RWF_OWNBATCH) != 0;
    int held = 0;
    if (own) {
        primitive_Flush();
        held = primitive_BatchHold(1);
    }
    if (!(window->flags & RWF_NOBACKGROUND)) rwin_DrawWindowBackground(window);
    rwin_SendMessage(window, RWM_DRAW, 0, 0);
    if (!rwin_IsLive(window)) {
        if (own) {
            primitive_BatchHold(held);
            primitive_Flush();
        }
        return;
    }
    RWin* children[RWIN_MAX_CHILDREN];
    int count = rwin_CopyChildren(window, children);
    for (int i = 0; i < count; i++)
        if (rwin_IsLive(children[i]) && rwin_DrawnWith(children[i], window) && (children[i]->flags & RWF_VISIBLE))
            rwin_DrawWindowTree(children[i]);
    if (rwin_IsLive(window) && window->frameSet && window->frameSet->inUse)
        rwin_DrawFrame(window, 0, 0, window->width, window->height, window->frameSet);
    if (own) {
        primitive_BatchHold(held);
        primitive_Flush();
    }
}

int rwin_DrawAll(void) {
    RWinData* d = rwin_State();
    if (!d || !d->initialized || !rwin_Root()) return 0;
    primitive_Begin2D();
    rwin_DrawWindowTree(nullptr);
    if (rwin_IsLive(d->tooltipWindow))
        rwin_SendMessage(d->tooltipWindow, RWM_DRAWTOOLTIP, d->tooltipWindow->id,
                         rwin_PackPoint(d->tooltipX, d->tooltipY));
    primitive_Flush();
    primitive_End2D();
    d->framesDrawn++;
    return 1;
}

/*
rwin_DrawWindowBackground

The bitmap (through the material, tiled inside a frame, or as a quad at the
window's or the texture's size), else the background colour unless it is
fully transparent. List and combo boxes draw their own.
*/
void rwin_DrawWindowBackground(RWin* window) {
    if (!rwin_IsLive(window) || window->kind == RWIN_KIND_LISTBOX || window->kind == RWIN_KIND_COMBOBOX) return;
    int x = 0, y = 0;
    rwin_WindowToScreen(window, &x, &y);
    int w = window->width, h = window->height;
    const RWinFrameSet* frame = window->frameSet && window->frameSet->inUse ? window->frameSet : nullptr;
    if (TmTexture* texture = rwin_BitmapTexture(window)) {
        uint32_t colour = rwin_Pulses(window) ? rwin_PulseColour(window) : rwin_ScaleColour(0xFFFFFFFF, window->alpha);
        if (window->material) {
            primitive_SetMaterial(window->material, PRIMITIVE_TRIANGLESTRIP);
            if (frame) {
                int left = rwin_PieceWidth(frame, RWIN_FRAME_LEFT), top = rwin_PieceHeight(frame, RWIN_FRAME_TOP);
                x += left;
                y += top;
                w -= left + rwin_PieceWidth(frame, RWIN_FRAME_RIGHT);
                h -= top + rwin_PieceHeight(frame, RWIN_FRAME_BOTTOM);
            }
            if (window->flags & RWF_RESIZABLE)
                primitive_DrawTextureTiled((float)x, (float)y, (float)w, (float)h, texture, colour);
            else
                primitive_DrawTextureFrame((float)x, (float)y, (float)w, (float)h, texture, colour, 0, 1);
        } else if (frame) {
            int inset = window->frameStyle == 1 ? 13 : window->frameStyle == 2 ? 3 : 0;
            float tw = texture->width > 0 ? (float)texture->width : 1.0f;
            float th = texture->height > 0 ? (float)texture->height : 1.0f;
            float iw = (float)(w - 2 * inset), ih = (float)(h - 2 * inset);
            primitive_DrawTiledTexturedQuad2D((float)(x + inset), (float)(y + inset), iw, ih, 0.0f, 0.0f, iw / tw,
                                              ih / th, texture, nullptr, colour, D3DBLEND_SRCALPHA,
                                              D3DBLEND_INVSRCALPHA);
        } else {
            bool stretched = (window->flags & RWF_KEEPSIZE) != 0;
            primitive_DrawQuad2D((float)x, (float)y, (float)(stretched ? w : texture->width),
                                 (float)(stretched ? h : texture->height), 0.0f, 0.0f, 1.0f, 1.0f, texture, nullptr,
                                 colour, 0);
        }
        return;
    }
    if (!(window->backgroundColour >> 24)) return;
    int inset = frame ? 5 : 0;
    primitive_DrawColorQuad2D((float)(x + inset), (float)(y + inset), (float)(w - 2 * inset), (float)(h - 2 * inset),
                              rwin_ScaleColour(window->backgroundColour, window->alpha));
}

/*
rwin_DrawFrame

The nine pieces around a rectangle, each at its texture's own size; the
edges stretch between the corners. Style 1 frames sit 4 pixels inside.
*/
void rwin_DrawFrame(RWin* window, int x, int y, int w, int h, RWinFrameSet* set) {
    if (!rwin_IsLive(window) || !set || !set->inUse) return;
    rwin_WindowToScreen(window, &x, &y);
    int corner = (window->resizeGrip && set->pieces[RWIN_FRAME_RESIZE]) ? RWIN_FRAME_RESIZE : RWIN_FRAME_BOTTOMRIGHT;
    int g = window->frameStyle == 1 ? 4 : 0;
    uint32_t colour = rwin_ScaleColour(0xFFFFFFFF, window->alpha);
    int tlw = rwin_PieceWidth(set, RWIN_FRAME_TOPLEFT), tlh = rwin_PieceHeight(set, RWIN_FRAME_TOPLEFT);
    int trw = rwin_PieceWidth(set, RWIN_FRAME_TOPRIGHT), trh = rwin_PieceHeight(set, RWIN_FRAME_TOPRIGHT);
    int blw = rwin_PieceWidth(set, RWIN_FRAME_BOTTOMLEFT), blh = rwin_PieceHeight(set, RWIN_FRAME_BOTTOMLEFT);
    int cw = rwin_PieceWidth(set, corner), ch = rwin_PieceHeight(set, corner);
    auto piece = [&](int which, int px, int py, int pw, int ph) {
        if (set->pieces[which] && pw > 0 && ph > 0)
            rwin_DrawTexturePiece(window, set->pieces[which], px, py, pw, ph, colour, 0, 1);
    };
    piece(RWIN_FRAME_TOPLEFT, x, y, tlw, tlh);
    piece(RWIN_FRAME_TOPRIGHT, x + w - trw, y, trw, trh);
    piece(RWIN_FRAME_BOTTOMLEFT, x, y + h - blh, blw, blh);
    piece(corner, x + w - cw, y + h - ch, cw, ch);
    piece(RWIN_FRAME_TOP, x + tlw, y + g, w - trw - tlw, rwin_PieceHeight(set, RWIN_FRAME_TOP));
    piece(RWIN_FRAME_LEFT, x + g, y + tlh, rwin_PieceWidth(set, RWIN_FRAME_LEFT), h - blh - tlh + 1);
    int rw = rwin_PieceWidth(set, RWIN_FRAME_RIGHT);
    piece(RWIN_FRAME_RIGHT, x + w - rw - g, y + trh, rw, h - ch - trh + 1);
    int bh = rwin_PieceHeight(set, RWIN_FRAME_BOTTOM);
    piece(RWIN_FRAME_BOTTOM, x + blw, y + h - bh - g, w - 2 * cw, bh);
}

/*
rwin_DrawBitmap

A bitmap slot's texture at a rectangle (relative to the window, or on the
screen for NULL), or without a slot a plain quad in the colour. Answers 0
when a slot was given and cannot be drawn.
*/
int rwin_DrawBitmap(RWin* window, int x, int y, int w, int h, RWinBitmapSlot* slot, uint32_t colour) {
    if (window) rwin_WindowToScreen(window, &x, &y);
    if (!slot) {
        primitive_DrawColorQuad2D((float)x, (float)y, (float)w, (float)h, colour);
        return 1;
    }
    if (!slot->inUse || !rwin_EnsureBitmapLoaded(slot)) return 0;
    const TmTexture* t = slot->texture;
    if (window)
        primitive_DrawQuadUV((float)x, (float)y, (float)w, (float)h, colour, t->umin, t->vmin, t->umax, t->vmax);
    else
        primitive_DrawQuad2D((float)x, (float)y, (float)w, (float)h, 0.0f, 0.0f, 1.0f, 1.0f, t, nullptr, colour, 0);
    return 1;
}

/*
rwin_DrawStateBitmap

A picture button's bitmap by its state: pressed a pixel in and smaller,
faded when disabled, pulsing with style 0x10, outlined under the mouse.
*/
void rwin_DrawStateBitmap(RWin* window, uint32_t flags) {
    TmTexture* texture = rwin_IsLive(window) ? rwin_BitmapTexture(window) : nullptr;
    if (!texture) return;
    int x = 0, y = 0, w = window->width, h = window->height;
    rwin_WindowToScreen(window, &x, &y);
    uint32_t colour = rwin_ScaleColour(0xFFFFFFFF, window->alpha);
    if (window->state == 1 && !(flags & RWF_DISABLED)) {
        x += 1;
        y += 1;
        w -= 2;
        h -= 2;
    }
    if (flags & RWF_DISABLED) colour = rwin_ScaleColour(0x60FFFFFF, window->alpha);
    if (window->style & 0x10) colour = rwin_PulseColour(window);
    rwin_DrawTexturePiece(window, texture, x, y, w, h, colour, 0, 1);
    if (window == rwin_GetHoverWindow()) {
        int ox = 0, oy = 0;
        rwin_WindowToScreen(window, &ox, &oy);
        primitive_DrawRect2D((float)ox, (float)oy, (float)(ox + window->width), (float)(oy + window->height),
                             rwin_ScaleColour(0xFFF0F0F0, window->alpha), 2.0f);
    }
}

void rwin_DrawRectOutline(RWin* window, int x, int y, int w, int h, uint32_t colour) {
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
    if (window) rwin_WindowToScreen(window, &x, &y);
    primitive_DrawColorQuad2D((float)x, (float)y, (float)w, 1.0f, colour);
    primitive_DrawColorQuad2D((float)(x + 1), (float)(y + h), (float)w, 1.0f, colour);
    primitive_DrawColorQuad2D((float)x, (float)(y + 1), 1.0f, (float)h, colour);
    primitive_DrawColorQuad2D((float)(x + w), (float)y, 1.0f, (float)h, colour);
}

void rwin_DrawLineRect(RWin* window, int x, int y, int w, int h, uint32_t colour) {
    if (window) rwin_WindowToScreen(window, &x, &y);
    primitive_DrawQuadUV((float)x, (float)y, (float)w, 1.0f, colour, 0, 0, 1, 1);
    primitive_DrawQuadUV((float)x, (float)(y + h), (float)w, 1.0f, colour, 0, 0, 1, 1);
    primitive_DrawQuadUV((float)x, (float)y, 1.0f, (float)h, colour, 0, 0, 1, 1);
    primitive_DrawQuadUV((float)(x + w), (float)y, 1.0f, (float)h, colour, 0, 0, 1, 1);
}

void rwin_DrawLine(RWin* window, int x1, int y1, int x2, int y2, uint32_t colour) {
    if (window) {
        rwin_WindowToScreen(window, &x1, &y1);
        rwin_WindowToScreen(window, &x2, &y2);
    }
    primitive_DrawLine2D((float)x1, (float)y1, (float)x2, (float)y2, colour, colour, 1.0f);
}

// ---------------------------------------------------------------- text

int rwin_GetTextSize(int slot, const char* text, int32_t* width, int32_t* height) {
    int w = 0, h = 0;
    RWinData* d = rwin_State();
    bool ok =
        d && slot >= 0 && slot < RWIN_FONT_SLOTS && fontmgr_GetTextExtent(d->fonts[slot], text ? text : "", 0, &w, &h);
    if (width) *width = ok ? w : 0;
    if (height) *height = ok ? h : 0;
    return ok;
}

namespace {
RWinWrapLayout wrapLayout;
char wrapBuffer[RWIN_WRAP_BUFFER];
char plainBuffer[RWIN_WRAP_BUFFER];  // a span of wrapBuffer without its markers

// Bytes of the colour-code marker at i, or 0 when none starts there.
int rwin_MarkerLength(const char* text, int i, int length) {
    if (text[i] != RWIN_COLOUR_MARKER || i + 2 >= length) return 0;
    char kind = text[i + 1];
    if (kind == 'c') return i + RWIN_COLOUR_MARKER_LENGTH <= length ? RWIN_COLOUR_MARKER_LENGTH : length - i;
    if (kind == 'b' || kind == 'd') return 2;
    return 0;
}

// The extent of buffer bytes [from, to) as drawn: markers take no room.
void rwin_MeasureSpan(int slot, int from, int to, int32_t* width, int32_t* height) {
    char* plain = plainBuffer;
    int n = 0;
    for (int k = from; k < to;) {
        if (int m = rwin_MarkerLength(wrapBuffer, k, to)) {
            k += m;
            continue;
        }
        plain[n++] = wrapBuffer[k++];
    }
    plain[n] = 0;
    rwin_GetTextSize(slot, plain, width, height);
}
}  // namespace

/*
rwin_WrapText

Breaks a text into lines no wider than the width, at blanks where it can and
inside an overlong word where it must, and at every newline. The lines point
into a static copy of the text, each terminated; the layout holds 256 lines
and the last one takes whatever is left. Colour-code markers are stepped over
whole so a line never breaks inside one.
*/
const RWinWrapLayout* rwin_WrapText(int slot, const char* text, int width, int height) {
    RWinWrapLayout& L = wrapLayout;
    memset(&L, 0, sizeof(L));
    wrapBuffer[0] = 0;
    if (!text) return &L;
    if (width <= 0) width = 65535;
    if (height <= 0) height = 65535;
    // Room is kept for the positions opened to cut overlong words (one per line).
    str_SafeCopy(wrapBuffer, text, RWIN_WRAP_BUFFER - RWIN_WRAP_LINES - 1);
    int length = (int)strlen(wrapBuffer);
    char scratch[RWIN_TEXT_SIZE * 4];
    int scratchLength = 0;
    int lineStart = 0, candidate = 0;

    auto rebuildScratch = [&](int upTo) {
        scratchLength = 0;
        for (int k = lineStart; k < upTo && scratchLength < (int)sizeof(scratch) - 1;) {
            if (int m = rwin_MarkerLength(wrapBuffer, k, length)) {
                k += m;
                continue;
            }
            if (wrapBuffer[k] != ' ') scratch[scratchLength++] = wrapBuffer[k];
            k++;
        }
        scratch[scratchLength] = 0;
    };
    auto endLine = [&](int at) {
        int32_t w, h;
        rwin_MeasureSpan(slot, lineStart, at, &w, &h);
        L.lines[L.lineCount] = &wrapBuffer[lineStart];
        L.widths[L.lineCount] = w;
        L.lineCount++;
        wrapBuffer[at] = 0;
        L.totalHeight += h;
        L.lineHeight = h;
        lineStart = candidate = at + 1;
        scratchLength = 0;
        scratch[0] = 0;
    };

    int i = 0;
    bool stopped = false;
    while (i < length) {
        if (L.totalHeight >= height || L.lineCount >= RWIN_WRAP_LINES - 1) {
            stopped = true;
            break;
        }
        if (int m = rwin_MarkerLength(wrapBuffer, i, length)) {
            i += m;
            continue;
        }
        char c = wrapBuffer[i];
        int32_t w, h;
        if (c == '\n') {
            rwin_MeasureSpan(slot, lineStart, i, &w, &h);
            if (w >= width && candidate > lineStart) {
                endLine(candidate);
                rebuildScratch(i);
                continue;  // the newline ends the next line too
            }
            endLine(i);
            i++;
        } else if (c == ' ') {
            rwin_MeasureSpan(slot, lineStart, i, &w, &h);
            if (w < width) {
                candidate = i;
                i++;
            } else if (candidate > lineStart) {
                endLine(candidate);
                rebuildScratch(i);
            } else {
                i++;
            }
        } else {
            if (scratchLength < (int)sizeof(scratch) - 1) {
                scratch[scratchLength++] = c;
                scratch[scratchLength] = 0;
            }
            rwin_GetTextSize(slot, scratch, &w, &h);
            if (w < width || scratchLength <= 1) {
                i++;
            } else if (candidate > lineStart) {
                endLine(candidate);
                rebuildScratch(i);
            } else {
                // No blank to break at: open a position before this character.
                memmove(&wrapBuffer[i + 1], &wrapBuffer[i], (size_t)(length - i + 1));
                length++;
                endLine(i);
                i++;
                rebuildScratch(i);
            }
        }
    }
    // The last words may not fit beside the ones before them.
    while (!stopped && candidate > lineStart && L.lineCount < RWIN_WRAP_LINES - 1) {
        int32_t w, h;
        rwin_MeasureSpan(slot, lineStart, length, &w, &h);
        if (w < width) break;
        endLine(candidate);
    }
    if (lineStart < length || L.lineCount == 0) {
        int32_t w, h;
        rwin_MeasureSpan(slot, lineStart, length, &w, &h);
        L.lines[L.lineCount] = &wrapBuffer[lineStart];
        L.widths[L.lineCount] = w;
        L.lineCount++;
        L.totalHeight += h;
        if (!L.lineHeight) L.lineHeight = h;
    }
    for (int k = 0; k < L.lineCount; k++)
        if (L.widths[k] > L.widest) L.widest = L.widths[k];
    return &L;
}

/*
rwin_DrawText

A text at a position relative to the window (NULL: the root), in the
window's alpha, aligned by the call's flags and styled by those and the
window's text flags.
*/
void rwin_DrawText(RWin* window, int slot, const char* text, int x, int y, uint32_t colour, uint32_t flags) {
    RWinData* d = rwin_State();
    if (!d || !text || !*text || slot < 0 || slot >= RWIN_FONT_SLOTS) return;
    RWin* w = rwin_OrRoot(window);
    if (w && rwin_IsLive(w)) colour = rwin_ScaleColour(colour, w->alpha);
    uint32_t all = flags | (w ? w->textFlags : 0);
    uint32_t style = 0;
    if (all & RWIN_TEXT_STYLE16)
        style = 16;
    else if (all & RWIN_TEXT_OUTLINE)
        style = FONT_OUTLINE;
    else if (all & RWIN_TEXT_SHADOW)
        style = FONT_SHADOW;
    rwin_WindowToScreen(w, &x, &y);
    if (flags & (RWIN_TEXT_CENTRE | RWIN_TEXT_RIGHT | RWIN_TEXT_VCENTRE | RWIN_TEXT_BOTTOM)) {
        int32_t tw, th;
        rwin_GetTextSize(slot, text, &tw, &th);
        if (flags & RWIN_TEXT_CENTRE)
            x -= tw / 2;
        else if (flags & RWIN_TEXT_RIGHT)
            x -= tw;
        if (flags & RWIN_TEXT_VCENTRE)
            y -= th / 2;
        else if (flags & RWIN_TEXT_BOTTOM)
            y -= th;
    }
    fontmgr_DrawText(d->fonts[slot], x, y, colour, text, style);
}

void rwin_DrawWrappedText(RWin* window, int slot, const char* text, int x, int y, int width, int height,
                          uint32_t colour, uint32_t flags) {
    const RWinWrapLayout* layout = rwin_WrapText(slot, text, width, height);
    if (flags & RWIN_TEXT_VCENTRE)
        y -= layout->totalHeight / 2;
    else if (flags & RWIN_TEXT_BOTTOM)
        y -= layout->totalHeight;
    for (int i = 0; i < layout->lineCount; i++)
        rwin_DrawText(window, slot, layout->lines[i], x, y + i * layout->lineHeight, colour, flags & 0x53);
}

int rwin_TextHitTest(int slot, const char* text, int x, int y, int pointX, int pointY) {
    RWinData* d = rwin_State();
    if (!d || slot < 0 || slot >= RWIN_FONT_SLOTS) return -1;
    return fontmgr_GetCharIndexAtPoint(d->fonts[slot], x, y, text ? text : "", 0, pointX, pointY);
}

void rwin_SetTextClipRect(RWin* window, int on, int left, int top, int right, int bottom) {
    if (!on) {
        font_SetTextClipRect(0, 0, 0, 0, 0);
        return;
    }
    rwin_WindowToScreen(window, &left, &top);
    rwin_WindowToScreen(window, &right, &bottom);
    font_SetTextClipRect(1, left, top, right, bottom);
}

void rwin_BeginTextLines(int slot, int x, int y, uint32_t colour, uint32_t flags) {
    RWinData* d = rwin_State();
    if (!d) return;
    d->lineFont = slot;
    d->lineX = x;
    d->lineY = y;
    d->lineColour = colour;
    d->lineFlags = flags;
}

int rwin_DrawTextLine(RWin* window, const char* text) {
    RWinData* d = rwin_State();
    if (!d || d->lineFont < 0 || d->lineFont >= RWIN_FONT_SLOTS) return 0;
    rwin_DrawText(window, d->lineFont, text, d->lineX, d->lineY, d->lineColour, d->lineFlags);
    int height = fontmgr_GetFontHeight(d->fonts[d->lineFont]);
    d->lineY += height;
    return height;
}

void rwin_GetTextLinePos(int32_t* x, int32_t* y) {
    RWinData* d = rwin_State();
    if (x) *x = d ? d->lineX : 0;
    if (y) *y = d ? d->lineY : 0;
}

/*
rwin_ShowMouseCursor

Counts shows and hides like the system's own cursor count; only the crossing
between 0 and -1 shows or hides the cursor, and the cursor is nudged a pixel
so that the change shows before the mouse next moves.
*/
int rwin_ShowMouseCursor(int show) {
    RWinData* d = rwin_State();
    if (!d) return 0;
    int before = d->cursorShowCount;
    d->cursorShowCount += show ? 1 : -1;
    POINT p = {0, 0};
    if (before == 0 && d->cursorShowCount == -1) {
        d3d_ShowCursor(0);
        if (GetCursorPos(&p)) {
            int clientX = 0, clientY = 0;
            rwin_GetCursorPos(&clientX, &clientY);
            RWin* root = rwin_Root();
            SetCursorPos(root && clientX < root->width ? p.x + 1 : p.x - 1, p.y);
        }
    } else if (before == -1 && d->cursorShowCount == 0) {
        d3d_ShowCursor(1);
        if (GetCursorPos(&p)) SetCursorPos(p.x > 0 ? p.x - 1 : 1, p.y);
    }
    return d->cursorShowCount;
}
