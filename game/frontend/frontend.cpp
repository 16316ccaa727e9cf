// The front-end controller and its screen table (see frontend.h).
#include "game/frontend/frontend.h"
#include "game/frontend/campaign.h"
#include "game/frontend/conquest.h"
#include "game/frontend/fetrace.h"
#include "game/frontend/imports.h"
#include "game/frontend/kestclass.h"
#include "game/frontend/kestselect.h"
#include "game/frontend/lobbybrowser.h"
#include "game/frontend/lobbyhost.h"
#include "game/frontend/lobbystaging.h"
#include "game/frontend/patchcheck.h"
#include "game/frontend/preview.h"
#include "game/frontend/quickmission.h"
#include "game/frontend/singleplayer.h"
#include "game/frontend/tarnaction.h"
#include "game/frontend/tarnlobby.h"
#include "game/frontend/tarnscreens.h"
#include "game/frontend/troopscreen.h"
#include "game/net/imports.h"
#include "game/online/tarnscript.h"
#include "game/play/imports.h"  // the main states
#include "game/play/missionsetup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/frontend/loadscreen.h"
#include "game/frontend/loadwin.h"
#include "game/frontend/mainmenu.h"
#include "game/frontend/menuscene.h"
#include "game/frontend/missionlist.h"
#include "game/frontend/options.h"
#include "game/frontend/profilesetup.h"
#include "game/frontend/rain.h"
#include "game/frontend/statspages.h"
#include "game/play/bmslist.h"
#include "game/sim/dcbspreview.h"
#include "game/ui/console.h"
#include "game/ui/rwin.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwintab.h"
#include "game/ui/rwinutil.h"
#include "platform/win32/wintime.h"
#include "platform/win32/winuser.h"
#include "shared/core/envswitch.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/startlist.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/render/d3dstate.h"
#include "shared/render/lightmgr.h"
#include "shared/render/material.h"
#include "shared/render/materiallist.h"
#include "shared/render/texturemgr.h"
#include "shared/sound/sound.h"
#include "shared/world/modelmgr.h"

