/*
lobbybrowser.cpp

The game browser (see lobbybrowser.h).

The peer-to-peer layer fills the game list box: one item per game-list
entry, the entry's index as the item's data, in the order the games were
found. Everything the screen does with a row goes through that data: the
item's place in the list says nothing once entries are freed and reused, so
Join takes the selected item's own entry, and only while it is in use.

What a peer or the server sends (game, host and map names) is drawn without
its control bytes, and a map name is joined to the map folder only when it
is a plain ".bms" file name: "..\x.bms" or "a/b.bms" is listed but cannot be
joined.
*/
#include "game/frontend/lobbybrowser.h"

#include <cstdio>
#include <cstring>

#include "game/frontend/fetrace.h"
#include "game/frontend/frontend.h"
#include "game/frontend/missionlist.h"
#include "game/frontend/tarnaction.h"
#include "game/frontend/tarnscreens.h"
#include "game/net/p2p.h"
#include "game/net/p2pstaging.h"
#include "game/online/lobby.h"
#include "game/online/tarn.h"
#include "game/play/bmsload.h"
#include "game/play/mission.h"
#include "game/ui/rwin.h"
#include "game/ui/rwinbutton.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinedit.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinlist.h"
#include "game/ui/rwintab.h"
#include "game/ui/rwinutil.h"
#include "shared/core/file.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/core/textids.h"
#include "shared/data/desc.h"
#include "shared/data/playerprofile.h"
#include "shared/render/primitive.h"
#include "shared/render/texturemgr.h"
#include "shared/world/terrain.h"

namespace {
// Runs the custom-game browser, on the local network and online: a list page, a details page, a
// title banner and a button bar. Showing the screen starts a session and hands the list box to the
// peer-to-peer layer, which adds the rows. Selecting a row finds its entry through
// lobby_ItemEntry, reads the map's header into browser, and sets Join and its reason; a timer
// repeats the check, as entries change while selected. Joining starts an action at once or asks
// for a password first. Hiding the screen stops browsing and drops the header and password box.
struct BrowserData {
    // Owns a reference to the preview texture, which FreeHeader gives back.
    FrontEndMission header;  // the selected game's map, when read
    // Set from the header's valid mark after reading. While it is 0 the details page draws no map
    // lines or preview, and the timer may try the read again.
    int32_t headerRead;
    RWin* passwordBox;  // the backdrop
    // Place in the peer-to-peer game list, not a row of the list box; -1 when no box is open.
    int32_t passwordEntry;
    // The count last written to the trace, so that the timer does not write the same line on each
    // tick.
    int32_t tracedCount;
    // Belongs to the list page, which sets it on creation and kills it on destruction.
    RWinTimer* timer;
    char reason[RWIN_TEXT_SIZE];  // why the selected game cannot be joined; empty when it can
    int32_t tracedJoin;           // Join's state as the trace last wrote it (-1 before)
};
// The -1 values are ones that no row count or button state can equal, so the first real value is
// seen as a change and traced.
BrowserData browser = {{}, 0, nullptr, -1, -1, nullptr, {}, -1};

// Besides being passed as a colour, this value is printed in hex into the markup of label lines.
constexpr uint32_t kLabel = 0xFF1B3247;
constexpr uint32_t kInk = 0xFF544022;
constexpr uint32_t kHotKey = 0xFFC86414;
constexpr uint32_t kSelectedRow = 0xFFFF0000;
constexpr int kFont = 5, kButtonFont = 8, kBannerFont = 9;
constexpr int kPageWidth = 374, kPageHeight = 440, kPageTop = 75;
constexpr int kBarHeight = 90, kBarMargin = 50;
constexpr int kSlideTicks = 25, kBannerTicks = 50;
// The preview image is taken as 128 pixels square and shown in a box of 190.
constexpr int kPreviewSize = 128, kPreviewBox = 190;
constexpr int kBlendSource = 5, kBlendDest = 6;

// Numbers in the text table, looked up through Text.
enum : int {
    TEXT_YES_ID = 2,
    TEXT_NO_ID = 3,
    TEXT_PASSWORD_OK_ID = 14,
    TEXT_BACK_ID = 18,
    TEXT_PASSWORD_CANCEL_ID = 32,
    TEXT_JOIN_ID = 41,
    TEXT_PLAYERS_COUNT_ID = 307,
    TEXT_PLAYER_NAME_ID = 312,
    TEXT_SIZE_ID = 363,
    TEXT_TEAM_ID = 370,
    TEXT_BROWSER_TITLE_ID = 797,
    TEXT_HOST_ID = 928,
    TEXT_PASSWORD_PROMPT_ID = 1699,
    TEXT_ADDRESS_ID = 1700,
    TEXT_PORT_ID = 1701,
    TEXT_GAME_COLUMN_ID = 1702,
    TEXT_GAME_ID = 1703,
    TEXT_PASSWORD_ID = 1705,
    TEXT_PLAYERS_ID = 1706,
    TEXT_MAP_ID = 1707,
    TEXT_RULES_ID = 1708,
    TEXT_COUNTDOWN_ID = 1709,
    TEXT_MINUTES_ID = 1710,
    TEXT_COUNTDOWN_VALUE_ID = 1711,
    TEXT_NO_MAP_ID = 1712,
};
// Victory conditions count from 1, so their entries are 353 to 357; team switch flags count from 0
// and use 359 and 360.
constexpr int kVictoryFirstEntry = 352, kTeamSwitchFirstEntry = 359;
// The details page's reason for a game whose map this machine does not have.
constexpr const char* kMapMissing = "The map %s is not installed here.";

// Decides the session kind, the join action, where Back leads and whether the player's name can be
// edited.
bool Online(void) { return frontend_GetData()->onlineMode == 1; }

RWin* ListPage(void) {
    return rwin_GetChildByID(frontend_GetScreen(FRONTEND_SCREEN_CUSTOM_GAME), LOBBY_BROWSER_LIST_PAGE);
}
RWin* GameList(void) { return rwin_GetChildByID(ListPage(), LOBBY_BROWSER_LIST); }

const char* Text(int id) { return text_GetText(id); }

RWin* MakePanel(RWin* screen, int id, uint32_t flags, int x, int y, int w, int h, const char* bitmap, RWinProc proc) {
    RWinDesc extra = {};
    extra.frameStyle = bitmap ? 2 : 0;  // the frame sets are few: a bar has none
    extra.proc = proc;
    return frontend_MakeControl(screen, RWIN_KIND_WINDOW, id, flags, x, y, w, h, bitmap, &extra);
}

void FreeHeader(void) {
    // The reference is given back before the record is zeroed. The cleared pointer makes a second
    // call harmless, and both hiding and destroying the screen call this.
    if (browser.header.preview) tmtexture_Release(browser.header.preview);
    memset(&browser.header, 0, sizeof browser.header);
    browser.headerRead = 0;
}

// Does no checking of its own: the name must have passed p2p_IsPlainMapName, as
// lobby_EntryMapInstalled makes sure of for both uses here.
void MapPath(char* out, int size, const char* name) { str_SafeSprintf(out, size, "%s\\%s", LOBBY_MAP_FOLDER, name); }

// Join follows whether the selected game can be joined, and the details page
// says why when it cannot. A change is traced: Join's control line again,
// and the reason.
void UpdateJoin(RWin* page, const GameListEntry* entry) {
    RWin* join = rwin_GetChildByID(page, LOBBY_BROWSER_JOIN);
    char reason[RWIN_TEXT_SIZE] = {};
    // Without an entry the reason stays empty and Join goes off, so no old reason is left on show.
    int block = entry ? lobby_JoinBlock(entry) : LOBBY_JOIN_NO_GAME;
    if (entry) lobby_JoinBlockText(entry, reason, sizeof reason);
    rwin_EnableWindow(join, block == LOBBY_JOIN_OPEN);
    // The state is read back from the button instead of being taken from block, so the trace tells
    // what the control really shows.
    int enabled = join && !(join->flags & RWF_DISABLED);
    if (enabled != browser.tracedJoin && join) {
        browser.tracedJoin = enabled;
        fetrace_WriteControl(FRONTEND_SCREEN_CUSTOM_GAME, frontend_GetScreen(FRONTEND_SCREEN_CUSTOM_GAME), join);
    }
    // The timer calls this on every tick while a row is selected; comparing first keeps the trace
    // to one line a change.
    if (strcmp(reason, browser.reason) != 0) {
        str_SafeCopy(browser.reason, reason, sizeof browser.reason);
        fetrace_Line("join reason \"%s\"", fetrace_Quote(reason).c_str());
    }
}

// The selection changed: Join follows whether the game can be joined, and
// the details page gets the map's header.
void SelectionChanged(RWin* page) {
    RWin* list = rwin_GetChildByID(page, LOBBY_BROWSER_LIST);
    int sel = list ? (int)rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0) : -1;
    const GameListEntry* entry = sel >= 0 ? lobby_ItemEntry(list, sel) : nullptr;
    // The old header goes first, so a game whose map is missing does not show the map of the game
    // selected before it.
    FreeHeader();
    // Comes before the early returns, because Join must also go off when the selection is empty or
    // its entry is gone.
    UpdateJoin(page, entry);
    if (!entry) return;
    int installed = lobby_EntryMapInstalled(entry);
    // The file is read only when the name is a plain one and the map is there.
    if (!installed) return;
    char path[FRONTEND_MISSION_PATH_SIZE];
    MapPath(path, sizeof path, entry->mapName);
    frontend_ReadMissionHeader(path, &browser.header);
    browser.headerRead = browser.header.valid;
    // The details page gets the map's title from the loaded string table, so the table has to
    // follow the header.
    if (browser.headerRead) mission_LoadStringTable(path);
}

