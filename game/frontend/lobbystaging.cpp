/*
lobbystaging.cpp

The staging room (see lobbystaging.h).

The lobby slots are the peer-to-peer layer's; the players panel refreshes
its combos from them every time it is drawn, so a change a peer made shows
on the next frame. A change the player may not make is set back in the
combo without a word: a player changes his own row, the leader also the
computer rows and every row's slot state. A follower's own choices go to the
leader, which holds the slots and sends them back to everyone.

The chat keeps its raw lines in a hidden list and rebuilds the visible list,
each line wrapped to the list's width, whenever a line arrives. A line is
sent as "<name>: <text>" and cut so that the whole line fits the 159 bytes
the wire carries: what the sender sees is what the others see.

With ORU_TRACE_FRONTEND=1 every change of a row is written as a slot line
and every chat line the room shows as a chat line.
*/
#include "game/frontend/lobbystaging.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/frontend/fetrace.h"
#include "game/frontend/frontend.h"
#include "game/frontend/imports.h"
#include "game/frontend/kestclass.h"
#include "game/frontend/lobbybrowser.h"
#include "game/frontend/lobbyhost.h"
#include "game/frontend/missionlist.h"
#include "game/frontend/preview.h"
#include "game/frontend/profilesetup.h"
#include "game/frontend/tarnscreens.h"
#include "game/net/p2p.h"
#include "game/net/p2ppacket.h"
#include "game/net/p2pstaging.h"
#include "game/online/lobby.h"
#include "game/online/tarn.h"
#include "game/play/bmsload.h"
#include "game/play/imports.h"
#include "game/play/mission.h"
#include "game/play/missionsetup.h"
#include "game/ui/c3main.h"
#include "game/ui/rwin.h"
#include "game/ui/rwinbutton.h"
#include "game/ui/rwincombo.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinedit.h"
#include "game/ui/rwinlabel.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinlist.h"
#include "game/ui/rwintab.h"
#include "game/ui/rwinutil.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/desc.h"
#include "shared/data/playerprofile.h"
#include "shared/data/team.h"
#include "shared/render/primitive.h"
#include "shared/render/texturemgr.h"
#include "shared/world/terrain.h"

