/*
lobbyhost.cpp

The host set-up screen (see lobbyhost.h).

The map list shows the mission list read from the multiplayer maps' folder;
an item's data is the header's index in that list, which stays put while
the items are sorted. The sort key and direction are kept for the run: the
first sort is by name, ascending.

The host password is typed for this run only: the profile's field is
emptied when the screen first shows (a profile written by an older build may
hold one) and is written as zeros, so the password is never on disk.
*/
#include "game/frontend/lobbyhost.h"

#include <strings.h>
#include <cstdio>
#include <cstring>

#include "game/frontend/fetrace.h"
#include "game/frontend/frontend.h"
#include "game/frontend/kestclass.h"
#include "game/frontend/lobbybrowser.h"
#include "game/frontend/missionlist.h"
#include "game/frontend/tarnscreens.h"
#include "game/net/p2p.h"
#include "game/online/lobby.h"
#include "game/online/tarn.h"
#include "game/play/bmsload.h"
#include "game/play/mission.h"
#include "game/ui/c3main.h"
#include "game/ui/rwin.h"
#include "game/ui/rwinbutton.h"
#include "game/ui/rwincombo.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinedit.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinlist.h"
#include "game/ui/rwintab.h"
#include "game/ui/rwinutil.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/path.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/desc.h"
#include "shared/data/dmnamegen.h"
#include "shared/data/playerprofile.h"
#include "shared/render/texturemgr.h"
#include "shared/world/terrain.h"

namespace {
// Lets the player choose a map, name, password, victory condition and team switch, then hosts the
// networked game. The window procs write these choices to the player profile or to host, which
// lasts for the run. lobby_HostSelected gathers them, reads the map's header again, gives the game
// to the p2p layer and shows the staging room. List rows carry header indices, so the list is
// filled before it is searched or sorted. Titles and descriptions come from the string table
// loaded last, so a map's table must be loaded before its texts are read.
struct HostData {
    int32_t sortKey;  // LOBBY_SORT_*
    int32_t ascending;
    int32_t sorted;  // a sort button was pressed this run
    char password[PLAYERPROFILE_PASSWORD_SIZE];
    FrontEndMission hosted;  // the header Start read
};
HostData host = {LOBBY_SORT_NAME, 1, 0, {}, {}};

constexpr uint32_t kLabel = 0xFF1B3247;
constexpr uint32_t kInk = 0xFF544022;
constexpr int kFont = 5;
constexpr int kPageWidth = 374, kPageHeight = 440, kPageTop = 75;
constexpr int kBarHeight = 90;
constexpr int kSlideTicks = 25, kBannerTicks = 50;
constexpr int kRowHeight = 30;
// RWM_LB_GETTEXT gets only a pointer, no size. The fill therefore cuts its texts to this length
// and the sort reads them back into buffers just as long; change both together.
constexpr int kItemText = 128;
constexpr int kMostItems = 1024;

enum : int {
    TEXT_BACK_ID = 18,
    TEXT_START_ID = 40,
    TEXT_UNTITLED_MAP_ID = 97,
    TEXT_PASSWORD_LABEL_ID = 313,
    TEXT_GAME_NAME_ID = 318,
    TEXT_DEFAULT_GAME_ID = 320,
    TEXT_VICTORY_TIP_ID = 361,
    TEXT_SIZE_ID = 363,
    TEXT_HOST_TITLE_ID = 795,
    TEXT_MAP_ID = 1707,
    TEXT_MAPS_ID = 1713,
    TEXT_PLAYERS_ID = 1714,
    TEXT_COUNTDOWN_LABEL_ID = 1715,
    TEXT_VICTORY_TAB_ID = 1716,
    TEXT_SORT_NAME_TIP_ID = 1788,
    TEXT_SORT_PLAYERS_TIP_ID = 1794,
};
constexpr int kVictoryEntry = 352, kTeamLockedEntry = 359;

const char* Text(int id) { return text_GetText(id); }

// Null for an index outside the list or when no list has been read. The pointer goes into the
// shared mission list, which lobby_FillHostMapList reads again, so look it up afresh rather than
// keep it.
const FrontEndMission* Header(int index) {
    const FrontEndMissionList* list = frontend_GetMissionList();
    return list && index >= 0 && index < list->count ? &list->missions[index] : nullptr;
}

RWin* Screen(void) { return frontend_GetScreen(FRONTEND_SCREEN_HOST_SETUP); }
RWin* GamePage(void) { return rwin_GetChildByID(Screen(), LOBBY_HOST_GAME_PAGE); }
RWin* MapList(void) { return rwin_GetChildByID(GamePage(), LOBBY_HOST_MAPS); }

// The selected map's header, or null.
const FrontEndMission* SelectedMap(void) {
    // The row number is not the header index: after a sort, row 0 may carry data 7, and it is
    // header 7 that is wanted. With no list or no selection sel is -1 and the answer is null.
    RWin* list = MapList();
    int sel = list ? (int)rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0) : -1;
    return sel >= 0 ? Header((int)rwin_SendMessage(list, RWM_LB_GETDATA, sel, 0)) : nullptr;
}

// The title is looked up in whichever string table is loaded, so load m's own table first or
// another map's text may come back. A map without a title, or with an empty one, goes by its file
// name.
const char* MapName(const FrontEndMission* m) {
    const char* title = m->titleText ? mission_GetString(m->titleText) : nullptr;
    return title && *title ? title : m->name;
}

RWin* MakePanel(RWin* screen, int id, uint32_t flags, int x, int y, int w, int h, const char* bitmap, RWinProc proc,
                int globalId = 0) {
    RWinDesc extra = {};
    extra.frameStyle = bitmap ? 2 : 0;  // the frame sets are few: a bar has none
    extra.proc = proc;
    extra.globalId = globalId;
    return frontend_MakeControl(screen, RWIN_KIND_WINDOW, id, flags, x, y, w, h, bitmap, &extra);
}