// index is a place in the game list, not a row. password is null for a game that asks for none.
void StartJoin(int index, const char* password) {
    frontend_StartTarnAction(Online() ? TARNACTION_JOIN_ONLINE : TARNACTION_JOIN_LAN, index, password);
}

void OpenPasswordBox(int index) {
    // A box still open is closed first, so there is one backdrop at most and its entry is reset
    // before the new one is stored.
    lobby_ClosePasswordBox();
    int32_t width = 0, height = 0;
    rwin_GetScreenSize(&width, &height);
    RWinDesc desc = {};
    // The backdrop covers the whole screen and is the parent of the box, so destroying it takes
    // the box along.
    desc.flags = RWF_VISIBLE;
    desc.width = width;
    desc.height = height;
    desc.proc = rwin_DefWindowProc;
    str_SafeCopy(desc.caption, "Join Password Backdrop", sizeof desc.caption);
    RWin* backdrop = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    if (!backdrop) return;
    browser.passwordBox = backdrop;
    // The index is kept instead of a pointer, and the entry is looked at again when the password
    // is given, as the game may vanish meanwhile.
    browser.passwordEntry = index;
    RWinDesc box = {};
    // The box has id 1, by which lobby_ClosePasswordBox finds it again.
    frontend_PlaceDesc(&box, backdrop, 1, RWF_VISIBLE, 0, 0, 400, 200, "Background_MB.tga");
    box.font = kFont;
    box.textColour = kInk;
    box.backgroundColour = 0x00FFFFFF;
    box.proc = lobby_JoinPasswordProc;
    RWin* child = rwin_CreateWindow(RWIN_KIND_WINDOW, &box);
    if (child) rwin_CenterWindowInLayout(child, nullptr);
    // The box does not slide: its controls are traced at once.
    fetrace_ScreenShown(0, backdrop);
    fetrace_WriteControls(0, backdrop);
}

void DrawLabelLine(RWin* window, int y, const char* label, const char* value) {
    char line[512];
    lobby_FormatLabel(line, sizeof line, label, value);
    rwin_DrawText(window, kFont, line, 20, y, kInk, 0);
}
}  // namespace

// ---------------------------------------------------------------- shared helpers

void lobby_CleanText(char* out, int size, const char* in) {
    // With no room at all, not even the ending zero is written.
    if (size <= 0) return;
    int n = 0;
    // Dropped bytes do not use up room: "A", a byte 5 and "b" give "Ab" in a buffer of 3. Reading
    // as unsigned keeps letters of 0x80 and above, which a signed comparison would drop. Byte 5
    // starts the colour markup of label lines, so a name from outside cannot change colours.
    for (const unsigned char* p = (const unsigned char*)(in ? in : ""); *p && n < size - 1; p++)
        if (*p >= 0x20) out[n++] = (char)*p;
    out[n] = 0;
}

