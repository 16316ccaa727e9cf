// The front end: everything between start-up and a mission. One root window
// under the toolkit's root holds the screen windows (one per slot of the
// screen table, created hidden by the root's procedure); entering the front
// end starts the menu music and the ambient sound and shows the current slot;
// leaving it hides everything and frees what the menus loaded. A screen starts
// a mission by filling the mission setup, applying the profile to it
// (profilesetup.h) and requesting the loading state. The loading screen's
// state lives in the same record (loadscreen.h).
#pragma once
#include <cstdint>

struct NetImports;
struct PlayImports;
struct RWin;
struct RWinDesc;
struct TmTexture;

// The screen table's slots; 0, 2, 15 and 20 stay empty.
enum : int {
    FRONTEND_SCREEN_NONE = 0,
    FRONTEND_SCREEN_MAIN = 1,
    FRONTEND_SCREEN_SINGLE_PLAYER = 3,
    FRONTEND_SCREEN_QUICK_MISSION = 4,
    FRONTEND_SCREEN_CREATE_KEST = 5,
    FRONTEND_SCREEN_CAMPAIGN = 6,
    FRONTEND_SCREEN_STATS1 = 7,
    FRONTEND_SCREEN_STATS2 = 8,
    FRONTEND_SCREEN_STATS3 = 9,
    FRONTEND_SCREEN_CONQUEST = 10,
    FRONTEND_SCREEN_TROOP = 11,
    FRONTEND_SCREEN_CREATE_ACCOUNT = 12,
    FRONTEND_SCREEN_LOGIN = 13,
    FRONTEND_SCREEN_TERMS = 14,
    FRONTEND_SCREEN_LOBBY = 16,
    FRONTEND_SCREEN_BM_KEST = 17,
    FRONTEND_SCREEN_CUSTOM_GAME = 18,
    FRONTEND_SCREEN_STAGING = 19,
    FRONTEND_SCREEN_HOST_SETUP = 21,
    FRONTEND_SCREEN_SLOTS = 22,
};

// Front-end faction index of the menu scenes, the screens and the profile.
enum : int { FRONTEND_FACTION_QM = 0, FRONTEND_FACTION_JT = 1, FRONTEND_FACTION_VQ = 2 };

// Global ids the front end looks for: the lobby's and the staging room's chat
// entries (the options window is found through options_IsOpen).
constexpr int FRONTEND_LOBBY_CHAT_ID = 100;
constexpr int FRONTEND_STAGING_CHAT_ID = 126;

constexpr int FRONTEND_LOADING_STEPS = 47;
constexpr int FRONTEND_TIPS = 60;
constexpr int FRONTEND_HISTORY = 8;  // screens remembered for the way back

struct FrontEndData {
    int32_t initialised;
    int32_t enabled;  // between frontend_Enable and frontend_Leave
    RWin* screens[FRONTEND_SCREEN_SLOTS];
    int32_t currentScreen, previousScreen;
    // The screens that led to the current one, the last on top (Escape).
    int32_t history[FRONTEND_HISTORY];
    int32_t historyDepth;
    RWin* root;
    int32_t ticks;        // front-end ticks since the last enable
    int32_t enableCount;  // calls of frontend_Enable, refused ones included
    int32_t drawnSinceEnable;
    // Online actions.
    int32_t onlineMode;  // 1 the online service, 0 the local network
    int32_t onlineAction, onlineRequest;
    int32_t patchCheckPending, disconnectPending;
    int32_t serviceLostAway;  // the service was lost outside the front end; told on entering it
    int32_t lastActionResult;
    // The menu scene: the faction chosen by the last enable, whether its
    // script loaded and the routine that draws it (none without a scene).
    int32_t sceneFaction;
    int32_t sceneLoaded;
    void (*renderScene)(void);
    struct FrontendScene* scene;  // one reference while enabled
    struct RainCloud* rain;       // the VQ scene's rain
    struct Material* rainMaterial;
    char ambient[32];
    // Interface textures shared by several screens (empty when missing).
    TmTexture* characterMask;
    TmTexture* characterBackgrounds[3];
    TmTexture* winIcon;
    // The loading screen (loadscreen.cpp).
    RWin* loadingWindow;
    RWin* loadingPicture;
    RWin* loadingBar;
    int32_t loadingShown;
    int32_t loadingStep;
    uint64_t reachedSteps;  // bit n: step n was reported
    int32_t heartbeats;
    int32_t tipOrder[FRONTEND_TIPS];
    int32_t barOffsetX, barOffsetY;
    int32_t tipY;
};

