// The options window's Graphics page: gamma, the render detail level, the
// display mode (switched at once and kept only when confirmed within 15
// seconds) and the language.
#pragma once
#include <cstdint>

struct RWin;

// The page's controls (ids under the page) and their global ids.
enum : int {
    OPTIONS_GFX_GAMMA = 1,
    OPTIONS_GFX_MODE = 3,
    OPTIONS_GFX_DETAIL = 5,
    OPTIONS_GFX_ALL_MODES = 13,
    OPTIONS_GFX_16BIT = 14,
    OPTIONS_GFX_LANGUAGE = 15,
};
constexpr int OPTIONS_GFX_MODE_GLOBAL_ID = 105;
constexpr int OPTIONS_GFX_DETAIL_GLOBAL_ID = 142;
constexpr int OPTIONS_GFX_LANGUAGE_GLOBAL_ID = 129;
// Option flags A: list every display mode; list 16-bit modes instead of the others.
constexpr uint32_t OPTIONS_FLAG_ALL_MODES = 0x20;
constexpr uint32_t OPTIONS_FLAG_16BIT_MODES = 0x40;
// How long a new display mode waits for its confirmation, in 10 ms ticks.
constexpr int OPTIONS_MODE_CONFIRM_TICKS = 1500;
// Texture memory the detail slider needs (the device's own unit).
constexpr uint32_t OPTIONS_DETAIL_MIN_TEXTURE_MEMORY = 67;

// What the page asks of the device; tests stand in for other cards. Null
// entries keep the device layer's own.
struct OptionsVideoHooks {
    int (*modeCount)(void);
    void (*getMode)(int index, int32_t* width, int32_t* height, int32_t* depth);
    int (*currentMode)(void);
    int (*setDisplayMode)(int index);  // 1 when switched
    void (*setGamma)(float red, float green, float blue);
    int (*canSetGamma)(void);
    uint32_t (*textureMemory)(void);  // 0 without a device
};
void options_SetVideoHooks(const OptionsVideoHooks* hooks);  // null restores all

void options_FillResolutionCombo(RWin* page);
void options_DisplayModeAnswer(int32_t answer);
void options_DisplayModeAnswerAndClose(int32_t answer);
// The display mode a confirmation waits for, or -1.
int options_GetPendingDisplayMode(void);