namespace {
// Snapshot of one lobby slot as TraceSlots last wrote it. A valid of 0 means the row has not been
// written since the room opened or since the row last dropped out of the session, so its next
// check writes a line whatever the slot holds.
struct TracedSlot {
    int32_t valid;
    LobbySlot slot;
};
// State of the one staging room, kept outside the windows because several panels need it: the Map
// page and lobby_StartAsLeader share the map, and the Kest helpers share kestBefore. The map owns
// its preview texture, so it has to be emptied through FreeHostedMap and not simply overwritten.
struct StagingData {
    FrontEndMission map;  // the session's map, for the Map page and the leader's start
    // The session map name that the map field was read for, also kept when that read failed. Empty
    // means nothing has been read, which makes HostedMap read on its next call.
    char mapReadFor[P2P_NAME_SIZE];
    TracedSlot traced[LOBBY_ROWS];
    int32_t tracedCount;
    int32_t kestBefore[LOBBY_ROWS];  // the Kest item before a spin, for its direction
};
StagingData staging;

constexpr uint32_t kLabel = 0xFF1B3247;
constexpr uint32_t kInk = 0xFF544022;
constexpr int kFont = 5, kButtonFont = 8;
constexpr int kSlideTicks = 25;
// kComboX, kColumnBase and the kColumn values are parallel: index 0 is the state column in all of
// them, 4 the team column. A column added or moved in one has to be added or moved in the others,
// and in the item counts of lobby_CreateRowCombo.
constexpr int kComboX[5] = {10, 222, 260, 300, 340};
constexpr int kColumnBase[5] = {LOBBY_COMBO_STATE, LOBBY_COMBO_FACTION, LOBBY_COMBO_KEST, LOBBY_COMBO_COLOUR,
                                LOBBY_COMBO_TEAM};
enum : int { kColumnState, kColumnFaction, kColumnKest, kColumnColour, kColumnTeam };
constexpr int kNameWidth = 160;

enum : int {
    TEXT_OPEN_ID = 161,
    TEXT_READY_ID = 323,
    TEXT_FOG_ON_ID = 364,
    TEXT_FOG_OFF_ID = 365,
    TEXT_FOG_LABEL_ID = 366,
    TEXT_FOG_RANDOM_ID = 148,
    TEXT_TEAM_ID = 370,
    TEXT_COLOUR_TIP_ID = 763,
    TEXT_FACTION_COLUMN_ID = 788,
    TEXT_NORMAL_ID = 801,
    TEXT_CLOSED_ID = 802,
    TEXT_PLATINUM_ID = 929,
    TEXT_SPEED_ID = 932,
    TEXT_COMBAT_ID = 933,
    TEXT_SPEED_VALUE_ID = 934,
    TEXT_COMBAT_VALUE_ID = 935,
    TEXT_KEST_TAB_ID = 936,
    TEXT_SETTINGS_TAB_ID = 939,
    TEXT_STATE_OPEN_TIP_ID = 941,
    TEXT_STATE_COMPUTER_TIP_ID = 942,
    TEXT_STATE_CLOSED_TIP_ID = 943,
    TEXT_FACTION_TIP_FIRST_ID = 947,
    TEXT_KEST_RANDOM_TIP_ID = 955,
    TEXT_TEAM_TIP_ID = 956,
    TEXT_MAP_ID = 1707,
    TEXT_SIZE_ID = 363,
    TEXT_RULES_ID = 1708,
    TEXT_COUNTDOWN_ID = 1709,
    TEXT_MINUTES_ID = 1710,
    TEXT_COUNTDOWN_VALUE_ID = 1711,
    TEXT_DEFAULTS_ID = 1717,
    TEXT_MAP_TAB_ID = 1718,
    TEXT_START_ID = 1719,
    TEXT_LEAVE_ID = 1720,
    TEXT_EASY_ID = 1795,
    TEXT_HARD_ID = 1796,
    TEXT_OPTION1_ID = 1798,
    TEXT_OPTION2_ID = 1799,
};

const char* Text(int id) { return text_GetText(id); }

// A read-only view of the session. Code here that alters a slot or a setting goes through
// p2p_EditData instead, so a search for that name finds the places that write.
const P2PData* Net(void) { return p2p_GetData(); }
bool Leader(void) { return Net()->leader != 0; }
int LocalRow(void) { return Net()->ownLobbySlot; }
int SlotCount(void) { return Net()->lobbySlotCount; }
bool TeamsOpen(void) { return Net()->settingC == 1; }

// Looked up by global id on each call and not cached, so no stale pointer is left when the room is
// destroyed. It gives null while no such panel exists.
RWin* Players(void) { return rwin_FindWindowByGlobalID(LOBBY_PLAYERS_GID); }

// The local row's colour on entering the room: the profile's multiplayer
// colour, unless another player's slot holds it (a profile that never chose
// has 0, which is the host's too); then the slot's own colour when it is
// free, else the first free one.
int LocalColour(int local) {
    const P2PData* net = Net();
    int n = SlotCount();
    // Computer rows count as holders too, because only open and closed slots are passed over.
    // lobby_OnSlotStateChanged gives a computer colour 0, so one computer row is enough to take
    // colour 0 away from a player entering the room.
    auto taken = [&](int colour) {
        for (int r = 0; r < n && r < P2P_LOBBY_SLOTS; r++) {
            const LobbySlot& s = net->lobbySlots[r];
            if (r != local && s.state != LOBBY_OPEN && s.state != LOBBY_CLOSED && s.colour == colour) return true;
        }
        return false;
    };
    int wanted = playerprofile_GetMultiplayerColour();
    if (!taken(wanted)) return wanted;
    // A local row outside the session's slots has no colour of its own, and -1 sends the choice on
    // to the search below. For example, with wanted colour 0 held by the host and 1 in the own
    // slot, 1 is returned if nobody else has it, otherwise the lowest free index.
    int own = local >= 0 && local < n ? net->lobbySlots[local].colour : -1;
    if (own >= 0 && own < TEAM_COLOR_COUNT && !taken(own)) return own;
    for (int c = 0; c < TEAM_COLOR_COUNT; c++)
        if (!taken(c)) return c;
    // With every colour held by others the wanted one is returned after all, so the caller gets
    // the profile's value and no error mark.
    return wanted;
}

// Gives the data value of the selected item, not its index. A missing combo and one without a
// selection both give -1, so callers that index or store the result have to allow for that. The
// fog combo of the settings page is read through this as well.
int ComboData(RWin* panel, int id) {
    RWin* combo = rwin_GetChildByID(panel, id);
    int sel = combo ? (int)rwin_SendMessage(combo, RWM_CB_GETSEL, 0, 0) : -1;
    return sel >= 0 ? (int)rwin_SendMessage(combo, RWM_CB_GETDATA, sel, 0) : -1;
}

// The icon of a column's set for an item.
RWinBitmapSlot* ColumnIcon(int column, int item) {
    switch (column) {
    case kColumnState: return lobby_GetIcon(LOBBY_LIST_SLOTS, item);
    case kColumnFaction: return lobby_GetIcon(LOBBY_LIST_FACTIONS, item);
    case kColumnKest: return lobby_GetIcon(LOBBY_LIST_KESTS, item);
    default: return nullptr;
    }
}

// Turns a control id back into its column; the row is the id minus kColumnBase of that column.
// This holds as long as each column's ids form an unbroken run of LOBBY_ROWS that does not overlap
// another. Ids outside the five runs give -1, which the players panel takes as "not one of my
// combos".
int ColumnOf(int id) {
    for (int c = 4; c >= 0; c--)
        if (id >= kColumnBase[c] && id < kColumnBase[c] + LOBBY_ROWS) return c;
    return -1;
}

// An icon at a place of the combo, drawn with its own texture (the combo
// draws inside the batch of its face, whose texture is not the icon's).
void DrawIcon(RWin* combo, int x, int y, RWinBitmapSlot* icon) {
    // Icon lookups may come back empty, for instance ColumnIcon for a column without an icon set,
    // and then nothing is drawn. The bitmap call works in screen coordinates and does not know the
    // combo, so the position is converted and the combo's own alpha is applied by hand.
    if (!icon) return;
    int sx = x, sy = y;
    rwin_WindowToScreen(combo, &sx, &sy);
    rwin_DrawBitmap(nullptr, sx, sy, 32, 32, icon, rwin_ScaleColour(0xFFFFFFFFu, combo->alpha));
}

// Draws both the closed combo and the items of its opened list, for all five columns. The picture
// follows from the item's data value alone; the item's text is not used. Hover effects belong to
// the closed combo, the black outline of the chosen item to the opened list.
void DrawComboItem(RWin* combo, void* item, uint32_t, int64_t data, int32_t x, int32_t y, uint32_t, int32_t,
                   int32_t selected) {
    int column = ColumnOf(combo->id);
    bool face = item && (RWin*)combo->parent == Players();  // the closed combo itself
    // The mouse is over a child window of the combo when it hovers the closed face, so the hovered
    // window's parent is compared and not the window itself.
    bool hovered = face && rwin_GetHoverWindow() && rwin_GetHoverWindow()->parent == combo;
    RWinBitmapSlot* overlay = lobby_GetMiscIcon(LOBBY_ICON_BUTTON_OVERLAY);
    if (column == kColumnColour) {
        // Data outside the colour table, such as a negative value, is drawn as black and does not
        // index team_Colors.
        uint32_t colour = 0xFF000000u | (data >= 0 && data < TEAM_COLOR_COUNT ? team_Colors[data] : 0);
        int x0 = 0, y0 = 0;
        rwin_WindowToScreen(combo, &x0, &y0);
        x0 += x;
        y0 += y - 2;
        if (hovered && overlay) {
            primitive_DrawColorQuad2D((float)x0 + 2, (float)y0 + 2, 28.0f, 28.0f, colour);
            DrawIcon(combo, x, y - 2, overlay);
        } else {
            // A 32 by 32 square in the ink colour with a 28 by 28 square set 2 pixels inside it
            // leaves a 2 pixel frame. When hovered, the overlay icon takes the place of that
            // frame.
            primitive_DrawColorQuad2D((float)x0, (float)y0, 32.0f, 32.0f, kInk);
            primitive_DrawColorQuad2D((float)x0 + 2, (float)y0 + 2, 28.0f, 28.0f, colour);
        }
        return;
    }
    if (column == kColumnTeam) {
        RWinBitmapSlot* shield = lobby_GetMiscIcon(hovered ? LOBBY_ICON_SHIELD_LIT : LOBBY_ICON_SHIELD);
        DrawIcon(combo, x, y - 2, shield);
        char text[8];
        // Team 0 means no team and is written as a dash, matching the first item that
        // lobby_CreateRowCombo adds to the team column.
        if (data <= 0)
            snprintf(text, sizeof text, "-");
        else
            snprintf(text, sizeof text, "%d", (int)data);
        rwin_DrawText(combo, combo->font, text, x + 16, y + 14, hovered ? 0xFFF0F000u : kInk,
                      RWIN_TEXT_CENTRE | RWIN_TEXT_VCENTRE);
        if (hovered) DrawIcon(combo, x, y - 2, overlay);
        return;
    }
    DrawIcon(combo, x, y - 2, ColumnIcon(column, (int)data));
    if (hovered) DrawIcon(combo, x, y - 2, overlay);
    if (!face && selected) rwin_DrawRectOutline(combo, x, y - 2, 32, 32, 0xFF000000u);
}

// Top of a row's combos. The first row is set apart by 15 extra pixels for the strip that the
// players panel lays below it: row 0 lies at 32, row 1 at 64 + 15 = 79, row 2 at 111. The name
// labels in RWM_DRAW repeat this sum with 8 pixels added, so both have to change together.
int RowY(int row) { return 32 * (row + 1) + (row >= 1 ? 15 : 0); }

// The buffer is filled for a human slot alone, whose name came over the session and is cleaned
// first; the other states return a text of the string table. Callers must therefore use the
// returned pointer and not the buffer.
const char* SlotLabel(const LobbySlot& slot, char* buffer, int size) {
    switch (slot.state) {
    case LOBBY_OPEN: return Text(TEXT_OPEN_ID);
    case LOBBY_HUMAN: lobby_CleanText(buffer, size, slot.name); return buffer;
    case LOBBY_COMPUTER_EASY: return Text(TEXT_EASY_ID);
    case LOBBY_COMPUTER_EASY + 1: return Text(TEXT_NORMAL_ID);
    case LOBBY_COMPUTER_HARD: return Text(TEXT_HARD_ID);
    default: return Text(TEXT_CLOSED_ID);
    }
}

// One line for every row whose slot changed since it was last written.
void TraceSlots(void) {
    if (!fetrace_IsOn()) return;
    int n = SlotCount();
    for (int r = 0; r < LOBBY_ROWS; r++) {
        TracedSlot& t = staging.traced[r];
        // A row past the session's slot count is marked as not written, so it is logged afresh if
        // the count grows again, even with the same contents as before.
        if (r >= n) {
            t.valid = 0;
            continue;
        }
        const LobbySlot& s = Net()->lobbySlots[r];
        // The whole slot is compared byte by byte, so a change in a field that the line below does
        // not print still produces a line.
        if (t.valid && memcmp(&t.slot, &s, sizeof s) == 0) continue;
        t.valid = 1;
        t.slot = s;
        char name[P2P_NAME_SIZE];
        lobby_CleanText(name, sizeof name, s.name);
        fetrace_Line("slot %d type=%d name=\"%s\" faction=%d kest=%d colour=%d team=%d", r, (int)s.state,
                     fetrace_Quote(name).c_str(), (int)s.faction, (int)s.kest, (int)s.colour, (int)s.allianceGroup);
    }
}

// The follower's choice goes to the leader; the row keeps the slot's value
// until the leader's next lobby info says otherwise.
bool MayChange(int row) {
    // The own row is open to the player in leader and follower alike. Other rows need the leader
    // and a computer in the slot, so even the leader cannot alter another human's choices. The
    // range test relies on the computer states lying next to each other, from LOBBY_COMPUTER_EASY
    // to LOBBY_COMPUTER_HARD.
    if (row == LocalRow()) return true;
    if (!Leader()) return false;
    int type = Net()->lobbySlots[row].state;
    return type >= LOBBY_COMPUTER_EASY && type <= LOBBY_COMPUTER_HARD;
}

// Moves the row to the first Kest of a faction, because the Kest chosen before belongs to another
// faction's range. Faction 2 selects item 12, for example. kestBefore has to follow, or the next
// spin would be judged from an item that is no longer shown.
void SetKestRange(RWin* panel, int row, int faction) {
    int first = 0, last = 0;
    lobby_KestRange(faction, &first, &last);
    lobby_SetRowCombo(panel, LOBBY_COMBO_KEST + row, first, -1, -1);
    staging.kestBefore[row] = first;
}

// The Kest combo spins over all its items; the faction's range is kept here:
// a spin past either end comes round to the other.
int KeepInRange(RWin* panel, int row) {
    int item = ComboData(panel, LOBBY_COMBO_KEST + row);
    int faction = Leader() || row == LocalRow() ? lobby_FactionToItem(Net()->lobbySlots[row].faction) : 3;
    // The own row's faction is taken from its combo, since lobby_RefreshSlotRows never writes the
    // slot's faction back into that combo. For the leader's computer rows the slot is the source.
    if (row == LocalRow()) faction = ComboData(panel, LOBBY_COMBO_FACTION + row);
    int first = 0, last = 0;
    lobby_KestRange(faction, &first, &last);
    // The direction is worked out from the item before the spin. In faction 1, with items 6 to 11,
    // a step from 11 to 12 is before + 1 and comes round to 6; a step from 6 to 5 is not, and
    // comes round to 11. The second half of the forward test covers a step from the random item to
    // item 0, where the whole list starts again. For faction item 3 both ends are the random item,
    // so any spin returns there.
    if (item < first || item > last) {
        int before = staging.kestBefore[row];
        bool forward = item == before + 1 || (before == LOBBY_KEST_RANDOM_ITEM && item == 0);
        item = forward ? first : last;
        lobby_SetRowCombo(panel, LOBBY_COMBO_KEST + row, item, -1, -1);
    }
    staging.kestBefore[row] = item;
    return item;
}

// Tells the Kest page that the multiplayer Kest changed. The name field is emptied first because
// the page fills in the class's name only when the field is empty; without that the old Kest's
// name would stay. The page reads the Kest from the profile, so callers store it there before they
// call this.
void SendCommandToKestPage(void) {
    RWin* page = rwin_FindWindowByGlobalID(LOBBY_KEST_PAGE_GID);
    if (!page) return;
    RWin* name = rwin_GetChildByID(page, LOBBY_STAGING_KEST_NAME);
    if (name) name->text[0] = 0;
    rwin_SendMessage(page, RWM_COMMAND, LOBBY_STAGING_KEST_NAME, 0);
}

// Releases the preview and zeroes the record, so a second call finds no texture and does nothing.
// Clearing mapReadFor makes the next HostedMap read the file again even for the same map. Pointers
// that HostedMap returned earlier refer to an emptied record afterwards.
void FreeHostedMap(void) {
    if (staging.map.preview) tmtexture_Release(staging.map.preview);
    memset(&staging.map, 0, sizeof staging.map);
    staging.mapReadFor[0] = 0;
}

// The session's map with its preview, read when the session names another.
const FrontEndMission* HostedMap(void) {
    FrontEndMission& map = staging.map;
    char* readFor = staging.mapReadFor;
    const char* name = Net()->mapName;
    // Called from the drawing of the Map page, so the file is read once per map name and not once
    // per frame. The result is null while the session names no map or the map could not be read;
    // otherwise it points into staging and is not the caller's to free.
    if (!name[0]) return nullptr;
    if (strcmp(readFor, name) != 0) {
        FreeHostedMap();
        // The name is noted before the read is tried. A map that is absent or damaged therefore
        // stays invalid without a new attempt on each frame, until the session names a different
        // one.
        str_SafeCopy(readFor, name, sizeof staging.mapReadFor);
        // The name is set by the session and ends up in a file path, so it is joined to the map
        // folder only when p2p_IsPlainMapName accepts it. A refused name leaves the zeroed record,
        // which counts as no map.
        if (p2p_IsPlainMapName(name)) {
            char path[FRONTEND_MISSION_PATH_SIZE];
            str_SafeSprintf(path, sizeof path, "%s\\%s", LOBBY_MAP_FOLDER, name);
            frontend_ReadMissionHeader(path, &map);
            // The map's string table is loaded along with the header because the Map page looks up
            // the title through mission_GetString.
            if (map.valid) mission_LoadStringTable(path);
        }
    }
    return map.valid ? &map : nullptr;
}
}  // namespace

// ---------------------------------------------------------------- value maps