int frontend_Init(void);
void frontend_Shutdown(void);
// What the missions' folder (the loading screen, the screens) and the network
// (joins, the screen shown) ask of the front end, written into a table its
// filler sets.
void frontend_PlayEntries(PlayImports* imports);
void frontend_NetEntries(NetImports* imports);
void frontend_Enable(void);
void frontend_Leave(void);
void frontend_Update(void);                                // one 10 ms tick in the front-end state
int frontend_HandleKeyDown(uint32_t key, uint32_t flags);  // 0: the key goes on to the toolkit
int frontend_HandleChar(uint32_t character);               // the character hook; 0: not taken
int64_t frontend_RootWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
const FrontEndData* frontend_GetData(void);
FrontEndData* frontend_GetState(void);  // for the front end's own modules
// A plain window of the toolkit's root covering the layout rectangle (the
// front end's root, the loading screen), or null.
RWin* frontend_CreateLayoutWindow(const char* caption, uint32_t flags, uint32_t background,
                                  int64_t (*proc)(RWin*, uint32_t, int64_t, int64_t));
// Whether "interface\<name>" exists (the screens' pictures are optional).
int frontend_InterfaceImageExists(const char* name);
// Fills a window record's parent, id, flags and place, and its picture when
// the interface folder has it.
void frontend_PlaceDesc(RWinDesc* desc, RWin* parent, int id, uint32_t flags, int x, int y, int w, int h,
                        const char* bitmap);
// A child window of a screen at its place, with the interface picture when it
// exists (a missing one leaves the window plain), or null.
RWin* frontend_MakeWindow(RWin* parent, int kind, int id, uint32_t flags, int x, int y, int w, int h,
                          const char* bitmap, int64_t (*proc)(RWin*, uint32_t, int64_t, int64_t) = nullptr);
// The screen window of a slot, or null.
RWin* frontend_GetScreen(int slot);
// Whether the slot's screen is built (has its own procedure); a screen that
// is not is never shown by the menus, which say so instead.
int frontend_ScreenIsBuilt(int slot);
// Back one screen: closes the options window when it is open, else shows the
// screen that led to the current one (the main menu when none is known).
// 0 on the main menu, where there is no way back.
int frontend_GoBack(void);
// The menu scene for a roll of rand() % 3 and the marker files present (bit
// per faction index): see frontend_Enable.
int frontend_ChooseScene(int roll, uint32_t markers);
// The faction's scene script ("QM_FrontEnd.scn" and so on) loaded behind the
// screens, with the rain for VQ; nothing is drawn when the script is missing.
void frontend_LoadMenuScene(int faction);
// The installed scene drawings over the whole screen: QM plain, VQ with its rain.
void frontend_DrawScenePlain(void);
void frontend_DrawSceneWithRain(void);
void frontend_FreeMenuScene(void);
// A mission start as every screen makes it: a fresh setup with the map, its
// folder and the mission type, the profile's settings applied, then the
// loading state requested (entered on the next tick). 0 when refused.
int frontend_StartMission(const char* fileName, const char* folder, int missionType);
// The second half of every mission start, for screens that filled the setup
// themselves: the profile's settings applied, the setup traced on standard
// error with ORU_TRACE_STATES=1, the loading state requested.
int frontend_RequestMissionStart(void);
// The "mission start:" line of the setup as it stands (ORU_TRACE_STATES=1).
void frontend_TraceMissionStart(void);
// The mission setup's file name and folder, refused (reported, setup
// unchanged, 0) when either does not fit: a cut name would load another map.
int frontend_SetMissionFile(const char* fileName, const char* folder);
// Called by the online adapter when its connection drops: in the front end it
// shows the main menu with "GATEHALL CONNECTION LOST!" and disconnects on the
// next tick; elsewhere (a mission) it does so when the front end is entered.
void frontend_OnServiceConnectionLost(void);
// The item colour and selection drawer the screens give their list boxes.
uint32_t frontend_ListItemColour(int64_t itemData, int32_t selected);
void frontend_ListDrawSelection(RWin* list, float x, float y, float width, float height);
// The list text of a mission type index: texts 61 to 63, text 64 for other values.
const char* frontend_GetMissionTypeName(int index);
// Read the front end's text entries again after the text table was loaded.
void frontend_RefreshTextTable(void);
void frontend_RefreshLoadingTips(void);

// The loading screen, the screen shown, and the end of a pending join or
// online action.
int frontend_GetCurrentScreen(void);
// Hides all screens and shows the given one (0: none); while the front end is
// left it only records the slot, which entering the front end shows.
void frontend_ShowScreen(int screen);
void frontend_ShowLoadingScreen(int show);
// Marks a step once and moves the bar there (steps below 31 redraw at once);
// step 0, or no loading screen, advances the bar by one step.
void frontend_SetLoadingStep(int step);
// Counts calls and turns the main loop once every tenth call; a reset sets the count to 0.
void frontend_LoadingHeartbeat(int reset);
// Complete the front end's pending join action.
void frontend_OnJoinAccepted(void);
void frontend_OnJoinRefused(void);
// Closes the online-action progress window and cancels the pending action.
void frontend_CancelTarnAction(void);
