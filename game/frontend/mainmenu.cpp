/*
mainmenu.cpp

The main menu (see mainmenu.h): the screen window with its logo panel and
its button panel, and what each button does.

The buttons lead away from the menu in different ways: a screen slot of the
front end (single player, the terms of service, the local network's game
browser; a screen that is not built yet is announced in a message box and
the menu stays; such buttons are drawn disabled), the online service by way of a patch check the front end starts
on its next tick, the options window over the front end, a movie played in
place, the credits started as a mission, or the quit state. While any of
these is under way (a state change or a patch check pending, the options
window open) a further press is ignored, so that two presses in a row cannot
start two things.
*/
#include "game/frontend/mainmenu.h"

#include <cstring>

#include "game/frontend/frontend.h"
#include "game/frontend/imports.h"
#include "game/frontend/options.h"
#include "game/play/imports.h"  // the main states
#include "game/ui/rwinbutton.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinutil.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/playerprofile.h"
#include "shared/sound/movie.h"

namespace {
struct MainMenuData {
    int shownBefore;  // never reset: only the first showing after start-up keeps the buttons still
};
MainMenuData mainmenu;

constexpr int kScreenWidth = 400;
constexpr int kLogoHeight = 200;
constexpr int kPanelHeight = 400;
constexpr const char* kLogoBitmap = "FE_LOGO_ALPHA.tga";
constexpr uint32_t kLogoFlags = 0x400001;  // visible, a picture only
// The logo's size while its picture is missing.
constexpr int kLogoWidth = 360, kLogoFallbackHeight = 180;

constexpr const char* kButtonBitmap = "button_long_alpha.tga";
constexpr int kButtonFont = 8;
constexpr uint32_t kButtonText = 0xFF000000u;
constexpr uint32_t kHotKeyColour = 0xFFFF0000u;
constexpr uint32_t kButtonStyle = RWIN_BS_PULSEHOVER;
// The button's size while its picture is missing.
constexpr int kButtonWidth = 256, kButtonHeight = 48;

// The buttons in the order they slide in.
struct ButtonSpec {
    int id, y, text;
    uint32_t flags;
};
const ButtonSpec kButtons[] = {
    {MAINMENU_SINGLE_PLAYER, 0, 7, 0x401},  // visible, and the first to take the Enter key
    {MAINMENU_ONLINE, 53, 52, RWF_VISIBLE},   {MAINMENU_NETWORK, 106, 42, RWF_VISIBLE},
    {MAINMENU_OPTIONS, 159, 9, RWF_VISIBLE},  {MAINMENU_INTRO, 212, 11, RWF_VISIBLE},
    {MAINMENU_CREDITS, 265, 12, RWF_VISIBLE}, {MAINMENU_QUIT, 318, 15, RWF_VISIBLE},
};

// Screen slots the buttons lead to; the online service starts at its login.
constexpr int kSlotSinglePlayer = FRONTEND_SCREEN_SINGLE_PLAYER;
constexpr int kSlotTerms = FRONTEND_SCREEN_TERMS;
constexpr int kSlotCustomGame = FRONTEND_SCREEN_CUSTOM_GAME;
constexpr int kSlotOnline = FRONTEND_SCREEN_LOGIN;
constexpr const char* kNotBuiltFallback = "This screen is not built yet.";

constexpr const char* kIntroMovie = "Intro.bik";
constexpr const char* kMapFolder = "maps";
constexpr const char* kCreditsMission = "credits\\TMW_Credits.bms";
constexpr int kCreditsMissionType = 2;

RWin* mainmenu_MakeChild(RWin* parent, int kind, int id, int x, int y, int width, int height, uint32_t flags,
                         RWinProc proc) {
    RWinDesc desc;
    memset(&desc, 0, sizeof(desc));
    desc.parent = parent;
    desc.id = id;
    desc.flags = flags;
    desc.x = x;
    desc.y = y;
    desc.width = width;
    desc.height = height;
    desc.proc = proc;
    return rwin_CreateWindow(kind, &desc);
}

void mainmenu_Place(RWin* screen) {
    if (!screen->parent) return;
    rwin_MoveWindow(screen, 0, (screen->parent->height - screen->height) / 2, screen->width, screen->height);
}

void mainmenu_CenterHorizontally(RWin* window) {
    if (window && window->parent)
        rwin_MoveWindow(window, (window->parent->width - window->width) / 2, window->y, window->width, window->height);
}

void mainmenu_CreateButtons(RWin* panel) {
    for (const ButtonSpec& spec : kButtons) {
        RWinDesc desc;
        memset(&desc, 0, sizeof(desc));
        desc.parent = panel;
        desc.id = spec.id;
        desc.flags = spec.flags;
        desc.y = spec.y;
        desc.width = kButtonWidth;
        desc.height = kButtonHeight;
        desc.font = kButtonFont;
        desc.textColour = kButtonText;
        desc.style = kButtonStyle;
        str_SafeCopy(desc.bitmap, kButtonBitmap, sizeof(desc.bitmap));
        options_FormatCaption(desc.text, sizeof(desc.text), spec.text, kHotKeyColour);
        RWin* button = rwin_CreateWindow(RWIN_KIND_BUTTON, &desc);
        if (!rwin_GetChildByID(panel, spec.id)) continue;
        mainmenu_CenterHorizontally(button);
        // A way to a screen that is not built yet is shown but cannot be taken.
        bool online =
            spec.id == MAINMENU_ONLINE && !(frontend_ScreenIsBuilt(kSlotOnline) && frontend_ScreenIsBuilt(kSlotTerms));
        bool network = spec.id == MAINMENU_NETWORK && !frontend_ScreenIsBuilt(kSlotCustomGame);
        if (online || network) rwin_EnableWindow(button, 0);
    }
}

// Every visible button slides in from beyond the left edge of the screen,
// each a little after the one above it, fading in as it moves.
void mainmenu_SlideButtons(RWin* panel) {
    int panelX = 0, panelY = 0;
    rwin_WindowToScreen(panel, &panelX, &panelY);
    int delay = 0;
    for (const ButtonSpec& spec : kButtons) {
        RWin* button = rwin_GetChildByID(panel, spec.id);
        if (!button || !rwin_IsShown(button)) continue;
        rwin_StartSlide(button, -panelX - 2 * button->width, button->y, MAINMENU_SLIDE_TICKS, delay);
        rwin_SendMessage(button, RWM_SETALPHA, 0, 0);
        delay += MAINMENU_SLIDE_STAGGER;
    }
}

void mainmenu_FinishSlides(RWin* panel) {
    // A button that never slid has no place to slide to.
    for (const ButtonSpec& spec : kButtons)
        if (RWin* button = rwin_GetChildByID(panel, spec.id); button && (button->flags & RWF_SLIDING))
            rwin_FinishSlide(button);
}

// The intro plays whole even for a player who skips movies; the choice is
// kept for every other movie.
void mainmenu_PlayIntro(void) {
    PlayerProfile* profile = playerprofile_GetCurrent();
    uint32_t skip = profile->optionsA & PLAYERPROFILE_SKIP_MOVIES;
    profile->optionsA &= ~PLAYERPROFILE_SKIP_MOVIES;
    int goOn = movie_Play(kIntroMovie, 0);
    playerprofile_GetCurrent()->optionsA |= skip;
    if (!goOn) frontendimports_Get()->requestQuit();
}

// A button whose screen is not built yet says so and leaves the menu shown.
bool mainmenu_ScreenReady(int slot) {
    if (frontend_ScreenIsBuilt(slot)) return true;
    rwin_MessageBox(nullptr, text_GetTextOr(TEXT_SCREEN_NOT_BUILT_ID, kNotBuiltFallback), "", RWIN_MB_OK, nullptr);
    return false;
}

bool mainmenu_Busy(void) {
    return frontendimports_Get()->getRequestedState() != MAIN_STATE_NULL || frontend_GetData()->patchCheckPending ||
           options_IsOpen();
}

void mainmenu_Command(RWin* panel, int64_t id) {
    if (mainmenu_Busy()) return;
    switch (id) {
    case MAINMENU_SINGLE_PLAYER:
        if (mainmenu_ScreenReady(kSlotSinglePlayer)) frontend_ShowScreen(kSlotSinglePlayer);
        break;
    case MAINMENU_ONLINE:
        if (playerprofile_GetCurrent()->termsAccepted) {
            if (!mainmenu_ScreenReady(kSlotOnline)) break;
            frontend_GetState()->onlineMode = 1;
            frontend_GetState()->patchCheckPending = 1;
        } else if (mainmenu_ScreenReady(kSlotTerms)) {
            frontend_ShowScreen(kSlotTerms);
        }
        break;
    case MAINMENU_NETWORK:
        if (!mainmenu_ScreenReady(kSlotCustomGame)) break;
        frontend_GetState()->onlineMode = 0;
        frontend_ShowScreen(kSlotCustomGame);
        break;
    case MAINMENU_OPTIONS:
        // Over the front end's root window, which holds the screen.
        if (panel->parent) options_OpenWindow(panel->parent->parent);
        break;
    case MAINMENU_INTRO: mainmenu_PlayIntro(); break;
    case MAINMENU_CREDITS: frontend_StartMission(kCreditsMission, kMapFolder, kCreditsMissionType); break;
    case MAINMENU_QUIT: frontendimports_Get()->requestQuit(); break;
    default: break;
    }
}
}  // namespace

