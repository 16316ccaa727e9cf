// The contents of the mini-map, chat, quest log, alliance and hero panel
// windows (see c3windows.h).
#include "game/ui/c3windows.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "game/play/bmsformat.h"
#include "game/play/mission.h"
#include "game/play/missionsetup.h"
#include "game/sim/dcbs.h"
#include "game/sim/teammgr.h"
#include "game/ui/automap.h"
#include "game/ui/c3.h"
#include "game/ui/c3cam.h"
#include "game/ui/c3cmd.h"
#include "game/ui/c3hud.h"
#include "game/ui/c3input.h"
#include "game/ui/c3main.h"
#include "game/ui/c3menu.h"
#include "game/ui/c3show.h"
#include "game/ui/console.h"
#include "game/ui/groupmgr.h"
#include "game/ui/rwin.h"
#include "game/ui/rwinbutton.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinedit.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinlist.h"
#include "game/ui/rwinutil.h"
#include "game/ui/sysmsg.h"
#include "shared/core/envswitch.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/objdef.h"
#include "shared/data/playerprofile.h"
#include "shared/render/d3d.h"
#include "shared/render/texturemgr.h"
#include "shared/sound/sound.h"

namespace {

constexpr uint32_t kHalfBlack = 0x80000000u;
constexpr uint32_t kListText = 0xFFFFFFu;
// The chat line's white as the toolkit draws it: opaque. The list's own
// white (above) is never drawn, its rows having their own colours, but the
// edit box draws its text in its text colour as it stands, and 0xFFFFFF,
// without alpha, left the typed line invisible.
constexpr uint32_t kEditText = 0xFFFFFFFFu;
constexpr uint32_t kListBack = 0xFF202020u;
// The line's own dark brown, under its white text. The edit-box picture
// the front end's fields share is light parchment for their dark ink: under
// it the white line could not be read, so the chat line fills its face with
// this colour instead of drawing the picture.
constexpr uint32_t kEditBack = 0xFF544022u;
constexpr int kFont = 5;
constexpr int kQuestEntries = 256;
constexpr int kGameMessageQuest = 1;
constexpr int kVoiceAcknowledge = 2;

// Reads the window's own live mark, so a stored pointer, like those the hero panel keeps, can be
// tried before it is used.
int Live(const RWin* w) { return w && w->live; }

RWin* Child(RWin* parent, int kind, int id, uint32_t flags, int x, int y, int w, int h, const char* bitmap,
            RWinProc proc = nullptr, uint32_t background = 0, uint32_t textColour = 0, int font = 0) {
    RWinDesc d = rwin_ChildDesc(parent, id, flags, x, y, w, h, bitmap);
    d.proc = proc;
    d.backgroundColour = background;
    d.textColour = textColour;
    d.font = font;
    return rwin_CreateSized(kind, &d, !bitmap);  // without a picture, the size asked for
}

// The HUD's share of every window's messages.
int HUDShare(int slot, RWin* window, uint32_t message, int64_t a, int64_t b, int64_t* r) {
    // A non-zero result means the HUD has dealt with the message. The caller must then return *r
    // at once and leave its own handling out.
    return c3_HandleHUDWindowMessage(slot, window, message, a, b, r);
}

// A record with kind 0 is a free one, so it is treated as no object at all.
DCB* LiveRecord(DCB* d) { return d && d->kind != 0 ? d : nullptr; }

}  // namespace

int c3_IsNetworkGame(void) {
    // Without a mission setup the game counts as not networked.
    const MissionSetup* setup = missionsetup_Get();
    return setup && setup->missiontype == C3_MISSION_TYPE_MULTIPLAYER;
}

// ---------------------------------------------------------------- mini-map