RWin* MakeCheck(RWin* page, int id, uint32_t flags, int x, int y) {
    RWinDesc extra = {};
    extra.font = kFont;
    extra.textColour = kLabel;
    return frontend_MakeControl(page, RWIN_KIND_CHECKBOX, id, flags, x, y, 20, 20, "interface_checkbox.tga", &extra);
}

// A map chosen: its string table, and its description on the map page.
void MapChosen(void) {
    const FrontEndMission* m = SelectedMap();
    RWin* description = rwin_FindWindowByGlobalID(LOBBY_HOST_DESCRIPTION_GID);
    if (!m) {
        if (description) rwin_SendMessage(description, RWM_LB_CLEAR, 0, 0);
        return;
    }
    const char* text = nullptr;
    // The table is loaded before the description is tested, so even a map without one leaves its
    // own table in place for MapName on the map page.
    if (mission_LoadStringTable(m->path) && m->descriptionText) text = mission_GetString(m->descriptionText);
    if (description) frontend_SetListText(description, text ? text : "");
    // Remembered by name, not by index, so that the next show of the game page can find the map
    // again after the folder has been read anew.
    playerprofile_SetMultiplayerMap(m->name);
}

struct Item {
    char text[kItemText];
    int64_t data;
};

// Whether a goes before b.
bool Before(const Item& a, const Item& b, int key, int ascending) {
    // Equal player counts, with a missing header counted as 0, fall back to the name without
    // regard to case. Descending reverses the whole order, names included: Alps 4, Bay 2, Cove 4
    // sort as Bay, Alps, Cove ascending and Cove, Alps, Bay descending. Equal rows answer false
    // both ways, so they are not swapped with each other.
    int order = 0;
    if (key == LOBBY_SORT_PLAYERS) {
        const FrontEndMission* ma = Header((int)a.data);
        const FrontEndMission* mb = Header((int)b.data);
        int pa = ma ? ma->playerPositions : 0, pb = mb ? mb->playerPositions : 0;
        order = pa < pb ? -1 : pa > pb ? 1 : 0;
    }
    if (order == 0) order = strcasecmp(a.text, b.text);
    return ascending ? order < 0 : order > 0;
}

// Makes the five check boxes act as one choice: condition 3 ticks the third box and clears the
// other four. The profile is written before the combo is looked up, so the choice is kept even
// when there is no combo.
void SetVictory(RWin* page, int condition) {
    for (int k = 0; k < 5; k++) rwin_SetCheck(page, LOBBY_HOST_VICTORY_FIRST + k, k + 1 == condition ? 1 : 0);
    playerprofile_SetHostChoice(condition);
    RWin* combo = rwin_GetChildByID(page, LOBBY_HOST_COUNTDOWN);
    if (!combo) return;
    // The height is worked out from the control id itself, so renumbering LOBBY_HOST_VICTORY_FIRST
    // shifts the combo unless 6955 changes with it. Each further condition adds 50 pixels, the
    // spacing lobby_VictoryPageProc gives the boxes.
    if (lobby_VictoryHasCountdown(condition)) {
        // 25 pixels below the condition's box.
        rwin_MoveWindow(combo, 280, 50 * (LOBBY_HOST_VICTORY_FIRST + condition - 1) - 6955, 60, 20);
        rwin_ShowWindow(combo, RWIN_SHOW);
        rwin_SendMessage(combo, RWM_CB_CLOSEDROPDOWN, 0, 0);
    } else {
        rwin_ShowWindow(combo, RWIN_HIDE);
    }
}

// The two boxes work as a pair, 1 for open and 0 for locked. Pass only these: another value would
// clear both boxes and still be stored in the profile.
void SetTeamSwitch(RWin* page, int flag) {
    rwin_SetCheck(page, LOBBY_HOST_TEAMS_OPEN, flag == 1);
    rwin_SetCheck(page, LOBBY_HOST_TEAMS_LOCKED, flag == 0);
    playerprofile_SetHostFlag(flag);
}

void DrawTip(int entry, int64_t b) {
    const DescRecord* d = desc_GetByID(entry);
    // The record's own id is compared as well, so a record answered for some other entry is not
    // shown as this one's tip.
    if (!d || d->id != entry) return;
    char tip[1024];
    // The string is split after \x05 because a hex escape takes in every hex digit that follows,
    // and the marker letters c and d are hex digits. Joined up, "\x05c0" would no longer be the
    // byte 5 followed by "c0".
    snprintf(tip, sizeof tip,
             "\x05"
             "c0xffd0d000%s\x05"
             "d\n%s",
             d->name ? d->name : "", d->text1 ? d->text1 : "");
    c3main_DrawTooltip(tip, rwin_PointX(b), rwin_PointY(b), 0);
}
}  // namespace

// ---------------------------------------------------------------- the list

