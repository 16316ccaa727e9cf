// Lobby icons and the staging room's services (see lobby.h).
#include "game/online/lobby.h"

#include <cstring>

#include "game/online/imports.h"
#include "game/play/imports.h"  // the main states
#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinutil.h"

namespace {
const char* const kSlotIcons[] = {"Icon_Open.tga", "Icon_AI_Easy.tga", "Icon_AI_Medium.tga", "Icon_AI_Hard.tga",
                                  "Icon_Closed.tga"};
const char* const kFactionIcons[] = {"Icon_MP_QM.tga", "Icon_MP_JT.tga", "Icon_MP_VQ.tga", "Icon_MP_Random.tga"};
// The order is part of the index: faction block 0, 1 or 2 times six, plus the place within the
// block. The third Kest of the second block is 1 * 6 + 2 = 8, and index 18 is the random picture.
const char* const kKestIcons[] = {
    "Icon__K_QM_NECRO_32.tga",  "Icon__K_QM_WARR_32.tga",   "Icon__K_QM_WIZARD_32.tga", "Icon__K_QM_VORZEN_32.tga",
    "Icon__K_QM_ROGUE_32.tga",  "Icon__K_ITHMARA_32.tga",   "Icon__K_JT_PALAD_32.tga",  "Icon__K_JT_MONK_32.tga",
    "Icon__K_JT_QUARN_32.tga",  "Icon__K_JT_MAGIC_32.tga",  "Icon__K_JT_SHAMAN_32.tga", "Icon__K_OUVRA_32.tga",
    "Icon__K_VQ_RANGER_32.tga", "Icon__K_VQ_CLERIC_32.tga", "Icon__K_VQ_DRUID_32.tga",  "Icon__K_VQ_BARD_32.tga",
    "Icon__K_VQ_ENCHAN_32.tga", "Icon__K_NAVERIL_32.tga",   "Icon_MP_Random.tga"};
const char* const kMiscIcons[] = {
    "ICON_BUTTON_OVERLAY.tga", "slider_deco.tga",         "MP_Tab_Mid_Frame.tga",     "Icon_Check.tga",
    "Icon_Lock.tga",           "ICON_COMPUTER.tga",       "ICON_BLUEPILL.tga",        "ICON_YELLOWPILL.tga",
    "ICON_PING.tga",           "Map_Shield_Plr_Nmbr.tga", "Map_Shield_Plr_Nmbr2.tga", "WandElemental.tga",
    "WandMagic.tga",           "DamagePierce.tga",        "WandPoison.tga",           "DamageSlash.tga",
    "MP_Map_Art_Overlay.tga"};
const char* const kBannerIcons[] = {"banner0.tga", "banner1.tga", "banner2.tga"};

struct IconTable {
    const char* const* names;
    int count;     // names filled
    int capacity;  // the list's size
};
// The counts are written by hand and must follow the arrays above. The banners have 3 names in a
// list of capacity 5, so indices 3 and 4 answer with an empty name and a null icon.
const IconTable kTables[LOBBY_LISTS] = {
    {kSlotIcons, 5, 5}, {kFactionIcons, 4, 4}, {kKestIcons, 19, 19}, {kMiscIcons, 17, 17}, {kBannerIcons, 3, 5},
};
static_assert(sizeof kKestIcons / sizeof kKestIcons[0] == LOBBY_LIST_MOST);
static_assert(sizeof kMiscIcons / sizeof kMiscIcons[0] == 17);

struct LobbyData {
    int iconsCreated;
    RWinIconList lists[LOBBY_LISTS];
    // The slot of each index: the toolkit's list skips a missing picture,
    // which would move every later icon to a wrong index.
    RWinBitmapSlot* icons[LOBBY_LISTS][LOBBY_LIST_MOST];
};
LobbyData lobby;
}  // namespace