int lobby_TypeToStateItem(int type) {
    // Open and human slots both show item 0, as does any state not listed. The mapping cannot be
    // undone for a human: lobby_StateItemToType turns item 0 into LOBBY_OPEN, so a state must not
    // be sent through both functions to copy it.
    switch (type) {
    case LOBBY_COMPUTER_EASY: return 1;
    case LOBBY_COMPUTER_EASY + 1: return 2;
    case LOBBY_COMPUTER_HARD: return 3;
    case LOBBY_CLOSED: return 4;
    default: return 0;
    }
}

// Items 1 to 3 are the computer strengths and 4 is closed. Item 0 and anything unexpected,
// including the -1 that ComboData gives without a selection, become an open slot.
int lobby_StateItemToType(int item) {
    switch (item) {
    case 1: return LOBBY_COMPUTER_EASY;
    case 2: return LOBBY_COMPUTER_EASY + 1;
    case 3: return LOBBY_COMPUTER_HARD;
    case 4: return LOBBY_CLOSED;
    default: return LOBBY_OPEN;
    }
}

// Any value outside 0 to 2 becomes item 3, the choice for which lobby_KestRange leaves nothing but
// the random Kest. Since 3 maps to itself, the function can be applied to a slot's faction and to
// a combo's item alike.
int lobby_FactionToItem(int faction) { return faction >= 0 && faction <= 2 ? faction : 3; }

// A Kest id of 0 stands for random, in the slots as in the profile, and is handled before the
// class lookup. Other ids are turned into the class's index, which is the combo's item number.
int lobby_KestToItem(int kestId) {
    return kestId == 0 ? LOBBY_KEST_RANDOM_ITEM : frontend_FindKestClassIndex((uint32_t)kestId);
}

// The way back from combo item to Kest id. An item without a class record gives 0, the id that
// lobby_KestToItem shows as random.
int lobby_ItemToKest(int item) {
    const KestClassRecord* r = frontend_GetKestClassInfo(item);
    return r ? (int)r->heroID : 0;
}

// Each faction owns six neighbouring items: faction 0 has 0 to 5, faction 1 has 6 to 11 and
// faction 2 has 12 to 17. This depends on the order of the Kest classes. Any other faction gets a
// range of one item, the random one.
void lobby_KestRange(int faction, int* first, int* last) {
    if (faction >= 0 && faction <= 2) {
        *first = 6 * faction;
        *last = 6 * faction + 5;
    } else {
        *first = *last = LOBBY_KEST_RANDOM_ITEM;
    }
}

// Builds the line as it is sent: colour code, name, end of colour, then the text.
// lobby_CleanChatLine expects exactly eight hex digits, and %X writes no leading zeros, so the
// colour must have a high byte of at least 0x10; the callers here use 0xFF. A null text counts as
// empty.
void lobby_FormatChatLine(char* out, int size, uint32_t colour, const char* name, const char* text) {
    char prefix[96];
    char cleanName[P2P_NAME_SIZE];
    lobby_CleanText(cleanName, sizeof cleanName, name);
    snprintf(prefix, sizeof prefix,
             "\x05"
             "c0x%X%s\x05"
             "d: ",
             colour, cleanName);
    // The text gets what the prefix leaves of the wire's limit or of the out buffer, whichever is
    // smaller. A five-letter name makes a prefix of 4 + 8 + 5 + 4 = 21 bytes, so 138 of the 159
    // bytes remain for the text.
    int room = P2P_CHAT_TEXT_MAX - 1 - (int)strlen(prefix);
    if (room > size - 1 - (int)strlen(prefix)) room = size - 1 - (int)strlen(prefix);
    if (room < 0) room = 0;
    // Looking one byte past the room is enough to know that the text is too long, without
    // measuring all of it.
    int n = (int)strnlen(text ? text : "", (size_t)room + 1);
    // In UTF-8 a byte of the form 10xxxxxx continues a character. If a two-byte character starts
    // at 137 and the room is 138, text[138] is such a byte, n steps back to 137, and the
    // character's first byte is left out as well.
    if (n > room) {
        n = room;
        // A character of several bytes is cut whole.
        while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80) n--;
    }
    snprintf(out, (size_t)size, "%s%.*s", prefix, n, text ? text : "");
}

// ---------------------------------------------------------------- combos

RWin* lobby_CreateRowCombo(RWin* panel, int id, int x, int y, int column) {
    // Makes one combo of a row and fills it for its column. The look comes entirely from
    // DrawComboItem, which works with the data values, so the item texts set here do not show. The
    // column has to match the id, because the drawer finds the column again through ColumnOf.
    RWinDesc desc = {};
    desc.font = kFont;
    desc.textColour = kInk;
    desc.style = RWIN_CBS_WHOLEBUTTON | RWIN_CBS_NOBACKGROUND | RWIN_CBS_SPIN;
    desc.itemDrawer = DrawComboItem;
    RWin* combo = frontend_MakeControl(panel, RWIN_KIND_COMBOBOX, id, RWF_VISIBLE | RWF_PARENTTOOLTIP, x, y, 32, 32,
                                       nullptr, &desc);
    if (!combo) return nullptr;
    // The states are open, three computers and closed; the factions are three and random; the
    // Kests are three times six and random. Colours and teams have 16 items each, the teams being
    // "-" and 1 to 15. The colour loop reads team_Colors up to index 15.
    int items = column == kColumnState ? 5 : column == kColumnFaction ? 4 : column == kColumnKest ? 19 : 16;
    for (int i = 0; i < items; i++) {
        char text[16];
        if (column == kColumnColour)
            snprintf(text, sizeof text, "%X", 0xFF000000u | team_Colors[i]);
        else if (column == kColumnTeam)
            snprintf(text, sizeof text, i == 0 ? "-" : "%d", i);
        else
            snprintf(text, sizeof text, "%d", i);
        int64_t index = rwin_SendMessage(combo, RWM_CB_ADDITEM, (int64_t)(intptr_t)text, 0);
        // The data is set to the item's number and attached through the index that the combo
        // returned, so later code can select and read by data without relying on the list
        // position.
        rwin_SendMessage(combo, RWM_CB_SETDATA, index, i);
    }
    // Selecting the first item at once means that ComboData does not give -1 for a fresh row.
    rwin_SendMessage(combo, RWM_CB_SETSEL, 0, 0);
    return combo;
}

// Sets value, visibility and enabled state in one call, where -1 leaves the matching one as it is.
// The refresh runs on every draw, so show and enable are compared first and the window is touched
// only on a real change. A missing combo is ignored.
void lobby_SetRowCombo(RWin* panel, int id, int data, int show, int enable) {
    RWin* combo = rwin_GetChildByID(panel, id);
    if (!combo) return;
    if (data >= 0) rwin_SendMessage(combo, RWM_CB_SELECTBYDATA, data, 0);
    if (show >= 0 && (rwin_IsShown(combo) ? 1 : 0) != show) rwin_ShowWindow(combo, show ? RWIN_SHOW : RWIN_HIDE);
    if (enable >= 0 && (rwin_IsWindowEnabled(combo) ? 1 : 0) != enable) rwin_EnableWindow(combo, enable);
}

// Puts a Kest combo on item 0 and the remembered item with it, so that the first spin is judged
// from there. The bounds test keeps an id from outside the players panel's Kest column from
// writing beyond kestBefore.
void lobby_ResetKestCombo(RWin* panel, int id) {
    lobby_SetRowCombo(panel, id, 0, -1, -1);
    int row = id - LOBBY_COMBO_KEST;
    if (row >= 0 && row < LOBBY_ROWS) staging.kestBefore[row] = 0;
}

// Brings the combos in line with the slots. It runs on each draw and after each command, so a
// handler must have put an accepted choice into the slot by then, or the refresh takes it back on
// the screen. With announce set, the own faction and Kest are also sent through
// p2p_SendNewStartInfo.
void lobby_RefreshSlotRows(RWin* panel, int announce) {
    if (!panel) return;
    const P2PData* net = Net();
    int local = LocalRow();
    bool leader = Leader();
    int teams = TeamsOpen() ? 1 : 0;
    for (int r = 0; r < LOBBY_ROWS; r++) {
        int ids[5];
        for (int c = 0; c < 5; c++) ids[c] = kColumnBase[c] + r;
        // Rows beyond the number of slots are hidden and disabled; their selection is left alone.
        if (r >= SlotCount()) {
            for (int id : ids) lobby_SetRowCombo(panel, id, -1, 0, 0);
            continue;
        }
        const LobbySlot& s = net->lobbySlots[r];
        // The own row runs the other way round: apart from the state, its combos hold the player's
        // choice and are not overwritten from the slot. A follower's new choice would otherwise
        // jump back whenever older lobby info from the leader arrived. The state is fixed at item
        // 0 and cannot be operated.
        if (r == local) {
            lobby_SetRowCombo(panel, ids[kColumnState], 0, 1, 0);
            lobby_SetRowCombo(panel, ids[kColumnFaction], -1, 1, 1);
            lobby_SetRowCombo(panel, ids[kColumnKest], -1, 1, 1);
            lobby_SetRowCombo(panel, ids[kColumnColour], -1, 1, 1);
            lobby_SetRowCombo(panel, ids[kColumnTeam], -1, teams, 1);
            continue;
        }
        bool human = s.state == LOBBY_HUMAN;
        bool computer = s.state >= LOBBY_COMPUTER_EASY && s.state <= LOBBY_COMPUTER_HARD;
        int enableComputer = leader ? 1 : 0;
        // The leader may change the state of any other row, including that of a human, which
        // removes the player. The other columns are enabled for computers alone, and open or
        // closed rows hide them.
        lobby_SetRowCombo(panel, ids[kColumnState], lobby_TypeToStateItem(s.state), 1, leader ? 1 : 0);
        lobby_SetRowCombo(panel, ids[kColumnFaction], lobby_FactionToItem(s.faction), human || computer,
                          computer ? enableComputer : 0);
        lobby_SetRowCombo(panel, ids[kColumnKest], lobby_KestToItem(s.kest), human || computer,
                          computer ? enableComputer : 0);
        // The colour is shown for humans and stays locked, the leader's view included. Computer
        // rows show no colour combo.
        lobby_SetRowCombo(panel, ids[kColumnColour], s.colour, human, 0);
        // The team combo also needs the session's team switch to be open; with locked teams it
        // disappears from all rows.
        lobby_SetRowCombo(panel, ids[kColumnTeam], s.allianceGroup, (human || computer) && teams,
                          computer ? enableComputer : 0);
        // The remembered item follows the slot, so when the leader spins a computer's Kest,
        // KeepInRange measures the step from what the row really showed.
        staging.kestBefore[r] = lobby_KestToItem(s.kest);
    }
    // The first argument says which value is sent: 1 faction, 2 Kest, 3 colour, 4 team. The colour
    // is not part of this announcement, as the players panel sends it itself when it opens. A Kest
    // goes out as its class id, not as the item number.
    if (announce && local >= 0 && local < SlotCount()) {
        p2p_SendNewStartInfo(1, ComboData(panel, LOBBY_COMBO_FACTION + local));
        p2p_SendNewStartInfo(2, lobby_ItemToKest(ComboData(panel, LOBBY_COMBO_KEST + local)));
    }
}

