/*
tarnlobby.cpp

The online lobby screen (see tarnlobby.h).

The screen is a banner window, two tabbed panels and a button bar. The left
panel's pages are the message of the day, the chat and the account; the right
panel's the channels, the channel's members and the friends. The adapter's
handlers reach the pages through the refresh and chat-line operations, which
send each page its command; a page not made yet (no screen) hears nothing.

Chat lines are kept whole (up to 1,024 bytes) in the lobby's own table, the
last 19; the visible list is rebuilt from them on every line, each wrapped
to the list's width, and keeps its place unless the reader was at the end.
A list item holds only 127 bytes, so the raw lines cannot live in a list.

What the player types is filtered for offensive words, then read as a chat
command when its first word is one (whisper, friend, ignore, unignore);
another word starting with '/' is answered locally and never reaches the
channel.
*/
#include "game/frontend/tarnlobby.h"

#include <strings.h>
#include <cstdio>
#include <cstring>

#include "game/frontend/fetrace.h"
#include "game/frontend/frontend.h"
#include "game/frontend/tarnaction.h"
#include "game/frontend/tarnscreens.h"
#include "game/online/lobby.h"
#include "game/online/tarn.h"
#include "game/ui/rwin.h"
#include "game/ui/rwinbutton.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinedit.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinlist.h"
#include "game/ui/rwintab.h"
#include "game/ui/rwinutil.h"
#include "platform/win32/wintime.h"
#include "shared/core/file.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/dmnamegen.h"

