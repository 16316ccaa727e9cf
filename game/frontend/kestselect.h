// The Kest screen in its two modes: the create screen of a campaign (slot 5,
// global id 117) and the select screen before a quick mission (slot 17,
// global id 116). One procedure serves both and tells them apart by the
// window's global id. The choice is written to the profile at once.
#pragma once
#include <cstdint>

struct RWin;

enum : int {
    KESTSELECT_PREVIEW = 1,
    KESTSELECT_NEXT = 3,
    KESTSELECT_BACK = 4,
    KESTSELECT_TEXT_A = 6,
    KESTSELECT_TEXT_B = 7,
    KESTSELECT_NAME = 8,
    KESTSELECT_ACCEPT = 9,
    KESTSELECT_FACTION = 18,
    KESTSELECT_FACTION_PICTURE = 19,
    KESTSELECT_ATTACK_ICON = 1006,
    KESTSELECT_SPEED_ICON = 1007,
    KESTSELECT_RESIST_FIRST = 1008,  // 1008-1013: damage types 1-6
};
constexpr int KESTSELECT_SELECT_GLOBAL_ID = 116;
constexpr int KESTSELECT_CREATE_GLOBAL_ID = 117;

// What the last showing of the select screen found on the map: whether the
// map lets the player choose the faction and the Kest.
struct KestSelectScan {
    int32_t mapFound;  // the setup's map was in the mission list and its objects were read
    int32_t factionChoice;
    int32_t kestChoice;
};
const KestSelectScan* frontend_GetKestSelectScan(void);

int64_t frontend_KestSelectProc(RWin* window, uint32_t message, int64_t a, int64_t b);
// Shows the screen's hero (the campaign Kest on the create screen, the
// quick-mission Kest on the select screen): preview, class texts, name.
void frontend_RefreshKestPanel(RWin* screen);
// The select screen's panel for an explicit hero, leaving the profile alone.
void frontend_ShowKestClass(RWin* screen, int heroID);
int64_t frontend_FactionBackgroundProc(RWin* window, uint32_t message, int64_t a, int64_t b);
// The faction picture of a front-end faction index, null for others.
const char* frontend_FactionBackgroundName(int faction);