int64_t c3_MiniMapWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    // During a cinematic the mini-map only draws. Other messages stop here, before even the HUD
    // gets its share, so no click or command gets through.
    if (c3_InCinematic() && message != RWM_DRAW) return 0;
    int64_t r = 0;
    if (HUDShare(C3_HUD_MINIMAP, window, message, a, b, &r)) return r;
    switch (message) {
    case RWM_CREATE:
        Child(window, RWIN_KIND_WINDOW, 0, RWF_VISIBLE | RWF_MOUSETRANSPARENT, 0, 0, window->width, window->height,
              "DynamicMap_BG.tga");
        Child(window, RWIN_KIND_WINDOW, C3_MINIMAP_VIEW_ID, RWF_VISIBLE, 18, 18, 135, 135, nullptr,
              c3_MiniMapViewWndProc);
        Child(window, RWIN_KIND_BUTTON, C3_MINIMAP_CLOSE_ID, RWF_VISIBLE, 158, 3, 9, 9, "ButtonSet_CloseWindow.tga");
        // The mini-map's own materials and icons live as long as this window.
        automap_Init();
        automap_LoadIcons();
        break;
    case RWM_DESTROY:
        // Released in the reverse of the order in which they were loaded.
        automap_FreeIcons();
        automap_FreeMaterials();
        break;
    case RWM_COMMAND:
        if (a == C3_MINIMAP_CLOSE_ID) c3_ToggleHUDWindow(C3_HUD_MINIMAP);
        // Other commands are also answered here and do not reach the default handling.
        return 1;
    case RWM_USER: window->userValue = (int32_t)a; return 1;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

namespace {

// A point of the map area (window pixels) as a world cell.
int MapPointToCell(RWin* area, int64_t b, int* cx, int* cy) {
    // The point passes through three frames: window pixels, screen pixels, and the offset from the
    // map's corner. The cell is written only when both checks pass, so on 0 the caller's values
    // are unchanged.
    int sx = rwin_PointX(b), sy = rwin_PointY(b);
    rwin_WindowToScreen(area, &sx, &sy);
    const AutomapView* v = automap_GetView();
    if (!automap_IsInsideMap((float)sx, (float)sy)) return 0;
    float x, y;
    // The inside test above takes screen points, but this conversion takes offsets from the view's
    // corner. With x0 at 600, a click at screen x 630 passes 30.
    if (!automap_MapToWorld((float)sx - v->x0, (float)sy - v->y0, &x, &y)) return 0;
    *cx = (int)x;
    *cy = (int)y;
    return 1;
}

void MiniMapRightRelease(RWin* area, int64_t a, int64_t b) {
    int mode = c3_GetCursorMode();
    // A right click first ends whatever mode is running and does nothing more, so leaving a
    // targeting or placement mode cannot also give the selection an order.
    if (mode != C3_MODE_NORMAL || c3_GetHUDMode() == 2 || c3_GetHUDMode() == 4) {
        c3_EndCursorMode();
        return;
    }
    if (groupmgr_GetSelectionCount() <= 0) return;
    int cx, cy;
    if (!MapPointToCell(area, b, &cx, &cy)) return;
    DCB* focus = groupmgr_GetSelectionFocus();
    // A building in focus gets a rally point instead of a move order, and the ping appears only if
    // that command was accepted. Either way no move order follows.
    if (focus && focus->def && focus->def->type == OBJDEF_TYPE_BUILDING) {
        if (c3_CommandSetRallyPoint(focus, 0, cx, cy)) automap_AddPing(cx, cy, C3_PING_RALLY);
        return;
    }
    int queue = (a & C3_BUTTON_SHIFT) != 0;
    // The voice, the marker and the ping below confirm an order that was given. If the group has
    // nothing to move, none of them appears.
    if (!c3_GroupMoveTo(C3_GROUP_SELECTION, cx, cy, queue)) return;
    if (DCB* voice = groupmgr_GetRandomSelected()) sound_PlayUnitSound(voice, kVoiceAcknowledge, 0);
    // There is no target object, so the marker stands on the ground and c3_SpawnClickMarker adds
    // its ring.
    c3_SpawnClickMarker(1, nullptr, (float)cx, (float)cy);
    automap_AddPing(cx, cy, C3_PING_MOVE);
}

}  // namespace

int64_t c3_MiniMapViewWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (c3_InCinematic() && message != RWM_DRAW) return 0;
    switch (message) {
    case RWM_DRAW: {
        int x = 0, y = 0;
        rwin_WindowToScreen(window, &x, &y);
        // The map fades together with the mini-map window that holds it; without a live parent it
        // is drawn opaque.
        int alpha = Live(window->parent) ? window->parent->alpha : 255;
        // The area's place on the screen is the mini-map's rectangle (its clicks convert through it too).
        automap_SetView((float)x, (float)y, (float)window->width, (float)window->height, (float)x, (float)y, 1.0f,
                        1.0f);
        automap_Render((float)x, (float)y, (float)window->width, (float)window->height, alpha);
        return 1;
    }
    case RWM_MOUSEMOVE:
        // Moving the mouse with the left button held is treated like a press, so the player can
        // drag across the map. Without the button the default handling takes over.
        if (!(a & MK_LBUTTON)) break;
        [[fallthrough]];
    case RWM_LBUTTONDOWN: {
        int sx = rwin_PointX(b), sy = rwin_PointY(b);
        rwin_WindowToScreen(window, &sx, &sy);
        int mode = c3_GetCursorMode();
        // Only the press itself picks a target, not a drag. Commands outside the move-to-patrol
        // range and the ping are swallowed, so a press during them does not count as an ordinary
        // press on the map.
        if (message == RWM_LBUTTONDOWN && mode == C3_MODE_TARGETING && c3_AcceptsMapInput()) {
            int t = c3_GetTargetingCommand();
            int cx, cy;
            if ((t >= C3_TARGET_MOVE && t <= C3_TARGET_PATROL) || t == C3_TARGET_PING)
                if (MapPointToCell(window, b, &cx, &cy)) c3_MiniMapTargetClick((uint32_t)a, cx, cy);
            return 1;
        }
        // A fresh press counts only in the normal mode, but a drag is passed on in any mode. Both
        // need map input to be accepted, and both hand over screen points.
        if ((message == RWM_MOUSEMOVE || mode == C3_MODE_NORMAL) && c3_AcceptsMapInput())
            c3_MiniMapPress((float)sx, (float)sy);
        return 1;
    }
    case RWM_RBUTTONUP: MiniMapRightRelease(window, a, b); return 1;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

// ---------------------------------------------------------------- chat

void c3_StripChatControls(char* text) {
    if (!text) return;
    // Compacts the text in place. The write position never gets ahead of the read position, so one
    // buffer serves both: a, tab, b becomes ab.
    char* out = text;
    for (const char* p = text; *p; p++)
        if (*p != 0x05 && *p != 0x07 && *p != 0x09) *out++ = *p;
    *out = 0;
}

// Unlike c3_StripChatControls, this keeps the 0x05 codes the text drawing understands: 0x05 with b
// or d (two bytes), and 0x05 with c, 0x and eight hex digits (twelve bytes). For any other 0x05
// only that byte is dropped, and what follows stays as ordinary text.
void c3_CleanMessageControls(char* text) {
    if (!text) return;
    char* out = text;
    for (const char* p = text; *p;) {
        if (*p == 0x05) {
            size_t keep = 0;
            if (p[1] == 'b' || p[1] == 'd') {
                keep = 2;
            } else if (p[1] == 'c' && p[2] == '0' && (p[3] == 'x' || p[3] == 'X')) {
                keep = 12;
                for (int i = 4; i < 12; i++)
                    if (!isxdigit((unsigned char)p[i])) keep = 0;
            }
            if (keep) {
                // The whole code is copied as one block, so its letters and digits are not looked
                // at again as ordinary characters.
                memmove(out, p, keep);
                out += keep;
                p += keep;
            } else {
                p++;
            }
            continue;
        }
        if (*p != 0x07 && *p != 0x09) *out++ = *p;
        p++;
    }
    *out = 0;
}

// Changes both values in place, and the limits themselves are allowed. LayOutChat relies on this:
// a size that has been clamped once comes back unchanged.
void c3_ClampChatSize(int* width, int* height) {
    if (*width < C3_CHAT_MIN_W) *width = C3_CHAT_MIN_W;
    if (*width > C3_CHAT_MAX_W) *width = C3_CHAT_MAX_W;
    if (*height < C3_CHAT_MIN_H) *height = C3_CHAT_MIN_H;
    if (*height > C3_CHAT_MAX_H) *height = C3_CHAT_MAX_H;
}

namespace {

constexpr int kChatRows = 20;

// Each row's data is its colour. It was stored as a signed 32-bit value, and the cast back
// restores the bits: 0xFFFF0000 is stored as -65536 and comes back as 0xFFFF0000.
uint32_t ChatItemColour(int64_t itemData, int32_t selected) {
    (void)selected;
    return (uint32_t)itemData;
}

// The chat list is a record of lines, not a choice: the refill keeps a
// selection (item 0 when there was none), but no row is drawn highlighted,
// so a line never shows on the light selection band, where white text is
// unreadable.
void NoChatSelection(RWin* list, float x, float y, float w, float h) {
    (void)list;
    (void)x;
    (void)y;
    (void)w;
    (void)h;
}

// Looks the list up anew on each call, through the chat window and its frame. Any of the three may
// be missing, which gives null, and no stored pointer can outlive the window.
RWin* ChatList(void) {
    RWin* chat = c3_GetHUDWindow(C3_HUD_CHAT);
    RWin* frame = chat ? rwin_GetChildByID(chat, C3_CHAT_LIST_FRAME_ID) : nullptr;
    return frame ? rwin_GetChildByID(frame, C3_CHAT_LIST_ID) : nullptr;
}

// One message line wrapped to the list's width, each piece in its colour.
void AppendWrapped(RWin* list, const char* line, uint32_t colour) {
    char text[C3_MESSAGE_TEXT];
    // Works on a copy, because the cleaning edits the text in place and the line belongs to the
    // caller.
    str_SafeCopy(text, line ? line : "", sizeof text);
    c3_CleanMessageControls(text);
    int width = list->width - 20;
    const RWinWrapLayout* wrap = rwin_WrapText(list->font, text, width > 0 ? width : 1, 0);
    int lines = wrap ? wrap->lineCount : 0;
    // A text that gives no wrapped lines, such as when there is no layout, still gets one row of
    // its own, so the message is not lost from the list.
    if (lines == 0) {
        int at = (int)rwin_SendMessage(list, RWM_LB_ADDITEM, (int64_t)(intptr_t)text, 0);
        rwin_SendMessage(list, RWM_LB_SETDATA, at, (int32_t)colour);
        return;
    }
    for (int l = 0; l < lines; l++) {
        const char* start = wrap->lines[l];
        // A piece ends where the next one starts; the last runs to the end of the text. Line
        // breaks left at its end are cut off below, since the row already breaks there.
        const char* end = l + 1 < lines ? wrap->lines[l + 1] : start + strlen(start);
        char piece[sizeof(RWinListItem::text)];
        int n = (int)(end - start);
        // A piece longer than a row's text field is cut to fit, with room left for the terminating
        // zero.
        if (n >= (int)sizeof piece) n = (int)sizeof piece - 1;
        if (n < 0) n = 0;
        memcpy(piece, start, (size_t)n);
        piece[n] = 0;
        while (n > 0 && (piece[n - 1] == '\n' || piece[n - 1] == '\r')) piece[--n] = 0;
        int at = (int)rwin_SendMessage(list, RWM_LB_ADDITEM, (int64_t)(intptr_t)piece, 0);
        rwin_SendMessage(list, RWM_LB_SETDATA, at, (int32_t)colour);
    }
}

void ScrollToEnd(RWin* list) {
    int count = (int)rwin_SendMessage(list, RWM_LB_GETCOUNT, 0, 0);
    if (count <= 0) return;
    // The list can only scroll to its selection, so the selection is moved to the last row,
    // scrolled to and put back afterwards.
    int sel = (int)rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0);
    rwin_SendMessage(list, RWM_LB_SETSEL, count - 1, 0);
    rwin_ListScrollToSelection(list);
    rwin_SendMessage(list, RWM_LB_SETSEL, sel, 0);
}

}  // namespace

void c3_FillChatList(RWin* list) {
    if (!Live(list)) return;
    int sel = (int)rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0);
    rwin_SendMessage(list, RWM_LB_CLEAR, 0, 0);
    int alert = sysmsg_GetNewestIndex();
    for (int i = c3_GetMessageLineCount() - 1; i >= 0; i--) {
        const C3MessageLine* line = c3_GetMessageLine(i);
        // Uses the refill rule, so only the alert that is current now is black and the other
        // type-4 lines are blue.
        if (line) AppendWrapped(list, line->text, c3_MessageColour(line->type, line->value, alert, 1));
    }
    ScrollToEnd(list);
    int count = (int)rwin_SendMessage(list, RWM_LB_GETCOUNT, 0, 0);
    // The earlier selection returns if that row still exists. Otherwise the first row is selected,
    // or none (-1) in an empty list. A new width can change the number of rows, so the old index
    // may be out of range.
    rwin_SendMessage(list, RWM_LB_SETSEL, sel >= 0 && sel < count ? sel : (count ? 0 : -1), 0);
}