// ---------------------------------------------------------------- change rules

void lobby_OnSlotStateChanged(RWin* panel, int id) {
    // Applies the leader's choice for another row. Everyone else, and the leader on the own row,
    // gets the combo set back. The new item is read only after that check, since the set-back
    // would overwrite it.
    int row = id - LOBBY_COMBO_STATE;
    if (row < 0 || row >= SlotCount()) return;
    P2PData* net = p2p_EditData();
    LobbySlot& s = net->lobbySlots[row];
    if (!Leader() || row == LocalRow()) {
        lobby_SetRowCombo(panel, id, row == LocalRow() ? 0 : lobby_TypeToStateItem(s.state), -1, -1);
        return;
    }
    int item = ComboData(panel, id);
    // The player is removed while the slot still holds his state, name and peer id, all of which
    // are overwritten below.
    if (s.state == LOBBY_HUMAN) p2p_KickPlayer(row);
    int type = lobby_StateItemToType(item);
    s.state = type;
    // A new computer starts from fixed values and not from what the last occupant left: faction 0
    // with its first Kest, colour 0 and a team of its own, row + 1. Row 2 thus joins team 3. Each
    // value goes to the combo and to the slot, so both agree before the next refresh.
    if (type >= LOBBY_COMPUTER_EASY && type <= LOBBY_COMPUTER_HARD) {
        s.name[0] = 0;
        s.peerId = 0;
        lobby_SetRowCombo(panel, LOBBY_COMBO_FACTION + row, 0, -1, -1);
        s.faction = 0;
        SetKestRange(panel, row, 0);
        s.kest = lobby_ItemToKest(ComboData(panel, LOBBY_COMBO_KEST + row));
        lobby_SetRowCombo(panel, LOBBY_COMBO_COLOUR + row, 0, -1, -1);
        s.colour = 0;
        lobby_SetRowCombo(panel, LOBBY_COMBO_TEAM + row, row + 1, -1, -1);
        s.allianceGroup = row + 1;
    } else {
        // An opened or closed slot loses its name and peer id. Faction, Kest, colour and team stay
        // in the slot, but the refresh hides those columns.
        s.name[0] = 0;
        s.peerId = 0;
    }
    // Sent after the slot is complete, so that the others never see a new state together with the
    // previous occupant's name.
    p2p_SendLobbyInfo();
}

// A faction change always changes the Kest too, because each faction has its own range. The row
// moves to the first Kest of the new faction, and a follower sends both values, the faction as
// kind 1 and the Kest as kind 2.
void lobby_OnFactionChanged(RWin* panel, int id) {
    int row = id - LOBBY_COMBO_FACTION;
    if (row < 0 || row >= SlotCount()) return;
    LobbySlot& s = p2p_EditData()->lobbySlots[row];
    if (!MayChange(row)) {
        lobby_SetRowCombo(panel, id, lobby_FactionToItem(s.faction), -1, -1);
        return;
    }
    int faction = lobby_FactionToItem(ComboData(panel, id));
    if (!Leader()) p2p_SendNewStartInfo(1, faction);
    s.faction = faction;
    SetKestRange(panel, row, faction);
    int kest = lobby_ItemToKest(ComboData(panel, LOBBY_COMBO_KEST + row));
    if (row == LocalRow()) {
        // Only the own row reaches the profile; a leader's choice for a computer row stays in the
        // slot. The Kest page is told last, since it reads the Kest back from the profile.
        playerprofile_SetMultiplayerFaction(faction);
        s.kest = kest;
        playerprofile_SetMultiplayerKest(kest);
        if (!Leader()) p2p_SendNewStartInfo(2, kest);
        SendCommandToKestPage();
    } else {
        s.kest = kest;
    }
}

void lobby_OnKestChanged(RWin* panel, int id) {
    int row = id - LOBBY_COMBO_KEST;
    if (row < 0 || row >= SlotCount()) return;
    LobbySlot& s = p2p_EditData()->lobbySlots[row];
    if (!MayChange(row)) {
        lobby_SetRowCombo(panel, id, lobby_KestToItem(s.kest), -1, -1);
        return;
    }
    // KeepInRange comes first because it may move the combo to the other end of the faction's
    // range. The id that is sent and stored then belongs to the item the row shows.
    int kest = lobby_ItemToKest(KeepInRange(panel, row));
    if (!Leader()) p2p_SendNewStartInfo(2, kest);
    s.kest = kest;
    if (row == LocalRow()) {
        // The profile is written before the Kest page is told, for the same reason as in
        // lobby_OnFactionChanged: the page looks the Kest up there.
        playerprofile_SetMultiplayerKest(kest);
        SendCommandToKestPage();
    }
}

void lobby_OnColourChanged(RWin* panel, int id) {
    int row = id - LOBBY_COMBO_COLOUR;
    if (row < 0 || row >= SlotCount()) return;
    LobbySlot& s = p2p_EditData()->lobbySlots[row];
    // Stricter than MayChange: the leader has no say over a computer's colour either. The combo
    // returns to the slot's colour.
    if (row != LocalRow()) {
        lobby_SetRowCombo(panel, id, s.colour, -1, -1);
        return;
    }
    int colour = ComboData(panel, id);
    if (!Leader()) p2p_SendNewStartInfo(3, colour);
    s.colour = colour;
    playerprofile_SetMultiplayerColour(colour);
}

void lobby_OnTeamChanged(RWin* panel, int id) {
    int row = id - LOBBY_COMBO_TEAM;
    if (row < 0 || row >= SlotCount()) return;
    LobbySlot& s = p2p_EditData()->lobbySlots[row];
    // With locked teams even the own row is set back, so a command that still arrives from a
    // hidden combo changes nothing.
    if (!MayChange(row) || !TeamsOpen()) {
        lobby_SetRowCombo(panel, id, s.allianceGroup, -1, -1);
        return;
    }
    int team = ComboData(panel, id);
    if (!Leader()) p2p_SendNewStartInfo(4, team);
    s.allianceGroup = team;
}

// ---------------------------------------------------------------- starting

int lobby_StartAsLeader(void) {
    // Returns 0 without side effects on the mission when this machine is not the leader or the
    // session's map cannot be read; otherwise the result of the state request. The room stays open
    // in the first two cases.
    if (!Leader()) return 0;
    const FrontEndMission* map = HostedMap();
    if (!map) return 0;
    MissionSetup setup = *missionsetup_Get();
    memset(&setup, 0, sizeof setup);
    str_SafeCopy(setup.fileName, map->name, sizeof setup.fileName);
    str_SafeCopy(setup.folder, bmsload_GetMapFolder(), sizeof setup.folder);
    setup.missiontype = MISSION_TYPE_MULTIPLAYER;
    // Neutral factors to begin with. The leader's own settings are applied after the setup has
    // been stored.
    setup.expFactor = 1.0f;
    setup.hitPointScale = 1.0f;
    // frontend_ApplyProfileMissionSettings takes no argument and so cannot see this local copy;
    // the setup has to be stored before it runs. The start slots are then built ahead of
    // p2p_StartGame, and the request to load the mission comes last.
    missionsetup_Set(&setup);
    frontend_ApplyProfileMissionSettings();
    p2p_BuildStartSlots();
    p2p_StartGame();
    frontend_TraceMissionStart();
    return frontendimports_Get()->requestState(MAIN_STATE_LOADMISSION);
}

int lobby_StartAsFollower(void) {
    // A follower builds no mission setup here. It only traces the start and asks for the loading
    // state, so whatever the mission needs must be in place before the call.
    frontend_TraceMissionStart();
    return frontendimports_Get()->requestState(MAIN_STATE_LOADMISSION);
}

// ---------------------------------------------------------------- chat

void lobby_PostChatLine(const char* text) {
    // Hands a line to the chat panel, found as the parent of its list. It goes in as
    // LOBBY_STAGING_CHAT_LINE, the kind that is cleaned and checked for its sender. When the room
    // does not exist the line is dropped.
    RWin* list = rwin_FindWindowByGlobalID(LOBBY_CHAT_LIST_GID);
    if (list && list->parent)
        rwin_SendMessage(list->parent, RWM_COMMAND, LOBBY_STAGING_CHAT_LINE, (int64_t)(intptr_t)text);
}

// Takes a received line apart and puts it together again, so that the only control codes in the
// result are the ones written here. A line without the expected prefix is treated as plain text
// with no name. A given originName overrides both the name and the colour that the line claims.
void lobby_CleanChatLine(char* out, int size, const char* line, const char* originName, int originColour) {
    const char* text = line ? line : "";
    char name[P2P_NAME_SIZE] = {};
    uint32_t colour = 0xFF000000u;
    // "\x05c0x<8 hex digits><name>\x05d: <text>", as lines are sent.
    if (strncmp(text,
                "\x05"
                "c0x",
                4) == 0 &&
        strlen(text) >= 12) {
        // The prefix is 4 bytes and the colour 8, so the name starts at 12; the length test ahead
        // of this keeps the search inside the string. For "\x05c0xFF1B3247Ann\x05d: hi" the name
        // is the 3 bytes up to end, and end + 4 skips the closing code, leaving "hi".
        const char* end = strstr(text + 12,
                                 "\x05"
                                 "d: ");
        if (end) {
            char hex[9] = {};
            memcpy(hex, text + 4, 8);
            // Eight digits and a zero byte fill the buffer exactly. The top byte is forced to FF
            // so that no line can ask for transparent text, and strtoul stops at the first
            // character that is not a hex digit.
            colour = 0xFF000000u | (uint32_t)strtoul(hex, nullptr, 16);
            char raw[P2P_NAME_SIZE] = {};
            size_t n = (size_t)(end - (text + 12));
            // The name's length comes from the line, so the copy is limited to the buffer less one
            // byte; the zeroed array supplies the end.
            memcpy(raw, text + 12, n < sizeof raw - 1 ? n : sizeof raw - 1);
            lobby_CleanText(name, sizeof name, raw);
            text = end + 4;
        }
    }
    if (originName) {
        lobby_CleanText(name, sizeof name, originName);
        colour = 0xFF000000u | (originColour >= 0 && originColour < TEAM_COLOR_COUNT ? team_Colors[originColour] : 0);
    }
    char body[P2P_CHAT_TEXT_MAX + 1];
    lobby_CleanText(body, sizeof body, text);
    // Without a name there is nothing to colour, and the cleaned text is passed on alone.
    if (!name[0]) {
        str_SafeCopy(out, body, size);
        return;
    }
    snprintf(out, (size_t)size,
             "\x05"
             "c0x%X%s\x05"
             "d: %s",
             colour, name, body);
}