namespace {
FrontEndData frontend;

constexpr uint32_t kRootBackground = 0x08000000;
constexpr uint32_t kListItemColour = 0xff544022;
constexpr int kScreenWidth = 800, kScreenHeight = 600;
constexpr double kSplashSeconds = 4.0;
constexpr int kAmbientRoute = SOUND_ROUTE_AMBIENT_LOOP;
constexpr const char* kAmbientFolder = "audio\\ambient\\frontend";
// The menu music, a track of "audio\\music".
constexpr const char* kMenuMusic = "MainMenu.mp3";

constexpr const char* kMarkers[3] = {"QMDemo.ini", "JTDemo.ini", "VQDemo.ini"};
constexpr const char* kSceneScripts[3] = {"QM_FrontEnd.scn", "JT_FrontEnd.scn", "VQ_FrontEnd.scn"};
constexpr const char* kAmbients[3] = {"QM_MENU_AMBIENT.wav", "JT_MENU_AMBIENT.wav", "VQ_MENU_AMBIENT.wav"};
constexpr const char* kCharacterBackgrounds[3] = {"QM_Char_BG.tga", "JT_Char_BG.tga", "VQ_Char_BG.tga"};

struct ScreenEntry {
    int slot;
    const char* caption;
    int width, height;  // 0: the background image's size
    uint32_t flags;
    int globalId;
    const char* image;
    int centred;
    RWinProc proc;  // the screen's own procedure; null while the screen is not built
};
// In the order the root creates them.
const ScreenEntry kScreens[] = {
    {FRONTEND_SCREEN_MAIN, "Frontend: Main", 400, 600, 0x8100, 0, nullptr, 0, mainmenu_ScreenProc},
    {FRONTEND_SCREEN_LOGIN, "Frontend: Gatehall Login", 0, 0, 0x100, 0, "Tarn1of4_BG.tga", 0, frontend_LoginProc},
    {FRONTEND_SCREEN_TERMS, "Frontend: Gatehall Terms", 0, 0, 0, 0, "Tarn1of4_BG.tga", 0, frontend_TermsProc},
    {FRONTEND_SCREEN_LOBBY, "Tarn Lobby", 800, 600, 0, 0, nullptr, 0, tarnlobby_WndProc},
    {FRONTEND_SCREEN_STATS1, "Frontend: Mission Stats Page 1", 800, 600, 0, 0, "Stat_Menus_Blank_BG.tga", 0,
     frontend_StatsPage1Proc},
    {FRONTEND_SCREEN_STATS2, "Frontend: Mission Stats Page 2", 800, 600, 0, 0, "Stat_Menus_Blank_BG.tga", 0,
     frontend_StatsPage2Proc},
    {FRONTEND_SCREEN_STATS3, "Frontend: Mission Stats Page 3", 800, 600, 0, 0, "Stat_Menus_Blank_BG.tga", 0,
     frontend_StatsPage3Proc},
    {FRONTEND_SCREEN_SINGLE_PLAYER, "Frontend: Single Player", 400, 600, 0, 108, nullptr, 0, frontend_SinglePlayerProc},
    {FRONTEND_SCREEN_BM_KEST, "Frontend: BM Kest Select", 800, 600, 0, 116, "Single_Player_Kest_Select_BG.tga", 0,
     frontend_KestSelectProc},
    {FRONTEND_SCREEN_QUICK_MISSION, "Frontend: Quick Mission", 0, 0, 0, 0, "Battlemap_Map_Options_BG.tga", 1,
     frontend_QuickMissionProc},
    {FRONTEND_SCREEN_CREATE_KEST, "Frontend: Create Kest", 0, 0, 0, 117, "Single_Player_Kest_Select_BG.tga", 0,
     frontend_KestSelectProc},
    {FRONTEND_SCREEN_CAMPAIGN, "Frontend: Campaign", 800, 600, 0, 115, "Single_Player_Mission_Select_BG.tga", 0,
     frontend_CampaignProc},
    {FRONTEND_SCREEN_CONQUEST, "Frontend: Conquest", 800, 600, 0, 0, "Conquest_Map_bg.tga", 0, frontend_ConquestProc},
    {FRONTEND_SCREEN_TROOP, "Frontend: Troop", 800, 600, 0, 141, "Troop_Transfer_bg.tga", 0, frontend_TroopProc},
    {FRONTEND_SCREEN_CREATE_ACCOUNT, "Frontend: Create Gatehall Account", 800, 600, 0, 0, "Tarn1of4_BG.tga", 0,
     frontend_CreateAccountProc},
    {FRONTEND_SCREEN_CUSTOM_GAME, "Frontend: Custom Game", 800, 600, 0, 0, nullptr, 1, lobby_BrowserProc},
    {FRONTEND_SCREEN_HOST_SETUP, "", 800, 600, 0, 0, nullptr, 0, lobby_HostSetupProc},
    {FRONTEND_SCREEN_STAGING, "", 800, 600, 0, 0, nullptr, 0, lobby_StagingRoomProc},
};

TmTexture* frontend_LoadInterfaceTexture(const char* name, int option) {
    if (!frontend_InterfaceImageExists(name)) return nullptr;
    return d3d_GetInterfaceTexture(name, nullptr, 0, option);
}

void frontend_ReleaseTexture(TmTexture** texture) {
    if (*texture) tmtexture_Release(*texture);
    *texture = nullptr;
}

RWin* frontend_CreateScreen(RWin* root, const ScreenEntry& entry) {
    RWinDesc desc = {};
    desc.parent = root;
    desc.flags = entry.flags;  // hidden until shown
    desc.globalId = entry.globalId;
    desc.width = entry.width ? entry.width : kScreenWidth;
    desc.height = entry.height ? entry.height : kScreenHeight;
    str_SafeCopy(desc.caption, entry.caption, sizeof desc.caption);
    if (entry.image && frontend_InterfaceImageExists(entry.image))
        str_SafeCopy(desc.bitmap, entry.image, sizeof desc.bitmap);
    desc.proc = entry.proc ? entry.proc : rwin_DefWindowProc;
    RWin* window = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    if (!window) return nullptr;
    if (!entry.width && window->bitmap) rwin_MoveWindow(window, 0, 0, window->bitmap->width, window->bitmap->height);
    if (entry.centred) rwin_CenterWindow(window, root);
    return window;
}

void frontend_HideAllScreens(void) {
    for (int slot = 1; slot < FRONTEND_SCREEN_SLOTS; slot++)
        if (frontend.screens[slot]) rwin_ShowWindow(frontend.screens[slot], RWIN_HIDE);
}

void frontend_ShowSlotWindow(int slot) {
    if (slot > 0 && slot < FRONTEND_SCREEN_SLOTS && frontend.screens[slot]) {
        rwin_ShowWindow(frontend.screens[slot], RWIN_SHOW);
        fetrace_ScreenShown(slot, frontend.screens[slot]);
    }
}

// The wait after the splash picture: the front end appears at least four
// seconds after it was shown (not with ORU_FAST_START).
void frontend_WaitForSplash(void) {
    const char* fast = getenv("ORU_FAST_START");
    if (fast && *fast && strcmp(fast, "0") != 0) return;
    double splash = frontendimports_Get()->getSplashTime();
    if (splash <= 0.0) return;
    while ((double)GetTickCount64() / 1000.0 < splash + kSplashSeconds) Sleep(10);
}

void frontend_StartSounds(void) {
    // The menu music is the music stream (its own volume and switch); played
    // as a sample it had no category and was mixed at volume 0.
    sound_PlayMusic(kMenuMusic);
    sound_PlaySound(frontend.ambient, 0.0f, 0.0f, 1, kAmbientFolder, kAmbientRoute, 1.0f, 0);
}
}  // namespace