namespace {
// State of the lobby that lives outside the windows. It has static storage, so the chat history,
// the banner index and the banner's time survive the screen being torn down and made again; a new
// chat list gets the old lines back when the next line arrives and RebuildChat runs.
struct LobbyScreenData {
    // Oldest line first, each one zero-terminated; the rows on screen carry an index into this
    // table as their item data.
    char history[TARNLOBBY_HISTORY][TARNLOBBY_LINE_SIZE];
    // Runs from 0 to TARNLOBBY_HISTORY and doubles as the index of the next free slot. KeepLine
    // makes room before it writes, so the index stays inside the table.
    int32_t historyCount;
    int32_t banner;       // index into the banner icons
    uint64_t bannerTick;  // system milliseconds of the last change
    int32_t motdRead;     // the message of the day is read once a run
};
LobbyScreenData lobbyscreen;

constexpr uint32_t kInk = 0xFF544022;
constexpr uint32_t kLeftTitle = 0xFF1B3247;
constexpr uint32_t kJoinColour = 0xFFD00000;
constexpr uint32_t kSelectedChannel = 0xFFFF0000;
constexpr int kSlideTicks = 25;
constexpr int kBannerWidth = 514, kBannerHeight = 122;
// The panels start at 105, 17 above the banner's lower edge at 122, and end at 105 + 440 = 545. On
// a screen 600 high the button bar then starts at 600 - 50 = 550, just below them.
constexpr int kPanelTop = 105;
constexpr int kLeftWidth = 500, kRightWidth = 300, kPanelHeight = 440;
constexpr int kBarHeight = 50, kBarMargin = 50;
constexpr int kMediumWidth = 128, kButtonHeight = 32;
constexpr int kTabTop = 20;
constexpr const char* kMotdFile = "msgoftheday.txt";

RWin* Screen(void) { return frontend_GetScreen(FRONTEND_SCREEN_LOBBY); }

// Finds a page in two steps, the tab control by its global id and then the page by its id within
// it. Plain ids repeat across the tree (the left panel, the chat list and the name list are each
// 1), so a control has to be looked up under its own parent. Gives null when the screen does not
// exist, and callers treat that as nothing to do.
RWin* Page(int tabsGlobalId, int pageId) {
    if (!Screen()) return nullptr;
    return rwin_GetChildByID(rwin_FindWindowByGlobalID(tabsGlobalId), pageId);
}

RWin* ChatPage(void) { return Page(TARNLOBBY_LEFT_TABS_GID, TARNLOBBY_CHAT_PAGE); }

// Makes a list box in the lobby's common style. The id is for lookups under the page and globalId
// for lookups across the window tree; 0 is passed where no global id is needed. A null drawer sets
// no drawer of the lobby's own for the rows.
RWin* MakeList(RWin* page, int id, int globalId, uint32_t flags, int x, int y, int w, int h,
               RWinItemDrawFn drawer = nullptr) {
    RWinDesc extra = {};
    extra.globalId = globalId;
    extra.font = 5;
    extra.textColour = kInk;
    extra.style = RWIN_LBS_BORDERBITMAP;
    extra.itemColour = frontend_ListItemColour;
    extra.selectionDrawer = frontend_ListDrawSelection;
    extra.itemDrawer = drawer;
    RWin* list = frontend_MakeControl(page, RWIN_KIND_LISTBOX, id, flags, x, y, w, h, "INFO_BOX.tga", &extra);
    // Start from an empty list: MotdPageProc reads a count of 0 as a message not loaded yet.
    if (list) rwin_SendMessage(list, RWM_LB_CLEAR, 0, 0);
    return list;
}

// One raw line wrapped to the list's width; the number of rows it took.
int AddWrapped(RWin* list, const char* line, int64_t data) {
    // An empty line skips the wrapping and takes the single-row path below, so it still shows as
    // one blank row. The 25 taken off the width keeps the text clear of the list's right side.
    const RWinWrapLayout* wrap = *line ? rwin_WrapText(list->font, line, list->width - 25, 0) : nullptr;
    if (!wrap || wrap->lineCount <= 0) {
        int64_t index = rwin_SendMessage(list, RWM_LB_ADDITEM, (int64_t)(intptr_t)line, 0);
        rwin_SendMessage(list, RWM_LB_SETDATA, index, data);
        return 1;
    }
    // The wrap's lines end at the next line's start: copy each out.
    for (int i = 0; i < wrap->lineCount; i++) {
        char row[sizeof(RWinListItem::text)];
        str_SafeCopy(row, wrap->lines[i], sizeof row);
        int64_t index = rwin_SendMessage(list, RWM_LB_ADDITEM, (int64_t)(intptr_t)row, 0);
        rwin_SendMessage(list, RWM_LB_SETDATA, index, data);
    }
    return wrap->lineCount;
}

// The scrolling rule of the chat and channel lists: a list that was a page
// or more long follows its newest rows.
void FollowNewest(RWin* list, int oldFirst, int oldCount, int newestRows) {
    int rows = (int)rwin_SendMessage(list, RWM_LB_GETROWS, 0, 0);
    if (rows > 0 && oldCount + oldFirst >= rows) rwin_SendMessage(list, RWM_LB_SETTOP, oldFirst + newestRows, 0);
}

// Refills the visible list from the whole history instead of appending, because a full table drops
// its oldest line and moves the index of the lines that stay. The row data set here is the line's
// index in the history.
void RebuildChat(RWin* page) {
    RWin* list = rwin_GetChildByID(page, TARNLOBBY_CHAT_LIST);
    if (!list) return;
    // The top row and the count must be read before the clear; afterwards they would describe an
    // empty list and FollowNewest would have nothing to go by.
    int first = (int)rwin_SendMessage(list, RWM_LB_GETTOP, 0, 0);
    int count = (int)rwin_SendMessage(list, RWM_LB_GETCOUNT, 0, 0);
    rwin_SendMessage(list, RWM_LB_CLEAR, 0, 0);
    // Overwritten on each turn, so it ends as the number of rows of the last line, the newest one.
    int newest = 0;
    for (int i = 0; i < lobbyscreen.historyCount; i++) newest = AddWrapped(list, lobbyscreen.history[i], i);
    FollowNewest(list, first, count, newest);
}

void KeepLine(const char* text) {
    // At 19 lines the last 18 move down one slot, the count falls to 18, and the new line goes
    // into slot 18, which brings the count back to 19. The ranges overlap, hence memmove and not
    // memcpy.
    if (lobbyscreen.historyCount == TARNLOBBY_HISTORY) {
        memmove(lobbyscreen.history[0], lobbyscreen.history[1],
                sizeof lobbyscreen.history[0] * (TARNLOBBY_HISTORY - 1));
        lobbyscreen.historyCount--;
    }
    str_SafeCopy(lobbyscreen.history[lobbyscreen.historyCount++], text ? text : "", TARNLOBBY_LINE_SIZE);
}

void ChatLineArrived(RWin* page, const char* text) {
    if (!text) text = "";
    // The length is capped at TARNLOBBY_LINE_SIZE - 1, the same limit KeepLine stores under, so
    // the traced figure matches the part that is kept: a line of 2,000 bytes is reported as 1024.
    fetrace_Line("chat lobby %zu \"%s\"", strnlen(text, TARNLOBBY_LINE_SIZE - 1), fetrace_Quote(text).c_str());
    KeepLine(text);
    RebuildChat(page);
}

// Draws the frame strip behind a page's title. It sits at y -12, so it starts above the page's own
// top edge; without the icon the title is drawn on the bare page.
void DrawStrip(RWin* page, int x, int width) {
    RWinBitmapSlot* strip = lobby_GetMiscIcon(LOBBY_ICON_TAB_MID_FRAME);
    if (strip) rwin_DrawBitmap(page, x, -12, width, strip->height, strip, 0xFFFFFFFFu);
}

void DrawRightTitle(RWin* page, const char* title) {
    DrawStrip(page, 5, page->width);
    rwin_DrawText(page, 7, title, 15, 24, kInk, 0);
}

void DrawLeftTitle(RWin* page, const char* title) {
    DrawStrip(page, -10, page->width + 20);
    rwin_DrawText(page, 9, title, 16, 32, kLeftTitle, 0);
}

// ---------------------------------------------------------------- chat input

void ActOnLine(char* line) {
    // Filtering comes before the split into words, so private messages, names and channel text are
    // all taken from the filtered line.
    dmnamegen_FilterText(line);
    const FileTokenLine* words = file_TokenizeLine(line);
    // An empty line or one of blanks alone has no words and is dropped without a message.
    if (!words || words->count < 1) return;
    const char* first = words->tokens[0];
    // The command words come from the text table, not from literals, so they follow the game's
    // text; letter case is ignored.
    auto is = [first](int id) { return strcasecmp(first, text_GetText(id)) == 0; };
    // Each command also checks that its arguments are there before it reads them: the private
    // message needs three words for rest[2], the others two. A command with too few words fails
    // its test and falls on down the chain; if the line starts with '/', it ends in the
    // unknown-command answer and is not sent to the channel.
    if (is(TEXT_LOBBY_TELL_ID) && words->count >= 3) {
        tarn_SendPrivateMessage(words->tokens[1], words->rest[2]);
    } else if (is(TEXT_LOBBY_FRIEND_ID) && words->count >= 2) {
        tarn_ToggleFriend(words->tokens[1]);
    } else if (is(TEXT_LOBBY_IGNORE_ID) && words->count >= 2) {
        tarn_AddPendingName(words->tokens[1]);
    } else if (is(TEXT_LOBBY_UNIGNORE_ID) && words->count >= 2) {
        // Nothing is sent: the service keeps no ignore list.
    } else if (line[0] == '/') {
        // The answer takes the same road as a line from the service, so it is kept in the history
        // and wrapped like the rest.
        RWin* page = ChatPage();
        if (page)
            rwin_SendMessage(page, RWM_COMMAND, TARNLOBBY_CMD_CHAT_LINE,
                             (int64_t)(intptr_t)text_GetText(TEXT_LOBBY_UNKNOWN_COMMAND_ID));
    } else {
        tarn_SendChannelMessage(line);
    }
}

// ---------------------------------------------------------------- pages

int64_t MotdPageProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE:
        MakeList(window, TARNLOBBY_MOTD_LIST, 0, 3, 10, 68, window->width - 40, window->height - 167);
        break;
    case RWM_SHOW:
        if (a == RWIN_SHOW) {
            RWin* list = rwin_GetChildByID(window, TARNLOBBY_MOTD_LIST);
            // The file is read when the page is shown with an empty list. Once there are rows,
            // later shows leave them alone, so a changed file is not picked up while this list
            // exists.
            if (list && rwin_SendMessage(list, RWM_LB_GETCOUNT, 0, 0) == 0) {
                int found = 0, cut = 0;
                std::string text = frontend_ReadTextFile(kMotdFile, &found, &cut);
                if (!found) text = text_GetText(TEXT_LOBBY_NO_TEXT_ID);
                frontend_FillWrappedList(list, text.c_str(), list->font, list->width - 25);
                // Marks that the text read was cut short, so the reader does not take the last row
                // for the end of the message.
                if (cut) rwin_SendMessage(list, RWM_LB_ADDITEM, (int64_t)(intptr_t) "[...]", 0);
            }
        }
        break;
    case RWM_DRAW:
        // The default drawing goes first and the title on top of it. Returning 1 here, not falling
        // out of the switch, keeps the default drawing from running a second time over the title;
        // the other pages do the same.
        rwin_DefWindowProc(window, message, a, b);
        DrawLeftTitle(window, text_GetText(TEXT_LOBBY_MOTD_ID));
        return 1;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

int64_t AccountPageProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message == RWM_DRAW) {
        rwin_DefWindowProc(window, message, a, b);
        DrawLeftTitle(window, text_GetText(TEXT_LOBBY_ACCOUNT_ID));
        return 1;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

// Returns the full name of the channel selected in the list, or null when there is no page, no
// selection or no name. The selected row may hold just a part of a wrapped name, so its data is
// used as the row number in the names list, which has one unwrapped row per channel. If channel 0
// takes one row and channel 1 two, the rows carry 0, 1, 1, and selecting row 2 finds name 1.
const char* SelectedChannelName(void) {
    RWin* page = Page(TARNLOBBY_RIGHT_TABS_GID, TARNLOBBY_CHANNELS_PAGE);
    RWin* list = page ? rwin_GetChildByID(page, TARNLOBBY_CHANNEL_LIST) : nullptr;
    RWin* names = page ? rwin_GetChildByID(page, TARNLOBBY_CHANNEL_NAMES) : nullptr;
    if (!list || !names) return nullptr;
    int64_t row = rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0);
    if (row < 0) return nullptr;
    int64_t d = rwin_SendMessage(list, RWM_LB_GETDATA, row, 0);
    // Static because the pointer is returned; the next call overwrites it, so use or copy the name
    // at once.
    static char name[sizeof(RWinListItem::text)];
    if (rwin_SendMessage(names, RWM_LB_GETTEXT, d, (int64_t)(intptr_t)name) < 0) return nullptr;
    return name;
}

