/*
options.cpp

The detail level with its listeners, and the options window (see options.h).

The window is built from tables: the tab pictures and tooltips, the button
row and the Game Play page's check boxes with the profile bit each edits.
Nothing reaches the profile until a page is told to store (OK, APPLY or the
page's defaults); EXIT leaves the profile as it was. A page may be told by
the tab control while the control is being destroyed, so a page never keeps
a pointer to the control: it asks its parent each time.
*/
#include "game/frontend/options.h"
#include "game/frontend/imports.h"
#include "game/play/imports.h"  // the main states
#include "game/play/missionsetup.h"

#include <cstdio>
#include <cstring>

#include "game/ui/rwin.h"
#include "game/ui/rwinbutton.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinlabel.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwintab.h"
#include "game/ui/rwinutil.h"
#include "shared/core/error.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/playerprofile.h"
#include "shared/render/texturemgr.h"

namespace {
// Module state kept apart from the player profile: the level and texture detail in force, and the
// callbacks told of a level change. Only the first listenerCount entries of listeners are
// meaningful, so setting the count to 0 is enough to forget them all.
struct OptionsData {
    int initialised;
    int detailLevel;
    int textureDetail;
    int locked;
    OptionsDetailFn listeners[OPTIONS_MAX_LISTENERS];
    int listenerCount;
};
// Starts at level 2 with texture detail 0, the pair that kLevelTextureDetail gives for high (index
// 2 holds 0). Change one starting value and the other has to follow.
OptionsData options = {0, 2, 0, 0, {}, 0};
// Texture mip levels skipped for the detail levels low, medium and high.
constexpr int kLevelTextureDetail[3] = {2, 1, 0};

// The window.
constexpr const char* kWindowBitmap = "Options_BG.tga";
constexpr uint32_t kWindowBackground = 0xE7202020u;
constexpr uint32_t kWindowText = 0xFF645032u;
constexpr int kWindowFont = 8;
constexpr int kSlideTicks = 25;
constexpr int kSlideFromTop = 1;
// The window's size while its picture is missing.
constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 540;

// The pages' place in the window.
constexpr int kPageX = 120, kPageY = 132, kPageWidth = 562, kPageHeight = 342;

struct PageSpec {
    RWinProc proc;
    const char* tabBitmap;
    int tabX;
    int name, tooltip;  // text ids
};
// The row order is a contract: pages are added to the tab control in this order, and
// options_DressButtons finds the tab of row i as child i + 1, so the Audio row (index 2) belongs
// to child 3. The order also matches the OPTIONS_PAGE_ constants.
const PageSpec kPages[OPTIONS_PAGES] = {
    {options_GamePlayPageProc, "Options_Tab_GamePlay.tga", 103, 84, 84},
    {options_GraphicsPageProc, "Options_Tab_Graphics.tga", 256, 83, 83},
    {options_AudioPageProc, "Options_Tab_Audio.tga", 404, 85, 85},
    {options_InfoPageProc, "Options_Tab_Info.tga", 553, 82, 82},
};
constexpr int kTabY = 55;
constexpr uint32_t kTabText = 0xFFF0E0B0u;  // light on the dark tab pictures

// The button row: four columns over the window.
constexpr const char* kButtonBitmap = "button_small.tga";
// Used only while the extra buttons are being created; options_DressButtons then puts
// kButtonBitmap on each button it finds.
constexpr const char* kButtonFirstBitmap = "dmgbutton.tga";
constexpr uint32_t kButtonCaptionColour = 0xFFC86414u;
constexpr int kButtonColumns = 4, kButtonMargin = 102, kButtonY = 478;
constexpr int kButtonStyle = RWIN_BS_PULSEHOVER;
struct ButtonSpec {
    int id, text, column;
};
// Some rows share a column on purpose. APPLY and UPDATE both sit in column 2, DEFAULTS and SYSINFO
// both in column 3, and options_ShowPageButtons shows at most one of each pair. The mode OK button
// lies over the plain OK in column 1 and is created hidden.
const ButtonSpec kButtons[] = {
    {RWIN_TC_OK, TEXT_BUTTON_OK_ID, 1},
    {RWIN_TC_APPLY, 31, 2},
    {RWIN_TC_EXIT, TEXT_BUTTON_CANCEL_ID, 4},
    {OPTIONS_BUTTON_UPDATE, 34, 2},
    {OPTIONS_BUTTON_SYSINFO, 33, 3},
    {OPTIONS_BUTTON_DEFAULTS, 50, 3},
    {OPTIONS_BUTTON_MODE_OK, TEXT_BUTTON_OK_ID, 1},
};

// The Game Play page.
constexpr const char* kCheckBitmap = "interface_checkbox.tga";
constexpr const char* kSliderBitmap = "Slider_interface.tga";
constexpr const char* kSliderDecoBitmap = "slider_deco.tga";
constexpr int kControlFont = 5;
constexpr uint32_t kLabelColour = 0xFF1B3247u;
constexpr uint32_t kRowColour = 0xFF645032u;
constexpr int kSliderX = 105, kSliderWidth = 354, kSliderHeight = 16;
constexpr int kSliderUpperY = 24, kSliderLowerY = 74, kDecoAbove = 13;
// The default is also the top of the range, so the page's defaults push the game speed slider
// fully to its maximum.
constexpr int kGameSpeedMin = 50, kGameSpeedMax = 100, kGameSpeedDefault = 100;
constexpr int kScrollSpeedMin = 5, kScrollSpeedMax = 50, kScrollSpeedDefault = 10;
constexpr int kGameSpeedLabel = 77, kScrollSpeedLabel = 78;
constexpr int kLabelY = 10, kLowerLabelY = 59;
// The check box fallback size while its picture is missing.
constexpr int kCheckSize = 20;

// Selects which of the profile's two option words a check box edits. A bit value means nothing
// without it: 0x200 in FLAGS_A is the OPTIONS_GP_HEALTH_ALL box, while 0x200 in FLAGS_B is
// OPTIONS_GP_KEYS_OWN.
enum FlagWord : int { FLAGS_A, FLAGS_B };
struct CheckSpec {
    // The control id, which has to lie within the range that options_GamePlayPageProc forwards (2
    // to 20); a box outside it would never enable APPLY.
    int id;
    int text, tooltip;  // text ids, 0 none
    int x, y;
    uint32_t colour;
    FlagWord word;
    uint32_t bit;
    bool inverted;  // checked = bit clear
    bool clearedByDefaults;
};
// One row is all a check box needs: create, store and defaults loop over this table. A row with
// neither inverted nor clearedByDefaults set, such as the three tips rows, is left as it stands by
// the page's defaults. The tips rows are three separate bits, and options_GamePlayControl keeps
// them exclusive.
const CheckSpec kChecks[] = {
    {OPTIONS_GP_ORDER_FLAG, 625, 626, 10, 100, kLabelColour, FLAGS_B, 0x02, false, true},
    {OPTIONS_GP_SKIP_MOVIES, 631, 0, 10, 130, kLabelColour, FLAGS_A, PLAYERPROFILE_SKIP_MOVIES, false, true},
    {OPTIONS_GP_RULE_A, 629, 0, 10, 160, kLabelColour, FLAGS_A, 0x02, true, false},
    {OPTIONS_GP_RULE_B, 630, 0, 10, 190, kLabelColour, FLAGS_A, 0x04, true, false},
    {OPTIONS_GP_HEALTH_OWN, 228, 628, 240, 220, kRowColour, FLAGS_A, 0x08, false, true},
    {OPTIONS_GP_HEALTH_ALL, 1806, 1808, 370, 220, kRowColour, FLAGS_A, 0x200, false, true},
    {OPTIONS_GP_NAMES_OWN, 228, 1809, 240, 245, kRowColour, FLAGS_B, 0x80, false, true},
    {OPTIONS_GP_NAMES_ALL, 1806, 1810, 370, 245, kRowColour, FLAGS_B, 0x40, false, true},
    {OPTIONS_GP_KEYS_OWN, 228, 1805, 240, 270, kRowColour, FLAGS_B, 0x200, false, true},
    {OPTIONS_GP_KEYS_ALL, 1806, 1807, 370, 270, kRowColour, FLAGS_B, 0x100, false, true},
    {OPTIONS_GP_TIPS_NONE, 815, 0, 120, 310, kRowColour, FLAGS_B, PLAYERPROFILE_TIPS_NONE, false, false},
    {OPTIONS_GP_TIPS_SHORT, 816, 0, 250, 310, kRowColour, FLAGS_B, PLAYERPROFILE_TIPS_SHORT, false, false},
    {OPTIONS_GP_TIPS_FULL, 817, 0, 380, 310, kRowColour, FLAGS_B, PLAYERPROFILE_TIPS_FULL, false, false},
};
struct RowLabel {
    int text, x, y;
};
// Captions drawn to the left of the check box rows, each 2 pixels below the y of its row: 222 goes
// with the boxes at 220, 312 with the tips boxes at 310. Moving a row in kChecks means moving its
// caption here too.
const RowLabel kRowLabels[] = {{1811, 12, 222}, {1812, 17, 247}, {1813, 17, 272}, {818, 12, 312}};
constexpr uint32_t kTextCentreV = RWIN_TEXT_CENTRE | RWIN_TEXT_VCENTRE;

// The slider decoration, loaded while a Game Play page exists.
RWinBitmapSlot* sliderDeco;
// Number of Game Play pages now alive. The decoration is loaded when it leaves 0 and freed when it
// returns to 0, so a page created before an older one is destroyed keeps the picture.
int gamePlayPages;

// Makes a bare button with an interim picture and neither caption nor position.
// options_DressButtons supplies these later by looking the id up in kButtons, so an id without a
// row there would stay undressed at the origin.
RWin* options_MakeButton(RWin* tabs, int id, uint32_t flags) {
    RWinDesc desc;
    memset(&desc, 0, sizeof(desc));
    desc.parent = tabs;
    desc.id = id;
    desc.flags = flags;
    desc.style = kButtonStyle;
    desc.font = kWindowFont;
    desc.textColour = kWindowText;
    desc.width = 96;
    desc.height = 32;
    str_SafeCopy(desc.bitmap, kButtonFirstBitmap, sizeof(desc.bitmap));
    return rwin_CreateWindow(RWIN_KIND_BUTTON, &desc);
}

// The page's text is its tab's name.
RWin* options_MakePage(RWin* tabs, const PageSpec& spec) {
    // The description is cleared first because only some fields are filled in; the rest have to be
    // zero rather than stack garbage.
    RWinDesc desc;
    memset(&desc, 0, sizeof(desc));
    str_SafeCopy(desc.text, text_GetText(spec.name), sizeof(desc.text));
    desc.parent = tabs;
    desc.flags = RWF_VISIBLE;
    desc.font = kWindowFont;
    desc.x = kPageX;
    desc.y = kPageY;
    desc.width = kPageWidth;
    desc.height = kPageHeight;
    desc.proc = spec.proc;
    return rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
}

// Gives the tab buttons their pictures and tooltips, and the button row its texts.
void options_DressButtons(RWin* tabs) {
    for (int i = 0; i < OPTIONS_PAGES; i++) {
        RWin* tab = rwin_GetChildByID(tabs, i + 1);
        if (!tab) continue;
        rwin_SetBitmap(tab, kPages[i].tabBitmap, 1, 0);
        rwin_SetTooltip(tab, text_GetText(kPages[i].tooltip));
        tab->textColour = kTabText;
        // A tab takes a quarter of its picture's height, so the picture counts as four equal
        // strips: one 160 pixels high gives a tab of 40. Without a picture the tab keeps the
        // height it has.
        int height = tab->bitmap ? tab->bitmap->height / 4 : tab->height;
        rwin_MoveWindow(tab, kPages[i].tabX, kTabY, tab->width, height);
    }
    // Covers the extra buttons made by options_OpenWindow as well as OK, APPLY and EXIT, which
    // that function does not make itself. An id that is not found is skipped, so the row can be
    // dressed even if a button failed to be created.
    for (const ButtonSpec& spec : kButtons) {
        RWin* button = rwin_GetChildByID(tabs, spec.id);
        if (!button) continue;
        char caption[RWIN_TEXT_SIZE];
        options_FormatCaption(caption, sizeof(caption), spec.text, kButtonCaptionColour);
        rwin_SetWindowText(button, caption);
        rwin_SetBitmap(button, kButtonBitmap, 1, 0);
        rwin_PlaceInColumn(tabs, button, spec.column, kButtonColumns, kButtonMargin, kButtonY);
    }
}

}  // namespace