int64_t mainmenu_ScreenProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE:
        mainmenu_MakeChild(window, RWIN_KIND_WINDOW, MAINMENU_LOGO_PANEL, 0, 0, kScreenWidth, kLogoHeight, RWF_VISIBLE,
                           mainmenu_LogoPanelProc);
        mainmenu_MakeChild(window, RWIN_KIND_WINDOW, MAINMENU_BUTTON_PANEL, 0, kLogoHeight, kScreenWidth, kPanelHeight,
                           RWF_VISIBLE, mainmenu_ButtonPanelProc);
        break;
    case RWM_SHOW:
        if (a == RWIN_SHOW) {
            mainmenu_Place(window);
            if (mainmenu.shownBefore)
                rwin_SendMessage(rwin_GetChildByID(window, MAINMENU_BUTTON_PANEL), RWM_SHOW, RWIN_SHOW, 0);
            else
                mainmenu.shownBefore = 1;
        } else if (a == RWIN_HIDE) {
            rwin_SendMessage(rwin_GetChildByID(window, MAINMENU_BUTTON_PANEL), RWM_SHOW, RWIN_HIDE, 0);
        }
        break;
    case RWM_PARENTRESIZED: mainmenu_Place(window); break;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

int64_t mainmenu_LogoPanelProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message == RWM_CREATE) {
        RWinDesc desc;
        memset(&desc, 0, sizeof(desc));
        desc.parent = window;
        desc.flags = kLogoFlags;
        desc.width = kLogoWidth;
        desc.height = kLogoFallbackHeight;
        str_SafeCopy(desc.bitmap, kLogoBitmap, sizeof(desc.bitmap));
        mainmenu_CenterHorizontally(rwin_CreateWindow(RWIN_KIND_WINDOW, &desc));
    }
    return rwin_DefWindowProc(window, message, a, b);
}

int64_t mainmenu_ButtonPanelProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: mainmenu_CreateButtons(window); break;
    case RWM_COMMAND: mainmenu_Command(window, a); break;
    case RWM_SHOW:
        if (a == RWIN_SHOW)
            mainmenu_SlideButtons(window);
        else if (a == RWIN_HIDE)
            mainmenu_FinishSlides(window);
        break;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

void mainmenu_ResetForTest(void) { mainmenu.shownBefore = 0; }