int64_t ChatPageProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: {
        MakeList(window, TARNLOBBY_CHAT_LIST, TARNLOBBY_CHAT_LIST_GID, 3, 10, 68, window->width - 40,
                 window->height - 190);
        MakeList(window, TARNLOBBY_CHAT_HISTORY, TARNLOBBY_CHAT_HISTORY_GID, 0, 10, 68, window->width - 40,
                 window->height - 190);
        RWinDesc extra = {};
        extra.globalId = TARNLOBBY_CHAT_INPUT_GID;
        extra.font = 5;
        extra.textColour = kInk;
        // Sends Enter on to this page, where RWM_CHAR with 13 acts on the line.
        extra.style = RWIN_ES_ENTERTOPARENT;
        RWin* input =
            frontend_MakeControl(window, RWIN_KIND_EDIT, TARNLOBBY_CHAT_INPUT, 3, 20, window->height - 25 - 103,
                                 window->width - 60, 25, "combo_edit_box.tga", &extra);
        // The limit is handed over as 124 for the 123 of TARNLOBBY_INPUT_MOST, one more for the
        // terminator.
        if (input) rwin_SendMessage(input, RWM_EDIT_SETMAXLEN, TARNLOBBY_INPUT_MOST + 1, 0);
        break;
    }
    case RWM_SHOW:
        if (a == RWIN_SHOW) rwin_SetFocus(rwin_GetChildByID(window, TARNLOBBY_CHAT_INPUT));
        break;
    case RWM_COMMAND:
        if (a == TARNLOBBY_CMD_CHAT_LINE) {
            ChatLineArrived(window, (const char*)(intptr_t)b);
            return 1;
        }
        break;
    case RWM_CHAR:
        if (a == 13) {
            RWin* input = rwin_GetChildByID(window, TARNLOBBY_CHAT_INPUT);
            if (!input) return 1;
            char line[RWIN_TEXT_SIZE];
            // The text is copied out and the box emptied before the line is acted on, since
            // ActOnLine rewrites its buffer and may send messages back into this page.
            str_SafeCopy(line, input->text, sizeof line);
            input->text[0] = 0;
            ActOnLine(line);
            // Focus goes back to the box for the next line, but not if acting on the line left it
            // hidden.
            if (rwin_IsWindowVisible(input)) rwin_SetFocus(input);
            return 1;
        }
        break;
    case RWM_DRAW: {
        rwin_DefWindowProc(window, message, a, b);
        // The title joins two sources: the name is that of the row selected in the channel list,
        // the number is the adapter's member count. A selected channel named Arena with 12 members
        // gives "Arena (12)".
        const char* channel = SelectedChannelName();
        char title[300];
        if (channel)
            snprintf(title, sizeof title, "%s (%i)", channel, (int)tarn_GetData()->nummembers);
        else
            str_SafeCopy(title, text_GetText(TEXT_LOBBY_NO_CHANNEL_ID), sizeof title);
        DrawLeftTitle(window, title);
        return 1;
    }
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