// Counts chat lines as they arrived, from the hidden list, and not the wrapped rows on the screen.
// Without a staging room the count is 0.
int lobby_GetChatLineCount(void) {
    RWin* raw = rwin_FindWindowByGlobalID(LOBBY_CHAT_RAW_GID);
    return raw ? (int)rwin_SendMessage(raw, RWM_LB_GETCOUNT, 0, 0) : 0;
}

// Runs the chat: the edit field's command sends a line, and the two line commands show one. A
// received line is cleaned before it is shown, the player's own line comes straight from
// lobby_FormatChatLine. Both then take the same path into the raw and the visible list.
int64_t lobby_ChatPanelProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: {
        RWinDesc list = {};
        list.font = kFont;
        list.textColour = kInk;
        list.globalId = LOBBY_CHAT_LIST_GID;
        list.itemColour = frontend_ListItemColour;
        list.selectionDrawer = frontend_ListDrawSelection;
        RWin* shown = frontend_MakeControl(window, RWIN_KIND_LISTBOX, LOBBY_STAGING_CHAT_LIST, RWF_VISIBLE, 20, 15,
                                           window->width - 40, window->height - 60, nullptr, &list);
        if (shown) rwin_SendMessage(shown, RWM_LB_CLEAR, 0, 0);
        // The second list reuses the description with another global id and gets no visible flag.
        // It is pure storage for the unwrapped lines.
        list.globalId = LOBBY_CHAT_RAW_GID;
        RWin* raw = frontend_MakeControl(window, RWIN_KIND_LISTBOX, LOBBY_STAGING_CHAT_RAW, 0, 20, 15,
                                         window->width - 40, window->height - 60, nullptr, &list);
        if (raw) rwin_SendMessage(raw, RWM_LB_CLEAR, 0, 0);
        RWinDesc edit = {};
        edit.font = kFont;
        edit.textColour = kInk;
        edit.globalId = LOBBY_CHAT_INPUT_GID;
        RWin* input = frontend_MakeControl(window, RWIN_KIND_EDIT, LOBBY_STAGING_CHAT_INPUT, RWF_VISIBLE, 20,
                                           window->height - 40, window->width - 40, 25, "combo_edit_box.tga", &edit);
        if (input) rwin_SendMessage(input, RWM_EDIT_SETMAXLEN, LOBBY_CHAT_INPUT_MOST, 0);
        break;
    }
    case RWM_SHOW:
        // Both lists are emptied whenever the room is shown, so talk from an earlier session does
        // not carry over. Clearing the visible list alone would bring the old lines back with the
        // next rebuild.
        if (a == RWIN_SHOW) {
            rwin_SendMessage(rwin_GetChildByID(window, LOBBY_STAGING_CHAT_LIST), RWM_LB_CLEAR, 0, 0);
            rwin_SendMessage(rwin_GetChildByID(window, LOBBY_STAGING_CHAT_RAW), RWM_LB_CLEAR, 0, 0);
        }
        break;
    case RWM_COMMAND:
        if (a == LOBBY_STAGING_CHAT_INPUT) {
            RWin* input = rwin_GetChildByID(window, LOBBY_STAGING_CHAT_INPUT);
            // An empty field or a hidden panel sends nothing, yet the command counts as handled.
            if (!input || !rwin_IsWindowVisible(window) || !input->text[0]) return 1;
            int index = playerprofile_GetMultiplayerColour();
            uint32_t colour = 0xFF000000u | (index >= 0 && index < TEAM_COLOR_COUNT ? team_Colors[index] : 0);
            const char* name = frontend_GetData()->onlineMode == 1 ? tarn_GetData()->chathandle : lobby_GetPlayerName();
            char line[P2P_CHAT_TEXT_MAX];
            // The line is a full copy of the input, which is why the field can be emptied right
            // after it. What is sent and what is shown locally are this same cut line.
            lobby_FormatChatLine(line, sizeof line, colour, name, input->text);
            input->text[0] = 0;
            p2p_SendChat(line, P2P_CHAT_ALL, 0);
            // The own line uses a separate command because the sender lookup for received lines
            // goes by net->currentPeer, which has nothing to do with a line typed here.
            rwin_SendMessage(window, RWM_COMMAND, LOBBY_STAGING_OWN_LINE, (int64_t)(intptr_t)line);
            return 1;
        }
        if (a == LOBBY_STAGING_CHAT_LINE || a == LOBBY_STAGING_OWN_LINE) {
            const char* text = b ? (const char*)(intptr_t)b : "";
            // Declared outside the inner block because text points into it until the end of the
            // handler.
            char clean[2 * P2P_CHAT_TEXT_MAX];
            if (a == LOBBY_STAGING_CHAT_LINE) {
                // A line from the session: no control bytes but the name's
                // colour, and on the leader (which hears each follower itself)
                // the name is the sending peer's slot name, whatever the line says.
                const P2PData* net = Net();
                const char* origin = nullptr;
                int colour = 0;
                // The leader finds the human slot with the peer id of the message's sender and
                // uses that slot's name and colour. A follower has no such match, so origin stays
                // null and lobby_CleanChatLine keeps the name written in the line.
                if (net->leader && net->currentPeer)
                    for (int r = 0; r < net->lobbySlotCount; r++)
                        if (net->lobbySlots[r].state == LOBBY_HUMAN &&
                            net->lobbySlots[r].peerId == net->currentPeer->peerId) {
                            origin = net->lobbySlots[r].name;
                            colour = net->lobbySlots[r].colour;
                        }
                lobby_CleanChatLine(clean, sizeof clean, text, origin, colour);
                text = clean;
            }
            fetrace_Line("chat staging %zu \"%s\"", strnlen(text, 1024), fetrace_Quote(text).c_str());
            RWin* shown = rwin_GetChildByID(window, LOBBY_STAGING_CHAT_LIST);
            RWin* raw = rwin_GetChildByID(window, LOBBY_STAGING_CHAT_RAW);
            if (!shown || !raw) return 1;
            // Top, count and visible rows are read before the list is cleared below, since the
            // rebuild loses them.
            int first = (int)rwin_SendMessage(shown, RWM_LB_GETTOP, 0, 0);
            int count = (int)rwin_SendMessage(shown, RWM_LB_GETCOUNT, 0, 0);
            int rows = (int)rwin_SendMessage(shown, RWM_LB_GETROWS, 0, 0);
            rwin_SendMessage(raw, RWM_LB_ADDITEM, (int64_t)(intptr_t)text, 0);
            // One line is added per call, so removing one is enough to hold the store at
            // LOBBY_CHAT_KEPT lines. Index 0 is the oldest.
            if (rwin_SendMessage(raw, RWM_LB_GETCOUNT, 0, 0) >= LOBBY_CHAT_KEPT + 1)
                rwin_SendMessage(raw, RWM_LB_REMOVEITEM, 0, 0);
            rwin_SendMessage(shown, RWM_LB_CLEAR, 0, 0);
            int lines = (int)rwin_SendMessage(raw, RWM_LB_GETCOUNT, 0, 0);
            // Set anew for each line, so after the loop it holds the number of rows that the last
            // line, the one just added, takes up.
            int newest = 0;
            for (int i = 0; i < lines; i++) {
                char item[sizeof(RWinListItem::text)];
                if (rwin_SendMessage(raw, RWM_LB_GETTEXT, i, (int64_t)(intptr_t)item) < 0) continue;
                const RWinWrapLayout* wrap = rwin_WrapText(shown->font, item, shown->width - 20, 0);
                newest = 0;
                // If the text yields no layout, the line is added as it is and counts as one row,
                // so it is not lost from the view.
                if (!wrap || wrap->lineCount <= 0) {
                    rwin_SendMessage(shown, RWM_LB_ADDITEM, (int64_t)(intptr_t)item, 0);
                    newest = 1;
                    continue;
                }
                int n = wrap->lineCount;
                const char* starts[RWIN_WRAP_LINES];
                // The row starts are copied before anything is added, so the loop below does not
                // depend on the returned layout staying unchanged while the list takes in items.
                for (int k = 0; k < n; k++) starts[k] = wrap->lines[k];
                for (int k = 0; k < n; k++) {
                    char row[sizeof(RWinListItem::text)];
                    // A row reaches to the start of the next one and the last row to the end of
                    // the text. With starts at 0, 30 and 55 in a text of 70 bytes, the rows are
                    // 30, 25 and 15 bytes long. This needs the starts to point into one continuous
                    // text.
                    size_t length = k + 1 < n ? (size_t)(starts[k + 1] - starts[k]) : strlen(starts[k]);
                    if (length >= sizeof row) length = sizeof row - 1;
                    memcpy(row, starts[k], length);
                    row[length] = 0;
                    rwin_SendMessage(shown, RWM_LB_ADDITEM, (int64_t)(intptr_t)row, 0);
                }
                newest = n;
            }
            if (rows > 0 && count + first >= rows) rwin_SendMessage(shown, RWM_LB_SETTOP, first + newest, 0);
            return 1;
        }
        break;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

// ---------------------------------------------------------------- panels

