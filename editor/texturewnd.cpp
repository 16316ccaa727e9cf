// The texture tool window in its least form (see texturewnd.h).
#include "editor/texturewnd.h"

namespace {
struct TextureWndData {
    int current;
    int brush;  // 0 reads as 1
};
TextureWndData xw;
}  // namespace

void texturewnd_Reset(void) { xw = TextureWndData{}; }

int texturewnd_SetCurrentTexture(int slot) {
    if (slot < 0 || slot >= TEXTUREWND_SLOTS) return 0;
    xw.current = slot;
    return 1;
}

int texturewnd_GetCurrentTexture(void) { return xw.current; }

void texturewnd_SetBrushSize(int size) {
    if (size == 1 || size == 3 || size == 5) xw.brush = size;
}

int texturewnd_GetBrushSize(void) { return xw.brush ? xw.brush : 1; }

int texturewnd_BrushOfCommand(int command) {
    switch (command) {
    case TEXTUREWND_CMD_BRUSH1: return 1;
    case TEXTUREWND_CMD_BRUSH3: return 3;
    case TEXTUREWND_CMD_BRUSH5: return 5;
    default: return 0;
    }
}