// Draws one row of the channel list. It compares item data and not row numbers, so both halves of
// a wrapped name are coloured when either is selected.
void ChannelRowDrawer(RWin* list, void* item, uint32_t itemFlags, int64_t itemData, int32_t x, int32_t y,
                      uint32_t colour, int32_t reserved, int32_t selected) {
    (void)itemFlags;
    (void)reserved;
    const RWinListItem* row = (const RWinListItem*)item;
    int64_t sel = rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0);
    int64_t selData = sel >= 0 ? rwin_SendMessage(list, RWM_LB_GETDATA, sel, 0) : -1;
    // The test on sel comes first because selData is -1 when nothing is selected, which alone
    // would not prove that the row is an ordinary one.
    if (sel < 0 || itemData != selData) {
        rwin_DrawText(list, list->font, row->text, x, y, colour, 0);
        return;
    }
    // The text moves 16 to the right to leave room for the 16 by 16 check mark, which is drawn
    // just on the row flagged as selected; the other rows of the same channel keep the gap.
    rwin_DrawText(list, list->font, row->text, x + 16, y, kSelectedChannel, 0x10);
    RWinBitmapSlot* check = lobby_GetMiscIcon(LOBBY_ICON_CHECK);
    if (selected && check) rwin_DrawBitmap(list, x, y, 16, 16, check, 0xFFFFFFFFu);
}

// Refills both channel lists from the adapter's table. They must be filled together and in the
// same order: the data of a visible row is the channel's index in the table and also its row in
// the names list, and SelectedChannelName and ChannelChosen rely on that.
void ChannelListArrived(RWin* page) {
    RWin* list = rwin_GetChildByID(page, TARNLOBBY_CHANNEL_LIST);
    RWin* names = rwin_GetChildByID(page, TARNLOBBY_CHANNEL_NAMES);
    if (!list || !names) return;
    int first = (int)rwin_SendMessage(list, RWM_LB_GETTOP, 0, 0);
    int count = (int)rwin_SendMessage(list, RWM_LB_GETCOUNT, 0, 0);
    // Read before the clear, like the top and the count. The selection is a row number, so it is
    // put back by position, and left out when the refilled list is too short to have that row.
    int64_t selected = rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0);
    rwin_SendMessage(list, RWM_LB_CLEAR, 0, 0);
    rwin_SendMessage(names, RWM_LB_CLEAR, 0, 0);
    const TarnData* data = tarn_GetData();
    int newest = 0;
    for (int i = 0; i < data->numchannels; i++) {
        rwin_SendMessage(names, RWM_LB_ADDITEM, (int64_t)(intptr_t)tarn_ChannelDisplayName(data->channels[i].name), 0);
        newest = AddWrapped(list, tarn_ChannelDisplayName(data->channels[i].name), i);
    }
    if (selected >= 0 && selected < rwin_SendMessage(list, RWM_LB_GETCOUNT, 0, 0))
        rwin_SendMessage(list, RWM_LB_SETSEL, selected, 0);
    FollowNewest(list, first, count, newest);
    fetrace_Line("list %d %d/%d/%d/%d %d", FRONTEND_SCREEN_LOBBY, TARNLOBBY_RIGHT_PANEL, TARNLOBBY_RIGHT_TABS,
                 TARNLOBBY_CHANNELS_PAGE, TARNLOBBY_CHANNEL_LIST, data->numchannels);
}

// Runs when a row is chosen: it maps the row to its full name, puts a coloured joining line in the
// chat and starts the join. The line announces the attempt; the pages change later, when the
// screen gets TARNLOBBY_CMD_CHANNEL_JOINED.
void ChannelChosen(RWin* page) {
    RWin* list = rwin_GetChildByID(page, TARNLOBBY_CHANNEL_LIST);
    RWin* names = rwin_GetChildByID(page, TARNLOBBY_CHANNEL_NAMES);
    if (!list || !names) return;
    int64_t row = rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0);
    if (row < 0) return;
    int64_t d = rwin_SendMessage(list, RWM_LB_GETDATA, row, 0);
    char name[sizeof(RWinListItem::text)];
    if (rwin_SendMessage(names, RWM_LB_GETTEXT, d, (int64_t)(intptr_t)name) < 0) return;
    // joining is 32 bytes smaller than line so that the colour codes always fit: they add 12 bytes
    // in front and 2 behind, and 992 + 14 = 1006 stays below 1025.
    char joining[TARNLOBBY_LINE_SIZE - 32], line[TARNLOBBY_LINE_SIZE];
    str_FormatDataText(joining, sizeof joining, text_GetText(TEXT_LOBBY_JOINING_ID), name, 0);
    // The literal is broken after each \x05 because a hex escape takes in as many hex digits as
    // follow; written in one piece, the c and the d would become part of the escape.
    snprintf(line, sizeof line,
             "\x05"
             "c0x%08X%s\x05"
             "d",
             kJoinColour, joining);
    if (RWin* chat = ChatPage()) rwin_SendMessage(chat, RWM_COMMAND, TARNLOBBY_CMD_CHAT_LINE, (int64_t)(intptr_t)line);
    // Passes the channel's index in the adapter's table as of the last refill, not the row number,
    // which differs once a name above it has wrapped.
    frontend_StartTarnAction(TARNACTION_JOIN_CHANNEL, (int)d, nullptr);
}