// ---------------------------------------------------------------- start and stop

// What the missions' folder and the network ask of the front end.
void frontend_PlayEntries(PlayImports* imports) {
    PlayImports& play = *imports;
    play.showLoadingScreen = frontend_ShowLoadingScreen;
    play.setLoadingStep = frontend_SetLoadingStep;
    play.loadingHeartbeat = frontend_LoadingHeartbeat;
    play.showScreen = frontend_ShowScreen;
    play.setTroopLists = [](const TroopRecord* army, int armyCount, const TroopRecord* reserve, int reserveCount) {
        frontend_SetTroopLists(frontend_GetTroopScreen(), army, armyCount, reserve, reserveCount);
    };
}

void frontend_NetEntries(NetImports* imports) {
    NetImports& net = *imports;
    net.getCurrentScreen = frontend_GetCurrentScreen;
    net.showScreen = frontend_ShowScreen;
    net.joinSucceeded = frontend_OnJoinAccepted;
    net.joinFailed = frontend_OnJoinRefused;
    // A follower's start goes through the staging room, which traces it.
    net.requestLoadMission = lobby_StartAsFollower;
    // Why a join was refused, in the front end's traced box.
    net.messageBox = [](const char* text) { fetrace_MessageBox(text); };
    net.abortOnlineAction = frontend_CancelTarnAction;
}

int frontend_Init(void) {
    memset(&frontend, 0, sizeof(frontend));
    frontend.initialised = 1;
    frontend_InitPreview();
    text_AddReloadListener(frontend_InitKestClassTexts);
    frontend_InitKestClassTexts();
    bmslist_SetCampaignNames(frontend_GetMissionTypeName);  // the save and load lists sort campaigns by name
    text_AddReloadListener(frontend_RefreshLoadingTips);
    frontend_RefreshLoadingTips();
    tarnlobby_SetAdapterHooks();
    frontend.root = frontend_CreateLayoutWindow("Frontend: Main", RWF_VISIBLE, kRootBackground, frontend_RootWndProc);
    if (frontend.root) rwin_CenterWindowInLayout(frontend.root, nullptr);
    frontend.characterMask = frontend_LoadInterfaceTexture("character_mask.tga", 1);
    for (int faction = 2; faction >= 0; faction--)
        frontend.characterBackgrounds[faction] = frontend_LoadInterfaceTexture(kCharacterBackgrounds[faction], 0);
    frontend.winIcon = frontend_LoadInterfaceTexture("icon_win.tga", 0);
    return 1;
}

void frontend_Shutdown(void) {
    if (!frontend.initialised) return;
    frontend_ReleaseTexture(&frontend.winIcon);
    for (TmTexture*& background : frontend.characterBackgrounds) frontend_ReleaseTexture(&background);
    frontend_ReleaseTexture(&frontend.characterMask);
    if (frontend.enabled) frontend_Leave();
    frontend_FreeMenuScene();
    frontend_ShowLoadingScreen(0);
    frontend_FreeMissionList();
    frontend_ShutdownPreview();
    if (rwin_GetData()) {
        for (RWin*& screen : frontend.screens) {
            if (screen) rwin_DestroyWindow(screen);
            screen = nullptr;
        }
        if (frontend.root) rwin_DestroyWindow(frontend.root);
    }
    memset(&frontend, 0, sizeof(frontend));
    lightmgr_PurgeUnusedLights();
    modelmgr_PurgeUnused();
}