void lobby_FillHostMapList(RWin* list) {
    if (!list) return;
    int sel = (int)rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0);
    // Kept as a header index because rows are about to be thrown away. The index names the same
    // map again only if the folder reads back in the same order; the game page's show handler
    // looks the map up by name afterwards.
    int64_t remembered = sel >= 0 ? rwin_SendMessage(list, RWM_LB_GETDATA, sel, 0) : -1;
    // The rows go before the missions are read again, since their data are indices into the old
    // list and the item drawer looks headers up through them.
    rwin_SendMessage(list, RWM_LB_CLEAR, 0, 0);
    frontend_ReadMissionList(LOBBY_MAP_FOLDER);
    const FrontEndMissionList* missions = frontend_GetMissionList();
    for (int i = 0; missions && i < missions->count; i++) {
        const FrontEndMission& m = missions->missions[i];
        // Skipped headers still use up their index. If headers 0, 2 and 5 pass, the list gets
        // three rows whose data are 0, 2 and 5, so a row must not be taken for a header index.
        if (!m.valid || m.isFolder || !(m.mapFlags & FRONTEND_MAP_MULTIPLAYER) || m.value11 != 0) continue;
        // Needed before the title is asked for, as mission_GetString takes no map. The loop
        // replaces the table for each listed map, so the selected map's table has to be loaded
        // again afterwards.
        mission_LoadStringTable(m.path);
        char text[kItemText];
        const char* name = m.titleText ? mission_GetString(m.titleText) : nullptr;
        if (name && *name) {
            // Bytes below 0x20 are dropped because the title is later drawn as text, where byte 5
            // starts a colour marker.
            lobby_CleanText(text, sizeof text, name);
        } else if (!m.name[0] && m.value2 == 0 && m.playerPositions == 0) {
            str_SafeCopy(text, Text(TEXT_UNTITLED_MAP_ID), sizeof text);
        } else {
            lobby_CleanText(text, sizeof text, path_ChangeExtension(m.name, ""));
        }
        int64_t index = rwin_SendMessage(list, RWM_LB_ADDITEM, (int64_t)(intptr_t)text, 0);
        // The data goes to the row the list answered, not to row i, because the two drift apart as
        // soon as one header is skipped.
        rwin_SendMessage(list, RWM_LB_SETDATA, index, i);
    }
    if (remembered >= 0) {
        rwin_SendMessage(list, RWM_LB_SELECTBYDATA, remembered, 0);
    } else {
        // Nothing was selected, so the description box is emptied lest it go on describing a map
        // that is not chosen.
        rwin_SendMessage(rwin_FindWindowByGlobalID(LOBBY_HOST_DESCRIPTION_GID), RWM_LB_CLEAR, 0, 0);
    }
}

// Copies the rows out, sorts the copies, then clears the list and adds them in the new order. The
// selection is carried over by header index, as its row number changes. It leaves the kept sort
// key and direction alone; lobby_PressSort sets those.
void lobby_SortList(RWin* list, int key, int ascending) {
    if (!list) return;
    int count = (int)rwin_SendMessage(list, RWM_LB_GETCOUNT, 0, 0);
    if (count <= 1) return;
    if (count > kMostItems) count = kMostItems;
    int sel = (int)rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0);
    int64_t selected = sel >= 0 ? rwin_SendMessage(list, RWM_LB_GETDATA, sel, 0) : -1;
    // Static because, at 136 bytes an item, 1024 items would put about 139 KB on the stack. All
    // calls share the one array, so the function must not be entered again while it runs.
    static Item items[kMostItems];
    for (int i = 0; i < count; i++) {
        // The array still holds the texts of the previous sort, so a row whose text cannot be read
        // is made empty rather than given an old name.
        if (rwin_SendMessage(list, RWM_LB_GETTEXT, i, (int64_t)(intptr_t)items[i].text) < 0) items[i].text[0] = 0;
        items[i].data = rwin_SendMessage(list, RWM_LB_GETDATA, i, 0);
    }
    // A selection sort: every item is swapped forward when it belongs before.
    for (int i = 0; i < count - 1; i++)
        for (int j = i + 1; j < count; j++)
            if (Before(items[j], items[i], key, ascending)) {
                // Traced by name, ascending: C, A, B becomes A, C, B when i is 0 and j is 1, then
                // A, B, C when i is 1 and j is 2. The data moves along with the text, so each row
                // keeps its header.
                Item t = items[i];
                items[i] = items[j];
                items[j] = t;
            }
    rwin_SendMessage(list, RWM_LB_CLEAR, 0, 0);
    for (int i = 0; i < count; i++) {
        int64_t index = rwin_SendMessage(list, RWM_LB_ADDITEM, (int64_t)(intptr_t)items[i].text, 0);
        rwin_SendMessage(list, RWM_LB_SETDATA, index, items[i].data);
    }
    if (selected >= 0 && rwin_SendMessage(list, RWM_LB_SELECTBYDATA, selected, 0) >= 0) {
        int now = (int)rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0);
        int top = (int)rwin_SendMessage(list, RWM_LB_GETTOP, 0, 0);
        int rows = (int)rwin_SendMessage(list, RWM_LB_GETROWS, 0, 0);
        // Scrolls only when the selection is out of view. With top 5 and 8 rows, rows 5 to 12 are
        // showing: 12 leaves the list as it is, while 13 or 4 becomes the new top. If the row
        // count is 0, only a selection above the top scrolls.
        if (now < top || (rows > 0 && now >= top + rows)) rwin_SendMessage(list, RWM_LB_SETTOP, now, 0);
    }
}

void lobby_PressSort(RWin* list, int button) {
    if (button == LOBBY_HOST_SORT_NAME) {
        // The direction is worked out before the key is replaced, because it depends on the old
        // key. Pressing the button of the current key turns the order round; the other button
        // starts ascending. From the start, name, players, players, name gives name descending,
        // players ascending, players descending, name ascending.
        host.ascending = host.sortKey == LOBBY_SORT_PLAYERS ? 1 : !host.ascending;
        host.sortKey = LOBBY_SORT_NAME;
    } else {
        host.ascending = host.sortKey == LOBBY_SORT_PLAYERS ? !host.ascending : 1;
        host.sortKey = LOBBY_SORT_PLAYERS;
    }
    lobby_SortList(list, host.sortKey, host.ascending);
}

// Either pointer may be null when the caller wants only the other value.
void lobby_GetSort(int* key, int* ascending) {
    if (key) *key = host.sortKey;
    if (ascending) *ascending = host.ascending;
}

// Resets only the kept key and direction; rows already in a list stay as they are until it is
// sorted again.
void lobby_ResetSortForTest(void) {
    host.sortKey = LOBBY_SORT_NAME;
    host.ascending = 1;
}