// Points into the current profile, so the text changes when the name is edited.
const char* lobby_GetPlayerName(void) { return playerprofile_GetCurrent()->playerName; }

void lobby_SetPlayerName(const char* name) {
    // A null name clears the stored one. A longer name is cut to the profile's field.
    str_SafeCopy(playerprofile_GetCurrent()->playerName, name ? name : "", PLAYERPROFILE_NAME_SIZE);
}

const char* lobby_GetVictoryName(int condition) {
    // The number can come from a remote game, so it is checked before it is used; 2 leads to entry
    // 354.
    if (condition < 1 || condition > 5) return nullptr;
    const DescRecord* d = desc_GetByID(kVictoryFirstEntry + condition);
    // The record's own id is compared too, so a record with another number is not taken for the
    // one asked for.
    return d && d->id == kVictoryFirstEntry + condition ? d->name : nullptr;
}

const char* lobby_GetTeamSwitchName(int flag) {
    // Just 0 and 1 have entries, 359 and 360. Null tells the details page to leave out the rules.
    if (flag < 0 || flag > 1) return nullptr;
    const DescRecord* d = desc_GetByID(kTeamSwitchFirstEntry + flag);
    return d && d->id == kTeamSwitchFirstEntry + flag ? d->name : nullptr;
}

// For these conditions the details page adds a line with the game's settingB as minutes.
int lobby_VictoryHasCountdown(int condition) { return condition == 2 || condition == 3 || condition == 5; }

void lobby_FormatLabel(char* out, int size, const char* label, const char* value) {
    // The format is split because c and d are hex digits: written in one piece, "\x05c" would be
    // read as a single longer escape. "Map" and "Harbor" give byte 5, "c0xFF1B3247Map", byte 5 and
    // "d: Harbor". Null label or value counts as empty.
    snprintf(out, (size_t)size,
             "\x05"
             "c0x%X%s\x05"
             "d: %s",
             kLabel, label ? label : "", value ? value : "");
}

void lobby_DrawMapPreview(RWin* window, const FrontEndMission* m) {
    // Folders and maps without a loaded preview draw nothing, not even the black ground.
    if (!window || !m || m->isFolder || !m->preview || !m->preview->texture) return;
    int x = 0, y = 0;
    rwin_WindowToScreen(window, &x, &y);
    // A black ground is laid 6 pixels inside the frame on each side; it shows where the picture
    // leaves the window uncovered.
    primitive_DrawColorQuad2D((float)(x + 6), (float)(y + 6), (float)(window->width - 12), (float)(window->height - 12),
                              0xFF000000u);
    // A size of 0 is taken as 1, which keeps the division by the longest side below valid.
    int w = m->width > 0 ? m->width : 1, h = m->height > 0 ? m->height : 1;
    int longest = w > h ? w : h;
    ImageFit fit = {};
    fit.imageWidth = fit.imageHeight = kPreviewSize;
    fit.displayX = x;
    fit.displayY = y;
    fit.displayWidth = window->width;
    fit.displayHeight = window->height;
    // A map that is not square fills just part of the square image, in proportion to its longest
    // side. A map 96 by 192 uses 128 * 96 / 192 = 64 pixels across and all 128 down.
    fit.sourceRight = kPreviewSize * w / longest;
    fit.sourceBottom = kPreviewSize * h / longest;
    // Works out the drawn rectangle and the texture coordinates from the fields set above, so it
    // has to come after them and before the draw.
    primitive_FitImageRect(&fit);
    // Without a mask the preview is drawn unmasked.
    const TmTexture* mask = frontend_GetData()->characterMask;
    primitive_DrawTiledD3DTextureQuad(fit.left, fit.top, fit.width, fit.height, fit.uLeft, fit.vTop, fit.uRight,
                                      fit.vBottom, m->preview->texture, mask ? mask->texture : nullptr, 0xFFFFFFFFu,
                                      kBlendSource, kBlendDest);
}

RWin* lobby_MakeTabPanel(RWin* panel, int id, int globalId, const LobbyTabPage* pages, int count, int x, int y, int w,
                         int h) {
    if (!panel) return nullptr;
    RWinDesc desc = {};
    desc.parent = panel;
    desc.id = id;
    desc.globalId = globalId;
    desc.flags = RWF_VISIBLE;
    desc.font = kFont;
    desc.textColour = kInk;
    desc.style = RWIN_TCS_NOBUTTONS;
    desc.width = panel->width;
    desc.height = panel->height;
    RWin* tabs = rwin_CreateSized(RWIN_KIND_TABCONTROL, &desc, true);
    if (!tabs) return nullptr;
    RWinDesc strip = {};
    frontend_PlaceDesc(&strip, tabs, 0, 65, 0, 55, tabs->width, 23, "MP_Tab_Mid_Frame.tga");
    // The strip is made before the pages and lets the mouse through, so it does not take clicks
    // meant for the tabs.
    strip.flags |= RWF_MOUSETRANSPARENT;
    rwin_CreateSized(RWIN_KIND_WINDOW, &strip, true);
    for (int i = 0; i < count; i++) {
        RWinDesc page = {};
        page.parent = tabs;
        page.id = pages[i].id;
        page.x = x;
        page.y = y;
        page.width = w;
        page.height = h;
        page.proc = pages[i].proc;
        RWin* made = rwin_CreateSized(RWIN_KIND_WINDOW, &page, true);
        if (!made) continue;
        // The page is added before its button is looked up, as the button for page i is the child
        // i + 1 of the tab control.
        rwin_SendMessage(tabs, RWM_TC_ADDPAGE, (int64_t)(intptr_t)made, 0);
        // The rectangle is set again after adding, so the page ends up where the caller asked
        // whatever the tab control did with it.
        rwin_MoveWindow(made, x, y, w, h);
        if (RWin* button = rwin_GetChildByID(tabs, i + 1)) {
            if (frontend_InterfaceImageExists(pages[i].tab)) rwin_SetBitmap(button, pages[i].tab, 0, 0);
            rwin_SetTooltip(button, Text(pages[i].tooltip));
            // A tab takes a quarter of its image's height: an image 92 high gives a tab 23 high. A
            // result of 0 falls back on the button's own height.
            int height = button->bitmap ? button->bitmap->height / 4 : button->height;
            int width = button->bitmap ? button->bitmap->width : button->width;
            // Tabs stand 86 pixels apart from 16 on: 16, 102, 188.
            rwin_MoveWindow(button, 16 + 86 * i, 14, width, height > 0 ? height : button->height);
        }
        // The first page is selected as soon as it is added, so the control opens with a page
        // showing.
        if (i == 0) rwin_SendMessage(tabs, RWM_TC_SELECTPAGE, (int64_t)(intptr_t)made, 0);
    }
    return tabs;
}