// The button row of a shown page: a page with settings offers APPLY and its
// defaults; the Info page stores nothing and offers the system information
// and, in the front end only, the update check instead.
void options_ShowPageButtons(RWin* page, int storing) {
    RWin* tabs = page->parent;
    // The update check needs both a page that stores nothing and the front end state; during a
    // mission the Info page shows only the system information button.
    bool update = !storing && frontendimports_Get()->getState() == MAIN_STATE_FRONTEND;
    rwin_ShowChild(tabs, RWIN_TC_APPLY, storing ? RWIN_SHOW : RWIN_HIDE);
    rwin_ShowChild(tabs, OPTIONS_BUTTON_DEFAULTS, storing ? RWIN_SHOW : RWIN_HIDE);
    rwin_ShowChild(tabs, OPTIONS_BUTTON_UPDATE, update ? RWIN_SHOW : RWIN_HIDE);
    rwin_ShowChild(tabs, OPTIONS_BUTTON_SYSINFO, storing ? RWIN_HIDE : RWIN_SHOW);
}

namespace {

// ---------------------------------------------------------------- the Game Play page

uint32_t* options_FlagWord(PlayerProfile* profile, FlagWord word) {
    // Answers a pointer so that options_GamePlayStore can set and clear bits in place, leaving the
    // word's other bits, which may belong to other pages, untouched.
    return word == FLAGS_A ? &profile->optionsA : &profile->optionsB;
}

// Creates a slider and then gives it its range before its position, so the position arrives at a
// slider that already knows its limits.
RWin* options_MakeSlider(RWin* page, int id, int y, int minimum, int maximum, int position) {
    RWinDesc desc;
    memset(&desc, 0, sizeof(desc));
    desc.parent = page;
    desc.id = id;
    desc.flags = RWF_VISIBLE | RWF_KEEPSIZE;
    desc.font = kControlFont;
    desc.x = kSliderX;
    desc.y = y;
    desc.width = kSliderWidth;
    desc.height = kSliderHeight;
    str_SafeCopy(desc.bitmap, kSliderBitmap, sizeof(desc.bitmap));
    RWin* slider = rwin_CreateWindow(RWIN_KIND_SLIDER, &desc);
    if (!slider) return nullptr;
    rwin_SendMessage(slider, RWM_SL_SETRANGE, 0, rwin_SliderRange(minimum, maximum));
    rwin_SendMessage(slider, RWM_SL_SETPOS, 0, position);
    return slider;
}

// Answers 0 when the page has no such slider, a value outside both ranges used on this page (50 to
// 100 and 5 to 50).
int options_SliderPos(RWin* page, int id) {
    RWin* slider = rwin_GetChildByID(page, id);
    return slider ? (int)rwin_SendMessage(slider, RWM_SL_GETPOS, 0, 0) : 0;
}

void options_SetSliderPos(RWin* page, int id, int position) {
    if (RWin* slider = rwin_GetChildByID(page, id)) rwin_SendMessage(slider, RWM_SL_SETPOS, 0, position);
}

// Builds the controls from the profile as it is now. Later changes to the profile by other code do
// not show in the boxes; the controls hold the pending values until options_GamePlayStore reads
// them back.
void options_GamePlayCreate(RWin* page) {
    const PlayerProfile* profile = playerprofile_GetCurrent();
    for (const CheckSpec& spec : kChecks) {
        RWinDesc desc;
        memset(&desc, 0, sizeof(desc));
        desc.parent = page;
        desc.id = spec.id;
        desc.flags = RWF_VISIBLE;
        desc.font = kControlFont;
        desc.textColour = spec.colour;
        desc.x = spec.x;
        desc.y = spec.y;
        desc.width = kCheckSize;
        desc.height = kCheckSize;
        str_SafeCopy(desc.bitmap, kCheckBitmap, sizeof(desc.bitmap));
        if (spec.text) str_SafeCopy(desc.text, text_GetText(spec.text), sizeof(desc.text));
        if (spec.tooltip) str_SafeCopy(desc.tooltip, text_GetText(spec.tooltip), sizeof(desc.tooltip));
        RWin* box = rwin_CreateWindow(RWIN_KIND_CHECKBOX, &desc);
        if (!box) continue;
        uint32_t word = spec.word == FLAGS_A ? profile->optionsA : profile->optionsB;
        bool set = (word & spec.bit) != 0;
        // Checked when the bit's state differs from inverted. For OPTIONS_GP_RULE_A (bit 0x02,
        // inverted) a set bit gives true != true, so the box is clear; a clear bit gives false !=
        // true, so it is checked. The store applies the same test in the other direction, so an
        // untouched box writes back the bit it came from.
        box->state = set != spec.inverted ? 1 : 0;
    }
    options_MakeSlider(page, OPTIONS_GP_GAME_SPEED, kSliderUpperY, kGameSpeedMin, kGameSpeedMax, profile->gameSpeed);
    options_MakeSlider(page, OPTIONS_GP_SCROLL_SPEED, kSliderLowerY, kScrollSpeedMin, kScrollSpeedMax,
                       profile->cameraSpeed);
    // The count goes up on each creation, even when the picture is already loaded or fails to
    // load, so that it stays matched with options_GamePlayDestroy.
    if (gamePlayPages++ == 0 && !sliderDeco) sliderDeco = rwin_LoadBitmapSlot(kSliderDecoBitmap, nullptr, 0, 0);
}

// The counterpart of the last step of options_GamePlayCreate. The pointer is set to null after
// freeing because the Audio page also draws this picture, through options_GetSliderDecoration, and
// takes null as nothing to draw.
void options_GamePlayDestroy(void) {
    if (gamePlayPages > 0 && --gamePlayPages == 0 && sliderDeco) {
        rwin_FreeBitmapSlot(sliderDeco);
        sliderDeco = nullptr;
    }
}

// Copies all the page's controls into the current profile and saves the profiles. The controls are
// the only source, so anything that changes them in code, such as the defaults, has to do so
// before calling this.
void options_GamePlayStore(RWin* page) {
    PlayerProfile* profile = playerprofile_GetCurrent();
    profile->gameSpeed = options_SliderPos(page, OPTIONS_GP_GAME_SPEED);
    // A running mission works from its own setup, so the new speed has to be handed to it as well
    // as to the profile. The setup is copied whole and only gameSpeed is replaced, which keeps the
    // mission's other settings.
    if (frontendimports_Get()->getState() == MAIN_STATE_MISSION) {
        MissionSetup setup = *missionsetup_Get();
        setup.gameSpeed = profile->gameSpeed;
        missionsetup_Set(&setup);
    }
    profile->cameraSpeed = options_SliderPos(page, OPTIONS_GP_SCROLL_SPEED);
    for (const CheckSpec& spec : kChecks) {
        uint32_t* word = options_FlagWord(profile, spec.word);
        // Turns the box back into a bit: a checked OPTIONS_GP_RULE_B gives true != true, so bit
        // 0x04 is cleared; unchecked, it gives false != true and the bit is set.
        bool set = (rwin_GetCheck(page, spec.id) == 1) != spec.inverted;
        if (set)
            *word |= spec.bit;
        else
            *word &= ~spec.bit;
    }
    playerprofile_SaveAllProfiles();
}

// Resets the controls first and then stores, so defaults take effect and are saved at once,
// without waiting for OK.
void options_GamePlayDefaults(RWin* page) {
    options_SetSliderPos(page, OPTIONS_GP_GAME_SPEED, kGameSpeedDefault);
    options_SetSliderPos(page, OPTIONS_GP_SCROLL_SPEED, kScrollSpeedDefault);
    for (const CheckSpec& spec : kChecks) {
        if (spec.clearedByDefaults) rwin_SetCheck(page, spec.id, 0);
        // An inverted box returns to checked, which the store turns into a cleared bit. The
        // defaults therefore clear 0x02 and 0x04 of optionsA just as they clear the bits of the
        // plain boxes.
        if (spec.inverted) rwin_SetCheck(page, spec.id, 1);
    }
    options_GamePlayStore(page);
}

// Runs after a control of the page was used. The three tips boxes behave as one choice: each is
// set to whether it is the one clicked, so clicking the box already checked leaves it checked
// instead of leaving none. The loop relies on their ids being consecutive (11 to 13).
void options_GamePlayControl(RWin* page, int id) {
    if (id == OPTIONS_GP_TIPS_NONE || id == OPTIONS_GP_TIPS_SHORT || id == OPTIONS_GP_TIPS_FULL)
        for (int tip = OPTIONS_GP_TIPS_NONE; tip <= OPTIONS_GP_TIPS_FULL; tip++) rwin_SetCheck(page, tip, tip == id);
    // Only tells the tab control that something changed; the profile is not touched here.
    if (page->parent) rwin_SendMessage(page->parent, RWM_TC_ENABLEAPPLY, 0, 0);
}

// "%1 %2" of a label text and a number, centred.
void options_DrawValue(RWin* page, int text, int value, int y) {
    // Sixteen characters hold any 32-bit int in decimal: at most eleven with the sign, plus the
    // terminator.
    char number[16], line[RWIN_TEXT_SIZE];
    snprintf(number, sizeof(number), "%i", value);
    str_FormatPositional(line, sizeof(line), "%1 %2", 2, text_GetText(text), number);
    rwin_DrawText(page, kControlFont, line, page->width / 2, y, kLabelColour, kTextCentreV);
}

// Draws the page and also settles the layout, because the game may have become or stopped being a
// network game since the last draw. In a network game the game speed slider is hidden and the
// scroll speed takes its upper place.
void options_GamePlayDraw(RWin* page) {
    bool network = frontendimports_Get()->isNetworkGame() != 0;
    RWin* gameSpeed = rwin_GetChildByID(page, OPTIONS_GP_GAME_SPEED);
    RWin* scrollSpeed = rwin_GetChildByID(page, OPTIONS_GP_SCROLL_SPEED);
    if (network) {
        // The slider is hidden, not destroyed, and keeps its position. Its visibility is tested
        // first so that the hide is not sent again on each draw.
        if (gameSpeed && rwin_IsShown(gameSpeed)) rwin_ShowWindow(gameSpeed, RWIN_HIDE);
        if (scrollSpeed) rwin_MoveWindow(scrollSpeed, kSliderX, kSliderUpperY, kSliderWidth, kSliderHeight);
    } else {
        if (gameSpeed) {
            if (!rwin_IsShown(gameSpeed)) rwin_ShowWindow(gameSpeed, RWIN_SHOW);
            rwin_MoveWindow(gameSpeed, kSliderX, kSliderUpperY, kSliderWidth, kSliderHeight);
        }
        if (scrollSpeed) rwin_MoveWindow(scrollSpeed, kSliderX, kSliderLowerY, kSliderWidth, kSliderHeight);
        options_DrawValue(page, kGameSpeedLabel, options_SliderPos(page, OPTIONS_GP_GAME_SPEED), kLabelY);
    }
    // The label follows its slider: at 10 when the slider is in the upper place (24), at 59 when
    // it is in the lower one (74).
    options_DrawValue(page, kScrollSpeedLabel, options_SliderPos(page, OPTIONS_GP_SCROLL_SPEED),
                      network ? kLabelY : kLowerLabelY);
    for (const RowLabel& label : kRowLabels)
        rwin_DrawText(page, kControlFont, text_GetText(label.text), label.x, label.y, kLabelColour, 0);
    RWin* const sliders[] = {gameSpeed, scrollSpeed};
    for (RWin* slider : sliders)
        if (slider && rwin_IsShown(slider) && sliderDeco)
            rwin_DrawBitmap(page, kSliderX, slider->y - kDecoAbove, kSliderWidth, sliderDeco->height, sliderDeco,
                            0xFFFFFFFFu);
}
}  // namespace