RWin* frontend_CreateLayoutWindow(const char* caption, uint32_t flags, uint32_t background,
                                  int64_t (*proc)(RWin*, uint32_t, int64_t, int64_t)) {
    if (!rwin_GetData()) return nullptr;
    RECT layout;
    rwin_GetLayoutRect(&layout);
    RWinDesc desc = {};
    desc.flags = flags;
    desc.x = layout.left;
    desc.y = layout.top;
    desc.width = layout.right - layout.left;
    desc.height = layout.bottom - layout.top;
    desc.backgroundColour = background;
    desc.proc = proc;
    str_SafeCopy(desc.caption, caption, sizeof desc.caption);
    return rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
}

// Interface pictures are optional: a missing one leaves the window or the
// handle without it instead of raising the texture manager's report.
int frontend_InterfaceImageExists(const char* name) {
    char path[128];
    str_SafeSprintf(path, sizeof path, "interface\\%s", name);
    return texturemgr_TextureFileExists(path) ? 1 : 0;
}

void frontend_PlaceDesc(RWinDesc* desc, RWin* parent, int id, uint32_t flags, int x, int y, int w, int h,
                        const char* bitmap) {
    desc->parent = parent;
    desc->id = id;
    desc->flags = flags;
    desc->x = x;
    desc->y = y;
    desc->width = w;
    desc->height = h;
    if (bitmap && frontend_InterfaceImageExists(bitmap)) str_SafeCopy(desc->bitmap, bitmap, sizeof desc->bitmap);
}

RWin* frontend_MakeWindow(RWin* parent, int kind, int id, uint32_t flags, int x, int y, int w, int h,
                          const char* bitmap, int64_t (*proc)(RWin*, uint32_t, int64_t, int64_t)) {
    RWinDesc desc = {};
    frontend_PlaceDesc(&desc, parent, id, flags, x, y, w, h, bitmap);
    desc.proc = proc;
    return rwin_CreateWindow(kind, &desc);
}

const FrontEndData* frontend_GetData(void) { return &frontend; }
FrontEndData* frontend_GetState(void) { return &frontend; }

RWin* frontend_GetScreen(int slot) {
    return slot > 0 && slot < FRONTEND_SCREEN_SLOTS ? frontend.screens[slot] : nullptr;
}

// ---------------------------------------------------------------- the root window

int64_t frontend_RootWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE:
        for (const ScreenEntry& entry : kScreens)
            if (!frontend.screens[entry.slot]) frontend.screens[entry.slot] = frontend_CreateScreen(window, entry);
        break;
    case RWM_DRAW:
        if (frontend.renderScene) frontend.renderScene();
        if (frontend.enabled && !frontend.drawnSinceEnable) {
            // The moment start-up is over for the player; tests and the start benchmark wait for it.
            frontend.drawnSinceEnable = 1;
            const char* trace = getenv("ORU_TRACE_STATES");
            if (trace && *trace && strcmp(trace, "0") != 0) fprintf(stderr, "front end drawn\n");
            if (envswitch_IsOn("ORU_TRACE_STARTUP", nullptr))
                fprintf(stderr, "startup drawn cpu %.2f ms\n", startlist_ProcessorMs());
        }
        break;
    case RWM_PARENTRESIZED: {
        RECT layout;
        rwin_GetLayoutRect(&layout);
        rwin_MoveWindow(window, layout.left, layout.top, layout.right - layout.left, layout.bottom - layout.top);
        break;
    }
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

// ---------------------------------------------------------------- entering and leaving

namespace {
// The screen's size is the viewport the window toolkit draws into.
void DrawSceneWith(RainCloud* rain) {
    D3DVIEWPORT8 screen = {};
    d3d_GetViewport(&screen);
    frontend_DrawScene(frontend.scene, (int)screen.Width, (int)screen.Height, rain, frontend.rainMaterial);
}
void DrawSceneMirrored(void) {
    D3DVIEWPORT8 screen = {};
    d3d_GetViewport(&screen);
    frontend_DrawSceneMirrored(frontend.scene, (int)screen.Width, (int)screen.Height);
}

}  // namespace