const GameListEntry* lobby_ItemEntry(RWin* list, int item) {
    // Goes from a row to its entry and answers null at every doubt: no list, no such row, data
    // outside the table or a freed entry. The result points into the live game list, so look it up
    // again instead of keeping it.
    if (!list || item < 0 || item >= (int)rwin_SendMessage(list, RWM_LB_GETCOUNT, 0, 0)) return nullptr;
    int64_t index = rwin_SendMessage(list, RWM_LB_GETDATA, item, 0);
    if (index < 0 || index >= P2P_GAME_LIST_SIZE) return nullptr;
    const GameListEntry* entry = &p2p_GetData()->gameList[index];
    // An address of 0 marks an entry that is not in use.
    return entry->address ? entry : nullptr;
}

int lobby_EntryMapInstalled(const GameListEntry* entry) {
    // The name comes from another machine, so it is checked before it becomes part of a path. An
    // empty entry counts as not installed.
    if (!entry || !p2p_IsPlainMapName(entry->mapName)) return 0;
    char path[FRONTEND_MISSION_PATH_SIZE];
    MapPath(path, sizeof path, entry->mapName);
    return file_Exists(path) ? 1 : 0;
}

int lobby_JoinBlock(const GameListEntry* entry) {
    if (!entry) return LOBBY_JOIN_NO_GAME;
    // The map is tested before the places, so a full game whose map is missing is reported as
    // missing its map.
    if (!lobby_EntryMapInstalled(entry)) return LOBBY_JOIN_NO_MAP;
    // A slot count of 0 is not taken as full: 4 of 4 is full, 0 of 0 is not.
    if (entry->slots > 0 && entry->usedSlots >= entry->slots) return LOBBY_JOIN_FULL;
    return LOBBY_JOIN_OPEN;
}

const char* lobby_JoinBlockText(const GameListEntry* entry, char* out, int size) {
    if (!out || size <= 0) return "";
    // Emptied first, so an open game, a missing entry or an unknown map name leaves an empty text
    // and not old bytes.
    out[0] = 0;
    switch (lobby_JoinBlock(entry)) {
    case LOBBY_JOIN_NO_MAP:
        // A map name not known yet (it comes with the first ping) is no
        // missing map: "No map information" says all there is.
        if (entry->mapName[0]) {
            char name[P2P_NAME_SIZE];
            // The name is cleaned before it goes into the message, which is drawn and traced.
            lobby_CleanText(name, sizeof name, entry->mapName);
            snprintf(out, (size_t)size, kMapMissing, name);
        }
        break;
    case LOBBY_JOIN_FULL: str_SafeCopy(out, text_GetTextOr(TEXT_JOIN_GAME_FULL_ID, "The game is full."), size); break;
    default: break;
    }
    return out;
}

// Points at the text UpdateJoin keeps, so it changes with the selection.
const char* lobby_GetJoinReason(void) { return browser.reason; }

int lobby_JoinSelected(RWin* page) {
    RWin* list = rwin_GetChildByID(page, LOBBY_BROWSER_LIST);
    int sel = list ? (int)rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0) : -1;
    const GameListEntry* entry = sel >= 0 ? lobby_ItemEntry(list, sel) : nullptr;
    // Tested here and not left to the button, because a double click on the list arrives here even
    // while Join is off. A null entry counts as blocked.
    if (lobby_JoinBlock(entry) != LOBBY_JOIN_OPEN) return 0;
    // The distance from the start of the table gives the entry's index, which the row number need
    // not match.
    int index = (int)(entry - p2p_GetData()->gameList);
    if (entry->password) {
        OpenPasswordBox(index);
        // For a game with a password, success means that the box opened, not that joining has
        // begun.
        return browser.passwordBox != nullptr;
    }
    StartJoin(index, nullptr);
    return 1;
}

RWin* lobby_GetPasswordBox(void) { return browser.passwordBox; }
// Answers -1 when no box is open.
int lobby_GetPasswordEntry(void) { return browser.passwordEntry; }

void lobby_ClosePasswordBox(void) {
    RWin* backdrop = browser.passwordBox;
    // The state is cleared before the window is destroyed, so a nested call finds no box and
    // returns.
    browser.passwordBox = nullptr;
    browser.passwordEntry = -1;
    if (!backdrop) return;
    RWin* box = rwin_GetChildByID(backdrop, 1);
    RWin* edit = rwin_GetChildByID(box, LOBBY_PASSWORD_EDIT);
    // The typed password is wiped from the edit field before its window goes, so it does not stay
    // behind in released memory.
    if (edit) memset(edit->text, 0, sizeof edit->text);
    rwin_DestroyWindow(backdrop);
}

void lobby_TraceListCount(RWin* list) {
    if (!list) return;
    int count = (int)rwin_SendMessage(list, RWM_LB_GETCOUNT, 0, 0);
    // Called from the timer and on showing; just a changed count writes a line.
    if (count == browser.tracedCount) return;
    browser.tracedCount = count;
    fetrace_Line("list %d %d/%d %d", FRONTEND_SCREEN_CUSTOM_GAME, LOBBY_BROWSER_LIST_PAGE, LOBBY_BROWSER_LIST, count);
}

// ---------------------------------------------------------------- the screen