// Answers the kept buffer itself, not a copy, so the text changes with the next
// lobby_SetHostPassword.
const char* lobby_GetHostPassword(void) { return host.password; }
void lobby_SetHostPassword(const char* password) {
    // The whole buffer is zeroed first so that a short password leaves no tail of a longer one
    // behind. For the same reason the argument must not be the buffer lobby_GetHostPassword
    // answers: it would be empty before it was copied. Null stores an empty password.
    memset(host.password, 0, sizeof host.password);
    str_SafeCopy(host.password, password ? password : "", sizeof host.password);
}

int lobby_HostSelected(RWin* screen) {
    (void)screen;
    // Answers 1 once the game has been handed to the p2p layer and the staging room asked for. It
    // answers 0, with no change of screen, when no map is selected, its file is gone, its header
    // is not valid or the session does not start.
    const FrontEndMission* m = SelectedMap();
    if (!m) return 0;
    // A call that stopped at an invalid header may have left a preview here. It must be released
    // before the memset, which would wipe the only pointer to it.
    if (host.hosted.preview) tmtexture_Release(host.hosted.preview);
    memset(&host.hosted, 0, sizeof host.hosted);
    if (!file_Exists(m->path)) return 0;
    // The header is read from the file again instead of copied from the list, so the game is
    // hosted with the map as it is on disk now.
    frontend_ReadMissionHeader(m->path, &host.hosted);
    if (!host.hosted.valid) return 0;
    mission_LoadStringTable(m->path);
    PlayerProfile* profile = playerprofile_GetCurrent();
    const char* gameName = profile->hostedGameName[0] ? profile->hostedGameName : Text(TEXT_DEFAULT_GAME_ID);
    // A password counts only while its box is ticked and the text is not empty; otherwise null is
    // passed on. Text typed earlier stays in host.password but is not used once the box is
    // cleared.
    const char* password =
        rwin_GetCheck(GamePage(), LOBBY_HOST_PASSWORD_ON) && host.password[0] ? host.password : nullptr;
    const char* player = lobby_GetPlayerName();
    if (frontend_GetData()->onlineMode == 1) {
        // With onlineMode 1 the chat handle of the online service is used and the profile's player
        // name is left alone.
        player = tarn_GetData()->chathandle;
    } else if (!player || !*player) {
        // A player without a name gets a generated one, which is stored in the profile. It is then
        // read back so that the name sent is the one stored, after any cut to length.
        lobby_SetPlayerName(dmnamegen_CreateName(0, 0));
        player = lobby_GetPlayerName();
    }
    P2PMapEntry entry = {};
    str_SafeCopy(entry.name, host.hosted.name, sizeof entry.name);
    entry.value = (int32_t)host.hosted.extra;
    // Starts at 1, so team 0 keeps the zeros the entry was initialised with.
    for (int j = 1; j < 16; j++) {
        // Only the lowest attribute bit is passed on: attributes of 5 give 1, and 4 gives 0.
        entry.teams[j].flags = host.hosted.starts[j].attributes & 1;
        entry.teams[j].x = host.hosted.starts[j].value1;
        entry.teams[j].y = host.hosted.starts[j].value2;
    }
    // Only the header is needed here: the preview goes at once.
    if (host.hosted.preview) tmtexture_Release(host.hosted.preview);
    // Cleared so that the next call does not release the same texture a second time.
    host.hosted.preview = nullptr;
    // A session that is already running is used as it is. Otherwise one is started, in mode 2 for
    // online play and mode 1 for the rest, and a failure ends the call before anything is hosted.
    if (!p2p_IsSessionActive() && !p2p_StartSession(frontend_GetData()->onlineMode == 1 ? 2 : 1)) return 0;
    p2p_HostGame(gameName, password, &entry, player, playerprofile_GetHostChoice(), playerprofile_GetHostComboValue(),
                 playerprofile_GetHostFlag());
    frontend_ShowScreen(FRONTEND_SCREEN_STAGING);
    return 1;
}

// ---------------------------------------------------------------- the screen

int64_t lobby_HostSetupProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: {
        MakePanel(window, LOBBY_HOST_GAME_PAGE, 3, 0, kPageTop, kPageWidth, kPageHeight, "Tarn_Window.tga",
                  lobby_HostGamePageProc, LOBBY_HOST_GAME_PAGE_GID);
        // Set against the right edge: on a screen 800 wide the panel starts at 800 - 374 = 426.
        MakePanel(window, LOBBY_HOST_TABS_PANEL, RWF_VISIBLE, window->width - kPageWidth, kPageTop, kPageWidth,
                  kPageHeight, "Tarn_Window_Metal.tga", lobby_HostTabsProc);
        RWinDesc banner = {};
        banner.proc = lobby_BannerProc;
        str_SafeCopy(banner.text, Text(TEXT_HOST_TITLE_ID), sizeof banner.text);
        RWin* title =
            frontend_MakeControl(window, RWIN_KIND_WINDOW, LOBBY_HOST_BANNER, RWF_VISIBLE | RWF_MOUSETRANSPARENT, 0, 0,
                                 400, 60, "Tarn_Banner.tga", &banner);
        if (title) {
            // The banner takes its picture's size before it is centred, because the centring uses
            // the width. The 400 by 60 given at creation stands only when there is no picture.
            if (title->bitmap) rwin_MoveWindow(title, 0, 0, title->bitmap->width, title->bitmap->height);
            rwin_MoveWindow(title, (window->width - title->width) / 2, 0, title->width, title->height);
        }
        MakePanel(window, LOBBY_HOST_BUTTONS, RWF_VISIBLE, 0, window->height - kBarHeight, window->width, kBarHeight,
                  nullptr, lobby_HostButtonsProc);
        break;
    }
    case RWM_SHOW: {
        RWin* game = rwin_GetChildByID(window, LOBBY_HOST_GAME_PAGE);
        RWin* tabs = rwin_GetChildByID(window, LOBBY_HOST_TABS_PANEL);
        RWin* banner = rwin_GetChildByID(window, LOBBY_HOST_BANNER);
        RWin* bar = rwin_GetChildByID(window, LOBBY_HOST_BUTTONS);
        if (a == RWIN_SHOW) {
            if (window->parent) rwin_CenterWindow(window, window->parent);
            // The show message is passed on by hand because the page fills and sorts its map list
            // in answer to it. It goes out before the slide begins, so the page comes in with its
            // rows in place.
            if (game) rwin_SendMessage(game, RWM_SHOW, RWIN_SHOW, 0);
            // The slides are given places just off the edges: the game page left of the screen,
            // the tabs right of it and the button bar below it.
            if (game) rwin_StartSlide(game, -game->width, game->y, kSlideTicks, 0);
            if (tabs) rwin_StartSlide(tabs, window->width, tabs->y, kSlideTicks, 0);
            if (banner) rwin_StartSlide(banner, banner->x, banner->y, kBannerTicks, 0);
            if (bar) rwin_StartSlide(bar, bar->x, window->height, kSlideTicks, 0);
        } else if (a == RWIN_HIDE) {
            // Slides still running are finished before the screen goes, so no child is left
            // halfway. The next show uses the children's positions, such as tabs->y, as its
            // starting values.
            for (RWin* child : {game, tabs, banner, bar})
                if (child && (child->flags & RWF_SLIDING)) rwin_FinishSlide(child);
            if (game) rwin_SendMessage(game, RWM_SHOW, RWIN_HIDE, 0);
        }
        break;
    }
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