// The render routines the faction's scene installs.
void frontend_DrawScenePlain(void) { DrawSceneWith(nullptr); }
void frontend_DrawSceneWithRain(void) { DrawSceneWith(frontend.rain); }

// The faction's script, its drawing and, for VQ, the rain over it.
void frontend_LoadMenuScene(int faction) {
    if (faction < 0 || faction > 2) faction = FRONTEND_FACTION_QM;
    frontend.scene = frontend_LoadScene(kSceneScripts[faction]);
    frontend.sceneLoaded = frontend.scene != nullptr;
    if (!frontend.scene) {
        frontend.renderScene = nullptr;
        return;
    }
    frontend.renderScene = faction == FRONTEND_FACTION_JT ? DrawSceneMirrored : frontend_DrawScenePlain;
    if (faction == FRONTEND_FACTION_VQ) {
        const float boxMin[3] = {0.0f, 0.0f, 100.0f}, boxMax[3] = {400.0f, 400.0f, 100.0f};
        frontend.rain = frontend_CreateRain(boxMin, boxMax, RAIN_FRONTEND_DROPS);
        frontend.rainMaterial = materiallist_LoadMaterial("materials\\frontendmaterials.rmt", RAIN_MATERIAL, "Auto");
        frontend.renderScene = frontend_DrawSceneWithRain;
    }
    frontend_UpdateScene(frontend.scene, 0, rand);
}

void frontend_FreeMenuScene(void) {
    frontend_ReleaseScene(frontend.scene);
    frontend.scene = nullptr;
    frontend_FreeRain(frontend.rain);
    frontend.rain = nullptr;
    if (frontend.rainMaterial) material_Release(frontend.rainMaterial);
    frontend.rainMaterial = nullptr;
    frontend.sceneLoaded = 0;
    frontend.renderScene = nullptr;
}

int frontend_ChooseScene(int roll, uint32_t markers) {
    markers &= 7;
    if (!markers) return roll >= 0 && roll < 3 ? roll : FRONTEND_FACTION_QM;
    for (int i = 0; i < 3; i++) {
        int faction = ((roll < 0 ? 0 : roll) + i) % 3;
        if (markers & (1u << faction)) return faction;
    }
    return FRONTEND_FACTION_QM;
}

namespace {
// The loss told: the next tick disconnects, whatever the service was doing is
// over (its box must not stay up), and the player is on the main menu.
void frontend_TellServiceLoss(void) {
    frontend.disconnectPending = 1;
    frontend_DropTarnAction();
    frontend_ShowScreen(FRONTEND_SCREEN_MAIN);
    fetrace_MessageBox("GATEHALL CONNECTION LOST!");
}
}  // namespace

void frontend_Enable(void) {
    frontend.enableCount++;
    if (frontend.enabled) {
        REPORT(ERROR_LEVEL_WARNING, "frontend_Enable(): Frontend already enabled.");
        return;
    }
    frontend.ticks = 0;
    frontend.drawnSinceEnable = 0;
    uint32_t markers = 0;
    for (int faction = 0; faction < 3; faction++)
        if (file_Exists(kMarkers[faction])) markers |= 1u << faction;
    frontend.sceneFaction = frontend_ChooseScene(rand() % 3, markers);
    // Without a scene script nothing is drawn behind the screens and the
    // ambient sound is the JT one.
    frontend_FreeMenuScene();
    frontend_LoadMenuScene(frontend.sceneFaction);
    str_SafeCopy(frontend.ambient, kAmbients[frontend.sceneLoaded ? frontend.sceneFaction : FRONTEND_FACTION_JT],
                 sizeof frontend.ambient);

    frontend_WaitForSplash();
    frontend_StartSounds();
    frontendimports_Get()->resetDevice();
    if (frontend.root) rwin_ShowWindow(frontend.root, RWIN_SHOW);
    frontend.enabled = 1;
    // The service lost while away: the main menu and the box, in place of the
    // screen the mission chose.
    if (frontend.serviceLostAway) {
        frontend.serviceLostAway = 0;
        frontend_TellServiceLoss();
        return;
    }
    // A mission that chose no screen on its way out (one that failed to
    // load) returns to the screen that started it, with the way back intact.
    int resume = frontend.currentScreen != FRONTEND_SCREEN_NONE        ? FRONTEND_SCREEN_NONE
                 : frontend.previousScreen == FRONTEND_SCREEN_CAMPAIGN ? FRONTEND_SCREEN_CAMPAIGN
                 : frontend.previousScreen == FRONTEND_SCREEN_BM_KEST  ? FRONTEND_SCREEN_QUICK_MISSION
                                                                       : FRONTEND_SCREEN_NONE;
    if (resume != FRONTEND_SCREEN_NONE) {
        frontend.currentScreen = FRONTEND_SCREEN_MAIN;
        frontend.historyDepth = 0;
        frontend_ShowScreen(FRONTEND_SCREEN_SINGLE_PLAYER);
        frontend_ShowScreen(resume);
    } else if (frontend.currentScreen == FRONTEND_SCREEN_NONE) {
        frontend_ShowSlotWindow(FRONTEND_SCREEN_MAIN);
        frontend.previousScreen = FRONTEND_SCREEN_NONE;
        frontend.currentScreen = FRONTEND_SCREEN_MAIN;
    } else {
        frontend_HideAllScreens();
        frontend_ShowSlotWindow(frontend.currentScreen);
        frontend.previousScreen = frontend.currentScreen;
    }
}