int64_t lobby_BrowserProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: {
        // The two pages use the same image and size, one at the left edge and one at the right
        // edge of the window.
        MakePanel(window, LOBBY_BROWSER_LIST_PAGE, 3, 0, kPageTop, kPageWidth, kPageHeight, "Tarn_Window.tga",
                  lobby_GameListPageProc);
        MakePanel(window, LOBBY_BROWSER_INFO_PAGE, 3, window->width - kPageWidth, kPageTop, kPageWidth, kPageHeight,
                  "Tarn_Window.tga", lobby_GameInfoPageProc);
        RWinDesc banner = {};
        banner.proc = lobby_BannerProc;
        str_SafeCopy(banner.text, Text(TEXT_BROWSER_TITLE_ID), sizeof banner.text);
        RWin* title =
            frontend_MakeControl(window, RWIN_KIND_WINDOW, LOBBY_BROWSER_BANNER, RWF_VISIBLE | RWF_MOUSETRANSPARENT, 0,
                                 0, 400, 60, "Tarn_Banner.tga", &banner);
        if (title) {
            // The banner takes its image's size first, since the centring on the next line depends
            // on the width.
            if (title->bitmap) rwin_MoveWindow(title, 0, 0, title->bitmap->width, title->bitmap->height);
            rwin_MoveWindow(title, (window->width - title->width) / 2, 0, title->width, title->height);
        }
        MakePanel(window, LOBBY_BROWSER_BUTTONS, RWF_VISIBLE, 0, window->height - kBarHeight, window->width, kBarHeight,
                  nullptr, lobby_BrowserButtonsProc);
        break;
    }
    case RWM_SHOW:
        if (a == RWIN_SHOW) {
            if (window->parent) rwin_CenterWindow(window, window->parent);
            // The map folder is set before the session starts and browsing begins, as the games
            // found are matched against the maps in it.
            bmsload_SetMapFolder(LOBBY_MAP_FOLDER);
            p2p_SetFollowerMapFolder(LOBBY_MAP_FOLDER);
            p2p_StartSession(Online() ? 2 : 1);
            // Forgets the last count, so the row count is traced on every showing, even when it is
            // the same or zero.
            browser.tracedCount = -1;
            // From here on the peer-to-peer layer fills this list box. It comes after the session
            // start.
            p2p_StartBrowsing(GameList());
            lobby_TraceListCount(GameList());
            RWin* list = rwin_GetChildByID(window, LOBBY_BROWSER_LIST_PAGE);
            RWin* info = rwin_GetChildByID(window, LOBBY_BROWSER_INFO_PAGE);
            RWin* banner = rwin_GetChildByID(window, LOBBY_BROWSER_BANNER);
            RWin* bar = rwin_GetChildByID(window, LOBBY_BROWSER_BUTTONS);
            if (list) {
                // The list page is sent the show message itself, as its handler fills in the name
                // and turns Join off.
                rwin_SendMessage(list, RWM_SHOW, RWIN_SHOW, 0);
                // Each slide is given a point just past a screen edge: the list page left, the
                // details page right and the button bar below. The banner stays in place and
                // starts fully transparent.
                rwin_StartSlide(list, -list->width, list->y, kSlideTicks, 0);
            }
            if (info) rwin_StartSlide(info, window->width, info->y, kSlideTicks, 0);
            if (banner)
                rwin_SendMessage(banner, RWM_SETALPHA, 0, 0),
                    rwin_StartSlide(banner, banner->x, banner->y, kBannerTicks, 0);
            if (bar) rwin_StartSlide(bar, bar->x, window->height, kSlideTicks, 0);
        } else if (a == RWIN_HIDE) {
            // Hiding stops the search but leaves the session running, because the host setup
            // follows from here; the Back button is what ends it.
            p2p_StopBrowsing();
            lobby_ClosePasswordBox();
            FreeHeader();
            // Relies on the ids from the list page to the button bar being consecutive. A slide
            // cut short is finished, so the panels stand at their resting places when the screen
            // is shown again.
            for (int id = LOBBY_BROWSER_LIST_PAGE; id <= LOBBY_BROWSER_BUTTONS; id++) {
                RWin* child = rwin_GetChildByID(window, id);
                if (child && (child->flags & RWF_SLIDING)) rwin_FinishSlide(child);
            }
        }
        break;
    case RWM_DESTROY: FreeHeader(); break;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