// May be called again while initialised: the listeners then survive, but the lock is released. The
// first call empties the list, so listeners have to register after it.
int options_Init(void) {
    if (!options.initialised) options.listenerCount = 0;
    options.initialised = 1;
    options.locked = 0;
    return 1;
}

// Forgets the listeners and the lock but leaves the detail level and texture detail as they are,
// so both carry over to a later options_Init.
void options_Shutdown(void) {
    options.initialised = 0;
    options.listenerCount = 0;
    options.locked = 0;
}

// Duplicates are not looked for: a function registered twice is called twice for each level set.
// There is no way to remove a single listener, so a registered function has to stay callable until
// options_Shutdown.
int options_AddDetailListener(OptionsDetailFn listener) {
    if (!listener) return 0;
    if (options.listenerCount >= OPTIONS_MAX_LISTENERS) {
        REPORT(ERROR_LEVEL_WARNING, "options_AddDetailListener(): listener list full");
        return 0;
    }
    options.listeners[options.listenerCount++] = listener;
    return 1;
}

/*
options_SetDetailLevel

Levels 0-2 choose how many mip levels the texture loader skips; level 3
keeps a texture detail set directly. Listeners hear every change, in the
order they registered, before the level is stored.
*/
int options_SetDetailLevel(int level) {
    int previous = options.detailLevel;
    if (options.locked) return previous;
    // Level 0 looks up 2 and level 2 looks up 0, so the higher the level, the fewer mip levels are
    // skipped. Any other level, 3 included, leaves the texture detail alone and only goes on to
    // the listeners.
    if (level >= 0 && level <= 2) {
        options.textureDetail = kLevelTextureDetail[level];
        texturemgr_SetMaxMipLevel(options.textureDetail);
        texturemgr_SetMaxMipMapChainSize(-1);
    }
    // A listener that asks options_GetDetailLevel here still gets the old level, so it has to use
    // its argument; the texture detail, however, is already the new one. Setting the level already
    // in force calls the listeners too.
    for (int i = 0; i < options.listenerCount; i++) options.listeners[i](level);
    options.detailLevel = level;
    return previous;
}