void frontend_Leave(void) {
    if (!frontend.enabled) return;
    frontend_HideAllScreens();
    frontend.previousScreen = frontend.currentScreen;
    frontend.currentScreen = FRONTEND_SCREEN_NONE;
    if (frontend.root) rwin_ShowWindow(frontend.root, RWIN_HIDE);
    frontend_FreeMenuScene();
    dcbs_ResetPreviewDCB(frontend_GetPreviewDCB());
    modelmgr_PurgeUnused();
    materiallist_PurgeUnused();
    texturemgr_PurgeUnused();
    frontend.enabled = 0;
}

namespace {
struct BackButton {
    int slot, panel, button;  // panel 0: the screen itself receives the command
};
const BackButton kBackButtons[] = {
    {FRONTEND_SCREEN_SINGLE_PLAYER, SINGLEPLAYER_PANEL, SINGLEPLAYER_BACK},
    {FRONTEND_SCREEN_QUICK_MISSION, 0, QUICKMISSION_BACK},
    {FRONTEND_SCREEN_CREATE_KEST, 0, KESTSELECT_BACK},
    {FRONTEND_SCREEN_BM_KEST, 0, KESTSELECT_BACK},
    {FRONTEND_SCREEN_CAMPAIGN, 0, CAMPAIGN_BACK},
    {FRONTEND_SCREEN_TERMS, 0, TERMS_DECLINE},
    {FRONTEND_SCREEN_LOGIN, 0, LOGIN_BACK},
    {FRONTEND_SCREEN_CREATE_ACCOUNT, 0, ACCOUNT_BACK},
    {FRONTEND_SCREEN_LOBBY, TARNLOBBY_BUTTON_BAR, TARNLOBBY_LOGOUT},
};

void frontend_SwitchTo(int screen) {
    frontend_HideAllScreens();
    if (screen != FRONTEND_SCREEN_NONE && frontend.enabled) frontend_ShowSlotWindow(screen);
    frontend.previousScreen = frontend.currentScreen;
    frontend.currentScreen = screen;
}
}  // namespace

// The main menu is the bottom of the way back: reaching it forgets the way
// there. A full history drops its oldest screen.
void frontend_ShowScreen(int screen) {
    // A slot without a window would leave the player on a black page with
    // no way back: stay where we are.
    if (screen < 0 || screen >= FRONTEND_SCREEN_SLOTS || (frontend.root && screen && !frontend.screens[screen])) {
        REPORT(ERROR_LEVEL_WARNING, "frontend_ShowScreen(): slot %d has no screen; staying on screen %d", screen,
               frontend.currentScreen);
        return;
    }
    int from = frontend.currentScreen;
    frontend_SwitchTo(screen);
    if (screen == FRONTEND_SCREEN_MAIN || screen == FRONTEND_SCREEN_NONE) {
        frontend.historyDepth = 0;
        return;
    }
    if (from == FRONTEND_SCREEN_NONE || from == screen) return;
    if (frontend.historyDepth == FRONTEND_HISTORY) {
        memmove(frontend.history, frontend.history + 1, (FRONTEND_HISTORY - 1) * sizeof frontend.history[0]);
        frontend.historyDepth--;
    }
    frontend.history[frontend.historyDepth++] = from;
}

