/*
singleplayer.cpp

The single-player menu (see singleplayer.h). Its buttons slide in one after
the other as the main menu's do; a campaign whose Kest was never made (or
was reset) leads to the create screen instead of the campaign screen.
*/
#include "game/frontend/singleplayer.h"
#include "game/frontend/frontend.h"
#include "game/frontend/imports.h"
#include "game/frontend/loadwin.h"
#include "game/frontend/mainmenu.h"
#include "game/frontend/options.h"
#include "game/play/bmsload.h"
#include "game/play/imports.h"  // the main states

#include <cstring>

#include "game/ui/rwin.h"
#include "game/ui/rwinbutton.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinutil.h"
#include "shared/core/str.h"
#include "shared/data/campaign.h"
#include "shared/data/playerprofile.h"

namespace {

// The window stacks a 200-high logo panel on a 400-high button panel, both 400 wide. The lowest
// button ends at 318 + 48 = 366, so the column fits inside its panel.
constexpr int kWidth = 400, kLogoHeight = 200, kPanelHeight = 400;
constexpr int kButtonWidth = 256, kButtonHeight = 48;
constexpr int kButtonFont = 8;
constexpr uint32_t kButtonText = 0xFF000000u, kHotKeyColour = 0xFFFF0000u;
// With all seven buttons visible the slide delays run 0, 10, 20 up to 60, so the last one sets off
// well after the first has arrived at 25.
constexpr int kSlideTicks = 25, kSlideStagger = 10;
constexpr int kTutorialType = 2;
constexpr const char* kMapFolder = "maps";

// The y is relative to the button panel. Rows lie 53 apart and buttons are 48 high, which leaves a
// gap of 5.
struct ButtonSpec {
    int id, text, y;
};
const ButtonSpec kButtons[] = {
    {SINGLEPLAYER_TUTORIAL, 51, 0},    {SINGLEPLAYER_CAMPAIGN0, 25, 53}, {SINGLEPLAYER_CAMPAIGN1, 26, 106},
    {SINGLEPLAYER_CAMPAIGN2, 27, 159}, {SINGLEPLAYER_QUICK, 28, 212},    {SINGLEPLAYER_LOAD, 29, 265},
    {SINGLEPLAYER_BACK, 18, 318},
};

// Clearing the descriptor first leaves x and every field not set here at zero, so the child starts
// at the parent's left edge.
RWin* MakeChild(RWin* parent, int id, int y, int height, RWinProc proc) {
    RWinDesc desc;
    memset(&desc, 0, sizeof desc);
    desc.parent = parent;
    desc.id = id;
    desc.flags = RWF_VISIBLE;
    desc.y = y;
    desc.width = kWidth;
    desc.height = height;
    desc.proc = proc;
    return rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
}

void CreateButtons(RWin* panel) {
    for (const ButtonSpec& spec : kButtons) {
        RWinDesc desc;
        memset(&desc, 0, sizeof desc);
        desc.parent = panel;
        desc.id = spec.id;
        desc.flags = RWF_VISIBLE;
        desc.x = (kWidth - kButtonWidth) / 2;
        desc.y = spec.y;
        desc.width = kButtonWidth;
        desc.height = kButtonHeight;
        desc.font = kButtonFont;
        desc.textColour = kButtonText;
        desc.style = RWIN_BS_PULSEHOVER;
        str_SafeCopy(desc.bitmap, "button_long_alpha.tga", sizeof desc.bitmap);
        options_FormatCaption(desc.text, sizeof desc.text, spec.text, kHotKeyColour);
        RWin* button = rwin_CreateWindow(RWIN_KIND_BUTTON, &desc);
        // Centred on the picture's own width once it is known.
        if (button) rwin_MoveWindow(button, (kWidth - button->width) / 2, button->y, button->width, button->height);
    }
}

// Starts each visible button off the left edge of the screen and lets it travel to its place. It
// relies on the buttons standing at their final positions, because button->y is reused and only x
// is displaced.
void SlideButtons(RWin* panel) {
    int x0 = 0, y0 = 0;
    rwin_WindowToScreen(panel, &x0, &y0);
    int delay = 0;
    for (const ButtonSpec& spec : kButtons) {
        RWin* button = rwin_GetChildByID(panel, spec.id);
        // A hidden or absent button is passed over before the delay grows, so the ones after it
        // close up without a pause.
        if (!button || !rwin_IsWindowVisible(button)) continue;
        // The x is relative to the panel, so subtracting x0 cancels the panel's own screen offset.
        // With x0 = 200 and a width of 256 it is -712, which is -512 on screen: two button widths
        // left of the edge.
        rwin_StartSlide(button, -x0 - 2 * button->width, button->y, kSlideTicks, delay);
        rwin_SendMessage(button, RWM_SETALPHA, 0, 0);
        delay += kSlideStagger;
    }
}

// Ends slides cut short by hiding the menu. Buttons without the sliding flag are left alone.
void FinishSlides(RWin* panel) {
    for (const ButtonSpec& spec : kButtons)
        if (RWin* button = rwin_GetChildByID(panel, spec.id); button && (button->flags & RWF_SLIDING))
            rwin_FinishSlide(button);
}

void StartTutorial(void) {
    // The folder has to be set before the next line reads it back, or the mission would start with
    // whichever folder was set last.
    bmsload_SetMapFolder(kMapFolder);
    frontend_StartMission(SINGLEPLAYER_TUTORIAL_MAP, bmsload_GetMapFolder(), kTutorialType);
}

// Both selections come before the Kest test: playerprofile_GetKest takes no campaign argument, so
// the campaign must already be current when it is asked.
void OpenCampaign(int campaign) {
    playerprofile_SetCurrentCampaign(campaign);
    campaign_SelectCampaign(campaign);
    frontend_ShowScreen(playerprofile_GetKest() != 0 ? FRONTEND_SCREEN_CAMPAIGN : FRONTEND_SCREEN_CREATE_KEST);
}

void Command(RWin* panel, int64_t id) {
    // Nothing while a state change is on its way: two presses must not start two things.
    if (frontendimports_Get()->getRequestedState() != MAIN_STATE_NULL) return;
    switch (id) {
    case SINGLEPLAYER_TUTORIAL: StartTutorial(); break;
    case SINGLEPLAYER_CAMPAIGN0: OpenCampaign(0); break;
    case SINGLEPLAYER_CAMPAIGN1: OpenCampaign(1); break;
    case SINGLEPLAYER_CAMPAIGN2: OpenCampaign(2); break;
    case SINGLEPLAYER_QUICK: frontend_ShowScreen(FRONTEND_SCREEN_QUICK_MISSION); break;
    case SINGLEPLAYER_LOAD:
        // A second press while the load window is open does nothing, so the windows cannot pile
        // up.
        if (!load_IsWindowOpen()) load_OpenLoadWindow(frontend_GetData()->root, nullptr);
        break;
    case SINGLEPLAYER_BACK: frontend_ShowScreen(FRONTEND_SCREEN_MAIN); break;
    default: break;
    }
    (void)panel;
}

}  // namespace