int options_GetDetailLevel(void) { return options.detailLevel; }

// Level 3 is recorded so that the stored level no longer claims one of the three presets. Choosing
// a preset later overwrites the value set here.
int options_SetTextureDetail(int value) {
    int previous = options.textureDetail;
    options.textureDetail = value;
    options.detailLevel = 3;
    texturemgr_SetMaxMipLevel(value);
    return previous;
}

int options_GetTextureDetail(void) { return options.textureDetail; }

// The flag is kept as given and the old one returned, so a caller can lock for a while and then
// put back what it found.
int options_SetDetailLocked(int flag) {
    int previous = options.locked;
    options.locked = flag;
    return previous;
}

// Leaves out untouched when it is null or has no room. An id without a text gives an empty
// caption, so the formatter is never handed a null pointer.
void options_FormatCaption(char* out, int size, int id, uint32_t colour) {
    if (!out || size <= 0) return;
    const char* text = text_GetText(id);
    rwin_FormatCaption(out, size, text ? text : "", colour);
}

/*
options_OpenWindow

Builds the tab control, its extra buttons and its four pages, dresses the tab
buttons and the button row, and slides the window in from the top.
*/
RWin* options_OpenWindow(RWin* parent) {
    // No window can be made before the window system has its data; the caller gets null.
    if (!rwin_GetData()) return nullptr;
    // The old window goes first. Otherwise two children of parent would share the id and the
    // global id, and lookups by either could find the wrong one.
    RWin* old = rwin_GetChildByID(parent, OPTIONS_WINDOW_ID);
    if (old) rwin_DestroyWindow(old);
    RWinDesc desc;
    memset(&desc, 0, sizeof(desc));
    desc.parent = parent;
    desc.id = OPTIONS_WINDOW_ID;
    desc.globalId = OPTIONS_GLOBAL_ID;
    desc.flags = RWF_VISIBLE;
    desc.width = kWindowWidth;
    desc.height = kWindowHeight;
    desc.backgroundColour = kWindowBackground;
    desc.textColour = kWindowText;
    desc.font = kWindowFont;
    str_SafeCopy(desc.bitmap, kWindowBitmap, sizeof(desc.bitmap));
    RWin* tabs = rwin_CreateWindow(RWIN_KIND_TABCONTROL, &desc);
    if (!tabs) return nullptr;
    rwin_CenterWindow(tabs, parent);
    // The extra buttons exist before any page does, so a page that is shown while being added
    // already finds them when options_ShowPageButtons looks for them by id.
    options_MakeButton(tabs, OPTIONS_BUTTON_UPDATE, RWF_VISIBLE);
    options_MakeButton(tabs, OPTIONS_BUTTON_SYSINFO, RWF_VISIBLE);
    options_MakeButton(tabs, OPTIONS_BUTTON_DEFAULTS, RWF_VISIBLE);
    options_MakeButton(tabs, OPTIONS_BUTTON_MODE_OK, 0);
    for (const PageSpec& spec : kPages) {
        RWin* page = options_MakePage(tabs, spec);
        if (!page) continue;
        // The page is already a child of the control; this message makes it one of the tabs. Its
        // pointer travels in the first message argument.
        rwin_SendMessage(tabs, RWM_TC_ADDPAGE, (int64_t)(intptr_t)page, 0);
        // Places the page again after it was added, so that the rectangle from the constants holds
        // whatever the control did with it.
        rwin_MoveWindow(page, kPageX, kPageY, kPageWidth, kPageHeight);
    }
    // Has to come after the pages are added, since the tab buttons it looks up belong to them.
    options_DressButtons(tabs);
    rwin_SlideInFromEdge(tabs, kSlideFromTop, kSlideTicks);
    return tabs;
}

int options_IsOpen(void) { return rwin_FindWindowByGlobalID(OPTIONS_GLOBAL_ID) != nullptr; }

RWinBitmapSlot* options_GetSliderDecoration(void) { return sliderDeco; }

// Translates window messages into the functions above. Every message, handled or not, then goes on
// to rwin_DefWindowProc, whose answer is returned.
int64_t options_GamePlayPageProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: options_GamePlayCreate(window); break;
    case RWM_DESTROY: options_GamePlayDestroy(); break;
    case RWM_DRAW: options_GamePlayDraw(window); break;
    case RWM_SHOW:
        if (a == RWIN_SHOW) options_ShowPageButtons(window, 1);
        break;
    case RWM_COMMAND:
        if (a == RWIN_TC_OK || a == OPTIONS_BUTTON_MODE_OK)
            options_GamePlayStore(window);
        else if (a == OPTIONS_BUTTON_DEFAULTS && rwin_IsShown(window))
            options_GamePlayDefaults(window);
        else if (a >= OPTIONS_GP_GAME_SPEED && a <= 20)
            options_GamePlayControl(window, (int)a);
        break;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}