int frontend_GoBack(void) {
    if (options_IsOpen()) {
        rwin_SendMessage(rwin_FindWindowByGlobalID(OPTIONS_GLOBAL_ID), RWM_COMMAND, RWIN_TC_EXIT, 0);
        return 1;
    }
    int screen = frontend.currentScreen;
    if (screen == FRONTEND_SCREEN_MAIN || screen == FRONTEND_SCREEN_NONE) return 0;
    // Screens whose Back button does more than leave (resetting a choice,
    // freeing what they loaded) take Escape as that button.
    for (const BackButton& back : kBackButtons) {
        if (back.slot != screen || !frontend.screens[screen]) continue;
        RWin* target = frontend.screens[screen];
        if (back.panel) target = rwin_GetChildByID(target, back.panel);
        if (!target) break;
        rwin_SendMessage(target, RWM_COMMAND, back.button, 0);
        return 1;
    }
    int back = frontend.historyDepth > 0 ? frontend.history[--frontend.historyDepth] : FRONTEND_SCREEN_MAIN;
    frontend_SwitchTo(back);
    if (back == FRONTEND_SCREEN_MAIN) frontend.historyDepth = 0;
    return 1;
}

int frontend_ScreenIsBuilt(int slot) {
    for (const ScreenEntry& entry : kScreens)
        if (entry.slot == slot) return entry.proc != nullptr;
    return 0;
}

int frontend_GetCurrentScreen(void) { return frontend.currentScreen; }

void frontend_Update(void) {
    frontend.ticks++;
    dcbs_UpdatePreviewDCB(frontend_GetPreviewDCB());
    if (frontend.scene) frontend_UpdateScene(frontend.scene, (uint32_t)frontend.ticks, rand);
    frontend_UpdateRain(frontend.rain);
    if (frontend.currentScreen == FRONTEND_SCREEN_MAIN && frontend.screens[FRONTEND_SCREEN_MAIN]) {
        RWin* main = frontend.screens[FRONTEND_SCREEN_MAIN];
        if (options_IsOpen() && frontend.enabled)
            rwin_ShowWindow(main, RWIN_HIDE);
        else if (frontend.enabled && !rwin_IsShown(main))
            rwin_ShowWindow(main, RWIN_SHOW);
    }
    // The deferred patch check (which turns frames itself), the deferred
    // disconnect, and the check's completion.
    frontend_UpdateTarnActions();
    fetrace_Update();
    // ORU_DEV_ONLINE: the online adapter driven from a file, on this tick count.
    tarnscript_Update(frontend.ticks);
}

int frontend_SetMissionFile(const char* fileName, const char* folder) {
    MissionSetup* setup = missionsetup_Edit();
    if (!fileName) fileName = "";
    if (!folder) folder = "";
    if (strlen(fileName) >= sizeof setup->fileName || strlen(folder) >= sizeof setup->folder) {
        REPORT(ERROR_LEVEL_WARNING, "The map \"%.64s\" in \"%.64s\" has a name or folder too long to load", fileName,
               folder);
        return 0;
    }
    missionsetup_SetMissionFile(fileName, folder);
    return 1;
}

int frontend_StartMission(const char* fileName, const char* folder, int missionType) {
    if ((fileName && strlen(fileName) >= sizeof(MissionSetup::fileName)) ||
        (folder && strlen(folder) >= sizeof(MissionSetup::folder))) {
        REPORT(ERROR_LEVEL_WARNING, "The map \"%.64s\" in \"%.64s\" has a name or folder too long to load", fileName,
               folder ? folder : "");
        return 0;
    }
    MissionSetup setup;
    memset(&setup, 0, sizeof setup);
    str_SafeCopy(setup.fileName, fileName ? fileName : "", sizeof setup.fileName);
    str_SafeCopy(setup.folder, folder ? folder : "", sizeof setup.folder);
    setup.missiontype = missionType;
    setup.expFactor = 1.0f;
    setup.hitPointScale = 1.0f;
    missionsetup_Set(&setup);
    return frontend_RequestMissionStart();
}