// Edits take effect at once: the name goes to the profile, the password to host and the chosen map
// to the profile through MapChosen. Start therefore has nothing to collect from the edit boxes and
// only asks the page for the password tick and the selected row.
int64_t lobby_HostGamePageProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: {
        RWinDesc edit = {};
        edit.font = kFont;
        edit.textColour = kInk;
        RWin* name = frontend_MakeControl(window, RWIN_KIND_EDIT, LOBBY_HOST_NAME, 3, 187, 61, 170, 20,
                                          "Combo_Edit_Box.tga", &edit);
        if (name) rwin_SendMessage(name, RWM_EDIT_SETMAXLEN, PLAYERPROFILE_NAME_SIZE, 0);
        MakeCheck(window, LOBBY_HOST_PASSWORD_ON, RWF_VISIBLE, 187, 86);
        // The same description serves both edits, so the password style is set only after the name
        // edit has been made; set earlier, it would apply to the name too.
        edit.style = RWIN_ES_PASSWORD;
        // Made without RWF_VISIBLE: the show handler and the check box decide whether it is seen.
        RWin* password = frontend_MakeControl(window, RWIN_KIND_EDIT, LOBBY_HOST_PASSWORD, RWF_KEEPSIZE, 227, 90, 130,
                                              20, "Combo_Edit_Box.tga", &edit);
        if (password) rwin_SendMessage(password, RWM_EDIT_SETMAXLEN, PLAYERPROFILE_PASSWORD_SIZE, 0);
        RWinDesc list = {};
        list.font = kFont;
        list.textColour = kInk;
        list.style = RWIN_LBS_BORDERBITMAP;  // not sorted by the list: the sort buttons order it
        list.itemColour = frontend_ListItemColour;
        list.selectionDrawer = frontend_ListDrawSelection;
        list.itemDrawer = [](RWin* l, void* item, uint32_t, int64_t data, int32_t x, int32_t y, uint32_t colour,
                             int32_t, int32_t selected) {
            const RWinListItem* row = (const RWinListItem*)item;
            rwin_SetTextClipRect(l, 1, 0, 0, l->width, l->height);
            rwin_DrawText(l, l->font, row ? row->text : "", x, y + 5, selected ? kLabel : colour,
                          selected ? 0x10u : 0u);
            // The clip is lifted before the early return below, so that it does not stay on for
            // whatever is drawn after this row.
            rwin_SetTextClipRect(l, 0, 0, 0, 0, 0);
            const FrontEndMission* m = Header((int)data);
            if (!m || !m->valid) return;
            RWinBitmapSlot* shield = lobby_GetMiscIcon(LOBBY_ICON_SHIELD);
            // The count is drawn at the middle of the shield. On the 334 wide list the shield
            // covers 286 to 318 and the number is placed at 302, so move the two together.
            if (shield) rwin_DrawBitmap(l, l->width - 48, y, 32, 32, shield, 0xFFFFFFFFu);
            char count[16];
            snprintf(count, sizeof count, "%d", (int)m->playerPositions);
            rwin_DrawText(l, l->font, count, l->width - 32, y + 5, 0xFF202020u, 17);
        };
        RWin* maps = frontend_MakeControl(window, RWIN_KIND_LISTBOX, LOBBY_HOST_MAPS, 3, 20, 175, window->width - 40,
                                          245, "INFO_BOX.tga", &list);
        if (maps) rwin_SendMessage(maps, RWM_LB_SETROWHEIGHT, 0, kRowHeight);
        RWinDesc sort = {};
        str_SafeCopy(sort.tooltip, Text(TEXT_SORT_NAME_TIP_ID), sizeof sort.tooltip);
        // The two sort buttons sit right on top of the list, from 165 to 175, and between them
        // span its width from 20 to 354, sharing one pixel at 229.
        frontend_MakeControl(window, RWIN_KIND_BUTTON, LOBBY_HOST_SORT_NAME, RWF_VISIBLE, 20, 165, 210, 10,
                             "Order_Buttons_Lng.tga", &sort);
        str_SafeCopy(sort.tooltip, Text(TEXT_SORT_PLAYERS_TIP_ID), sizeof sort.tooltip);
        frontend_MakeControl(window, RWIN_KIND_BUTTON, LOBBY_HOST_SORT_PLAYERS, RWF_VISIBLE, 229, 165, 125, 10,
                             "Order_Buttons_Shrt.tga", &sort);
        break;
    }
    case RWM_SHOW:
        if (a == RWIN_SHOW) {
            PlayerProfile* profile = playerprofile_GetCurrent();
            // A password an older build kept in the profile is taken for this
            // run and leaves the profile.
            if (profile->hostedPassword[0]) {
                lobby_SetHostPassword(profile->hostedPassword);
                memset(profile->hostedPassword, 0, sizeof profile->hostedPassword);
            }
            rwin_SetWindowText(rwin_GetChildByID(window, LOBBY_HOST_NAME), profile->hostedGameName);
            rwin_SetWindowText(rwin_GetChildByID(window, LOBBY_HOST_PASSWORD), host.password);
            rwin_ShowChild(window, LOBBY_HOST_PASSWORD,
                           rwin_GetCheck(window, LOBBY_HOST_PASSWORD_ON) ? RWIN_SHOW : RWIN_HIDE);
            RWin* list = rwin_GetChildByID(window, LOBBY_HOST_MAPS);
            // The order matters from here on: fill, find the profile's map among the new rows,
            // select it, then sort. The fill adds rows in folder order, so without the sort the
            // kept key would not show.
            lobby_FillHostMapList(list);
            int found = -1;
            const FrontEndMissionList* missions = frontend_GetMissionList();
            // found takes the header index from the row's data, not the row number, which is why
            // it is selected by data below. Rows exist only if the fill had a mission list, so
            // missions is not null inside the loop.
            for (int i = 0; list && i < (int)rwin_SendMessage(list, RWM_LB_GETCOUNT, 0, 0) && found < 0; i++) {
                int index = (int)rwin_SendMessage(list, RWM_LB_GETDATA, i, 0);
                if (index >= 0 && index < missions->count &&
                    strcasecmp(missions->missions[index].name, playerprofile_GetMultiplayerMap()) == 0)
                    found = index;
            }
            if (found < 0) {
                // The profile's map is not among the listed ones, so its name is dropped from the
                // profile.
                playerprofile_SetMultiplayerMap("");
            } else {
                rwin_SendMessage(list, RWM_LB_SELECTBYDATA, found, 0);
                MapChosen();
            }
            lobby_SortList(list, host.sortKey, host.ascending);
            // The fill leaves the table of the last listed map loaded. MapChosen corrects that
            // only for a map found by name; this line also covers a selection the fill itself
            // kept.
            if (const FrontEndMission* m = SelectedMap()) mission_LoadStringTable(m->path);
        }
        break;
    case RWM_COMMAND:
        switch (a) {
        case LOBBY_HOST_NAME: {
            RWin* name = rwin_GetChildByID(window, LOBBY_HOST_NAME);
            if (name) str_SafeCopy(playerprofile_GetCurrent()->hostedGameName, name->text, PLAYERPROFILE_NAME_SIZE);
            return 1;
        }
        case LOBBY_HOST_PASSWORD: {
            RWin* password = rwin_GetChildByID(window, LOBBY_HOST_PASSWORD);
            if (password) lobby_SetHostPassword(password->text);
            return 1;
        }
        case LOBBY_HOST_PASSWORD_ON:
            // Clearing the tick only hides the edit. The typed password is kept and shows again
            // when the box is ticked.
            rwin_ShowChild(window, LOBBY_HOST_PASSWORD,
                           rwin_GetCheck(window, LOBBY_HOST_PASSWORD_ON) ? RWIN_SHOW : RWIN_HIDE);
            return 1;
        case LOBBY_HOST_MAPS: MapChosen(); return 1;
        case LOBBY_HOST_SORT_NAME:
        // Both buttons share this line; lobby_PressSort takes every id other than
        // LOBBY_HOST_SORT_NAME as the players button.
        case LOBBY_HOST_SORT_PLAYERS: lobby_PressSort(rwin_GetChildByID(window, LOBBY_HOST_MAPS), (int)a); return 1;
        default: break;
        }
        break;
    case RWM_DRAW: {
        // The default drawing comes first so that the labels land on top of the background. The
        // case then returns 1, because going on to the end would run the default proc a second
        // time.
        rwin_DefWindowProc(window, message, a, b);
        rwin_DrawText(window, kFont, Text(TEXT_GAME_NAME_ID), 15, 60, kLabel, 0);
        rwin_DrawText(window, kFont, Text(TEXT_PASSWORD_LABEL_ID), 15, 89, kLabel, 0);
        rwin_DrawText(window, kFont, Text(TEXT_MAPS_ID), 20, 140, kLabel, 0);
        rwin_DrawText(window, kFont, Text(TEXT_PLAYERS_ID), window->width - 20, 140, kLabel, RWIN_TEXT_RIGHT);
        const P2PData* net = p2p_GetData();
        uint32_t ip = net->localAddress;
        char line[256];
        // The address is printed from its highest byte down: 0xC0A80105 reads 192.168.1.5. The
        // marker \x05 c with a colour tints the label and \x05 d ends the tint, so the numbers
        // appear in kInk. The literals are split for the same hex escape reason as in DrawTip.
        snprintf(line, sizeof line,
                 "\x05"
                 "c0x%X%s\x05"
                 "d: %u.%u.%u.%u",
                 kLabel, Text(1700), (ip >> 24) & 0xFF, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF);
        rwin_DrawText(window, kFont, line, window->width / 2, 29, kInk, RWIN_TEXT_CENTRE);
        snprintf(line, sizeof line,
                 "\x05"
                 "c0x%X%s\x05"
                 "d: %i",
                 kLabel, Text(1701), (int)net->localPort);
        rwin_DrawText(window, kFont, line, window->width / 2, 49, kInk, RWIN_TEXT_CENTRE);
        return 1;
    }
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