// Builds the two panels and passes showing and hiding on to the button panel, whose own procedure
// runs the slides. Every message, handled or not, still reaches rwin_DefWindowProc at the end.
int64_t frontend_SinglePlayerProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE:
        MakeChild(window, SINGLEPLAYER_LOGO, 0, kLogoHeight, mainmenu_LogoPanelProc);
        MakeChild(window, SINGLEPLAYER_PANEL, kLogoHeight, kPanelHeight, frontend_SinglePlayerPanelProc);
        break;
    case RWM_SHOW:
        if (a == RWIN_SHOW) {
            // Centres the window vertically at the parent's left edge. In a parent 768 high, a
            // window 600 high lands at y = 384 - 300 = 84.
            if (window->parent)
                rwin_MoveWindow(window, 0, window->parent->height / 2 - window->height / 2, window->width,
                                window->height);
            rwin_SendMessage(rwin_GetChildByID(window, SINGLEPLAYER_PANEL), RWM_SHOW, RWIN_SHOW, 0);
        } else if (a == RWIN_HIDE) {
            if (RWin* logo = rwin_GetChildByID(window, SINGLEPLAYER_LOGO); logo && (logo->flags & RWF_SLIDING))
                rwin_FinishSlide(logo);
            rwin_SendMessage(rwin_GetChildByID(window, SINGLEPLAYER_PANEL), RWM_SHOW, RWIN_HIDE, 0);
        }
        break;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

int64_t frontend_SinglePlayerPanelProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: CreateButtons(window); break;
    // For a command, a carries the id of the pressed button, which is matched against the
    // SINGLEPLAYER_ ids.
    case RWM_COMMAND: Command(window, a); break;
    case RWM_SHOW:
        if (a == RWIN_SHOW)
            SlideButtons(window);
        else if (a == RWIN_HIDE)
            FinishSlides(window);
        break;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}