int frontend_RequestMissionStart(void) {
    frontend_ApplyProfileMissionSettings();
    frontend_TraceMissionStart();
    return frontendimports_Get()->requestState(MAIN_STATE_LOADMISSION);
}

void frontend_TraceMissionStart(void) {
    const MissionSetup* setup = missionsetup_Get();
    const char* trace = getenv("ORU_TRACE_STATES");
    if (trace && *trace && strcmp(trace, "0") != 0)
        fprintf(stderr, "mission start: map=\"%s\" folder=\"%s\" type=%d kest=%d seed=%u speed=%d\n", setup->fileName,
                setup->folder, setup->missiontype, setup->requestedHero, setup->seed, setup->gameSpeed);
}

// ---------------------------------------------------------------- input and lists

// Escape goes back one screen; an open message box takes its keys first.
int frontend_HandleKeyDown(uint32_t key, uint32_t flags) {
    (void)flags;
    if (key != VK_ESCAPE || console_IsOpen() || rwin_FindWindowByGlobalID(RWIN_MESSAGEBOX_GLOBAL_ID)) return 0;
    // Escape over the online progress box is its Cancel.
    if (frontend_GetTarnProgressWindow()) {
        frontend_StartTarnAction(TARNACTION_CANCEL, 0, nullptr);
        return 1;
    }
    // The load window over a screen closes on its own Escape (its close
    // button's hot key); going back under it would leave it open over the
    // main menu.
    if (load_IsWindowOpen()) return 0;
    return frontend_GoBack();
}

int frontend_HandleChar(uint32_t character) {
    if (console_IsOpen() || rwin_GetFocus()) return 0;
    int chatId = frontend.currentScreen == FRONTEND_SCREEN_STAGING ? FRONTEND_STAGING_CHAT_ID
                 : frontend.currentScreen == FRONTEND_SCREEN_LOBBY ? FRONTEND_LOBBY_CHAT_ID
                                                                   : 0;
    if (!chatId) return 0;
    RWin* entry = rwin_FindWindowByGlobalID(chatId);
    if (!entry || !rwin_IsWindowVisible(entry)) return 0;
    if (character == '\r') {
        rwin_SetFocus(entry);
        return 1;
    }
    // In the lobby any character focuses the chat entry and then goes to it.
    if (chatId == FRONTEND_LOBBY_CHAT_ID) rwin_SetFocus(entry);
    return 0;
}

uint32_t frontend_ListItemColour(int64_t itemData, int32_t selected) {
    (void)itemData;
    (void)selected;
    return kListItemColour;
}

void frontend_ListDrawSelection(RWin* list, float x, float y, float width, float height) {
    (void)list;
    (void)x;
    (void)y;
    (void)width;
    (void)height;
}

// ---------------------------------------------------------------- online

// A loss during a mission (or its loading) is kept until the front end is
// entered again: forgotten, it would leave the lobby and the browser on a
// dead client with no word of why.
void frontend_OnServiceConnectionLost(void) {
    if (frontendimports_Get()->getState() != MAIN_STATE_FRONTEND) {
        frontend.serviceLostAway = 1;
        return;
    }
    frontend_TellServiceLoss();
}

// A join's answer completes the pending join; anything else has no join to end.
void frontend_OnJoinAccepted(void) {
    if (frontend.onlineAction == TARNACTION_JOIN_ONLINE || frontend.onlineAction == TARNACTION_JOIN_LAN)
        frontend_ExecuteTarnAction(frontend.onlineRequest, 1);
}

void frontend_OnJoinRefused(void) {
    if (frontend.onlineAction == TARNACTION_JOIN_ONLINE || frontend.onlineAction == TARNACTION_JOIN_LAN)
        frontend_ExecuteTarnAction(frontend.onlineRequest, 0);
}

// ---------------------------------------------------------------- texts

const char* frontend_GetMissionTypeName(int index) {
    static const char* const fallbacks[] = {"Campaign", "Single Player", "Multiplayer", "Unknown"};
    if (index < 0 || index > 2) return text_GetTextOr(TEXT_MISSION_TYPE_OTHER_ID, fallbacks[3]);
    return text_GetTextOr(TEXT_MISSION_TYPE_FIRST_ID + index, fallbacks[index]);
}

void frontend_RefreshTextTable(void) { frontend_RefreshLoadingTips(); }
void frontend_RefreshLoadingTips(void) { frontend_LoadLoadingTips(); }