int64_t lobby_StagingRoomProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: {
        RWinDesc desc = {};
        desc.frameStyle = 2;
        desc.globalId = LOBBY_PLAYERS_GID;
        desc.proc = lobby_PlayersPanelProc;
        RWin* players = frontend_MakeControl(window, RWIN_KIND_WINDOW, LOBBY_STAGING_PLAYERS, RWF_VISIBLE, 0, 0, 420,
                                             460, "MP_Window_Player.tga", &desc);
        // The given size holds only if the picture is missing; otherwise the panel takes the
        // picture's size.
        if (players && players->bitmap) rwin_MoveWindow(players, 0, 0, players->bitmap->width, players->bitmap->height);
        desc = {};
        desc.frameStyle = 2;
        desc.proc = lobby_StagingTabsProc;
        RWin* tabs = frontend_MakeControl(window, RWIN_KIND_WINDOW, LOBBY_STAGING_TABS_PANEL, RWF_VISIBLE, 0, 0, 374,
                                          440, "Tarn_Window_Metal.tga", &desc);
        if (tabs) {
            if (tabs->bitmap) rwin_MoveWindow(tabs, 0, 0, tabs->bitmap->width, tabs->bitmap->height);
            // Placed against the right edge in a second step, because the width is known only
            // after the panel has taken its picture's size.
            rwin_MoveWindow(tabs, window->width - tabs->width, 0, tabs->width, tabs->height);
        }
        desc = {};
        desc.backgroundColour = 0x800000FF;
        desc.proc = lobby_ChatPanelProc;
        frontend_MakeControl(window, RWIN_KIND_WINDOW, LOBBY_STAGING_CHAT, 3, 50, window->height - 168, 700, 120,
                             "Tarn_Window.tga", &desc);
        desc = {};
        desc.proc = lobby_StagingButtonsProc;
        frontend_MakeControl(window, RWIN_KIND_WINDOW, LOBBY_STAGING_BUTTONS, RWF_VISIBLE, 0, window->height - 50,
                             window->width, 50, nullptr, &desc);
        break;
    }
    case RWM_SHOW: {
        RWin* children[4];
        // The four panels are reached by counting up from LOBBY_STAGING_PLAYERS, so their ids must
        // be consecutive in the order players, tabs, chat, buttons.
        for (int i = 0; i < 4; i++) children[i] = rwin_GetChildByID(window, LOBBY_STAGING_PLAYERS + i);
        if (a == RWIN_SHOW) {
            if (window->parent) rwin_CenterWindow(window, window->parent);
            // Forgets what was traced, so each entry into the room writes all occupied and open
            // rows once.
            memset(staging.traced, 0, sizeof staging.traced);
            if (children[0]) {
                rwin_ShowWindow(children[0], RWIN_SHOW);
                // The players panel loads the profile into the own row on RWM_SHOW, the chat
                // clears its lists and the button bar decides on Start. That is why these three
                // get the message from here. The slide positions lie just outside the room: left
                // for players and chat, right for the tabs, below for the buttons.
                rwin_SendMessage(children[0], RWM_SHOW, RWIN_SHOW, 0);
                rwin_StartSlide(children[0], -children[0]->width, children[0]->y, kSlideTicks, 0);
            }
            if (children[1]) {
                rwin_ShowWindow(children[1], RWIN_SHOW);
                rwin_StartSlide(children[1], window->width, children[1]->y, kSlideTicks, 0);
            }
            if (children[2]) {
                rwin_StartSlide(children[2], -children[2]->width, children[2]->y, kSlideTicks, 0);
                rwin_SendMessage(children[2], RWM_SHOW, RWIN_SHOW, 0);
            }
            if (children[3]) {
                rwin_StartSlide(children[3], children[3]->x, window->height, kSlideTicks, 0);
                rwin_SendMessage(children[3], RWM_SHOW, RWIN_SHOW, 0);
            }
        } else if (a == RWIN_HIDE) {
            // Slides still under way are brought to their end before the room disappears, so the
            // panels are at rest when it is shown again. The map is released as well and read anew
            // on the next visit.
            for (RWin* child : children)
                if (child && (child->flags & RWF_SLIDING)) rwin_FinishSlide(child);
            FreeHostedMap();
        }
        break;
    }
    // Covers a room destroyed without being hidden first. After a hide there is nothing left to
    // release.
    case RWM_DESTROY: FreeHostedMap(); break;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

int64_t lobby_PlayersPanelProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: {
        // The strip covers 58 to 81 and so overlaps the lower edge of the first row's combos, 32
        // to 64, and the top of the second row's at 79. It lets the mouse through, or it would
        // catch clicks meant for them.
        RWinDesc strip = {};
        frontend_PlaceDesc(&strip, window, 0, 67, 0, 58, window->width, 23, "MP_Tab_Mid_Frame.tga");
        strip.flags |= RWF_MOUSETRANSPARENT;
        rwin_CreateSized(RWIN_KIND_WINDOW, &strip, true);
        for (int r = 0; r < LOBBY_ROWS; r++)
            for (int c = 0; c < 5; c++) lobby_CreateRowCombo(window, kColumnBase[c] + r, kComboX[c], RowY(r), c);
        for (int r = 0; r < LOBBY_ROWS; r++) lobby_ResetKestCombo(window, LOBBY_COMBO_KEST + r);
        break;
    }
    case RWM_SHOW:
        if (a == RWIN_SHOW) {
            // Fills the own row from the profile in a fixed order: the faction, then the first
            // Kest of its range, then the stored Kest over it if that fits. The slot is written
            // from the combos afterwards, so it holds what the row shows.
            int local = LocalRow();
            int faction = playerprofile_GetMultiplayerFaction();
            lobby_SetRowCombo(window, LOBBY_COMBO_FACTION + local, lobby_FactionToItem(faction), -1, -1);
            SetKestRange(window, local, lobby_FactionToItem(faction));
            int kest = playerprofile_GetMultiplayerKest();
            int first = 0, last = 0;
            lobby_KestRange(lobby_FactionToItem(faction), &first, &last);
            int item = lobby_KestToItem(kest);
            // A stored Kest outside the faction's range is passed over. With faction 1 and a Kest
            // at item 14, the row stays on item 6. A Kest of 0 also leaves the range's first item,
            // which for faction item 3 is the random one.
            if (kest && item >= first && item <= last)
                lobby_SetRowCombo(window, LOBBY_COMBO_KEST + local, item, -1, -1);
            staging.kestBefore[local] = ComboData(window, LOBBY_COMBO_KEST + local);
            lobby_SetRowCombo(window, LOBBY_COMBO_COLOUR + local, LocalColour(local), -1, -1);
            lobby_SetRowCombo(window, LOBBY_COMBO_TEAM + local, local + 1, -1, -1);
            if (local < SlotCount()) {
                LobbySlot& s = p2p_EditData()->lobbySlots[local];
                s.faction = lobby_FactionToItem(faction);
                s.kest = lobby_ItemToKest(ComboData(window, LOBBY_COMBO_KEST + local));
                s.colour = ComboData(window, LOBBY_COMBO_COLOUR + local);
                // A follower sends the colour here; faction and Kest go out through the announcing
                // refresh just below.
                if (!Leader()) p2p_SendNewStartInfo(3, s.colour);
            }
            lobby_RefreshSlotRows(window, 1);
        }
        break;
    case RWM_COMMAND:
        switch (ColumnOf((int)a)) {
        case kColumnState: lobby_OnSlotStateChanged(window, (int)a); break;
        case kColumnFaction: lobby_OnFactionChanged(window, (int)a); break;
        case kColumnKest: lobby_OnKestChanged(window, (int)a); break;
        case kColumnColour: lobby_OnColourChanged(window, (int)a); break;
        case kColumnTeam: lobby_OnTeamChanged(window, (int)a); break;
        default: return rwin_DefWindowProc(window, message, a, b);
        }
        // Sets the other rows back to their slots at once, without waiting for the next draw.
        lobby_RefreshSlotRows(window, 0);
        return 1;
    case RWM_DRAWTOOLTIP: {
        int column = ColumnOf((int)a);
        if (column < 0) break;
        // May be -1 when nothing is selected. The faction tip then falls back to the random one,
        // and a Kest without a record gets the random text too.
        int item = ComboData(window, (int)a);
        char tip[512] = {};
        if (column == kColumnState) {
            str_SafeCopy(tip,
                         Text(item == 0   ? TEXT_STATE_OPEN_TIP_ID
                              : item == 4 ? TEXT_STATE_CLOSED_TIP_ID
                                          : TEXT_STATE_COMPUTER_TIP_ID),
                         sizeof tip);
        } else if (column == kColumnFaction) {
            str_SafeCopy(tip, Text(TEXT_FACTION_TIP_FIRST_ID + (item >= 0 && item <= 3 ? item : 3)), sizeof tip);
        } else if (column == kColumnKest) {
            const KestClassRecord* r = frontend_GetKestClassInfo(item);
            if (item == LOBBY_KEST_RANDOM_ITEM || !r)
                str_SafeCopy(tip, Text(TEXT_KEST_RANDOM_TIP_ID), sizeof tip);
            else
                snprintf(tip, sizeof tip,
                         "\x05"
                         "c0xffd0d000%s\x05"
                         "d\n%s",
                         r->textA, r->textB);
        } else {
            str_SafeCopy(tip, Text(column == kColumnColour ? TEXT_COLOUR_TIP_ID : TEXT_TEAM_TIP_ID), sizeof tip);
        }
        RWin* combo = rwin_GetChildByID(window, (int)a);
        int x = rwin_PointX(b), y = rwin_PointY(b);
        // The tip is placed at the combo's corner, so it does not wander with the mouse. The point
        // passed in b serves only if the combo is not found.
        if (combo) {
            x = y = 0;
            rwin_WindowToScreen(combo, &x, &y);
        }
        c3main_DrawTooltip(tip, x, y, 0);
        return 1;
    }
    case RWM_DRAW: {
        // Refreshing first means that this frame already draws, and the trace already writes, what
        // a peer changed. The default drawing comes before the texts, so they lie on top of the
        // panel's picture.
        lobby_RefreshSlotRows(window, 0);
        TraceSlots();
        rwin_DefWindowProc(window, message, a, b);
        rwin_DrawText(window, kFont, Text(TEXT_TEAM_ID), 20, 21, kInk, 0);
        rwin_DrawText(window, kFont, Text(TEXT_FACTION_COLUMN_ID), 220, 21, kInk, 0);
        for (int r = 0; r < SlotCount() && r < LOBBY_ROWS; r++) {
            char buffer[P2P_NAME_SIZE + 4];
            const LobbySlot& s = Net()->lobbySlots[r];
            const char* label = SlotLabel(s, buffer, P2P_NAME_SIZE);
            char shown[P2P_NAME_SIZE + 8];
            str_SafeCopy(shown, label, sizeof shown);
            int32_t w = 0, h = 0;
            rwin_GetTextSize(kFont, shown, &w, &h);
            if (w > kNameWidth) {
                // Cuts a long name one byte at a time until the part without the dots is narrower
                // than kNameWidth. Names start at 44, so 160 pixels end at 204, short of the
                // faction combos at 222. If nothing fits, the loop ends at an empty name.
                size_t n = strlen(shown);
                char cut[P2P_NAME_SIZE + 8];
                do {
                    shown[--n] = 0;
                    snprintf(cut, sizeof cut, "%s...", shown);
                    rwin_GetTextSize(kFont, shown, &w, &h);
                } while (n > 0 && w >= kNameWidth);
                str_SafeCopy(shown, cut, sizeof shown);
            }
            // Same row spacing as RowY, 8 pixels lower: 40 for the first row and 87 for the
            // second.
            rwin_DrawText(window, kFont, shown, 44, 40 + 32 * r + (r >= 1 ? 15 : 0), kInk, 0);
        }
        return 1;
    }
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