int64_t lobby_HostTabsProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message == RWM_CREATE) {
        const LobbyTabPage pages[] = {
            {LOBBY_HOST_MAP_PAGE, lobby_HostMapPageProc, "MP_Tab_Map.tga", TEXT_VICTORY_TIP_ID},
            {LOBBY_HOST_VICTORY_PAGE, lobby_VictoryPageProc, "MP_Tab_Victory.tga", TEXT_VICTORY_TAB_ID},
        };
        lobby_MakeTabPanel(window, LOBBY_HOST_TABS, 0, pages, 2, 10, 70, 358, 360);
    }
    return rwin_DefWindowProc(window, message, a, b);
}

int64_t lobby_MapPreviewProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message == RWM_DRAW && rwin_IsWindowVisible(window)) {
        rwin_DefWindowProc(window, message, a, b);
        // The row is read here rather than through SelectedMap, which answers null for a bad
        // index; this way the bad index can be reported before header 0 is drawn in its place. The
        // test for an empty list above that step is what guarantees header 0 exists.
        RWin* list = MapList();
        int sel = list ? (int)rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0) : -1;
        const FrontEndMissionList* missions = frontend_GetMissionList();
        if (sel < 0 || !missions || missions->count == 0) return 1;  // an empty list has no header 0
        int index = (int)rwin_SendMessage(list, RWM_LB_GETDATA, sel, 0);
        if (index < 0 || index >= missions->count) {
            char caption[32];
            str_SafeSprintf(caption, sizeof caption, "dataindex = %d", index);
            REPORT_CAPTION(ERROR_LEVEL_WARNING, caption, "Map preview out of range");
            index = 0;
        }
        lobby_DrawMapPreview(window, &missions->missions[index]);
        return 1;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