int lobby_LoadIcons(void) {
    // Loading again first frees the earlier lists, since rwin_CreateIconList below would otherwise
    // be handed lists that still hold pictures.
    if (lobby.iconsCreated) lobby_FreeIcons();
    for (int list = 0; list < LOBBY_LISTS; list++) {
        const IconTable& table = kTables[list];
        rwin_CreateIconList(&lobby.lists[list], table.capacity);
        for (int i = 0; i < table.count; i++) {
            // The list's count before and after the add shows whether the picture was taken. If
            // name 1 of three is missing, index 0 gets entry 0, index 1 gets null and index 2 gets
            // entry 1.
            int before = lobby.lists[list].count;
            rwin_AddIcon(&lobby.lists[list], table.names[i], 0);
            lobby.icons[list][i] =
                lobby.lists[list].count > before ? rwin_GetIconListEntry(&lobby.lists[list], before) : nullptr;
        }
    }
    lobby.iconsCreated = 1;
    return 1;
}

void lobby_FreeIcons(void) {
    // Banners, misc, factions, Kests, slot states.
    const int order[LOBBY_LISTS] = {LOBBY_LIST_BANNERS, LOBBY_LIST_MISC, LOBBY_LIST_FACTIONS, LOBBY_LIST_KESTS,
                                    LOBBY_LIST_SLOTS};
    for (int list : order)
        if (lobby.lists[list].entries) rwin_FreeIconList(&lobby.lists[list]);
    // Also clears iconsCreated and the icon pointers, which would otherwise point into the freed
    // lists; lobby_GetIcon answers null until the next load.
    memset(&lobby, 0, sizeof lobby);
}

int lobby_IconsCreated(void) { return lobby.iconsCreated; }

int lobby_IconListCapacity(int list) { return list >= 0 && list < LOBBY_LISTS ? kTables[list].capacity : 0; }

const char* lobby_IconName(int list, int index) {
    if (list < 0 || list >= LOBBY_LISTS || index < 0 || index >= kTables[list].count) return "";
    return kTables[list].names[index];
}

RWinBitmapSlot* lobby_GetIcon(int list, int index) {
    if (!lobby.iconsCreated || list < 0 || list >= LOBBY_LISTS || index < 0 || index >= kTables[list].count)
        return nullptr;
    return lobby.icons[list][index];
}

RWinBitmapSlot* lobby_GetMiscIcon(int index) { return lobby_GetIcon(LOBBY_LIST_MISC, index); }

void lobby_PingBars(int ping, int* bars, uint32_t* colour) {
    // Integer division takes one bar off for each full 50 ms: 49 gives 5 bars in green, 120 gives
    // 5 - 2 = 3 in yellow, and 150 gives 2 in red. From 250 up the result would be 0 or less and
    // is raised to 1.
    int n = 5 - ping / 50;
    if (n < 1) n = 1;
    if (n > 5) n = 5;  // a negative ping is no better than none
    if (bars) *bars = n;
    if (colour) *colour = ping < 50 ? LOBBY_PING_GREEN : ping < 150 ? LOBBY_PING_YELLOW : LOBBY_PING_RED;
}

int lobby_DrawPingBars(RWin* window, int ping, int rightMargin, int y) {
    if (!window) return 0;
    int bars = 0;
    uint32_t colour = 0;
    lobby_PingBars(ping, &bars, &colour);
    RWinBitmapSlot* icon = lobby_GetMiscIcon(LOBBY_ICON_PING);
    // Bars are 4 wide and touch: with a width of 200 and a margin of 10 they start at 186, 182,
    // 178 and so on.
    for (int i = 0; i < bars; i++)
        rwin_DrawBitmap(window, window->width - rightMargin - 4 - 4 * i, y + 1, 4, 16, icon, colour);
    return 0;
}

void lobby_AddChatLine(const char* text, int lineKind) {
    (void)lineKind;
    // Window 124 is the chat's visible list; its panel takes the line.
    RWin* list = rwin_FindWindowByGlobalID(124);
    // The message carries the text's pointer, not its characters, so the text must stay valid
    // while the message is handled. Without the window or its parent the line is dropped.
    if (list && list->parent) rwin_SendMessage(list->parent, 102, 127, (int64_t)(intptr_t)text);
}

void lobby_RefreshSlotLine(RWin* window, int controlId) {
    (void)window;
    (void)controlId;
}

void lobby_StartLoading(void) { onlineimports_Get()->requestState(MAIN_STATE_LOADMISSION); }
