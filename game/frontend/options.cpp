// The options module, least form (see options.h).
#include "game/frontend/options.h"

#include <cstring>

#include "shared/core/error.h"

namespace {
struct OptionsData {
    int initialised;
    int detailLevel;
    int textureDetail;
    OptionsDetailFn listeners[OPTIONS_MAX_LISTENERS];
    int listenerCount;
};
OptionsData options = {0, 2, 0, {}, 0};
}  // namespace

int options_Init(void) {
    options.initialised = 1;
    options.listenerCount = 0;
    return 1;
}

void options_Shutdown(void) {
    options.initialised = 0;
    options.listenerCount = 0;
}

int options_AddDetailListener(OptionsDetailFn listener) {
    if (options.listenerCount >= OPTIONS_MAX_LISTENERS) {
        REPORT(ERROR_LEVEL_WARNING, "options_AddDetailListener(): listener list full");
        return 0;
    }
    options.listeners[options.listenerCount++] = listener;
    return 1;
}

void options_SetDetailLevel(int level) {
    if (level < 0) level = 0;
    if (level > 3) level = 3;
    options.detailLevel = level;
    for (int i = 0; i < options.listenerCount; i++) options.listeners[i](level);
}

int options_GetDetailLevel(void) { return options.detailLevel; }
void options_SetTextureDetail(int value) { options.textureDetail = value; }
int options_GetTextureDetail(void) { return options.textureDetail; }