void c3_FocusChatLine(void) {
    RWin* chat = c3_GetHUDWindow(C3_HUD_CHAT);
    // A hidden chat window must not take the keyboard, so nothing happens unless it is on show.
    if (!chat || !rwin_IsWindowVisible(chat)) return;
    for (int i = 0; i < chat->childCount; i++)
        if (chat->children[i]->kind == RWIN_KIND_EDIT) rwin_SetFocus(chat->children[i]);
}

int c3_ChatLineHasFocus(void) {
    RWin* focus = rwin_GetFocus();
    RWin* chat = c3_GetHUDWindow(C3_HUD_CHAT);
    // Only an edit box placed directly in the chat window counts; focus in any other window gives
    // 0.
    return focus && chat && focus->parent == chat && focus->kind == RWIN_KIND_EDIT;
}

void c3_RefillChatWindow(void) { c3_FillChatList(ChatList()); }

void c3_OnMessageLineAdded(const char* text, int type, int value) {
    RWin* list = ChatList();
    if (Live(list)) {
        // Makes room before adding, by dropping rows from the top until 19 are left. A message
        // that wraps into three rows then brings the list to 22, and the next message trims it
        // back.
        while ((int)rwin_SendMessage(list, RWM_LB_GETCOUNT, 0, 0) >= kChatRows)
            rwin_SendMessage(list, RWM_LB_REMOVEITEM, 0, 0);
        // Uses the rule for added lines, which needs no current alert, so 0 is passed for it. A
        // later refill may give the same line another colour.
        AppendWrapped(list, text, c3_MessageColour(type, value, 0, 0));
        ScrollToEnd(list);
    }
    RWin* chat = c3_GetHUDWindow(C3_HUD_CHAT);
    // With the chat on show its menu button is kept pressed. With the chat hidden the button calls
    // for attention instead, so the player learns that a line has arrived.
    if (chat && rwin_IsWindowVisible(chat)) {
        if (RWin* bar = c3_GetHUDWindow(C3_HUD_MENUBAR))
            if (RWin* button = rwin_GetChildByID(bar, C3_MENU_CHAT)) button->flags |= RWF_PRESSED;
    } else {
        c3_SetMenuBarAttention(C3_MENU_CHAT, 1);
    }
}

namespace {

void LayOutChat(RWin* window) {
    int w = window->width, h = window->height;
    c3_ClampChatSize(&w, &h);
    // The move brings RWM_MOVED and so calls this function again with the clamped size. That size
    // passes unchanged, so the nesting stops there and the inner call places the children.
    if (w != window->width || h != window->height) {
        rwin_MoveWindow(window, window->x, window->y, w, h);  // lays out again
        return;
    }
    int net = c3_IsNetworkGame();
    rwin_MoveChild(window, C3_CHAT_LIST_FRAME_ID, 20, 20, w - 25, h - 70);
    rwin_MoveChild(window, C3_CHAT_CLOSE_ID, w - 12, 3, 9, 9);
    RWin* edit = nullptr;
    for (int i = 0; i < window->childCount; i++)
        if (window->children[i]->kind == RWIN_KIND_EDIT) edit = window->children[i];
    if (edit) {
        // In a network game the edit line starts further right to leave room for the two channel
        // boxes. Both forms end at the same edge: at width 500, 63 + 417 and 20 + 460 both give
        // 480.
        if (net)
            rwin_MoveWindow(edit, 63, h - 40, w - 83, 25);
        else
            rwin_MoveWindow(edit, 20, h - 40, w - 40, 25);
    }
    rwin_MoveChild(window, C3_CHAT_WORLD_ID, 17, h - 37, 20, 20);
    rwin_MoveChild(window, C3_CHAT_TEAM_ID, 40, h - 37, 20, 20);
    rwin_ShowChild(window, C3_CHAT_WORLD_ID, net ? RWIN_SHOW : RWIN_HIDE);
    rwin_ShowChild(window, C3_CHAT_TEAM_ID, net ? RWIN_SHOW : RWIN_HIDE);
}

RWin* ChatEdit(RWin* window) {
    for (int i = 0; i < window->childCount; i++)
        if (window->children[i]->kind == RWIN_KIND_EDIT) return window->children[i];
    return nullptr;
}

}  // namespace