int64_t lobby_BannerProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message == RWM_DRAW) {
        rwin_DefWindowProc(window, message, a, b);
        // The title is drawn after the banner image, and its colour follows the window's alpha, so
        // both fade in together.
        rwin_DrawText(window, kBannerFont, window->text, window->width / 2, 28,
                      rwin_ScaleColour(0xFF1B3247u, window->alpha), 5);
        return 1;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

RWin* lobby_MakeBarButton(RWin* parent, int id, int textId, int column, int secondHotKey, uint32_t hotKeyColour) {
    RWinDesc extra = {};
    extra.font = kButtonFont;
    extra.textColour = 0xFF000000;
    extra.style = RWIN_BS_PULSEHOVER;
    // The caption is formatted before the button is made, with the shortcut letter in the given
    // colour.
    rwin_FormatCaption(extra.text, sizeof extra.text, Text(textId), hotKeyColour);
    RWin* button =
        frontend_MakeControl(parent, RWIN_KIND_BUTTON, id, RWF_VISIBLE, 0, 0, 128, 32, "button_medium.tga", &extra);
    if (!button) return nullptr;
    button->secondHotKey = secondHotKey;
    // The button is placed by its real height after creation, centred in the bar, in one of three
    // columns.
    rwin_PlaceInColumn(parent, button, column, 3, kBarMargin, (parent->height - button->height) / 2);
    return button;
}

int64_t lobby_BrowserButtonsProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE:
        lobby_MakeBarButton(window, LOBBY_BROWSER_HOST, TEXT_HOST_ID, 3, 0, 0xFFFF0000);
        lobby_MakeBarButton(window, LOBBY_BROWSER_BACK, TEXT_BACK_ID, 1, 27, 0xFFFF0000);
        break;
    case RWM_COMMAND:
        if (a == LOBBY_BROWSER_BACK) {
            // The session is ended before the screen changes. Hosting, below, keeps it for the
            // setup screen.
            p2p_EndSession();
            // Online play goes back to the lobby, the local network to the main screen.
            frontend_ShowScreen(Online() ? FRONTEND_SCREEN_LOBBY : FRONTEND_SCREEN_MAIN);
            return 1;
        }
        if (a == LOBBY_BROWSER_HOST) {
            frontend_ShowScreen(FRONTEND_SCREEN_HOST_SETUP);
            return 1;
        }
        break;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

// ---------------------------------------------------------------- the game list page

int64_t lobby_GameListPageProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: {
        RWinDesc extra = {};
        extra.font = kFont;
        extra.textColour = kInk;
        RWin* name = frontend_MakeControl(window, RWIN_KIND_EDIT, LOBBY_BROWSER_NAME, RWF_VISIBLE, 164, 28, 173, 22,
                                          "Combo_Edit_Box.tga", &extra);
        // The typing limit matches the profile's name field.
        if (name) rwin_SendMessage(name, RWM_EDIT_SETMAXLEN, PLAYERPROFILE_NAME_SIZE, 0);
        RWinDesc label = {};
        label.font = kFont;
        label.textColour = kLabel;
        // The label starts with a count of 0 and is brought up to date by the timer.
        str_FormatDataText(label.text, sizeof label.text, Text(TEXT_PLAYERS_COUNT_ID), nullptr, 0);
        frontend_MakeControl(window, RWIN_KIND_LABEL, LOBBY_BROWSER_COUNT, RWF_VISIBLE, 45, 95, 200, 16, nullptr,
                             &label);
        RWinDesc list = {};
        list.font = kFont;
        list.textColour = kInk;
        list.style = RWIN_LBS_BORDERBITMAP;
        list.itemColour = frontend_ListItemColour;
        list.selectionDrawer = frontend_ListDrawSelection;
        // Rows are painted by lobby_DrawGameRow from the live entry, so a change of players or
        // ping needs no change to the list box.
        list.itemDrawer = lobby_DrawGameRow;
        // The double-click flag is what lets the list report double clicks, which join a game.
        RWin* games = frontend_MakeControl(window, RWIN_KIND_LISTBOX, LOBBY_BROWSER_LIST, RWF_VISIBLE | RWF_DBLCLKS, 45,
                                           120, window->width - 89, 260, "INFO_BOX.tga", &list);
        if (games) rwin_SendMessage(games, RWM_LB_CLEAR, 0, 0);
        RWinDesc join = {};
        join.font = kButtonFont;
        join.textColour = 0xFF000000;
        join.style = RWIN_BS_PULSEHOVER;
        rwin_FormatCaption(join.text, sizeof join.text, Text(TEXT_JOIN_ID), kHotKey);
        RWin* button = frontend_MakeControl(window, RWIN_KIND_BUTTON, LOBBY_BROWSER_JOIN, RWF_VISIBLE, 0, 0, 128, 32,
                                            "button_medium.tga", &join);
        // Join stands in the middle one of three columns, 8 pixels above the page's lower edge.
        if (button) rwin_PlaceInColumn(window, button, 2, 3, 0, window->height - button->height - 8);
        // Kept in browser so that the destroy message can stop it.
        browser.timer = rwin_SetTimer(window, LOBBY_COUNT_TIMER, LOBBY_COUNT_PERIOD);
        break;
    }
    case RWM_DESTROY:
        if (browser.timer) rwin_KillTimer(browser.timer);
        browser.timer = nullptr;
        break;
    case RWM_TIMER:
        // A hidden page does no work on a tick, though the timer goes on running.
        if (a == LOBBY_COUNT_TIMER && rwin_IsWindowVisible(window)) {
            RWin* list = rwin_GetChildByID(window, LOBBY_BROWSER_LIST);
            int count = list ? (int)rwin_SendMessage(list, RWM_LB_GETCOUNT, 0, 0) : 0;
            char text[128];
            str_FormatDataText(text, sizeof text, Text(TEXT_PLAYERS_COUNT_ID), nullptr, count);
            // The count shown is the number of rows in the list.
            rwin_SetWindowText(rwin_GetChildByID(window, LOBBY_BROWSER_COUNT), text);
            lobby_TraceListCount(list);
            // The selected game may have filled or gone, or its map name
            // arrived with its ping.
            if (list && rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0) >= 0) {
                const GameListEntry* entry = lobby_ItemEntry(list, (int)rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0));
                UpdateJoin(window, entry);
                // A map name may arrive after the row was selected. Once the map is found
                // installed and no header has been read, the selection is handled again in full; a
                // null entry counts as not installed and is passed over.
                if (!browser.headerRead && lobby_EntryMapInstalled(entry)) SelectionChanged(window);
            }
        }
        return 1;
    case RWM_SHOW:
        if (a == RWIN_SHOW) {
            RWin* name = rwin_GetChildByID(window, LOBBY_BROWSER_NAME);
            // Online the handle of the online account is used, on the local network the profile's
            // name.
            if (name) rwin_SetWindowText(name, Online() ? tarn_GetData()->chathandle : lobby_GetPlayerName());
            RWin* join = rwin_GetChildByID(window, LOBBY_BROWSER_JOIN);
            if (join) {
                char caption[RWIN_TEXT_SIZE];
                rwin_FormatCaption(caption, sizeof caption, Text(TEXT_JOIN_ID), kHotKey);
                rwin_SetWindowText(join, caption);
                // Join starts off on each showing and is turned on by a selection or the timer.
                rwin_EnableWindow(join, 0);
            }
            browser.reason[0] = 0;
            // Unknown again, so the next UpdateJoin writes Join's state to the trace even if it
            // has not changed.
            browser.tracedJoin = -1;
        }
        break;
    case RWM_COMMAND:
        if (a == LOBBY_BROWSER_NAME) {
            RWin* name = rwin_GetChildByID(window, LOBBY_BROWSER_NAME);
            // The profile follows the edit field as it is typed in. Online the field holds the
            // account's handle, which must not replace the local name.
            if (name && !Online()) lobby_SetPlayerName(name->text);
            return 1;
        }
        if (a == LOBBY_BROWSER_LIST) {
            // The command comes from the list box when the selection changes.
            SelectionChanged(window);
            return 1;
        }
        if (a == LOBBY_BROWSER_JOIN) {
            lobby_JoinSelected(window);
            return 1;
        }
        break;
    case RWM_LISTDBLCLK:
        if (a == LOBBY_BROWSER_LIST) {
            lobby_JoinSelected(window);
            return 1;
        }
        break;
    case RWM_DRAW: {
        RWin* name = rwin_GetChildByID(window, LOBBY_BROWSER_NAME);
        // Online the edit field is hidden and the handle drawn as plain text below, so that it
        // cannot be edited. This is done before the page is drawn.
        if (name) rwin_ShowWindow(name, Online() ? RWIN_HIDE : RWIN_SHOW);
        rwin_DefWindowProc(window, message, a, b);
        const P2PData* net = p2p_GetData();
        uint32_t ip = net->localAddress;
        char line[256];
        snprintf(line, sizeof line,
                 "\x05"
                 "c0x%X%s\x05"
                 "d: %u.%u.%u.%u",
                 kLabel, Text(TEXT_ADDRESS_ID), (ip >> 24) & 0xFF, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF);
        rwin_DrawText(window, kFont, line, window->width / 2, 67, kInk, 1);
        snprintf(line, sizeof line,
                 "\x05"
                 "c0x%X%s\x05"
                 "d: %i",
                 kLabel, Text(TEXT_PORT_ID), (int)net->localPort);
        rwin_DrawText(window, kFont, line, window->width / 2, 87, kInk, 1);
        const char* label = Text(TEXT_PLAYER_NAME_ID);
        rwin_DrawText(window, kFont, label, 25, 39, kLabel, 0);
        if (Online()) {
            int32_t w = 0, h = 0;
            // The label's width depends on the language, so it is measured; the handle starts 30
            // pixels after the label.
            rwin_GetTextSize(kFont, label, &w, &h);
            char handle[64];
            lobby_CleanText(handle, sizeof handle, tarn_GetData()->chathandle);
            rwin_DrawText(window, kFont, handle, 25 + w + 30, 39, kInk, 0);
        }
        rwin_DrawText(window, kFont, Text(TEXT_GAME_COLUMN_ID), 45, 109, kLabel, 0);
        rwin_DrawText(window, kFont, Text(TEXT_TEAM_ID), 256, 109, kLabel, 0);
        return 1;
    }
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