int64_t lobby_HostMapPageProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: {
        RWinDesc preview = {};
        preview.backgroundColour = 0xFF000000;
        preview.proc = lobby_MapPreviewProc;
        frontend_MakeControl(window, RWIN_KIND_WINDOW, LOBBY_HOST_PREVIEW, RWF_VISIBLE, window->width / 2 - 90, 85, 200,
                             200, nullptr, &preview);
        RWinDesc list = {};
        // The global id lets MapChosen and the list fill reach this box, although they work from
        // the game page and this is a page of the tab panel.
        list.globalId = LOBBY_HOST_DESCRIPTION_GID;
        list.font = kFont;
        list.textColour = kInk;
        list.style = RWIN_LBS_BORDERBITMAP;
        list.backgroundColour = 0x20000000;
        list.itemColour = frontend_ListItemColour;
        list.selectionDrawer = frontend_ListDrawSelection;
        RWin* d = frontend_MakeControl(window, RWIN_KIND_LISTBOX, LOBBY_HOST_DESCRIPTION, RWF_VISIBLE, 10, 290,
                                       window->width - 6, 60, "INFO_BOX.tga", &list);
        if (d) rwin_SendMessage(d, RWM_LB_CLEAR, 0, 0);
        break;
    }
    case RWM_DRAW: {
        rwin_DefWindowProc(window, message, a, b);
        const FrontEndMission* m = SelectedMap();
        // The selection changes on another page, so the preview is shown or hidden at each draw
        // instead of being told about the change.
        rwin_ShowChild(window, LOBBY_HOST_PREVIEW, m ? RWIN_SHOW : RWIN_HIDE);
        if (!m) return 1;
        char line[512], value[256];
        char name[FRONTEND_MISSION_NAME_SIZE];
        // MapName reads the loaded string table, which is this map's because MapChosen loaded it
        // on selection. Cleaning keeps control bytes in the title from acting as markers in the
        // label line.
        lobby_CleanText(name, sizeof name, MapName(m));
        lobby_FormatLabel(line, sizeof line, Text(TEXT_MAP_ID), name);
        rwin_DrawText(window, kFont, line, 10, 15, kInk, 0);
        snprintf(value, sizeof value, "%s %s", terrain_GetMapSizeText(m->width, m->height),
                 terrain_GetClimateText(m->climate));
        lobby_FormatLabel(line, sizeof line, Text(TEXT_SIZE_ID), value);
        rwin_DrawText(window, kFont, line, 10, 45, kInk, 0);
        snprintf(value, sizeof value, "%d", (int)m->playerPositions);
        lobby_FormatLabel(line, sizeof line, Text(TEXT_PLAYERS_ID), value);
        rwin_DrawText(window, kFont, line, 10, 75, kInk, 0);
        return 1;
    }
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