int64_t ChannelsPageProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: {
        MakeList(window, TARNLOBBY_CHANNEL_LIST, TARNLOBBY_CHANNEL_LIST_GID, 3, 20, 40, window->width - 40,
                 window->height - 130, ChannelRowDrawer);
        // This list holds the unwrapped names for lookups by index. It lies on the same rectangle
        // as the visible list but is made with no flags.
        MakeList(window, TARNLOBBY_CHANNEL_NAMES, TARNLOBBY_CHANNEL_NAMES_GID, 0, 20, 40, window->width - 40,
                 window->height - 130);
        RWinDesc extra = {};
        extra.font = 8;
        extra.textColour = kInk;
        extra.style = RWIN_BS_PULSEHOVER;
        str_SafeCopy(extra.text, text_GetText(TEXT_LOBBY_JOIN_ID), sizeof extra.text);
        RWin* join = frontend_MakeControl(window, RWIN_KIND_BUTTON, TARNLOBBY_JOIN_BUTTON, RWF_DISABLED, 0, 0, 96,
                                          kButtonHeight, "button_small.tga", &extra);
        // The button is centred from the size it really has after creation, not the size asked
        // for.
        if (join)
            rwin_MoveWindow(join, (window->width - join->width) / 2, window->height - join->height - 87, join->width,
                            join->height);
        break;
    }
    case RWM_COMMAND:
        if (a == TARNLOBBY_CMD_CHANNEL_LIST) {
            ChannelListArrived(window);
            return 1;
        }
        // The same message carries commands sent to the page and notices from its controls, told
        // apart by a. A notice from the list with a negative b means no row, and is taken without
        // starting a join.
        if (a == TARNLOBBY_CHANNEL_LIST) {
            if (b >= 0) ChannelChosen(window);
            return 1;
        }
        break;
    case RWM_DRAW:
        rwin_DefWindowProc(window, message, a, b);
        DrawRightTitle(window, text_GetText(TEXT_LOBBY_CHANNELS_ID));
        return 1;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

// The room's members and the friends: a list of names under a title, filled
// again on each refresh.
void FillMembers(RWin* list) {
    const TarnData* data = tarn_GetData();
    for (int i = 0; i < data->nummembers; i++)
        rwin_SendMessage(list, RWM_LB_ADDITEM, (int64_t)(intptr_t)data->members[i].name, 0);
}

void FillFriends(RWin* list) {
    const TarnData* data = tarn_GetData();
    for (int i = 0; i < data->numfriends; i++) {
        char row[64];
        // The online mark is part of the row's text, so a friend coming or going shows once the
        // list is refilled. Either way the row is limited to 63 characters.
        if (data->friends[i].flags & TARN_FLAG_ONLINE)
            str_FormatDataText(row, sizeof row, text_GetText(TEXT_LOBBY_FRIEND_ONLINE_ID), data->friends[i].name, 0);
        else
            snprintf(row, sizeof row, "%s", data->friends[i].name);
        rwin_SendMessage(list, RWM_LB_ADDITEM, (int64_t)(intptr_t)row, 0);
    }
}

// Shared body of the two pages that show plain names; they differ in the title and in the function
// that fills the list. The list is empty when made and gets its names from TARNLOBBY_CMD_REFRESH.
int64_t NamesPageProc(RWin* window, uint32_t message, int64_t a, int64_t b, int titleID, void (*fill)(RWin* list)) {
    switch (message) {
    case RWM_CREATE:
        MakeList(window, TARNLOBBY_NAME_LIST, 0, 3, 20, 40, window->width - 40, window->height - 130);
        break;
    case RWM_COMMAND:
        if (a == TARNLOBBY_CMD_REFRESH) {
            RWin* list = rwin_GetChildByID(window, TARNLOBBY_NAME_LIST);
            // The fill functions just append, so without this clear each refresh would repeat the
            // names.
            rwin_SendMessage(list, RWM_LB_CLEAR, 0, 0);
            fill(list);
            return 1;
        }
        break;
    case RWM_DRAW:
        rwin_DefWindowProc(window, message, a, b);
        DrawRightTitle(window, text_GetText(titleID));
        return 1;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

int64_t MembersPageProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    return NamesPageProc(window, message, a, b, TEXT_LOBBY_MEMBERS_ID, FillMembers);
}

int64_t FriendsPageProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    return NamesPageProc(window, message, a, b, TEXT_LOBBY_FRIENDS_ID, FillFriends);
}

// ---------------------------------------------------------------- panels

struct PageSpec {
    int id;
    RWinProc proc;
    const char* tab;
    int tooltip;
};