int64_t lobby_StagingTabsProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message == RWM_CREATE) {
        const LobbyTabPage pages[] = {
            {LOBBY_STAGING_KEST_PAGE, lobby_KestTabProc, "MP_Tab_Kest.tga", TEXT_KEST_TAB_ID},
            {LOBBY_STAGING_MAP_PAGE, lobby_MapTabProc, "MP_Tab_Map.tga", TEXT_MAP_TAB_ID},
            {LOBBY_STAGING_SETTINGS_PAGE, lobby_SettingsTabProc, "MP_Tab_Settings.tga", TEXT_SETTINGS_TAB_ID},
        };
        lobby_MakeTabPanel(window, LOBBY_STAGING_TABS, 0, pages, 3, 20, 80, 338, 351);
    }
    return rwin_DefWindowProc(window, message, a, b);
}

int64_t lobby_KestTabProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: {
        // The page registers its own global id here; SendCommandToKestPage finds it by that id
        // from the players panel.
        window->globalId = LOBBY_KEST_PAGE_GID;
        RWinDesc edit = {};
        edit.font = 7;
        edit.textColour = kInk;
        RWin* name = frontend_MakeControl(window, RWIN_KIND_EDIT, LOBBY_STAGING_KEST_NAME, 0x402,
                                          window->width / 2 - 150, 0, 300, 20, "COMBO_EDIT_BOX.tga", &edit);
        if (name) rwin_SendMessage(name, RWM_EDIT_SETMAXLEN, 16, 0);
        RWinDesc list = {};
        list.font = kFont;
        list.textColour = kInk;
        list.itemColour = frontend_ListItemColour;
        list.selectionDrawer = frontend_ListDrawSelection;
        RWin* text = frontend_MakeControl(window, RWIN_KIND_LISTBOX, LOBBY_STAGING_KEST_TEXT, RWF_VISIBLE, 0, 240,
                                          window->width - 1, 100, "INFO_BOX.TGA", &list);
        if (text) rwin_SendMessage(text, RWM_LB_CLEAR, 0, 0);
        break;
    }
    case RWM_SHOW:
    case RWM_COMMAND: {
        // Showing the page and the name field's command share one path. The command comes from
        // typing a name and also from SendCommandToKestPage after a change of Kest.
        if (message == RWM_SHOW && a != RWIN_SHOW) break;
        if (message == RWM_COMMAND && a != LOBBY_STAGING_KEST_NAME) break;
        int kest = playerprofile_GetMultiplayerKest();
        // A Kest of 0 is the random choice and has no class record. The description is then
        // hidden, and the preview model is left as it was.
        const KestClassRecord* r = kest ? frontend_FindKestClass((uint32_t)kest) : nullptr;
        RWin* name = rwin_GetChildByID(window, LOBBY_STAGING_KEST_NAME);
        RWin* text = rwin_GetChildByID(window, LOBBY_STAGING_KEST_TEXT);
        // A name already in the field is kept; an empty one gets the class's name. Whatever the
        // field then holds goes to the profile, so an empty name is stored when the Kest is
        // random.
        if (name && !name->text[0] && r) str_SafeCopy(name->text, r->textA, sizeof name->text);
        if (name) playerprofile_SetMultiplayerName(name->text);  // the profile's multiplayer Kest name
        if (r) {
            frontend_SetPreviewModel((int)r->previewID);
            if (text) rwin_ShowWindow(text, RWIN_SHOW), frontend_SetListText(text, r->textB);
        } else if (text) {
            rwin_SendMessage(text, RWM_LB_CLEAR, 0, 0);
            rwin_ShowWindow(text, RWIN_HIDE);
        }
        if (message == RWM_COMMAND) return 1;
        break;
    }
    case RWM_DRAW: {
        rwin_DefWindowProc(window, message, a, b);
        int kest = playerprofile_GetMultiplayerKest();
        const KestClassRecord* r = kest ? frontend_FindKestClass((uint32_t)kest) : nullptr;
        if (!r) return 1;
        const char* name = playerprofile_GetCurrent()->multiplayerKestName;
        char clean[PLAYERPROFILE_NAME_SIZE];
        // A stored name is drawn above the class's name. When it is empty the class's name takes
        // its place, so the same name then appears on both lines.
        lobby_CleanText(clean, sizeof clean, name && *name ? name : r->textA);
        rwin_DrawText(window, 7, clean, (window->width - 20) / 2, 5, kInk, RWIN_TEXT_CENTRE);
        rwin_DrawText(window, 7, r->textA, (window->width - 20) / 2, 22, kInk, RWIN_TEXT_CENTRE);
        return 1;
    }
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

int64_t lobby_MapTabProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: {
        RWinDesc preview = {};
        // The preview window draws its own background first and the map over it. It asks HostedMap
        // on each draw and keeps no pointer, since the record changes when the session's map does.
        preview.proc = [](RWin* w, uint32_t m, int64_t x, int64_t y) -> int64_t {
            if (m == RWM_DRAW && rwin_IsWindowVisible(w)) {
                rwin_DefWindowProc(w, m, x, y);
                lobby_DrawMapPreview(w, HostedMap());
                return 1;
            }
            return rwin_DefWindowProc(w, m, x, y);
        };
        frontend_MakeControl(window, RWIN_KIND_WINDOW, LOBBY_STAGING_PREVIEW, 0, 0, 0, 190, 190, nullptr, &preview);
        break;
    }
    case RWM_DRAW: {
        rwin_DefWindowProc(window, message, a, b);
        // Drawing is also what notices a new map: HostedMap compares the session's name and reads
        // the file if it differs.
        const FrontEndMission* m = HostedMap();
        RWin* preview = rwin_GetChildByID(window, LOBBY_STAGING_PREVIEW);
        // The height less 320 plus 130 is the height less 190, so the preview, 190 high, ends at
        // the page's lower edge.
        if (preview) rwin_MoveWindow(preview, window->width / 2 - 110, window->height - 320 + 130, 190, 190);
        // Without a readable map the preview is hidden, so the last map's picture does not remain
        // beside an empty page.
        if (!m) {
            if (preview) rwin_ShowWindow(preview, RWIN_HIDE);
            return 1;
        }
        char line[512], value[256], name[FRONTEND_MISSION_NAME_SIZE];
        const char* title = m->titleText ? mission_GetString(m->titleText) : nullptr;
        // A map without a title, or with an empty one, is shown by its file name.
        lobby_CleanText(name, sizeof name, title && *title ? title : m->name);
        lobby_FormatLabel(line, sizeof line, Text(TEXT_MAP_ID), name);
        rwin_DrawText(window, kFont, line, 10, 10, kInk, 0);
        snprintf(value, sizeof value, "%s %s", terrain_GetMapSizeText(m->width, m->height),
                 terrain_GetClimateText(m->climate));
        lobby_FormatLabel(line, sizeof line, Text(TEXT_SIZE_ID), value);
        rwin_DrawText(window, kFont, line, 10, 30, kInk, 0);
        const char* teams = lobby_GetTeamSwitchName(Net()->settingC);
        const char* victory = lobby_GetVictoryName(Net()->settingA);
        // Either name is null for a setting the tables do not know; the rules and the countdown
        // are then left out together.
        if (teams && victory) {
            snprintf(line, sizeof line,
                     "\x05"
                     "c0x%X%s\x05"
                     "d: %s\n                %s",
                     kLabel, Text(TEXT_RULES_ID), teams, victory);
            rwin_DrawWrappedText(window, kFont, line, 10, 70, window->width - 20, 0, kInk, 0);
            if (lobby_VictoryHasCountdown(Net()->settingA)) {
                char minutes[64];
                str_FormatDataText(minutes, sizeof minutes, Text(TEXT_COUNTDOWN_VALUE_ID), nullptr, Net()->settingB);
                snprintf(value, sizeof value, "%s %s", minutes, Text(TEXT_MINUTES_ID));
                lobby_FormatLabel(line, sizeof line, Text(TEXT_COUNTDOWN_ID), value);
                rwin_DrawText(window, kFont, line, 10, 100, kInk, 0);
            }
        }
        if (preview) rwin_ShowWindow(preview, m->preview ? RWIN_SHOW : RWIN_HIDE);
        return 1;
    }
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

namespace {
// One slider of the settings page: place, integer range and label text. ShowSettings relies on the
// array order platinum, speed, combat, and RWM_DRAW treats index 0 as the platinum slider.
struct SliderSpec {
    int id, y, low, high, label;
};
// Sliders hold whole numbers. Platinum counts hundreds, so 0 to 10 means 0 to 1000; the other two
// count tenths, so speed runs from 0.1 to 10.0 and combat from 0.5 to 2.0.
constexpr SliderSpec kSliders[3] = {{LOBBY_SETTING_PLATINUM, 130, 0, 10, TEXT_PLATINUM_ID},
                                    {LOBBY_SETTING_SPEED, 200, 1, 100, TEXT_SPEED_ID},
                                    {LOBBY_SETTING_COMBAT, 270, 5, 20, TEXT_COMBAT_ID}};

int SliderValue(RWin* page, int id) {
    RWin* slider = rwin_GetChildByID(page, id);
    return slider ? (int)rwin_SendMessage(slider, RWM_SL_GETPOS, 0, 0) : 0;
}

// Copies the profile into the page's controls. A fog choice outside 0 to 3 is shown as 0.
void ShowSettings(RWin* page) {
    const PlayerProfile* p = playerprofile_GetCurrent();
    rwin_SetCheck(page, LOBBY_SETTING_OPTION1, p->gameOption1 ? 1 : 0);
    rwin_SetCheck(page, LOBBY_SETTING_OPTION2, p->gameOption2 ? 1 : 0);
    lobby_SetRowCombo(page, LOBBY_SETTING_FOG, p->fogChoice >= 0 && p->fogChoice <= 3 ? p->fogChoice : 0, -1, -1);
    // Half is added before the conversion cuts off the fraction. A factor stored as 0.7 may give
    // slightly less than 7 when multiplied by 10, and without the rounding the slider would slip
    // to 6.
    const int values[3] = {p->startingPlatinum, (int)(p->gameSpeedFactor * 10.0f + 0.5f),
                           (int)(p->combatSpeedFactor * 10.0f + 0.5f)};
    for (int k = 0; k < 3; k++)
        if (RWin* slider = rwin_GetChildByID(page, kSliders[k].id))
            rwin_SendMessage(slider, RWM_SL_SETPOS, 0, values[k]);
}

// The counterpart of ShowSettings: reads the controls into the profile and then copies the profile
// into the session data. Since the controls are the source, a value changed in the profile has to
// go through ShowSettings first or it is overwritten here.
void StoreSettings(RWin* page) {
    PlayerProfile* p = playerprofile_GetCurrent();
    p->gameOption1 = (uint8_t)rwin_GetCheck(page, LOBBY_SETTING_OPTION1);
    p->gameOption2 = (uint8_t)rwin_GetCheck(page, LOBBY_SETTING_OPTION2);
    int fog = ComboData(page, LOBBY_SETTING_FOG);
    // Without a selection the previous fog choice is kept.
    if (fog >= 0) p->fogChoice = fog;
    p->startingPlatinum = SliderValue(page, LOBBY_SETTING_PLATINUM);
    p->gameSpeedFactor = (float)SliderValue(page, LOBBY_SETTING_SPEED) * 0.1f;
    p->combatSpeedFactor = (float)SliderValue(page, LOBBY_SETTING_COMBAT) * 0.1f;
    // What followers are shown of the leader's settings.
    P2PData* net = p2p_EditData();
    // The session fields have other names than the profile's: expFactor carries the game speed and
    // hitPointFactor the combat speed. Platinum is already multiplied here, so slider position 2
    // goes out as 200.
    net->furtherSetting = p->fogChoice;
    net->startingPlat = (int16_t)(p->startingPlatinum * 100);
    net->expFactor = p->gameSpeedFactor;
    net->hitPointFactor = p->combatSpeedFactor;
    net->gameOption1 = p->gameOption1;
    net->gameOption2 = p->gameOption2;
}
}  // namespace