int64_t lobby_VictoryPageProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: {
        // Box k stands for condition k + 1 and sits at 20 + 50 * k, so the five are at 20, 70,
        // 120, 170 and 220. SetVictory and the draw case count on the same spacing.
        for (int k = 0; k < 5; k++)
            MakeCheck(window, LOBBY_HOST_VICTORY_FIRST + k, RWF_VISIBLE | RWF_PARENTTOOLTIP, 10, 20 + 50 * k);
        RWinDesc combo = {};
        combo.font = kFont;
        combo.textColour = kInk;
        // Made hidden, with flags 0; SetVictory below shows it if the stored condition has a
        // countdown.
        RWin* countdown = frontend_MakeControl(window, RWIN_KIND_COMBOBOX, LOBBY_HOST_COUNTDOWN, 0, 250, 20, 60, 20,
                                               "combo_edit_box.tga", &combo);
        for (int minutes = 10; countdown && minutes <= 60; minutes += 10) {
            char item[8];
            snprintf(item, sizeof item, "%d", minutes);
            int64_t index = rwin_SendMessage(countdown, RWM_CB_ADDITEM, (int64_t)(intptr_t)item, 0);
            // The minutes are kept as the row's data, so they can be selected and read back
            // without parsing the text. The rows are 10, 20, 30, 40, 50 and 60.
            rwin_SendMessage(countdown, RWM_CB_SETDATA, index, minutes);
        }
        MakeCheck(window, LOBBY_HOST_TEAMS_LOCKED, RWF_VISIBLE | RWF_PARENTTOOLTIP, 10, 290);
        MakeCheck(window, LOBBY_HOST_TEAMS_OPEN, RWF_VISIBLE | RWF_PARENTTOOLTIP, 10, 320);
        int minutes = playerprofile_GetHostComboValue();
        // A stored time that is not one of the rows, say 25, cannot be selected, so both the combo
        // and the profile go to 10. Without a combo the profile is set to 10 as well.
        if (!countdown || rwin_SendMessage(countdown, RWM_CB_SELECTBYDATA, minutes, 0) < 0) {
            if (countdown) rwin_SendMessage(countdown, RWM_CB_SELECTBYDATA, 10, 0);
            playerprofile_SetHostComboValue(10);
        }
        int condition = playerprofile_GetHostChoice();
        // A stored condition outside 1 to 5 becomes 1, and SetVictory writes the corrected value
        // back to the profile.
        if (condition < 1 || condition > 5) condition = 1;
        SetVictory(window, condition);
        int flag = playerprofile_GetHostFlag();
        // Every stored flag other than 1 counts as locked, which keeps to the 0 or 1 that
        // SetTeamSwitch needs.
        SetTeamSwitch(window, flag == 1 ? 1 : 0);
        break;
    }
    case RWM_COMMAND:
        if (a >= LOBBY_HOST_VICTORY_FIRST && a < LOBBY_HOST_VICTORY_FIRST + 5) {
            SetVictory(window, (int)a - LOBBY_HOST_VICTORY_FIRST + 1);
            return 1;
        }
        if (a == LOBBY_HOST_COUNTDOWN) {
            RWin* combo = rwin_GetChildByID(window, LOBBY_HOST_COUNTDOWN);
            int sel = combo ? (int)rwin_SendMessage(combo, RWM_CB_GETSEL, 0, 0) : -1;
            // With no row selected the time already in the profile stays.
            if (sel >= 0) playerprofile_SetHostComboValue((int)rwin_SendMessage(combo, RWM_CB_GETDATA, sel, 0));
            return 1;
        }
        if (a == LOBBY_HOST_TEAMS_OPEN || a == LOBBY_HOST_TEAMS_LOCKED) {
            SetTeamSwitch(window, a == LOBBY_HOST_TEAMS_OPEN ? 1 : 0);
            return 1;
        }
        break;
    case RWM_DRAWTOOLTIP:
        if (a >= LOBBY_HOST_VICTORY_FIRST && a < LOBBY_HOST_VICTORY_FIRST + 5) {
            // Box LOBBY_HOST_VICTORY_FIRST + 2 is condition 3 and gives 352 + 1 + 2 = 355, the
            // entry that lobby_GetVictoryName also uses for condition 3.
            DrawTip(kVictoryEntry + 1 + (int)a - LOBBY_HOST_VICTORY_FIRST, b);
            return 1;
        }
        if (a == LOBBY_HOST_TEAMS_OPEN || a == LOBBY_HOST_TEAMS_LOCKED) {
            // Entry 359 describes the locked switch and 360 the open one, so the flag value is
            // simply added.
            DrawTip(kTeamLockedEntry + (a == LOBBY_HOST_TEAMS_OPEN ? 1 : 0), b);
            return 1;
        }
        break;
    case RWM_DRAW: {
        rwin_DefWindowProc(window, message, a, b);
        for (int k = 0; k < 5; k++) {
            const char* name = lobby_GetVictoryName(k + 1);
            if (name) rwin_DrawText(window, kFont, name, 60, 35 + 50 * k, kLabel, 0);
        }
        RWin* combo = rwin_GetChildByID(window, LOBBY_HOST_COUNTDOWN);
        // The label is placed from the combo's own position because SetVictory moves the combo
        // with the condition, and it is left out while the combo is hidden.
        if (combo && rwin_IsShown(combo))
            rwin_DrawText(window, kFont, Text(TEXT_COUNTDOWN_LABEL_ID), combo->x - 10, combo->y, kLabel,
                          RWIN_TEXT_RIGHT);
        // The flag is also the row: 0, locked, is written at 305 beside the box at 290, and 1,
        // open, at 335 beside the box at 320. Swapping the boxes would need this changed too.
        for (int flag = 0; flag < 2; flag++) {
            const char* name = lobby_GetTeamSwitchName(flag);
            if (name) rwin_DrawText(window, kFont, name, 60, 305 + 30 * flag, kLabel, 0);
        }
        return 1;
    }
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

int64_t lobby_HostButtonsProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: {
        const int ids[2] = {LOBBY_HOST_BACK, LOBBY_HOST_START};
        const int texts[2] = {TEXT_BACK_ID, TEXT_START_ID};
        // Columns 1 and 3 put the two buttons at the sides and leave the middle of the bar empty.
        // Only Back is given a second hot key.
        const int columns[2] = {1, 3};
        for (int i = 0; i < 2; i++)
            lobby_MakeBarButton(window, ids[i], texts[i], columns[i], ids[i] == LOBBY_HOST_BACK ? 27 : 0, 0xFFFF0000);
        break;
    }
    case RWM_COMMAND:
        if (a == LOBBY_HOST_BACK) {
            frontend_ShowScreen(FRONTEND_SCREEN_CUSTOM_GAME);
            return 1;
        }
        if (a == LOBBY_HOST_START) {
            // The answer is not needed: on success lobby_HostSelected changes the screen itself,
            // and on failure the player stays here with the settings unchanged.
            lobby_HostSelected(window->parent);
            return 1;
        }
        break;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}