void lobby_DrawGameRow(RWin* list, void* item, uint32_t itemFlags, int64_t itemData, int32_t x, int32_t y,
                       uint32_t colour, int32_t reserved, int32_t selected) {
    (void)item;
    (void)itemFlags;
    (void)reserved;
    // The data is used as an index straight away, so it is checked against the table first.
    if (itemData < 0 || itemData >= P2P_GAME_LIST_SIZE) return;
    const GameListEntry& e = p2p_GetData()->gameList[itemData];
    // Clipping keeps long names inside the list box. It is switched off again at the end, or text
    // drawn later would be clipped as well.
    rwin_SetTextClipRect(list, 1, 0, 0, list->width, list->height);
    lobby_DrawPingBars(list, e.roundTrip, 0, y);
    char text[64];
    snprintf(text, sizeof text, "%d/%d", (int)e.usedSlots, (int)e.slots);
    rwin_DrawText(list, kFont, text, list->width - 60, y - 2, kInk, 0);
    int shift = 0;
    if (e.password) {
        RWinBitmapSlot* lock = lobby_GetMiscIcon(LOBBY_ICON_LOCK);
        if (lock) rwin_DrawBitmap(list, x, y, 16, 16, lock, 0xFFFFFFFFu);
        // The name moves right by the width of the lock even if the icon could not be found, so
        // locked games line up.
        shift = 16;
    }
    char name[P2P_NAME_SIZE];
    // The game's name is set by its host, so it is cleaned before drawing.
    lobby_CleanText(name, sizeof name, e.gameName);
    rwin_DrawText(list, kFont, name, x + shift, y - 2, selected ? kSelectedRow : colour, selected ? 0x10u : 0u);
    rwin_SetTextClipRect(list, 0, 0, 0, 0, 0);
}

// ---------------------------------------------------------------- the details page

int64_t lobby_GameInfoPageProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: {
        RWinDesc extra = {};
        // The preview is a child window with its own drawing: the frame first, then the map, if a
        // header has been read.
        extra.proc = [](RWin* w, uint32_t m, int64_t x, int64_t y) -> int64_t {
            if (m == RWM_DRAW && rwin_IsWindowVisible(w)) {
                rwin_DefWindowProc(w, m, x, y);
                if (browser.headerRead) lobby_DrawMapPreview(w, &browser.header);
                return 1;
            }
            return rwin_DefWindowProc(w, m, x, y);
        };
        // Made without the visible flag; the page's draw code shows it when there is a map to
        // show.
        frontend_MakeControl(window, RWIN_KIND_WINDOW, LOBBY_PREVIEW, 0, 95, window->height - 210, kPreviewBox,
                             kPreviewBox, nullptr, &extra);
        break;
    }
    case RWM_DRAW: {
        rwin_DefWindowProc(window, message, a, b);
        RWin* preview = rwin_GetChildByID(window, LOBBY_PREVIEW);
        RWin* list = GameList();
        // The selected entry is looked up on each draw and not remembered, so a game that
        // disappears empties the page.
        int sel = list ? (int)rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0) : -1;
        const GameListEntry* e = sel >= 0 ? lobby_ItemEntry(list, sel) : nullptr;
        if (!e) {
            if (preview) rwin_ShowWindow(preview, RWIN_HIDE);
            return 1;
        }
        char value[256];
        lobby_CleanText(value, sizeof value, e->gameName);
        DrawLabelLine(window, 20, Text(TEXT_GAME_ID), value);
        // A round trip of 0 means that no ping has come back yet, so the host's name is left out
        // until then.
        if (e->roundTrip != 0) {
            lobby_CleanText(value, sizeof value, e->hostName);
            DrawLabelLine(window, 40, Text(TEXT_HOST_ID), value);  // the host's name, labelled as such
        }
        DrawLabelLine(window, 70, Text(TEXT_PASSWORD_ID), Text(e->password ? TEXT_YES_ID : TEXT_NO_ID));
        // Why Join is off follows the line it comes from: a full game's
        // beside its players, a missing map under "No map information".
        char reason[RWIN_TEXT_SIZE];
        lobby_JoinBlockText(e, reason, sizeof reason);
        int block = lobby_JoinBlock(e);
        // The 32 extra bytes hold the counts: two numbers of up to 11 characters, " / " and two
        // spaces make 27, and the ending zero is within the reason's size.
        char players[sizeof reason + 32];
        if (block == LOBBY_JOIN_FULL)
            snprintf(players, sizeof players, "%d / %d  %s", (int)e->usedSlots, (int)e->slots, reason);
        else
            snprintf(players, sizeof players, "%d / %d", (int)e->usedSlots, (int)e->slots);
        DrawLabelLine(window, 90, Text(TEXT_PLAYERS_ID), players);
        // Without a header the page stops here: a line says there is no map information, with the
        // reason below it when the map's name is known.
        if (!browser.headerRead) {
            if (preview) rwin_ShowWindow(preview, RWIN_HIDE);
            char line[256];
            snprintf(line, sizeof line,
                     "\x05"
                     "c0x%X%s\x05"
                     "d",
                     kLabel, Text(TEXT_NO_MAP_ID));
            rwin_DrawText(window, kFont, line, 20, 190, kInk, 0);
            if (block == LOBBY_JOIN_NO_MAP && reason[0])
                rwin_DrawWrappedText(window, kFont, reason, 20, 210, window->width - 40, 0, kInk, 0);
            return 1;
        }
        const FrontEndMission& m = browser.header;
        // The title is a text of the map itself, found in the string table that SelectionChanged
        // loaded. If it is missing or empty, the header's name is used.
        const char* title = m.titleText ? mission_GetString(m.titleText) : nullptr;
        char mapName[FRONTEND_MISSION_NAME_SIZE];
        lobby_CleanText(mapName, sizeof mapName, title && *title ? title : m.name);
        DrawLabelLine(window, 120, Text(TEXT_MAP_ID), mapName);
        snprintf(value, sizeof value, "%s %s", terrain_GetMapSizeText(m.width, m.height),
                 terrain_GetClimateText(m.climate));
        DrawLabelLine(window, 140, Text(TEXT_SIZE_ID), value);
        // A remote game's settings name description entries: outside their
        // ranges no line is drawn.
        const char* teams = lobby_GetTeamSwitchName(e->settingC);
        const char* victory = lobby_GetVictoryName(e->settingA);
        // The rules are drawn only when both settings have a name; the countdown depends on them
        // too.
        if (teams && victory) {
            char rules[512];
            snprintf(rules, sizeof rules,
                     "\x05"
                     "c0x%X%s\x05"
                     "d: %s\n                       %s",
                     kLabel, Text(TEXT_RULES_ID), teams, victory);
            rwin_DrawWrappedText(window, kFont, rules, 20, 170, window->width - 20, 0, kInk, 0);
            if (lobby_VictoryHasCountdown(e->settingA)) {
                char minutes[64], countdown[128];
                str_FormatDataText(minutes, sizeof minutes, Text(TEXT_COUNTDOWN_VALUE_ID), nullptr, e->settingB);
                snprintf(countdown, sizeof countdown, "%s %s", minutes, Text(TEXT_MINUTES_ID));
                DrawLabelLine(window, 210, Text(TEXT_COUNTDOWN_ID), countdown);
            }
        }
        if (preview) {
            // The box is 190 wide, so half of it, 95, taken from the page's middle centres the
            // preview.
            rwin_MoveWindow(preview, window->width / 2 - 95, window->height - 210, kPreviewBox, kPreviewBox);
            rwin_ShowWindow(preview, RWIN_SHOW);
        }
        return 1;
    }
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