int64_t lobby_SettingsTabProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: {
        RWinDesc check = {};
        check.font = kFont;
        frontend_MakeControl(window, RWIN_KIND_CHECKBOX, LOBBY_SETTING_OPTION1, 0x4000001, 0, 0, 20, 20,
                             "interface_checkbox.tga", &check);
        frontend_MakeControl(window, RWIN_KIND_CHECKBOX, LOBBY_SETTING_OPTION2, 0x4000001, 0, 25, 20, 20,
                             "interface_checkbox.tga", &check);
        RWinDesc combo = {};
        combo.font = kFont;
        combo.textColour = kInk;
        RWin* fog = frontend_MakeControl(window, RWIN_KIND_COMBOBOX, LOBBY_SETTING_FOG, RWF_VISIBLE, 120, 60, 180, 20,
                                         "combo_edit_box.tga", &combo);
        const int fogTexts[4] = {TEXT_FOG_ON_ID, TEXT_FOG_OFF_ID, 1797, TEXT_FOG_RANDOM_ID};
        // The item's data is the fogChoice value, so the order of the texts must not change
        // without converting stored profiles.
        for (int i = 0; fog && i < 4; i++) {
            int64_t index = rwin_SendMessage(fog, RWM_CB_ADDITEM, (int64_t)(intptr_t)Text(fogTexts[i]), 0);
            rwin_SendMessage(fog, RWM_CB_SETDATA, index, i);
        }
        for (const SliderSpec& s : kSliders) {
            RWin* slider = frontend_MakeControl(window, RWIN_KIND_SLIDER, s.id, RWF_VISIBLE, 30, s.y, 270, 16,
                                                "Slider_interface.tga");
            // Both ends travel in one argument, the low one in the upper 16 bits. For speed, 1 and
            // 100 become 65536 + 100 = 65636. The cast keeps the high end from running into the
            // low one.
            if (slider) rwin_SendMessage(slider, RWM_SL_SETRANGE, 0, ((int64_t)s.low << 16) | (uint16_t)s.high);
        }
        RWinDesc button = {};
        button.font = kButtonFont;
        button.textColour = 0xFF000000;
        rwin_FormatCaption(button.text, sizeof button.text, Text(TEXT_DEFAULTS_ID), 0xFFFF0000);
        RWin* defaults = frontend_MakeControl(window, RWIN_KIND_BUTTON, LOBBY_SETTING_DEFAULTS, RWF_VISIBLE, 0, 300,
                                              128, 32, "button_medium.tga", &button);
        if (defaults) rwin_PlaceInColumn(window, defaults, 1, 1, 20, 300);
        break;
    }
    case RWM_SHOW:
        // Showing and storing at once puts the leader's profile settings into the session even if
        // he never touches a control.
        if (a == RWIN_SHOW && Leader()) {
            ShowSettings(window);
            StoreSettings(window);
        }
        break;
    case RWM_COMMAND:
        // Followers fall through to the default handling, so nothing they trigger here reaches
        // their profile or the session data.
        if (!Leader()) break;
        if (a == LOBBY_SETTING_DEFAULTS) {
            PlayerProfile* p = playerprofile_GetCurrent();
            p->gameOption1 = 1;
            p->gameOption2 = 0;
            p->fogChoice = 0;
            p->startingPlatinum = 2;
            p->gameSpeedFactor = 3.0f;
            p->combatSpeedFactor = 1.0f;
            // The defaults must be in the controls before StoreSettings runs, because it reads
            // them back from there. The values appear as platinum 200, speed x3.0 and combat x1.0.
            ShowSettings(window);
        }
        StoreSettings(window);
        return 1;
    case RWM_DRAW: {
        bool leader = Leader();
        const P2PData* net = Net();
        // The page adapts to the role on each draw. The leader gets working controls; a follower
        // gets locked check boxes that mirror the session's options, and plain texts in place of
        // the fog combo, the sliders and the defaults button.
        rwin_EnableWindow(rwin_GetChildByID(window, LOBBY_SETTING_OPTION1), leader);
        rwin_EnableWindow(rwin_GetChildByID(window, LOBBY_SETTING_OPTION2), leader);
        if (!leader) {
            rwin_SetCheck(window, LOBBY_SETTING_OPTION1, net->gameOption1 ? 1 : 0);
            rwin_SetCheck(window, LOBBY_SETTING_OPTION2, net->gameOption2 ? 1 : 0);
        }
        rwin_ShowChild(window, LOBBY_SETTING_OPTION1, RWIN_SHOW);
        rwin_ShowChild(window, LOBBY_SETTING_OPTION2, RWIN_SHOW);
        for (int id : {(int)LOBBY_SETTING_FOG, (int)LOBBY_SETTING_PLATINUM, (int)LOBBY_SETTING_SPEED,
                       (int)LOBBY_SETTING_COMBAT, (int)LOBBY_SETTING_DEFAULTS})
            rwin_ShowChild(window, id, leader ? RWIN_SHOW : RWIN_HIDE);
        rwin_DefWindowProc(window, message, a, b);
        int x = leader ? 30 : 10;
        rwin_DrawText(window, kFont, Text(TEXT_OPTION1_ID), x, 5, kLabel, 0);
        rwin_DrawText(window, kFont, Text(TEXT_OPTION2_ID), x, 30, kLabel, 0);
        rwin_DrawText(window, kFont, Text(TEXT_FOG_LABEL_ID), leader ? 3 : 10, 60, kLabel, 0);
        char value[64];
        if (leader) {
            for (int k = 0; k < 3; k++) {
                // The label lies 30 pixels above its slider: 100, 170 and 240 for sliders at 130,
                // 200 and 270.
                int y = 100 + 70 * k;
                int v = SliderValue(window, kSliders[k].id);
                if (k == 0)
                    snprintf(value, sizeof value, "%d", v * 100);
                else
                    snprintf(value, sizeof value, "x%0.1f", v * 0.1);
                rwin_DrawText(window, kFont, Text(kSliders[k].label), 3, y, kLabel, 0);
                rwin_DrawText(window, kFont, value, 150, y, kInk, 0);
                rwin_DrawText(window, kFont, "-", 23, kSliders[k].y + 7, 0xFF000000u, RWIN_TEXT_CENTRE);
                rwin_DrawText(window, kFont, "+", 307, kSliders[k].y + 7, 0xFF000000u, RWIN_TEXT_CENTRE);
            }
        } else {
            int fog = net->furtherSetting;
            rwin_DrawText(window, kFont,
                          Text(fog == 0   ? TEXT_FOG_ON_ID
                               : fog == 1 ? TEXT_FOG_OFF_ID
                                          : TEXT_FOG_RANDOM_ID),
                          250, 60, kInk, 0);
            // Printed as it is, since StoreSettings already multiplied it by 100 on the leader's
            // side.
            snprintf(value, sizeof value, "%d", (int)net->startingPlat);
            rwin_DrawText(window, kFont, Text(TEXT_PLATINUM_ID), 10, 90, kLabel, 0);
            rwin_DrawText(window, kFont, value, 250, 90, kInk, 0);
            snprintf(value, sizeof value, "%0.1f", (double)net->expFactor);
            rwin_DrawText(window, kFont, Text(TEXT_SPEED_VALUE_ID), 10, 120, kLabel, 0);
            rwin_DrawText(window, kFont, value, 250, 120, kInk, 0);
            snprintf(value, sizeof value, "%0.1f", (double)net->hitPointFactor);
            rwin_DrawText(window, kFont, Text(TEXT_COMBAT_VALUE_ID), 10, 150, kLabel, 0);
            rwin_DrawText(window, kFont, value, 250, 150, kInk, 0);
        }
        return 1;
    }
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

int64_t lobby_StagingButtonsProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: {
        const int ids[2] = {LOBBY_STAGING_START, LOBBY_STAGING_LEAVE};
        const int texts[2] = {TEXT_START_ID, TEXT_LEAVE_ID};
        const int columns[2] = {3, 1};
        for (int i = 0; i < 2; i++) lobby_MakeBarButton(window, ids[i], texts[i], columns[i], 0, 0xFFFF0000);
        break;
    }
    case RWM_SHOW:
        // Start is offered to the leader alone. The choice is made each time the bar is shown,
        // because the same window serves as leader and as follower in different sessions.
        if (a == RWIN_SHOW) rwin_ShowChild(window, LOBBY_STAGING_START, Leader() ? RWIN_SHOW : RWIN_HIDE);
        break;
    case RWM_COMMAND:
        if (a == LOBBY_STAGING_LEAVE) {
            // The session ends before the screen changes, so the custom game screen opens with no
            // session behind it.
            p2p_EndSession();
            frontend_ShowScreen(FRONTEND_SCREEN_CUSTOM_GAME);
            return 1;
        }
        if (a == LOBBY_STAGING_START) {
            // The result is not needed: when no mission can be started nothing has changed, and
            // the room simply stays as it is.
            lobby_StartAsLeader();
            return 1;
        }
        break;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}