// Builds a tab control that covers the panel and adds the given pages in order. pageX and pageY
// place each page, and widthLess and heightLess say how much smaller than the control it is: in a
// left panel of 500 by 440, 20 and 80 give pages of 480 by 360. The specs are read during the
// call, so a local array will do.
RWin* MakeTabs(RWin* panel, int id, int globalId, const PageSpec* pages, int count, int pageX, int pageY, int widthLess,
               int heightLess) {
    RWinDesc desc = {};
    desc.parent = panel;
    desc.id = id;
    desc.globalId = globalId;
    desc.flags = RWF_VISIBLE;
    desc.frameStyle = 2;
    desc.font = 5;
    desc.textColour = kInk;
    desc.style = RWIN_TCS_NOBUTTONS;
    desc.width = panel->width;
    desc.height = panel->height;
    RWin* tabs = rwin_CreateSized(RWIN_KIND_TABCONTROL, &desc, true);
    if (!tabs) return nullptr;
    for (int i = 0; i < count; i++) {
        RWinDesc page = {};
        page.parent = tabs;
        page.id = pages[i].id;
        page.x = pageX;
        page.y = pageY;
        page.width = tabs->width - widthLess;
        page.height = tabs->height - heightLess;
        page.proc = pages[i].proc;
        RWin* made = rwin_CreateSized(RWIN_KIND_WINDOW, &page, true);
        if (!made) continue;
        rwin_SendMessage(tabs, RWM_TC_ADDPAGE, (int64_t)(intptr_t)made, 0);
        // Places the page again after it has been added, so the position given by the caller is
        // the one that holds.
        rwin_MoveWindow(made, pageX, pageY, tabs->width - widthLess, tabs->height - heightLess);
        // The control's tab buttons are its children numbered from 1 in page order. Page ids have
        // to stay clear of those numbers, which is why they start at 11 and 21.
        if (RWin* button = rwin_GetChildByID(tabs, i + 1)) {
            if (frontend_InterfaceImageExists(pages[i].tab)) rwin_SetBitmap(button, pages[i].tab, 0, 0);
            rwin_SetTooltip(button, text_GetText(pages[i].tooltip));
            // The tab's picture is a plain face: its page's word goes on it,
            // so the tab says what it opens without a hover.
            rwin_SetWindowText(button, text_GetText(pages[i].tooltip));
            button->font = 5;
            button->textColour = kInk;
            // A tab is one frame of its four-frame strip high.
            int height = button->bitmap && button->bitmap->height >= 4 ? button->bitmap->height / 4 : button->height;
            // Tabs stand 80 apart whatever their width, at x 10, 90 and 170 for three pages. A
            // picture strip 128 high gives a tab 32 high.
            rwin_MoveWindow(button, 10 + 80 * i, kTabTop, button->width, height);
        }
    }
    return tabs;
}

int64_t LeftPanelProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: {
        const PageSpec pages[] = {
            {TARNLOBBY_MOTD_PAGE, MotdPageProc, "MP_TAB_MOD.tga", TEXT_LOBBY_MOTD_TIP_ID},
            {TARNLOBBY_CHAT_PAGE, ChatPageProc, "MP_TAB_CHAT.tga", TEXT_LOBBY_CHAT_TIP_ID},
            {TARNLOBBY_ACCOUNT_PAGE, AccountPageProc, "MP_TAB_ACCNT.tga", TEXT_LOBBY_ACCOUNT_ID},
        };
        MakeTabs(window, TARNLOBBY_LEFT_TABS, TARNLOBBY_LEFT_TABS_GID, pages, 3, 10, 80, 20, 80);
        break;
    }
    case RWM_SHOW:
        if (a == RWIN_SHOW) {
            // Asks for a fresh channel list each time the lobby is shown; the answer comes back
            // through the refreshChannels hook. The show is then passed on to the tab control by
            // hand.
            tarn_GetChannelList();
            rwin_SendMessage(rwin_GetChildByID(window, TARNLOBBY_LEFT_TABS), RWM_SHOW, RWIN_SHOW, 0);
        }
        break;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

int64_t RightPanelProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message == RWM_CREATE) {
        const PageSpec pages[] = {
            {TARNLOBBY_CHANNELS_PAGE, ChannelsPageProc, "MP_Tab_Channels.tga", TEXT_LOBBY_CHANNELS_ID},
            {TARNLOBBY_MEMBERS_PAGE, MembersPageProc, "MP_Tab_RmMembers.tga", TEXT_LOBBY_MEMBERS_ID},
            {TARNLOBBY_FRIENDS_PAGE, FriendsPageProc, "MP_Tab_Friends.tga", TEXT_LOBBY_FRIENDS_ID},
        };
        MakeTabs(window, TARNLOBBY_RIGHT_TABS, TARNLOBBY_RIGHT_TABS_GID, pages, 3, 0, 80, 0, 80);
    }
    return rwin_DefWindowProc(window, message, a, b);
}

