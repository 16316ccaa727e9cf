/*
optionsgraphics.cpp

The Graphics page of the options window (see optionsgraphics.h).

Gamma and detail are previewed as the sliders move and undone by EXIT.
A new display mode is switched to at once and then waits in a timed box:
kept when the player answers, put back when the player refuses or the time
runs out. The box's time is counted in game ticks, which run whether or
not the window has the focus, so a mode the player cannot see is never kept.
A switch the device refuses puts the window tree back at once and says so.
*/
#include "game/frontend/optionsgraphics.h"
#include "game/frontend/imports.h"
#include "game/frontend/options.h"
#include "game/play/imports.h"  // the main states

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/ui/rwin.h"
#include "game/ui/rwinbutton.h"
#include "game/ui/rwincombo.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinint.h"
#include "game/ui/rwinlabel.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwintab.h"
#include "game/ui/rwinutil.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/desc.h"
#include "shared/data/playerprofile.h"
#include "shared/render/d3d.h"

namespace {

// Text ids.
constexpr int kDetailLabel = 79, kGammaLabel = 80;
constexpr int kAllModesText = 290, kSixteenBitText = 291;
constexpr int kModeLabel = 633, kGammaHint = 634, kDetailHint = 635, kDetailRestart = 636;
constexpr int kModeComboText = 632;
constexpr int kConfirmText = 819, kConfirmTitle = 820;
// Answer compares with this value alone, so a refusal, a timeout or any other number means going
// back.
constexpr int32_t kKeepAnswer = 1002;  // the timed box's first button
constexpr int kLanguageLabel = 958, kLanguageMissing = 959, kLanguageTitle = 960;
// Indexed by detail level 0 to 2, the same range as the detail slider. Draw maps a level outside
// it to entry 0.
constexpr int kLevelNames[3] = {1723, 1724, 1725};

constexpr int kFont = 5;
constexpr uint32_t kLabelColour = 0xFF1B3247u;
constexpr uint32_t kValueColour = 0xFF645032u;
constexpr uint32_t kCentred = RWIN_TEXT_CENTRE | RWIN_TEXT_VCENTRE;
constexpr const char* kSliderBitmap = "Slider_interface.tga";
constexpr const char* kCheckBitmap = "interface_checkbox.tga";
constexpr const char* kComboBitmap = "COMBO_EDIT_BOX.TGA";
constexpr int kGammaMin = 25, kGammaMax = 200, kGammaDefault = 100;
constexpr int kDetailDefault = 2;
// Each decoration starts 13 pixels above its slider (24 - 11 and 74 - 61), so these values must
// move together with kGammaY and kDetailY.
constexpr int kGammaDecoY = 11, kDetailDecoY = 61;
constexpr int kSliderX = 105, kSliderWidth = 354, kSliderHeight = 16, kGammaY = 24, kDetailY = 74;
constexpr uint32_t kGammaCaps = 0x20000u | 0x100000u;  // full-screen gamma ramp, calibration

constexpr int kLanguages = 8;
// The two tables run in parallel, and the shared index is also the language number kept in the
// profile. Reordering one table would pair names with the wrong files; reordering both would
// change what a stored number means.
const char* const kLanguageNames[kLanguages] = {"English", "French",  "Italian",  "German",
                                                "Spanish", "Chinese", "Japanese", "Korean"};
const char* const kLanguageCodes[kLanguages] = {"txt", "frn", "itl", "grm", "spn", "chi", "jap", "kor"};

// Display sizes listed unless every mode is asked for.
struct Size {
    int32_t width, height;
};
constexpr Size kStandardSizes[] = {{800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};

// One record serves the page and the confirmation callbacks. The callbacks receive only the
// answer, so the modes they need have to be kept here rather than in the page's window.
struct GraphicsData {
    int savedDetail;   // the detail level when the page was made, for EXIT
    int gammaPreview;  // what the screen shows now
    int pendingMode;   // the mode a confirmation waits for, -1 none
    int previousMode;  // the mode to go back to
};
GraphicsData graphics = {2, 100, -1, -1};

// The device layer's own answers.
int DeviceModeCount(void) {
    const DeviceRecord* device = d3d_GetCurrentDeviceRecord();
    return device ? device->modeCount : 0;
}
// The outputs are zeroed before the index is checked, so a bad index or a missing device yields 0
// x 0 x 0. options_FillResolutionCombo passes uninitialised variables, so a replacement hook must
// likewise write all three.
void DeviceGetMode(int index, int32_t* width, int32_t* height, int32_t* depth) {
    const DeviceRecord* device = d3d_GetCurrentDeviceRecord();
    *width = *height = *depth = 0;
    if (!device || index < 0 || index >= device->modeCount) return;
    *width = device->modes[index].width;
    *height = device->modes[index].height;
    *depth = device->modes[index].bitsPerPixel;
}
void DeviceSetGamma(float red, float green, float blue) { d3d_SetGamma(red, green, blue, 0); }
// Either capability bit is enough. When neither is set, Create hides the gamma slider.
int DeviceCanSetGamma(void) { return (d3d_GetData()->caps.Caps2 & kGammaCaps) != 0; }
// Without a device the result 0 falls below OPTIONS_DETAIL_MIN_TEXTURE_MEMORY, so Create takes the
// low-detail branch.
uint32_t DeviceTextureMemory(void) {
    IDirect3DDevice8* device = d3d_GetData()->device;
    return device ? device->GetAvailableTextureMem() : 0;
}
// Filled by position, so the order must follow the members of OptionsVideoHooks.
const OptionsVideoHooks kDeviceHooks = {DeviceModeCount,    DeviceGetMode,  d3d_GetCurrentDisplayMode,
                                        d3d_SetDisplayMode, DeviceSetGamma, DeviceCanSetGamma,
                                        DeviceTextureMemory};
// No entry here is ever null: options_SetVideoHooks fills gaps from kDeviceHooks, which is why the
// page calls the hooks without testing them.
OptionsVideoHooks hooks = kDeviceHooks;

// Turns a missing text into an empty string, so the result can go straight into a %s or a copy.
const char* Text(int id) {
    const char* text = text_GetText(id);
    return text ? text : "";
}

// A missing slider reads as 0, which cannot be told from a real position 0. Callers for whom that
// matters must look for the window first, as Store does for gamma.
int Slider(RWin* page, int id) {
    RWin* slider = rwin_GetChildByID(page, id);
    return slider ? (int)rwin_SendMessage(slider, RWM_SL_GETPOS, 0, 0) : 0;
}
void SetSlider(RWin* page, int id, int value) {
    if (RWin* slider = rwin_GetChildByID(page, id)) rwin_SendMessage(slider, RWM_SL_SETPOS, 0, value);
}
// Returns the data number attached to the selected row, not the row itself. For the mode list that
// is the device's mode index, which differs from the row once modes are filtered out. The fallback
// covers both a missing combo and an empty selection.
int ComboChoice(RWin* page, int id, int fallback) {
    RWin* combo = rwin_GetChildByID(page, id);
    if (!combo) return fallback;
    int sel = (int)rwin_SendMessage(combo, RWM_CB_GETSEL, 0, 0);
    return sel < 0 ? fallback : (int)rwin_SendMessage(combo, RWM_CB_GETDATA, sel, 0);
}

void EnableApply(RWin* page) {
    if (page->parent) rwin_SendMessage(page->parent, RWM_TC_ENABLEAPPLY, 0, 0);
}

// Changes only the screen. The configured gamma stays as it was until Store passes the slider's
// value to setGamma, and that difference is what lets Exit undo a preview. All three channels get
// the same factor, for example 1.5 for 150 percent, so colours are not tinted.
void PreviewGamma(int percent) {
    graphics.gammaPreview = percent;
    float g = (float)percent / 100.0f;
    hooks.setGamma(g, g, g);
}

// The descriptor is cleared first, so a null bitmap or a text id of 0 leaves that string empty.
// The result may be null, and callers check it before using the control.
RWin* MakeControl(RWin* page, int kind, int id, int globalId, uint32_t flags, int x, int y, int w, int h,
                  const char* bitmap, int text) {
    RWinDesc desc;
    memset(&desc, 0, sizeof(desc));
    desc.parent = page;
    desc.id = id;
    desc.globalId = globalId;
    desc.flags = flags;
    desc.font = kFont;
    desc.textColour = kValueColour;
    desc.x = x;
    desc.y = y;
    desc.width = w;
    desc.height = h;
    if (bitmap) str_SafeCopy(desc.bitmap, bitmap, sizeof(desc.bitmap));
    if (text) str_SafeCopy(desc.text, Text(text), sizeof(desc.text));
    return rwin_CreateWindow(kind, &desc);
}

void FillLanguages(RWin* page) {
    RWin* combo = rwin_GetChildByID(page, OPTIONS_GFX_LANGUAGE);
    if (!combo) return;
    rwin_SendMessage(combo, RWM_CB_CLEAR, 0, 0);
    for (int i = 0; i < kLanguages; i++) {
        int index = (int)rwin_SendMessage(combo, RWM_CB_ADDITEM, (int64_t)(intptr_t)kLanguageNames[i], 0);
        rwin_SendMessage(combo, RWM_CB_SETDATA, index, i);
    }
    // The language number is used directly as a row, which works because the rows are added in
    // table order with none left out.
    rwin_SendMessage(combo, RWM_CB_SETSEL, playerprofile_GetLanguage(), 0);
}

// Builds the controls in an order that matters at the end: the check boxes must exist and be set
// before the mode list is filled, because options_FillResolutionCombo reads its filters from them.
void Create(RWin* page) {
    int gamma = frontendimports_Get()->getGamma();
    RWin* slider = MakeControl(page, RWIN_KIND_SLIDER, OPTIONS_GFX_GAMMA, 0, RWF_VISIBLE, kSliderX, kGammaY,
                               kSliderWidth, kSliderHeight, kSliderBitmap, 0);
    if (slider) {
        rwin_SendMessage(slider, RWM_SL_SETRANGE, 0, rwin_SliderRange(kGammaMin, kGammaMax));
        rwin_SendMessage(slider, RWM_SL_SETPOS, 0, gamma);
        // The slider is hidden, not left out, so it still holds the configured gamma and Store
        // still finds a position to read. Draw leaves out its label and decoration while it is
        // hidden.
        if (!hooks.canSetGamma()) rwin_ShowWindow(slider, RWIN_HIDE);
    }
    graphics.gammaPreview = gamma;
    slider = MakeControl(page, RWIN_KIND_SLIDER, OPTIONS_GFX_DETAIL, OPTIONS_GFX_DETAIL_GLOBAL_ID,
                         RWF_VISIBLE | RWF_KEEPSIZE, kSliderX, kDetailY, kSliderWidth, kSliderHeight, kSliderBitmap, 0);
    if (slider) {
        rwin_SendMessage(slider, RWM_SL_SETRANGE, 0, rwin_SliderRange(0, 2));
        if (hooks.textureMemory() >= OPTIONS_DETAIL_MIN_TEXTURE_MEMORY) {
            int level = options_GetDetailLevel();
            // The stored level may exceed the slider's range, so anything above 2 is shown as 2.
            rwin_SendMessage(slider, RWM_SL_SETPOS, 0, level > 2 ? 2 : level);
        } else {
            // Without the memory for better textures the level stays low.
            options_SetDetailLevel(0);
            options_SetDetailLocked(1);
            rwin_ShowWindow(slider, RWIN_HIDE);
        }
    }
    uint32_t flags = playerprofile_GetCurrent()->optionsA;
    MakeControl(page, RWIN_KIND_CHECKBOX, OPTIONS_GFX_ALL_MODES, 0, RWF_VISIBLE, 200, 220, 60, 20, kCheckBitmap,
                kAllModesText);
    MakeControl(page, RWIN_KIND_CHECKBOX, OPTIONS_GFX_16BIT, 0, RWF_VISIBLE, 200, 250, 60, 20, kCheckBitmap,
                kSixteenBitText);
    rwin_SetCheck(page, OPTIONS_GFX_ALL_MODES, (flags & OPTIONS_FLAG_ALL_MODES) != 0);
    rwin_SetCheck(page, OPTIONS_GFX_16BIT, (flags & OPTIONS_FLAG_16BIT_MODES) != 0);
    // Other languages come with their text files; until then the choice stays closed.
    RWin* language = MakeControl(page, RWIN_KIND_COMBOBOX, OPTIONS_GFX_LANGUAGE, OPTIONS_GFX_LANGUAGE_GLOBAL_ID,
                                 RWF_VISIBLE | RWF_DISABLED, 260, 120, 150, 150, kComboBitmap, kLanguageLabel);
    if (language) language->backgroundColour = 0x80000000u;
    int32_t lineHeight = 0, width = 0;
    // The sample has a capital and a descender, so its height covers a full text line. 30 is used
    // if the font gives no height.
    rwin_GetTextSize(kFont, "Ag", &width, &lineHeight);
    RWin* mode = MakeControl(page, RWIN_KIND_COMBOBOX, OPTIONS_GFX_MODE, OPTIONS_GFX_MODE_GLOBAL_ID, RWF_VISIBLE, 260,
                             190, 150, lineHeight > 0 ? lineHeight : 30, kComboBitmap, kModeComboText);
    if (mode) mode->backgroundColour = 0xFF000000u;
    FillLanguages(page);
    options_FillResolutionCombo(page);
    // Read last, so that a level forced to 0 above counts as the starting point, and neither Exit
    // nor Store takes it for a change by the player.
    graphics.savedDetail = options_GetDetailLevel();
}

// Swaps the tab window's OK button for OPTIONS_BUTTON_MODE_OK while the chosen mode differs from
// the configured one. That button makes Store leave the window open until the confirmation is
// answered. Choosing the configured mode again brings the normal OK back.
void ModeChosen(RWin* page) {
    EnableApply(page);
    RWin* tabs = page->parent;
    if (!tabs) return;
    bool same = ComboChoice(page, OPTIONS_GFX_MODE, -1) == frontendimports_Get()->getVideoMode();
    rwin_ShowChild(tabs, RWIN_TC_OK, same ? RWIN_SHOW : RWIN_HIDE);
    rwin_ShowChild(tabs, OPTIONS_BUTTON_MODE_OK, same ? RWIN_HIDE : RWIN_SHOW);
}

// Changes the language only if both of its files exist; for French these are globaltext.frn and
// description.frn. Otherwise the profile keeps its language and a message names the wanted and the
// current one. An unchanged or out-of-range choice returns before any of this.
void StoreLanguage(RWin* page) {
    int chosen = ComboChoice(page, OPTIONS_GFX_LANGUAGE, playerprofile_GetLanguage());
    int current = playerprofile_GetLanguage();
    if (chosen == current || chosen < 0 || chosen >= kLanguages) return;
    char text[64], desc[64];
    str_SafeSprintf(text, sizeof(text), "globaltext.%s", kLanguageCodes[chosen]);
    str_SafeSprintf(desc, sizeof(desc), "description.%s", kLanguageCodes[chosen]);
    if (file_Exists(text) && file_Exists(desc)) {
        // Set before the two calls below, so that they already run with the new language.
        playerprofile_SetLanguage(chosen);
        text_SetDebugMode(0);
        desc_Init(0);
    } else {
        text_SetDebugMode(0);
        char message[512];
        const char* from = current >= 0 && current < kLanguages ? kLanguageNames[current] : "";
        str_FormatPositional(message, sizeof(message), Text(kLanguageMissing), 2, kLanguageNames[chosen], from);
        rwin_MessageBox(nullptr, message, Text(kLanguageTitle), RWIN_MB_OK, nullptr);
    }
    if (RWin* combo = rwin_GetChildByID(page, OPTIONS_GFX_LANGUAGE))
        rwin_SendMessage(combo, RWM_CB_CLOSEDROPDOWN, 0, 0);
}

// Switches to the mode and opens the confirmation; a refused switch goes back
// at once.
void SwitchMode(int mode, RWinResultFn answer) {
    // Taken before anything is switched, as it is the mode to return to on a refusal by the device
    // or the player.
    int current = frontendimports_Get()->getVideoMode();
    rwin_ApplyDisplayMode(mode);
    if (hooks.setDisplayMode(mode) == 1) {
        // Both modes are recorded before the box opens, because the answer callback takes them
        // from here.
        graphics.pendingMode = mode;
        graphics.previousMode = current;
        rwin_TimedMessageBox(nullptr, Text(kConfirmText), Text(kConfirmTitle), RWIN_MB_KEEPREVERT, answer,
                             OPTIONS_MODE_CONFIRM_TICKS);
        return;
    }
    REPORT(ERROR_LEVEL_WARNING, "The display refused mode %i; staying with mode %i", mode, current);
    rwin_ApplyDisplayMode(current);
    // Runs the normal answer path without a box. The refused mode was never made pending, so with
    // no earlier one waiting Answer leaves the device alone. The callback still refills the mode
    // list and, in its closing form, destroys the options window.
    answer(RWIN_MB_ANSWER_TIMEOUT);
}

// Takes over the page's settings, saves the profiles and starts a mode switch if one was chosen.
// The new mode is not made the configured one here; that happens in Answer once the player keeps
// it.
void Store(RWin* page, int command) {
    PlayerProfile* profile = playerprofile_GetCurrent();
    // Only the page's own two bits are cleared, as the same word holds other options. With 0xE0
    // stored and just "all modes" checked, 0xE0 becomes 0x80 and then 0xA0.
    uint32_t flags = profile->optionsA & ~(OPTIONS_FLAG_ALL_MODES | OPTIONS_FLAG_16BIT_MODES);
    if (rwin_GetCheck(page, OPTIONS_GFX_ALL_MODES) == 1) flags |= OPTIONS_FLAG_ALL_MODES;
    if (rwin_GetCheck(page, OPTIONS_GFX_16BIT) == 1) flags |= OPTIONS_FLAG_16BIT_MODES;
    profile->optionsA = flags;
    // Slider would return 0 for a missing control, and that would be stored as the gamma.
    if (rwin_GetChildByID(page, OPTIONS_GFX_GAMMA)) frontendimports_Get()->setGamma(Slider(page, OPTIONS_GFX_GAMMA));
    options_SetDetailLevel(Slider(page, OPTIONS_GFX_DETAIL));
    if (command == RWIN_TC_OK) StoreLanguage(page);
    int chosen = ComboChoice(page, OPTIONS_GFX_MODE, -1);
    int current = frontendimports_Get()->getVideoMode();
    bool closeAfter = command == OPTIONS_BUTTON_MODE_OK;
    // With OPTIONS_BUTTON_MODE_OK the window closes through the answer callback if the mode
    // changes, and directly if it does not. Either way the page may be gone after this statement,
    // so nothing below may use it.
    if (chosen >= 0 && chosen != current)
        SwitchMode(chosen, closeAfter ? options_DisplayModeAnswerAndClose : options_DisplayModeAnswer);
    else if (closeAfter)
        if (RWin* tabs = page->parent) rwin_DestroyWindow(tabs);
    playerprofile_SaveAllProfiles();
    // Compares with the level at creation or at the last store. Opened at 2 and stored at 1, the
    // page shows the restart message once and remembers 1; storing again stays silent, and a later
    // EXIT returns to 1, not 2.
    if (options_GetDetailLevel() != graphics.savedDetail) {
        graphics.savedDetail = options_GetDetailLevel();
        rwin_MessageBox(nullptr, Text(kDetailRestart), "", RWIN_MB_OK, nullptr);
    }
}

// Undoes the previews by comparing with the configured values. After a store these already match
// the sliders, so nothing is reverted.
void Exit(RWin* page) {
    int configured = frontendimports_Get()->getGamma();
    graphics.gammaPreview = Slider(page, OPTIONS_GFX_GAMMA);
    if (graphics.gammaPreview != configured) PreviewGamma(configured);
    if (options_GetDetailLevel() != graphics.savedDetail) options_SetDetailLevel(graphics.savedDetail);
}

void Defaults(RWin* page) {
    SetSlider(page, OPTIONS_GFX_GAMMA, kGammaDefault);
    SetSlider(page, OPTIONS_GFX_DETAIL, kDetailDefault);
    // Refilling moves the selection back to the configured mode if it is listed, so Store then
    // sees no mode change and opens no confirmation.
    options_FillResolutionCombo(page);
    Store(page, RWIN_TC_OK);
    PreviewGamma(Slider(page, OPTIONS_GFX_GAMMA));
}

// Receives the page's own control ids as well as the buttons of the tab window. OK and EXIT act
// even when the page is hidden, whereas the defaults apply only to the page being shown.
void Command(RWin* page, int64_t id) {
    switch (id) {
    case OPTIONS_GFX_GAMMA:
        PreviewGamma(Slider(page, OPTIONS_GFX_GAMMA));
        EnableApply(page);
        break;
    case OPTIONS_GFX_MODE: ModeChosen(page); break;
    case OPTIONS_GFX_DETAIL:
        // The level takes effect while the slider moves; graphics.savedDetail is left alone so
        // that Exit can restore it.
        options_SetDetailLevel(Slider(page, OPTIONS_GFX_DETAIL));
        EnableApply(page);
        break;
    case OPTIONS_GFX_ALL_MODES:
    case OPTIONS_GFX_16BIT:
        options_FillResolutionCombo(page);
        EnableApply(page);
        break;
    case OPTIONS_GFX_LANGUAGE:
        if (ComboChoice(page, OPTIONS_GFX_LANGUAGE, -1) != playerprofile_GetLanguage()) EnableApply(page);
        break;
    case RWIN_TC_OK:
    case OPTIONS_BUTTON_MODE_OK: Store(page, (int)id); break;
    case RWIN_TC_EXIT: Exit(page); break;
    case OPTIONS_BUTTON_DEFAULTS:
        if (rwin_IsShown(page)) Defaults(page);
        break;
    default: break;
    }
}

void Draw(RWin* page) {
    char line[RWIN_TEXT_SIZE];
    int32_t width = 0, height = 0, depth = 0;
    // This is the configured mode, not the one selected in the list. While a new mode awaits its
    // confirmation, the line still names the old one.
    hooks.getMode(frontendimports_Get()->getVideoMode(), &width, &height, &depth);
    rwin_DrawText(page, kFont, Text(kModeLabel), 40, 170, kLabelColour, 0);
    str_SafeSprintf(line, sizeof(line), "%d x %d x %d", width, height, depth);
    rwin_DrawText(page, kFont, line, 260, 170, kValueColour, 0);
    rwin_DrawText(page, kFont, Text(kGammaHint), 40, 190, kLabelColour, 0);
    rwin_DrawText(page, kFont, Text(kLanguageLabel), 150, 120, kLabelColour, 0);
    RWin* gamma = rwin_GetChildByID(page, OPTIONS_GFX_GAMMA);
    if (gamma && rwin_IsShown(gamma)) {
        str_SafeSprintf(line, sizeof(line), "%s %.2f", Text(kGammaLabel), Slider(page, OPTIONS_GFX_GAMMA) / 100.0);
        rwin_DrawText(page, kFont, line, page->width / 2, 10, kLabelColour, kCentred);
    }
    int level = Slider(page, OPTIONS_GFX_DETAIL);
    str_SafeSprintf(line, sizeof(line), "%s %s", Text(kDetailLabel),
                    Text(kLevelNames[level < 0 || level > 2 ? 0 : level]));
    rwin_DrawText(page, kFont, line, page->width / 2, 60, kLabelColour, kCentred);
    rwin_DrawText(page, kFont, Text(kDetailHint), page->width / 2, 156, kLabelColour, kCentred);
    RWinBitmapSlot* deco = options_GetSliderDecoration();
    const int sliders[2][2] = {{OPTIONS_GFX_GAMMA, kGammaDecoY}, {OPTIONS_GFX_DETAIL, kDetailDecoY}};
    for (const auto& slider : sliders) {
        RWin* w = rwin_GetChildByID(page, slider[0]);
        if (deco && w && rwin_IsShown(w))
            rwin_DrawBitmap(page, kSliderX, slider[1], kSliderWidth, deco->height, deco, 0xFFFFFFFFu);
    }
}

// After the answer: the pause of an options window opened in a mission ends.
void AfterAnswer(void) {
    // Looked up by global id because the options window may have been closed before the answer
    // arrives. Refilling puts the selection back on the mode that is now configured.
    RWin* combo = rwin_FindWindowByGlobalID(OPTIONS_GFX_MODE_GLOBAL_ID);
    if (combo) options_FillResolutionCombo(combo->parent);
    if (frontendimports_Get()->getState() == MAIN_STATE_MISSION && options_IsOpen())
        frontendimports_Get()->setPaused(0);
}

// Settles a pending switch. Going from mode 3 to mode 7 leaves pendingMode 7 and previousMode 3:
// keeping it stores the mode the device reports as current, while any other answer returns windows
// and device to 3. The configured mode needs no repair then, since it was never changed.
void Answer(int32_t answer) {
    int mode = graphics.pendingMode;
    // Cleared before the answer is acted on, so a repeated refusal finds -1 and switches nothing.
    graphics.pendingMode = -1;
    if (answer == kKeepAnswer) {
        frontendimports_Get()->setVideoMode(hooks.currentMode());
        return;
    }
    int back = graphics.previousMode >= 0 ? graphics.previousMode : frontendimports_Get()->getVideoMode();
    if (mode >= 0 && mode != back) {
        rwin_ApplyDisplayMode(back);
        hooks.setDisplayMode(back);
    }
}
}  // namespace

// Works on a copy, so the caller's structure need not outlive the call, and the active table is
// replaced only when it is complete.
void options_SetVideoHooks(const OptionsVideoHooks* h) {
    OptionsVideoHooks next = h ? *h : kDeviceHooks;
    if (!next.modeCount) next.modeCount = kDeviceHooks.modeCount;
    if (!next.getMode) next.getMode = kDeviceHooks.getMode;
    if (!next.currentMode) next.currentMode = kDeviceHooks.currentMode;
    if (!next.setDisplayMode) next.setDisplayMode = kDeviceHooks.setDisplayMode;
    if (!next.setGamma) next.setGamma = kDeviceHooks.setGamma;
    if (!next.canSetGamma) next.canSetGamma = kDeviceHooks.canSetGamma;
    if (!next.textureMemory) next.textureMemory = kDeviceHooks.textureMemory;
    hooks = next;
}

int options_GetPendingDisplayMode(void) { return graphics.pendingMode; }

/*
options_FillResolutionCombo

Lists the modes the check boxes ask for, then selects the configured mode,
or the listed mode nearest to its size when it is not listed.
*/
void options_FillResolutionCombo(RWin* page) {
    if (!page) return;
    RWin* combo = rwin_GetChildByID(page, OPTIONS_GFX_MODE);
    if (!combo) return;
    rwin_SendMessage(combo, RWM_CB_CLEAR, 0, 0);
    bool all = rwin_GetCheck(page, OPTIONS_GFX_ALL_MODES) == 1;
    bool sixteen = rwin_GetCheck(page, OPTIONS_GFX_16BIT) == 1;
    int count = hooks.modeCount();
    for (int i = 0; i < count; i++) {
        int32_t width, height, depth;
        hooks.getMode(i, &width, &height, &depth);
        if (!all) {
            bool standard = false;
            // Width and height must both match exactly; a wide mode such as 1280 x 720 appears
            // only with the "all modes" box checked.
            for (const Size& size : kStandardSizes) standard |= size.width == width && size.height == height;
            if (!standard) continue;
        }
        // With the box checked only 16-bit modes pass; without it every other depth does.
        if ((depth == 16) != sixteen) continue;
        char text[64];
        str_SafeSprintf(text, sizeof(text), "%i x %i x %i", width, height, depth);
        int index = (int)rwin_SendMessage(combo, RWM_CB_ADDITEM, (int64_t)(intptr_t)text, 0);
        // Rows skip the filtered modes, so each one carries its device mode index for ComboChoice
        // and the search below.
        rwin_SendMessage(combo, RWM_CB_SETDATA, index, i);
    }
    // Selects the first row as a starting point, before the configured mode is looked for.
    rwin_SendMessage(combo, RWM_CB_SETSEL, 0, 0);
    int current = frontendimports_Get()->getVideoMode();
    if (rwin_SendMessage(combo, RWM_CB_SELECTBYDATA, current, 0) == 0) return;
    int32_t width, height, depth;
    hooks.getMode(current, &width, &height, &depth);
    int items = (int)rwin_SendMessage(combo, RWM_CB_GETCOUNT, 0, 0);
    int best = -1, bestDistance = 0;
    for (int item = 0; item < items; item++) {
        int32_t w, h, d;
        hooks.getMode((int)rwin_SendMessage(combo, RWM_CB_GETDATA, item, 0), &w, &h, &d);
        // Distance is the sum of the differences in width and height. For a configured 1152 x 864,
        // 1024 x 768 scores 128 + 96 = 224 and 1280 x 1024 scores 128 + 160 = 288, so the smaller
        // mode is chosen. On a tie the earlier row stays, and an empty list selects nothing.
        int distance = abs(w - width) + abs(h - height);
        if (best < 0 || distance < bestDistance) {
            best = item;
            bestDistance = distance;
        }
    }
    if (best >= 0) rwin_SendMessage(combo, RWM_CB_SETSEL, best, 0);
}

void options_DisplayModeAnswer(int32_t answer) {
    Answer(answer);
    AfterAnswer();
}

void options_DisplayModeAnswerAndClose(int32_t answer) {
    Answer(answer);
    AfterAnswer();
    // Comes last because AfterAnswer needs the window still open: it refills the list in it and
    // ends the pause only if options_IsOpen says so.
    if (RWin* tabs = rwin_FindWindowByGlobalID(OPTIONS_GLOBAL_ID)) rwin_DestroyWindow(tabs);
}

int64_t options_GraphicsPageProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: Create(window); break;
    case RWM_DRAW: Draw(window); break;
    case RWM_COMMAND: Command(window, a); break;
    case RWM_SHOW:
        if (a == RWIN_SHOW) options_ShowPageButtons(window, 1);
        break;
    default: break;
    }
    // Handled messages are passed on too, so the default processing runs after the page's own.
    return rwin_DefWindowProc(window, message, a, b);
}