// ---------------------------------------------------------------- the password box

int64_t lobby_JoinPasswordProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: {
        RWinDesc extra = {};
        extra.font = kFont;
        extra.textColour = kInk;
        extra.style = RWIN_ES_PASSWORD;
        RWin* edit = frontend_MakeControl(window, RWIN_KIND_EDIT, LOBBY_PASSWORD_EDIT, RWF_VISIBLE,
                                          window->width / 2 - 150, 90, 300, 30, "Combo_Edit_Box.tga", &extra);
        if (edit) {
            // The typing limit is the size of the buffer the password is copied to on OK.
            rwin_SendMessage(edit, RWM_EDIT_SETMAXLEN, P2P_PASSWORD_SIZE, 0);
            // The field gets the focus, so the password can be typed without a click.
            rwin_SetFocus(edit);
        }
        // The three arrays go together by index: OK in the left column, Cancel in the right one,
        // and the middle one left free.
        const int ids[2] = {LOBBY_PASSWORD_OK, LOBBY_PASSWORD_CANCEL};
        const int texts[2] = {TEXT_PASSWORD_OK_ID, TEXT_PASSWORD_CANCEL_ID};
        const int columns[2] = {1, 3};
        for (int i = 0; i < 2; i++) {
            RWinDesc desc = {};
            desc.font = kButtonFont;
            desc.textColour = 0xFF645032;
            rwin_FormatCaption(desc.text, sizeof desc.text, Text(texts[i]), kHotKey);
            RWin* button = frontend_MakeControl(window, RWIN_KIND_BUTTON, ids[i], RWF_VISIBLE, 0, 0, 128, 32,
                                                "button_medium.tga", &desc);
            if (button)
                rwin_PlaceInColumn(window, button, columns[i], 3, kBarMargin,
                                   (int)(window->height - 1.3 * button->height));
        }
        break;
    }
    case RWM_DRAW:
        rwin_DefWindowProc(window, message, a, b);
        rwin_DrawText(window, kFont, Text(TEXT_PASSWORD_PROMPT_ID), window->width / 2, 50, kInk, 1);
        return 1;
    case RWM_COMMAND:
        if (a == LOBBY_PASSWORD_OK) {
            // The index and the password are taken before the box is closed, as closing sets the
            // index to -1 and wipes the edit field.
            int index = browser.passwordEntry;
            RWin* edit = rwin_GetChildByID(window, LOBBY_PASSWORD_EDIT);
            char password[P2P_PASSWORD_SIZE] = {};
            if (edit) str_SafeCopy(password, edit->text, sizeof password);
            // Closing destroys this window: nothing of it is used after.
            lobby_ClosePasswordBox();
            const GameListEntry* entry =
                index >= 0 && index < P2P_GAME_LIST_SIZE ? &p2p_GetData()->gameList[index] : nullptr;
            // The game may have gone while the password was typed; then nothing is started. The
            // password's buffer is wiped right after this call, so whatever is needed later has to
            // be copied during it.
            if (entry && entry->address) StartJoin(index, password);
            // Written through a volatile pointer, because plain writes to a buffer that is not
            // read again may be left out by the compiler.
            volatile char* p = password;
            for (size_t i = 0; i < sizeof password; i++) p[i] = 0;
            return 1;
        }
        if (a == LOBBY_PASSWORD_CANCEL) {
            lobby_ClosePasswordBox();
            return 1;
        }
        // Changes in the edit field are taken here with nothing to do, as the text is read when OK
        // is pressed.
        if (a == LOBBY_PASSWORD_EDIT) return 1;
        break;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}