int64_t ButtonBarProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: {
        const int ids[2] = {TARNLOBBY_LOGOUT, TARNLOBBY_PLAY};
        const int texts[2] = {TEXT_LOBBY_LOGOUT_ID, TEXT_LOBBY_PLAY_ID};
        // The bar between its margins is split into three columns, and the two buttons take the
        // first two. For a bar 800 wide a column is (800 - 100) / 3 = 233, so buttons 128 wide
        // stand at x 50 + 52 = 102 and 50 + 233 + 52 = 335.
        int column = (window->width - 2 * kBarMargin) / 3;
        for (int i = 0; i < 2; i++) {
            RWinDesc extra = {};
            extra.font = 8;
            extra.textColour = 0xFF000000;
            extra.style = RWIN_BS_PULSEHOVER;
            rwin_FormatCaption(extra.text, sizeof extra.text, text_GetText(texts[i]), 0xFFFF0000);
            RWin* button = frontend_MakeControl(window, RWIN_KIND_BUTTON, ids[i], RWF_VISIBLE, 0, 0, kMediumWidth,
                                                kButtonHeight, "button_medium.tga", &extra);
            if (button)
                rwin_MoveWindow(button, kBarMargin + column * i + (column - button->width) / 2,
                                (window->height - button->height) / 2, button->width, button->height);
        }
        // Play leads to the game browser, drawn disabled until it is built.
        if (!frontend_ScreenIsBuilt(FRONTEND_SCREEN_CUSTOM_GAME))
            rwin_EnableWindow(rwin_GetChildByID(window, TARNLOBBY_PLAY), 0);
        break;
    }
    case RWM_COMMAND:
        if (a == TARNLOBBY_LOGOUT) {
            frontend_StartTarnAction(TARNACTION_LOGOUT, 0, nullptr);
            return 1;
        }
        if (a == TARNLOBBY_PLAY) {
            // Checked again here so that the command does nothing even if it arrives while the
            // button is disabled.
            if (!frontend_ScreenIsBuilt(FRONTEND_SCREEN_CUSTOM_GAME)) return 1;
            // Set before the screen is shown, so the game browser already finds the mode when it
            // opens.
            frontend_GetState()->onlineMode = 1;
            frontend_ShowScreen(FRONTEND_SCREEN_CUSTOM_GAME);
            return 1;
        }
        break;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

// Moves on to the next banner once more than TARNLOBBY_BANNER_MS has passed. It is called from
// drawing and has no timer of its own, so a banner that is not drawn does not change. The stored
// time starts at 0, so the first draw usually steps at once, from banner 0 to 1.
void StepBanner(RWin* window, uint64_t now) {
    if (now <= lobbyscreen.bannerTick + TARNLOBBY_BANNER_MS) return;
    lobbyscreen.bannerTick = now;
    lobbyscreen.banner = (lobbyscreen.banner + 1) % LOBBY_BANNERS_FILLED;
    RWinBitmapSlot* banner = lobby_GetIcon(LOBBY_LIST_BANNERS, lobbyscreen.banner);
    // Without a picture the index and the time have still moved on; the window keeps its size and
    // the next banner gets its turn as usual.
    if (!banner || !window->parent) return;
    // The window is fitted to the picture with 14 more in width and 18 more in height for the
    // frame. A picture of 500 by 104 gives 514 by 122, the size the banner is created with.
    rwin_MoveWindow(window, window->parent->width / 2 - banner->width / 2 + 7, window->y, banner->width + 14,
                    banner->height + 18);
}

int64_t BannerProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message == RWM_DRAW) {
        rwin_DefWindowProc(window, message, a, b);
        StepBanner(window, GetTickCount64());
        // Looked up after StepBanner, which may just have changed the index and resized the window
        // to match.
        RWinBitmapSlot* banner = lobby_GetIcon(LOBBY_LIST_BANNERS, lobbyscreen.banner);
        if (banner)
            rwin_DrawBitmap(window, 10, 12, banner->width, banner->height, banner,
                            rwin_ScaleColour(0xFFFFFFFFu, window->alpha));
        return 1;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

RWin* MakePanel(RWin* screen, int id, uint32_t flags, int x, int y, int w, int h, const char* bitmap, RWinProc proc) {
    RWinDesc extra = {};
    extra.frameStyle = 2;
    extra.proc = proc;
    return frontend_MakeControl(screen, RWIN_KIND_WINDOW, id, flags, x, y, w, h, bitmap, &extra);
}

// Delivers a command to one page and drops it when the page does not exist, so the adapter may
// call the refresh functions at any time. Nothing is queued for later.
void SendToPage(int tabsGlobalId, int pageId, int command, int64_t b) {
    RWin* page = Page(tabsGlobalId, pageId);
    if (page) rwin_SendMessage(page, RWM_COMMAND, command, b);
}

// Starts the slides of the two panels and the bar. The points given lie just past the screen's
// edges: -width for the left panel, the screen's width for the right one, the screen's height for
// the bar. The banner stays put.
void SlidePanels(RWin* screen) {
    RWin* left = rwin_GetChildByID(screen, TARNLOBBY_LEFT_PANEL);
    RWin* right = rwin_GetChildByID(screen, TARNLOBBY_RIGHT_PANEL);
    RWin* bar = rwin_GetChildByID(screen, TARNLOBBY_BUTTON_BAR);
    if (left) rwin_StartSlide(left, -left->width, left->y, kSlideTicks, 0);
    if (right) rwin_StartSlide(right, screen->width, right->y, kSlideTicks, 0);
    if (bar) rwin_StartSlide(bar, bar->x, screen->height, kSlideTicks, 0);
}

// Ends slides that are still running when the screen is hidden, so none is left half done; the
// flag test leaves windows at rest alone.
void FinishSlides(RWin* screen) {
    const int ids[] = {TARNLOBBY_LEFT_PANEL, TARNLOBBY_RIGHT_PANEL, TARNLOBBY_BUTTON_BAR};
    for (int id : ids)
        if (RWin* w = rwin_GetChildByID(screen, id); w && (w->flags & RWF_SLIDING)) rwin_FinishSlide(w);
}
}  // namespace

// ---------------------------------------------------------------- the screen