int64_t c3_ChatWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    int64_t r = 0;
    if (HUDShare(C3_HUD_CHAT, window, message, a, b, &r)) return r;
    switch (message) {
    case RWM_CREATE: {
        // The children are created with provisional places; LayOutChat gives them their final ones
        // from the window's size.
        window->backgroundColour = kHalfBlack;
        Child(window, RWIN_KIND_WINDOW, C3_CHAT_LIST_FRAME_ID, RWF_VISIBLE, 20, 20, 475, 30, nullptr,
              c3_ChatListFrameWndProc, 0, 0, kFont);
        RWinDesc d = {};
        d.parent = window;
        d.flags = RWF_VISIBLE;
        d.id = C3_CHAT_EDIT_ID;
        // Enter goes to the parent, and that is how the RWM_CHAR case below gets to send the line.
        d.style = RWIN_ES_ENTERTOPARENT | RWIN_ES_KEEPONESCAPE;
        d.font = kFont;
        d.textColour = kEditText;
        d.backgroundColour = kEditBack;
        d.x = 20;
        d.y = 60;
        d.width = 460;
        d.height = 25;
        RWin* edit = rwin_CreateWindow(RWIN_KIND_EDIT, &d);
        if (edit) {
            edit->width = 460;
            edit->height = 25;
            // The box's length counts the terminating zero.
            rwin_SendMessage(edit, RWM_EDIT_SETMAXLEN, C3_CHAT_LINE_MAX + 1, 0);
        }
        RWin* world = Child(window, RWIN_KIND_CHECKBOX, C3_CHAT_WORLD_ID, 0, 17, 63, 20, 20, "chat_world.tga");
        if (world) rwin_SetTooltip(world, text_GetText(91));
        RWin* team = Child(window, RWIN_KIND_CHECKBOX, C3_CHAT_TEAM_ID, 0, 40, 63, 20, 20, "chat_team.tga");
        if (team) rwin_SetTooltip(team, text_GetText(92));
        // The pair starts on world. The command handling keeps them opposite from here on, so one
        // of them has to be set at the start.
        rwin_SetCheck(window, C3_CHAT_WORLD_ID, 1);
        Child(window, RWIN_KIND_BUTTON, C3_CHAT_CLOSE_ID, RWF_VISIBLE, 488, 3, 9, 9, "ButtonSet_CloseWindow.tga");
        // Must come after all the children have been created: the move brings RWM_MOVED, and
        // LayOutChat then places every child for this size.
        rwin_MoveWindow(window, window->x, window->y, 500, 100);
        break;
    }
    case RWM_MOVED: LayOutChat(window); break;
    case RWM_SHOW:
        if (a == RWIN_SHOW) LayOutChat(window);
        break;
    case RWM_COMMAND:
        switch (a) {
        case C3_CHAT_CLOSE_ID: c3_ToggleHUDWindow(C3_HUD_CHAT); return 1;
        case C3_CHAT_WORLD_ID:
            // The two boxes work as one choice. The box just clicked has already changed, and the
            // other is set to its opposite, so clearing one ticks the other.
            rwin_SetCheck(window, C3_CHAT_TEAM_ID, !rwin_GetCheck(window, C3_CHAT_WORLD_ID));
            return 1;
        case C3_CHAT_TEAM_ID:
            rwin_SetCheck(window, C3_CHAT_WORLD_ID, !rwin_GetCheck(window, C3_CHAT_TEAM_ID));
            return 1;
        default: return 1;
        }
    case RWM_CHAR:
        // Enter in an empty line is answered without sending anything. The line is copied before
        // the edit box is emptied, because the text to send lives in that box.
        if (a == 13) {
            RWin* edit = ChatEdit(window);
            if (edit && edit->text[0]) {
                char line[C3_CHAT_LINE_MAX + 1];
                str_SafeCopy(line, edit->text, sizeof line);
                // The team box counts only in a network game. Elsewhere it is hidden, and the line
                // goes out as ordinary chat.
                int kind = c3_IsNetworkGame() && rwin_GetCheck(window, C3_CHAT_TEAM_ID) ? CONSOLE_MSG_TEAM_CHAT
                                                                                        : CONSOLE_MSG_CHAT;
                rwin_SetWindowText(edit, "");
                console_SendChat(kind, c3_GetLocalTeam(), line);
            }
            return 1;
        }
        break;
    case RWM_USER: window->userValue = (int32_t)a; return 1;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

int64_t c3_ChatListFrameWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: {
        RWinDesc d = {};
        d.parent = window;
        d.flags = RWF_VISIBLE;
        d.id = C3_CHAT_LIST_ID;
        d.width = window->width - 20;
        d.height = window->height;
        d.backgroundColour = kListBack;
        d.textColour = kListText;
        d.font = kFont;
        d.itemColour = ChatItemColour;
        d.selectionDrawer = NoChatSelection;
        RWin* list = rwin_CreateWindow(RWIN_KIND_LISTBOX, &d);
        // The new list takes over the message lines already kept, so messages from before the
        // window existed are shown too.
        c3_FillChatList(list);
        break;
    }
    case RWM_MOVED: {
        RWin* list = rwin_GetChildByID(window, C3_CHAT_LIST_ID);
        // The rows were wrapped for the old width, so a new size needs a full refill. A move that
        // leaves the size alone keeps the rows as they are.
        if (list && (list->width != window->width - 20 || list->height != window->height)) {
            rwin_MoveWindow(list, 0, 0, window->width - 20, window->height);
            c3_FillChatList(list);
        }
        break;
    }
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

// ---------------------------------------------------------------- quest log

namespace {

// The id is the mission string the text came from, or 0 for an entry added by its text alone. The
// kind is one of the C3_QUEST values and picks both the wording and the colour.
struct QuestEntry {
    char text[C3_QUEST_TEXT];
    int32_t id;
    int32_t kind;
};
// The log itself, oldest entry first. It exists apart from its window: the list on screen is
// rebuilt from it by c3_RefillQuestLog after a change, so a change made without a window still
// shows up at a later refill.
struct QuestLog {
    QuestEntry entries[kQuestEntries];
    int count;
};
QuestLog quest;

RWin* QuestWindow(void) { return c3_GetHUDWindow(C3_HUD_QUESTLOG); }

// At 256 entries the first is dropped and the rest move down by one. Entry indexes therefore
// shift, and later updates look entries up by id or text.
void AddEntry(const char* text, int id, int kind) {
    if (quest.count >= kQuestEntries) {
        // The oldest entry gives way.
        memmove(&quest.entries[0], &quest.entries[1], sizeof quest.entries[0] * (kQuestEntries - 1));
        quest.count--;
    }
    QuestEntry& e = quest.entries[quest.count++];
    str_SafeCopy(e.text, text ? text : "", sizeof e.text);
    e.id = id;
    e.kind = kind;
}

// "-more" appends "more" to the last entry, bounded by the entry's size.
int AppendToLast(const char* text) {
    // Answers 0 for a lone "-" or an empty log, and the caller then adds the text as an entry of
    // its own, dash included.
    if (!text || text[0] != '-' || !text[1] || quest.count == 0) return 0;
    QuestEntry& e = quest.entries[quest.count - 1];
    size_t used = strlen(e.text);
    // Writes over the old terminating zero and cuts at the end of the field. When the entry is
    // already full nothing is added, but the text still counts as handled.
    if (used < sizeof e.text - 1) str_SafeCopy(e.text + used, text + 1, sizeof e.text - used);
    return 1;
}

void MarkForAttention(void) {
    RWin* log = QuestWindow();
    // Only a log the player cannot see makes its menu button call for attention.
    if (!log || !rwin_IsWindowVisible(log)) c3_SetMenuBarAttention(C3_MENU_QUESTLOG, 1);
}

void Announce(int textId, const char* text) {
    char line[C3_QUEST_FORMAT];
    // Only the hint text selects the hint wording; any other id is announced as a new quest.
    c3_FormatQuestText(textId == C3_TEXT_QUEST_HINT ? C3_QUEST_HINT : C3_QUEST_NEW, text, line, sizeof line);
    // Duration 0 gives the default of 500 ticks, and type 0 adds an entry instead of replacing
    // one, so several quests can be announced together.
    c3_ShowAnnouncement(line, 0, 0);
}

// Fills a table text's one "%s" with the entry; anything else in the text
// is shown as it stands (the table is data, not a format).
void FillOne(char* out, int size, const char* format, const char* text) {
    const char* at = format ? strstr(format, "%s") : nullptr;
    // A table text without the placeholder is left out, and the entry stands alone.
    if (!at) {
        str_SafeSprintf(out, size, "%s", text);
        return;
    }
    // Prints the part before the placeholder, the entry, and the part after it. For "New: %s!" and
    // "Find" the first part is 5 characters long, which gives "New: Find!".
    str_SafeSprintf(out, size, "%.*s%s%s", (int)(at - format), format, text, at + 2);
}

}  // namespace

void c3_FormatQuestText(int kind, const char* text, char* out, int size) {
    if (!out || size <= 0) return;
    if (!text) text = "";
    int id = 0;
    switch (kind) {
    case C3_QUEST_NEW: id = C3_TEXT_QUEST_NEW; break;
    case C3_QUEST_DONE: id = C3_TEXT_QUEST_DONE; break;
    case C3_QUEST_FAILED: id = C3_TEXT_QUEST_FAILED; break;
    case C3_QUEST_HINT: id = C3_TEXT_QUEST_HINT; break;
    default: break;
    }
    // A kind without a table text, such as a plain line, shows the entry alone with a line break
    // after it.
    if (id)
        FillOne(out, size, text_GetText(id), text);
    else
        str_SafeSprintf(out, size, "%s\n", text);
}

// The item data is the kind that c3_RefillQuestLog stored with each row. The selection is ignored,
// so the selected last row keeps its colour.
uint32_t c3_QuestItemColour(int64_t itemData, int32_t selected) {
    (void)selected;
    switch ((int)itemData) {
    case C3_QUEST_DONE: return 0xFF808080u;
    case C3_QUEST_FAILED: return 0xFFD00000u;
    case C3_QUEST_SEPARATOR: return 0xFFFFFFFFu;
    default: return 0xFF000000u;
    }
}

namespace {
void DrawQuestItem(RWin* list, void* item, uint32_t flags, int64_t data, int32_t x, int32_t y, uint32_t colour,
                   int32_t reserved, int32_t selected) {
    (void)flags;
    (void)reserved;
    (void)selected;
    const RWinListItem* it = (const RWinListItem*)item;
    if (data == C3_QUEST_SEPARATOR) {
        RWin* log = QuestWindow();
        // Child 4 is created hidden and only holds the separator's picture. If the picture is
        // missing, the row stays empty.
        RWin* art = log ? rwin_GetChildByID(log, 4) : nullptr;
        if (!art || !art->bitmap) return;
        // A plain quad at screen points, with the art's own texture: the
        // list has no material that holds it.
        int sx = x, sy = y - 6;
        rwin_WindowToScreen(list, &sx, &sy);
        // The picture is drawn 40 narrower than the child that holds it, so a child 300 wide gives
        // a rule of 260. Its colour is scaled by the list's alpha, so it fades along with the
        // list.
        rwin_DrawBitmap(nullptr, sx, sy, art->width - 40, 16, art->bitmap, rwin_ScaleColour(colour, list->alpha));
        return;
    }
    if (it) rwin_DrawText(list, list->font, it->text, x, y, colour, 0);
}
}  // namespace

void c3_RefillQuestLog(void) {
    RWin* log = QuestWindow();
    RWin* list = log ? rwin_GetChildByID(log, C3_QUEST_DISPLAY_ID) : nullptr;
    // Without the list there is nothing to fill, but the entries stay in the log.
    if (!list) return;
    rwin_SendMessage(list, RWM_LB_CLEAR, 0, 0);
    int wrapWidth = list->width - 25;
    for (int i = 0; i < quest.count; i++) {
        // The separator goes in front of each entry except the first, so three entries give two
        // separators and none at the ends. Its row has no text; DrawQuestItem recognises it by its
        // data.
        if (i > 0) {
            int at = (int)rwin_SendMessage(list, RWM_LB_ADDITEM, (int64_t)(intptr_t) "", 0);
            rwin_SendMessage(list, RWM_LB_SETDATA, at, C3_QUEST_SEPARATOR);
        }
        char text[C3_QUEST_FORMAT];
        c3_FormatQuestText(quest.entries[i].kind, quest.entries[i].text, text, sizeof text);
        const RWinWrapLayout* wrap = rwin_WrapText(list->font, text, wrapWidth > 0 ? wrapWidth : 1, 0);
        int lines = wrap ? wrap->lineCount : 0;
        for (int l = 0; l < lines; l++) {
            const char* start = wrap->lines[l];
            const char* end = l + 1 < lines ? wrap->lines[l + 1] : start + strlen(start);
            char piece[sizeof(RWinListItem::text)];
            int n = (int)(end - start);
            if (n >= (int)sizeof piece) n = (int)sizeof piece - 1;
            memcpy(piece, start, (size_t)n);
            piece[n] = 0;
            while (n > 0 && (piece[n - 1] == '\n' || piece[n - 1] == '\r')) piece[--n] = 0;
            int at = (int)rwin_SendMessage(list, RWM_LB_ADDITEM, (int64_t)(intptr_t)piece, 0);
            // Every row of a wrapped entry carries the entry's kind, so a finished quest changes
            // colour as a whole.
            rwin_SendMessage(list, RWM_LB_SETDATA, at, quest.entries[i].kind);
        }
    }
    int count = (int)rwin_SendMessage(list, RWM_LB_GETCOUNT, 0, 0);
    // Selects the last row, which belongs to the newest entry.
    if (count > 0) rwin_SendMessage(list, RWM_LB_SETSEL, count - 1, 0);
}

void c3_ClearQuestLog(void) {
    quest = {};
    c3_RefillQuestLog();
}

int c3_GetQuestEntryCount(void) { return quest.count; }
// Either output may be null. The text points into the log itself, so the next added or dropped
// entry can change what it shows.
int c3_GetQuestEntry(int index, const char** text, int* kind) {
    if (index < 0 || index >= quest.count) return 0;
    if (text) *text = quest.entries[index].text;
    if (kind) *kind = quest.entries[index].kind;
    return 1;
}

void c3_AddQuestEntry(int id, int kind, int addNew) {
    MarkForAttention();
    const char* text = mission_GetString(id);
    if (!text) text = "";
    // With this switch on, each quest event is also written to the error output, with its kind,
    // string id and text.
    if (envswitch_IsOn("ORU_TRACE_QUESTS", nullptr)) {
        const char* what = kind == C3_QUEST_NEW      ? "new"
                           : kind == C3_QUEST_HINT   ? "hint"
                           : kind == C3_QUEST_DONE   ? "done"
                           : kind == C3_QUEST_FAILED ? "failed"
                                                     : "line";
        fprintf(stderr, "quest %s %d \"%s\"\n", what, id, text);
    }
    switch (kind) {
    case C3_QUEST_NEW:
        Announce(C3_TEXT_QUEST_NEW, text);
        AddEntry(text, id, C3_QUEST_NEW);
        break;
    case C3_QUEST_HINT:
        Announce(C3_TEXT_QUEST_HINT, text);
        AddEntry(text, id, C3_QUEST_HINT);
        break;
    case C3_QUEST_DONE:
    case C3_QUEST_FAILED:
        // With addNew the entry is appended already finished, as a restore needs. Without it,
        // every entry with this id changes kind where it stands and no row is added; if none has
        // the id, the log stays the same.
        if (addNew) {
            AddEntry(text, id, kind);
        } else {
            for (int i = 0; i < quest.count; i++)
                if (quest.entries[i].id == id) quest.entries[i].kind = kind;
        }
        break;
    default:
        // Plain lines are neither announced nor given a heading. One that starts with "-"
        // continues the last entry instead of starting another.
        if (!AppendToLast(text)) AddEntry(text, id, kind);
        break;
    }
    c3_RefillQuestLog();
}

void c3_AddQuestText(const char* text, int kind) {
    if (!text) return;
    if (kind == C3_QUEST_DONE || kind == C3_QUEST_FAILED) {
        // Stored texts were cut to this length when they were added. The search text is cut the
        // same way, or a long one would not match its own entry.
        char bounded[C3_QUEST_TEXT];
        str_SafeCopy(bounded, text, sizeof bounded);
        for (int i = 0; i < quest.count; i++)
            if (strcmp(quest.entries[i].text, bounded) == 0) quest.entries[i].kind = kind;
    } else if (!AppendToLast(text)) {
        // Id 0 marks an entry that has no mission string, so c3_GetQuestLog leaves it out.
        AddEntry(text, 0, kind);
    }
    c3_RefillQuestLog();
}

void c3_RestoreQuestLog(const MapQuestEntry* entries, int count) {
    // The log is emptied even if nothing can be restored after it. The entries are then added with
    // addNew set, because a finished quest has no earlier entry left to mark.
    c3_ClearQuestLog();
    if (!QuestWindow() || !entries) return;
    for (int i = 0; i < count; i++) c3_AddQuestEntry(entries[i].stringId, entries[i].state, 1);
}

int c3_GetQuestLog(MapQuestEntry* entries, int capacity) {
    int n = 0;
    for (int i = 0; entries && i < quest.count && n < capacity; i++) {
        const QuestEntry& e = quest.entries[i];
        // The saved form holds the id in 16 bits and 0 means none, so only 1 to 65,535 can be
        // written. Skipped entries take no place, and n counts just those written.
        if (e.id <= 0 || e.id > 0xFFFF) continue;
        entries[n].stringId = (uint16_t)e.id;
        entries[n].state = (uint16_t)e.kind;
        n++;
    }
    return n;
}

void c3_OnQuestEvent(int event, int team, int id) {
    // Team 0 addresses every player; an event for any other team but the local one is ignored.
    if (team != 0 && team != c3_GetLocalTeam()) return;
    switch (event) {
    case 8:
        c3_AddQuestEntry(id, C3_QUEST_NEW, 0);
        // New quests and hints also play a sound, except in the tutorial. Done and failed ones
        // change the log without it.
        if (!mission_IsTutorial()) sound_PlayGameMessage(kGameMessageQuest);
        break;
    case 9: c3_AddQuestEntry(id, C3_QUEST_DONE, 0); break;
    case 10: c3_AddQuestEntry(id, C3_QUEST_FAILED, 0); break;
    case 11:
        c3_AddQuestEntry(id, C3_QUEST_HINT, 0);
        if (!mission_IsTutorial()) sound_PlayGameMessage(kGameMessageQuest);
        break;
    default: break;
    }
}

int64_t c3_QuestLogWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    int64_t r = 0;
    if (HUDShare(C3_HUD_QUESTLOG, window, message, a, b, &r)) return r;
    switch (message) {
    case RWM_CREATE: {
        window->backgroundColour = kHalfBlack;
        Child(window, RWIN_KIND_BUTTON, C3_QUEST_CLOSE_ID, RWF_VISIBLE, 288, 3, 9, 9, "ButtonSet_CloseWindow.tga");
        RWinDesc d = {};
        d.parent = window;
        d.flags = RWF_VISIBLE;
        d.id = C3_QUEST_DISPLAY_ID;
        d.x = 20;
        d.y = 20;
        d.width = window->width - 40;
        d.height = window->height - 40;
        d.textColour = kListText;
        d.backgroundColour = kListBack;
        d.font = kFont;
        d.itemColour = c3_QuestItemColour;
        d.itemDrawer = DrawQuestItem;
        rwin_CreateWindow(RWIN_KIND_LISTBOX, &d);
        RWin* entries =
            Child(window, RWIN_KIND_LISTBOX, C3_QUEST_ENTRIES_ID, 0, 4, 45, 285, 140, nullptr, nullptr, 0, 0, kFont);
        if (entries) entries->globalId = 118;
        // Kept hidden, because only its picture is wanted: DrawQuestItem uses it for the
        // separators between entries.
        Child(window, RWIN_KIND_WINDOW, 4, 0, 0, 0, 300, 16, "quest_log_art.tga");
        break;
    }
    case RWM_COMMAND:
        if (a == C3_QUEST_CLOSE_ID) c3_ToggleHUDWindow(C3_HUD_QUESTLOG);
        return 1;
    case RWM_USER: window->userValue = (int32_t)a; return 1;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

// ---------------------------------------------------------------- alliance

namespace {
constexpr int kAllianceClose = 5;
// Team t has the checkbox with id 7 + t, and the command handling subtracts 7 to get the team
// back.
constexpr int kFirstCheck = 7;
constexpr uint32_t kTitleColour = 0xFFF0F000u;
constexpr uint32_t kAlliancesLocked = 0x2;

// The check icon of a team that calls the local team its ally, held while
// the window lives.
struct AllianceWindow {
    RWinBitmapSlot* check;
};
AllianceWindow alliance;

int AlliancesLocked(void) {
    const MissionSetup* setup = missionsetup_Get();
    // Without a mission setup alliances count as open.
    return setup && (setup->flags & kAlliancesLocked) != 0;
}
}  // namespace

int c3_IsTeamInPlay(int team) {
    const TeamRecord* t = teammgr_GetTeam(team);
    // A team that has been eliminated stays in use, so both conditions are needed.
    return t && (t->attributes & TEAM_ATTR_IN_USE) && !t->eliminated;
}

void c3_DrawTeamItem(RWin* list, void* item, uint32_t itemFlags, int64_t itemData, int32_t x, int32_t y,
                     uint32_t colour, int32_t reserved, int32_t selected) {
    (void)itemFlags;
    (void)reserved;
    (void)selected;
    const RWinListItem* it = (const RWinListItem*)item;
    if (!list || !it) return;
    int team = (int)itemData;
    int side = 12;
    // The square takes the team's colour, made opaque first because only the colour part comes
    // from the team, and then scaled by the list's alpha so it fades with the window.
    rwin_DrawBitmap(list, x, y + 1, side, side, nullptr,
                    rwin_ScaleColour(teammgr_GetTeamColor(team) | 0xFF000000u, list->alpha));
    rwin_DrawText(list, list->font, it->text, x + side + 4, y, colour, list->textFlags);
    // The local team's row gets a white outline.
    if (team == c3_GetLocalTeam())
        rwin_DrawRectOutline(list, x - 1, y, list->width - x, side + 2, rwin_ScaleColour(0xFFFFFFFFu, list->alpha));
}

void c3_FillTeamList(RWin* list) {
    if (!Live(list)) return;
    list->itemDrawer = c3_DrawTeamItem;
    rwin_SendMessage(list, RWM_LB_CLEAR, 0, 0);
    for (int team = 0; team < TEAM_COUNT; team++) {
        if (!c3_IsTeamInPlay(team)) continue;
        int at = (int)rwin_SendMessage(list, RWM_LB_ADDITEM, (int64_t)(intptr_t)teammgr_GetTeamName(team), 0);
        // Teams not in play are skipped, so a row's index is not its team number. Each row carries
        // the team as its data, and the selection below is made by that data.
        rwin_SendMessage(list, RWM_LB_SETDATA, at, team);
    }
    rwin_SendMessage(list, RWM_LB_SELECTBYDATA, c3_GetLocalTeam(), 0);
}

// The alliance window has no team list (child 6); the refresh finds none
// and leaves the window as it is.
void c3_RefreshAllianceTeams(void) {
    if (!c3_IsNetworkGame()) return;
    RWin* w = c3_GetHUDWindow(C3_HUD_ALLIANCE);
    RWin* list = w ? rwin_GetChildByID(w, 6) : nullptr;
    if (list && list->kind == RWIN_KIND_LISTBOX) c3_FillTeamList(list);
}

int64_t c3_GetSelectedListData(RWin* list) {
    if (!Live(list)) return 0;
    int sel = (int)rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0);
    // No selection also gives 0, so a caller cannot tell it from a row whose data is 0.
    return sel < 0 ? 0 : rwin_SendMessage(list, RWM_LB_GETDATA, sel, 0);
}

namespace {
void DrawAlliance(RWin* window) {
    rwin_DrawWrappedText(window, 2, text_GetText(1697), 190, 55, 70, 100, kTitleColour, 0);
    rwin_DrawWrappedText(window, 2, text_GetText(1698), 250, 55, 70, 100, kTitleColour, 0);
    const MissionSetup* setup = missionsetup_Get();
    if (setup) {
        // The names of the victory conditions follow one another in the mission strings from 352
        // on: condition 2 reads string 354.
        const char* name = mission_GetString(352 + setup->victoryCondition);
        rwin_DrawText(window, 2, name ? name : "", window->width / 2, 15, kTitleColour, RWIN_TEXT_CENTRE);
    }
    if (AlliancesLocked())
        rwin_DrawText(window, 2, text_GetText(1764), window->width / 2, 35, kTitleColour, RWIN_TEXT_CENTRE);
    int local = c3_GetLocalTeam();
    // The row moves on only for teams in play, so the lines close up: with teams 1 and 3 in play
    // they stand at 80 and 112. Each checkbox is moved to its team's line in the same pass.
    int row = 80;
    for (int team = 0; team < TEAM_COUNT; team++) {
        RWin* box = rwin_GetChildByID(window, kFirstCheck + team);
        if (!c3_IsTeamInPlay(team)) {
            if (box) rwin_ShowWindow(box, RWIN_HIDE);
            continue;
        }
        rwin_DrawBitmap(window, 20, row, 24, 24, nullptr, teammgr_GetTeamColor(team) | 0xFF000000u);
        rwin_DrawText(window, 2, teammgr_GetTeamName(team), 52, row, 0xFFFFFFFFu, 0);
        if (box) {
            rwin_MoveWindow(box, 200, row, box->width, box->height);
            // A player has no alliance to set with their own team, so that box is hidden.
            rwin_ShowWindow(box, team == local ? RWIN_HIDE : RWIN_SHOW);
        }
        // The icon shows how the other team regards the local one, while the checkbox shows the
        // local team's own stance. The two can differ when only one side has allied.
        if (team != local && teammgr_GetRelation(team, local) >= ATTITUDE_ALLIED && alliance.check) {
            int sx = 260, sy = row;
            rwin_WindowToScreen(window, &sx, &sy);
            rwin_DrawBitmap(nullptr, sx, sy, 32, 32, alliance.check, rwin_ScaleColour(0xFFFFFFFFu, window->alpha));
        }
        row += 32;
    }
}
}  // namespace

int64_t c3_AllianceWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    int64_t r = 0;
    if (HUDShare(C3_HUD_ALLIANCE, window, message, a, b, &r)) return r;
    switch (message) {
    case RWM_CREATE:
        alliance.check = rwin_LoadBitmapSlot("icon_check.tga", nullptr, 0, 0);
        Child(window, RWIN_KIND_BUTTON, kAllianceClose, RWF_VISIBLE, window->width - 12, 3, 9, 9,
              "ButtonSet_CloseWindow.tga");
        for (int team = 0; team < TEAM_COUNT; team++)
            Child(window, RWIN_KIND_CHECKBOX, kFirstCheck + team, 0, 200, 65 + 32 * team, 20, 20,
                  "interface_checkbox_black.tga");
        break;
    case RWM_DRAW: {
        // The default drawing goes first, so the names, squares and icons land on top of the
        // background.
        int64_t drawn = rwin_DefWindowProc(window, message, a, b);
        DrawAlliance(window);
        return drawn;
    }
    case RWM_SHOW:
        if (a == RWIN_SHOW) {
            int local = c3_GetLocalTeam();
            for (int team = 0; team < TEAM_COUNT; team++) {
                // Any relation other than hostile ticks the box. The boxes are brought up to date
                // only when the window is shown, not while it stays open.
                rwin_SetCheck(window, kFirstCheck + team, teammgr_GetRelation(local, team) != ATTITUDE_HOSTILE);
                rwin_EnableWindow(rwin_GetChildByID(window, kFirstCheck + team), !AlliancesLocked());
            }
        }
        break;
    case RWM_COMMAND:
        if (a == kAllianceClose) {
            // The lock is tested again here, although the boxes are disabled when the window is
            // shown with alliances locked.
            c3_ToggleHUDWindow(C3_HUD_ALLIANCE);
        } else if (a >= kFirstCheck && a < kFirstCheck + TEAM_COUNT && !AlliancesLocked()) {
            int team = (int)a - kFirstCheck;
            // The box already has its new state, so ticked asks for an alliance and cleared asks
            // for hostility. There is no way to ask for anything between.
            c3_RequestAlliance(team, rwin_GetCheck(window, (int)a) ? ATTITUDE_ALLIED : ATTITUDE_HOSTILE);
        }
        return 1;
    case RWM_DESTROY:
        // Undoes the load made at creation. The pointer is cleared so that a later draw finds no
        // icon instead of a freed one.
        if (alliance.check) rwin_FreeBitmapSlot(alliance.check);
        alliance.check = nullptr;
        break;
    case RWM_USER: window->userValue = (int32_t)a; return 1;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

// ---------------------------------------------------------------- hero panel

namespace {

// In the table below, slots 0 to 2 are the portraits, 3 to 5 the health bars under them, 6 the
// close button and 7 the layout button. Positions are relative to the panel.
struct Rect {
    int x, y, w, h;
};
// Child rectangles by layout slot, vertical then horizontal.
constexpr Rect kHeroRects[2][8] = {
    {{18, 21, 32, 32},
     {18, 66, 32, 32},
     {18, 111, 32, 32},
     {19, 55, 30, 3},
     {19, 100, 30, 3},
     {19, 145, 30, 3},
     {56, 4, 9, 9},
     {6, 6, 9, 9}},
    {{18, 24, 32, 32},
     {52, 24, 32, 32},
     {86, 24, 32, 32},
     {19, 58, 30, 3},
     {53, 58, 30, 3},
     {87, 58, 30, 3},
     {124, 3, 9, 9},
     {6, 6, 9, 9}},
};
const char* const kHeroFrame[2] = {"Kest-Knight_Vertical3_Frame.tga", "Kest-Knight_Horizontal3_Frame.tga"};
const char* const kHeroBack[2] = {"Kest-Knight_Vertical3_BG.tga", "Kest-Knight_Horizontal3_BG.tga"};
// Width and height of the panel, in the same layout order as the rectangles: vertical first, then
// horizontal.
constexpr int kHeroSizes[2][2] = {{68, 169}, {136, 84}};
constexpr int kHeroListed = 14;

// The children that move when the layout changes, each with its slot in kHeroRects. The slot is
// stored beside the child because a child that could not be created is skipped, and then the index
// no longer matches the slot.
struct HeroPanel {
    RWin* children[kHeroListed];
    int slots[kHeroListed];
    int count;
};
HeroPanel hero;

void ListChild(RWin* child, int slot) {
    if (!child || hero.count >= kHeroListed) return;
    hero.children[hero.count] = child;
    hero.slots[hero.count] = slot;
    hero.count++;
}

int Layout(void) {
    HUDWindowSlot* s = c3_GetHUDSlot(C3_HUD_HEROPANEL);
    // Only a state value of 1 means horizontal; a missing slot or another value gives vertical.
    return s && s->stateValue == 1 ? 1 : 0;
}

void ApplyHeroLayout(RWin* window, int layout, int fromPlacing) {
    layout = layout ? 1 : 0;
    // The HUD reads the layout back from the window when it captures it.
    window->userValue = layout;
    rwin_SetBitmap(window, kHeroFrame[layout], 0, 0);
    // Set directly before the background is moved, because the background takes its size from
    // these fields.
    window->width = kHeroSizes[layout][0];
    window->height = kHeroSizes[layout][1];
    if (RWin* back = rwin_GetChildByID(window, C3_HERO_BG_ID)) {
        rwin_SetBitmap(back, kHeroBack[layout], 0, 0);
        rwin_MoveWindow(back, 0, 0, window->width, window->height);
    }
    for (int i = 0; i < hero.count; i++) {
        // A listed child may have been destroyed or may belong to an earlier panel, so only live
        // children of this window are moved.
        if (!Live(hero.children[i]) || hero.children[i]->parent != window) continue;
        const Rect& r = kHeroRects[layout][hero.slots[i]];
        rwin_MoveWindow(hero.children[i], r.x, r.y, r.w, r.h);
    }
    rwin_MoveWindow(window, window->x, window->y, kHeroSizes[layout][0], kHeroSizes[layout][1]);
    // A switch by the player changes the panel's size, so it is snapped into place again. When the
    // HUD is placing the window itself, this is left out.
    if (!fromPlacing) c3_SnapHUDWindow(C3_HUD_HEROPANEL);
}

int HealthPercent(const DCB* d) {
    int max = dcbs_GetMaxHitPoints(d);
    if (max <= 0 || !d->extra) return 0;
    int hp = d->extra->hitPoints;
    // Rounds down and stays within 0 to 100: 45 of 120 gives 37. A very low value can give 0 while
    // the member is still alive, as 1 of 500 does.
    return hp <= 0 ? 0 : hp >= max ? 100 : hp * 100 / max;
}

}  // namespace

// The ids are those of the portrait windows, so a portrait finds its member from its own id. A
// member that is absent or freed gives null.
DCB* c3_GetHeroPanelMember(int id) {
    switch (id) {
    case 1: return LiveRecord(c3_GetKestDCB());
    case 2: return LiveRecord(c3_GetKnight(0));
    case 3: return LiveRecord(c3_GetKnight(1));
    default: return nullptr;
    }
}

int64_t c3_HeroPanelWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    int64_t r = 0;
    if (HUDShare(C3_HUD_HEROPANEL, window, message, a, b, &r)) return r;
    switch (message) {
    case RWM_CREATE: {
        // Starts the list afresh, because the pointers from an earlier panel do not belong to this
        // one.
        hero = {};
        window->alpha = 255;
        int layout = Layout();
        const Rect* rects = kHeroRects[layout];
        Child(window, RWIN_KIND_WINDOW, C3_HERO_BG_ID, RWF_VISIBLE | RWF_MOUSETRANSPARENT, 0, 0, window->width,
              window->height, kHeroBack[layout]);
        for (int i = 0; i < 3; i++)
            ListChild(Child(window, RWIN_KIND_WINDOW, 1 + i, RWF_VISIBLE | RWF_DBLCLKS, rects[i].x, rects[i].y,
                            rects[i].w, rects[i].h, nullptr, c3_HeroPortraitWndProc),
                      i);
        // These windows are created without the visible flag; the bars that the player sees are
        // painted in the RWM_DRAW case at the same rectangles.
        for (int i = 0; i < 3; i++)
            ListChild(Child(window, RWIN_KIND_WINDOW, 13 + i, 0, rects[3 + i].x, rects[3 + i].y, rects[3 + i].w,
                            rects[3 + i].h, nullptr),
                      3 + i);
        ListChild(Child(window, RWIN_KIND_BUTTON, C3_HERO_CLOSE_ID, RWF_VISIBLE, rects[6].x, rects[6].y, 9, 9,
                        "ButtonSet_CloseWindow.tga"),
                  6);
        // The layout button shares id 13 with the first health bar; the
        // button's command is what tells them apart.
        ListChild(Child(window, RWIN_KIND_BUTTON, C3_HERO_LAYOUT_ID, RWF_VISIBLE, rects[7].x, rects[7].y, 9, 9,
                        "frame_gem_button.tga"),
                  7);
        break;
    }
    case C3_HERO_LAYOUT_MESSAGE: ApplyHeroLayout(window, (int)a, (int)b); return 1;
    case RWM_COMMAND:
        if (a == C3_HERO_CLOSE_ID) {
            c3_ToggleHUDWindow(C3_HUD_HEROPANEL);
        } else if (a == C3_HERO_LAYOUT_ID && !playerprofile_IsHUDLocked()) {
            HUDWindowSlot* s = c3_GetHUDSlot(C3_HUD_HEROPANEL);
            if (s) {
                s->stateValue = s->stateValue ? 0 : 1;
                ApplyHeroLayout(window, s->stateValue, 0);
            }
        }
        return 1;
    case RWM_SHOW:
        for (int i = 0; i < hero.count; i++)
            if (Live(hero.children[i]) && hero.children[i]->kind != RWIN_KIND_WINDOW)
                rwin_SendMessage(hero.children[i], RWM_SHOW, a, b);
        for (int id = 1; id <= 3; id++) c3_SetHeroPortraitIcon(rwin_GetChildByID(window, id));
        break;
    case RWM_DRAW: {
        int64_t drawn = rwin_DefWindowProc(window, message, a, b);
        // The bars use the rectangles of the current layout, so they stay under their portraits
        // after a switch.
        const Rect* rects = kHeroRects[Layout()];
        for (int i = 0; i < 3; i++) {
            DCB* member = c3_GetHeroPanelMember(1 + i);
            if (!member) continue;
            const Rect& bar = rects[3 + i];
            // The length follows the health, rounded down: 37 percent of 30 gives 11. From 3
            // percent down the result is 0 and nothing is drawn.
            int w = bar.w * HealthPercent(member) / 100;
            if (w > 0)
                rwin_DrawBitmap(window, bar.x, bar.y, w, bar.h, nullptr, rwin_ScaleColour(0xFFFF0000u, window->alpha));
        }
        return drawn;
    }
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

/*
c3_SetHeroPortraitIcon

A member's picture is the texture cache's "KKIcon__<icon>"; the first time it
is read from "textures\interface\Icon__<icon>_32.tga" in the format of the
window's bitmap owner and added to the cache under that name, so the three
portraits and every later refresh share one load. A name that is not a plain
file name, or a failed load, paints the portrait green.
*/
void c3_SetHeroPortraitIcon(RWin* portrait) {
    if (!Live(portrait)) return;
    DCB* member = c3_GetHeroPanelMember(portrait->id);
    // An empty place loses its old picture and its background colour, so the green used for a
    // failed load does not stay behind.
    if (!member || !member->def) {
        rwin_SetBitmapTexture(portrait, nullptr);
        portrait->backgroundColour = 0;
        return;
    }
    char file[RWIN_FILE_NAME_SIZE], key[TMTEXTURE_NAME_SIZE];
    str_SafeSprintf(file, sizeof file, "Icon__%s_32.tga", member->def->iconname);
    str_SafeSprintf(key, sizeof key, "KKIcon__%s", member->def->iconname);
    TmTexture* texture = nullptr;
    if (c3main_IsPlainFileName(file)) {
        texture = texturemgr_FindTexture(key);
        if (!texture) {
            RWin* owner = rwin_FindBitmapOwner(portrait);
            TmTexture* format = owner && owner->bitmap ? owner->bitmap->texture : nullptr;
            const DeviceLayerState* d3d = d3d_GetData();
            char path[RWIN_FILE_NAME_SIZE + 32];
            str_SafeSprintf(path, sizeof path, "textures\\interface\\%s", file);
            if (d3d && d3d->device) texture = tmtexture_LoadFromFile(d3d->device, path, 0, 0, format, 0, nullptr);
            if (texture) {
                // The name must be set before the texture is added, because the next portrait
                // looks for it in the cache under this key.
                str_SafeCopy(texture->name, key, sizeof texture->name);
                texturemgr_AddTexture(texture);
            }
        }
    }
    if (!texture) {
        rwin_SetBitmapTexture(portrait, nullptr);
        portrait->backgroundColour = 0xFF00FF00u;
        return;
    }
    portrait->backgroundColour = 0;
    rwin_SetBitmapTexture(portrait, texture);
    // Comes after the portrait has been given the texture, and applies both to one found in the
    // cache and to one just loaded.
    tmtexture_Release(texture);
}

int64_t c3_HeroPortraitWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    // Looked up again for each message, since the member can come and go while the panel stays
    // open. It may be null, and the cases below test for that.
    DCB* member = c3_GetHeroPanelMember(window->id);
    switch (message) {
    case RWM_LBUTTONDBLCLK:
        // A double click selects the member unless it is dying, then carries on as a single click
        // does, so it also centres the camera and sets the panel focus.
        if (member && !(member->flags & DCBF_DYING)) c3_SetSelection(&member, 1);
        [[fallthrough]];
    case RWM_LBUTTONDOWN:
        if (!member) return 1;
        // While a command is waiting for a target, the portrait stands in for the member on the
        // map: the member becomes the target and the click is applied at its cell. The shift drops
        // the fraction, so 688,128 gives cell 10.
        if (message == RWM_LBUTTONDOWN && c3_GetCursorMode() == C3_MODE_TARGETING) {
            c3_SetTargetingTarget(member);
            int x = (int)(member->x >> 16), y = (int)(member->y >> 16);
            c3_ApplyCursorClick(0, c3_PackPoint(x, y), 1);
        } else {
            c3_CenterCameraOn(member, (float)member->x / 65536.0f, (float)member->y / 65536.0f);
        }
        c3_SetPanelFocus(member);
        return 1;
    case RWM_RBUTTONDOWN:
        // The member itself is the target, so the cell is passed as 0, 0. Holding shift queues the
        // order.
        if (member) c3_IssueDefaultCommand(0, 0, (a & C3_BUTTON_SHIFT) != 0, member);
        return 1;
    case RWM_DRAW: {
        int64_t drawn = rwin_DefWindowProc(window, message, a, b);
        // Drawn after the picture so that the outline lies on top; it marks the member the command
        // panel is showing.
        if (member && member == c3_GetPanelFocus())
            rwin_DrawRectOutline(window, 0, 0, window->width, window->height,
                                 rwin_ScaleColour(0xFFFFFF00u, window->alpha));
        return drawn;
    }
    case C3_HERO_REFRESH_MESSAGE: c3_SetHeroPortraitIcon(window); return 1;
    case RWM_SHOW:
        if (a == RWIN_SHOW) c3_SetHeroPortraitIcon(window);
        break;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}
