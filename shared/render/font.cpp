// Fonts of the renderer, least form (see font.h).
#include "shared/render/font.h"

int font_CreateBaseMaterial(void) { return 1; }