int64_t tarnlobby_WndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: {
        RWin* banner =
            MakePanel(window, TARNLOBBY_BANNER, 3, 0, 0, kBannerWidth, kBannerHeight, "Tarn_Window.tga", BannerProc);
        if (banner) rwin_MoveWindow(banner, (window->width - banner->width) / 2, 0, banner->width, banner->height);
        MakePanel(window, TARNLOBBY_LEFT_PANEL, 1, 0, kPanelTop, kLeftWidth, kPanelHeight, "Lobby_Window_lrg.tga",
                  LeftPanelProc);
        RWin* right = MakePanel(window, TARNLOBBY_RIGHT_PANEL, 1, 0, kPanelTop, kRightWidth, kPanelHeight,
                                "Lobby_Window_sml.tga", RightPanelProc);
        // Moved to the right edge by the width the panel really has after creation.
        if (right) rwin_MoveWindow(right, window->width - right->width, kPanelTop, right->width, right->height);
        MakePanel(window, TARNLOBBY_BUTTON_BAR, 1, 0, window->height - kBarHeight, window->width, kBarHeight, nullptr,
                  ButtonBarProc);
        break;
    }
    case RWM_SHOW:
        if (a == RWIN_SHOW) {
            if (window->parent) rwin_CenterWindow(window, window->parent);
            // This message is what makes LeftPanelProc ask for the channel list, so the lobby
            // fills itself on each show.
            rwin_SendMessage(rwin_GetChildByID(window, TARNLOBBY_LEFT_PANEL), RWM_SHOW, RWIN_SHOW, 0);
            SlidePanels(window);
        } else if (a == RWIN_HIDE) {
            FinishSlides(window);
            rwin_SendMessage(rwin_GetChildByID(window, TARNLOBBY_LEFT_PANEL), RWM_SHOW, RWIN_HIDE, 0);
        }
        break;
    case RWM_COMMAND:
        // Sent to the screen, not to a page, because a join changes both sides: the left turns to
        // the chat and the right to the members.
        if (a == TARNLOBBY_CMD_CHANNEL_JOINED) {
            RWin* left = rwin_FindWindowByGlobalID(TARNLOBBY_LEFT_TABS_GID);
            RWin* right = rwin_FindWindowByGlobalID(TARNLOBBY_RIGHT_TABS_GID);
            rwin_SendMessage(left, RWM_TC_SELECTPAGE, (int64_t)(intptr_t)rwin_GetChildByID(left, TARNLOBBY_CHAT_PAGE),
                             0);
            rwin_SendMessage(right, RWM_TC_SELECTPAGE,
                             (int64_t)(intptr_t)rwin_GetChildByID(right, TARNLOBBY_MEMBERS_PAGE), 0);
            // The chat's entry is shown now: its place for whoever drives the screen.
            fetrace_WriteControls(FRONTEND_SCREEN_LOBBY, window);
            return 1;
        }
        break;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

void tarnlobby_RefreshChannels(void) {
    SendToPage(TARNLOBBY_RIGHT_TABS_GID, TARNLOBBY_CHANNELS_PAGE, TARNLOBBY_CMD_CHANNEL_LIST, 0);
}
void tarnlobby_RefreshMembers(void) {
    SendToPage(TARNLOBBY_RIGHT_TABS_GID, TARNLOBBY_MEMBERS_PAGE, TARNLOBBY_CMD_REFRESH, 0);
}
void tarnlobby_RefreshFriends(void) {
    SendToPage(TARNLOBBY_RIGHT_TABS_GID, TARNLOBBY_FRIENDS_PAGE, TARNLOBBY_CMD_REFRESH, 0);
}
// The lobby has no page of ignored names: nothing hears this.
void tarnlobby_RefreshIgnored(void) {}
// The pointer travels inside the message and the page copies the text into the history before the
// call returns, so the caller's buffer need not outlive it. With no chat page the line is lost and
// not kept in the history.
void tarnlobby_AddChatLine(const char* text) {
    SendToPage(TARNLOBBY_LEFT_TABS_GID, TARNLOBBY_CHAT_PAGE, TARNLOBBY_CMD_CHAT_LINE, (int64_t)(intptr_t)text);
}

void tarnlobby_SetAdapterHooks(void) {
    TarnLobbyHooks hooks;
    hooks.refreshChannels = tarnlobby_RefreshChannels;
    hooks.refreshMembers = tarnlobby_RefreshMembers;
    hooks.refreshFriends = tarnlobby_RefreshFriends;
    // This one does nothing, but it is handed over so that the adapter has a function to call in
    // that slot.
    hooks.refreshIgnored = tarnlobby_RefreshIgnored;
    hooks.addChatLine = tarnlobby_AddChatLine;
    tarn_SetLobbyHooks(&hooks);
}

// Copies the text first because ActOnLine writes to its buffer. Null counts as an empty line and
// does nothing; longer text is cut to RWIN_TEXT_SIZE - 1 bytes.
void tarnlobby_Say(const char* text) {
    char line[RWIN_TEXT_SIZE];
    str_SafeCopy(line, text ? text : "", sizeof line);
    ActOnLine(line);
}

int tarnlobby_HistoryCount(void) { return lobbyscreen.historyCount; }
// An index out of range gives an empty string, not null. The pointer leads into the table itself,
// so with a full history the next line to arrive shifts another text into its place.
const char* tarnlobby_HistoryLine(int index) {
    return index >= 0 && index < lobbyscreen.historyCount ? lobbyscreen.history[index] : "";
}
int tarnlobby_BannerIndex(void) { return lobbyscreen.banner; }
// All zeros is the same state the program starts with: no lines, banner 0 and a time that lets the
// next draw step. The windows are not touched, so rows already shown stay until the list is
// rebuilt.
void tarnlobby_ResetForTest(void) { memset(&lobbyscreen, 0, sizeof lobbyscreen); }
