// The HUD windows drawn on the OpenGL back end in a real window (a private
// Xvfb when there is no display) with the demo data set's pictures, read back
// pixel by pixel: the menu bar's decoration below it at the top and above it
// at the bottom, the quest log's separator strip between two entries, the
// alliance window's team rows with their colour squares and check icon, a
// one-line chat list without a selection band, the chat line's white text,
// and a menu button's attention; a pad button's tooltip with its title in the
// title colour.
#include <gtest/gtest.h>

#include <filesystem>

#include "game/play/missionend.h"
#include "game/play/missionsetup.h"
#include "game/sim/teammgr.h"
#include "game/ui/c3.h"
#include "game/ui/c3hud.h"
#include "game/ui/c3main.h"
#include "game/ui/c3menu.h"
#include "game/ui/c3show.h"
#include "game/ui/c3windows.h"
#include "game/ui/endpopup.h"
#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinlist.h"
#include "game/ui/rwinutil.h"
#include "shared/data/desc.h"
#include "shared/data/playerprofile.h"
#include "shared/render/render_fixture.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

class C3HudGL : public rendertest::DemoGLDevice {
protected:
    C3HudGL() : DemoGLDevice("oru_c3hud_gl", "hud pixels", kWidth, kHeight) {}

    void SetUp() override {
        DemoGLDevice::SetUp();
        if (!started) return;
        for (ProfileHUDLayout& h : playerprofile_GetCurrent()->hud) h = {};
        playerprofile_SetHUDLocked(0);
        ASSERT_EQ(rwin_Init(), 1);
        toolkit = true;
        RWinDesc root = {};
        ASSERT_EQ(rwin_CreateMainWindow(nullptr, &root), 1);
        rwin_HandleWindowsMessage(WM_SIZE, 0, (LPARAM)((kHeight << 16) | kWidth));
        SetMissionType(2);
        ASSERT_TRUE(c3_Init());
        interface = true;
        c3_SetLocalPlayer(0, 1, 1);
        c3_SetHUDMode(1);
        rwin_ShowWindow(c3_GetRootWindow(), RWIN_SHOW);
        c3_ClearQuestLog();
    }

    void TearDown() override {
        if (interface) c3_Shutdown();
        if (toolkit) rwin_Shutdown();
        SetMissionType(2);
        DemoGLDevice::TearDown();
    }

    static void SetMissionType(int type) {
        MissionSetup s = *missionsetup_Get();
        s.missiontype = type;
        missionsetup_Set(&s);
    }

    void DrawFrame() {
        DemoGLDevice::DrawFrame([] { ASSERT_EQ(rwin_DrawAll(), 1); });
    }

    // Whether the pixel is the screen's clear colour (nothing drawn there).
    bool Cleared(int x, int y) { return Pixel(x, y) == 0u; }

    // Whether the pixel is near one of a picture's two colours (0xRRGGBB).
    bool Either(int x, int y, uint32_t a, uint32_t b) {
        uint32_t p = Pixel(x, y);
        return rendertest::Near(p, a, 24) || rendertest::Near(p, b, 24);
    }

    static RWin* W(int slot) { return c3_GetHUDWindow(slot); }
    // A window and its children drawn at full strength.
    static void Opaque(RWin* w) {
        w->alpha = 255;
        for (int i = 0; i < w->childCount; i++) Opaque(w->children[i]);
    }
    // Every HUD window but the menu bar hidden, so a test sees its own alone.
    static void HideOthers() {
        for (int slot = 1; slot < C3_HUD_MENUBAR; slot++)
            if (RWin* w = W(slot)) rwin_ShowWindow(w, RWIN_HIDE);
    }

    bool toolkit = false, interface = false;
};

// The decoration hangs off the bar: gui_headbar2.tga (0x2A1C0C, 0x5A3E1E)
// stretched over the bar's width and gui_headbar.tga (0x3A2A14, 0x8C6C3C)
// centred on it, below the bar at the top of the view and mirrored above it
// once the bar is docked at the bottom; the other side stays clear.
TEST_F(C3HudGL, TheMenuBarsDecorationHangsBelowAtTheTopAndAboveAtTheBottom) {
    RWin* bar = W(C3_HUD_MENUBAR);
    ASSERT_NE(bar, nullptr);
    HideOthers();
    rwin_ShowWindow(bar, RWIN_SHOW);
    struct Case {
        const char* where;
        int barY;
    } cases[] = {{"top", 0}, {"bottom", kHeight - C3_MENU_BAR_HEIGHT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        rwin_MoveWindow(bar, 0, c.barY, bar->width, bar->height);
        ASSERT_EQ(bar->y, c.barY);
        DrawFrame();
        int hung = c.barY == 0 ? bar->y + bar->height + 1 : bar->y - 2;
        int clear = c.barY == 0 ? kHeight - C3_MENU_BAR_HEIGHT - 2 : C3_MENU_BAR_HEIGHT + 1;
        EXPECT_TRUE(Either(40, hung, 0x2A1C0C, 0x5A3E1E)) << std::hex << Pixel(40, hung);
        EXPECT_TRUE(Either(kWidth / 2, hung, 0x3A2A14, 0x8C6C3C)) << std::hex << Pixel(kWidth / 2, hung);
        EXPECT_TRUE(Cleared(40, clear)) << std::hex << Pixel(40, clear);
        EXPECT_TRUE(Cleared(kWidth / 2, clear)) << std::hex << Pixel(kWidth / 2, clear);
    }
}

// The quest log's display list holds "First", a separator item and
// "Second": the separator draws quest_log_art.tga (0x3A2A14, 0xC8A060) as a
// strip 16 high from 6 pixels above its row, over the list's own ground.
TEST_F(C3HudGL, TheQuestLogDrawsItsSeparatorArtBetweenEntries) {
    HideOthers();
    c3_AddQuestText("First", C3_QUEST_PLAIN);
    c3_AddQuestText("Second", C3_QUEST_PLAIN);
    c3_ToggleHUDWindow(C3_HUD_QUESTLOG);
    RWin* log = W(C3_HUD_QUESTLOG);
    ASSERT_TRUE(rwin_IsWindowVisible(log));
    Opaque(log);
    RWin* list = rwin_GetChildByID(log, C3_QUEST_DISPLAY_ID);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(rwin_SendMessage(list, RWM_LB_GETCOUNT, 0, 0), 3);
    ASSERT_EQ(rwin_SendMessage(list, RWM_LB_GETDATA, 1, 0), C3_QUEST_SEPARATOR);
    rwin_SendMessage(list, RWM_LB_SETSEL, -1, 0);
    int32_t row = 0;
    rwin_GetTextSize(list->font, "A", nullptr, &row);
    ASSERT_GT(row, 6);
    DrawFrame();
    int x = 0, y = 0;
    rwin_WindowToScreen(list, &x, &y);
    int mid = x + 2 + 130;  // halfway along the 260-pixel strip
    EXPECT_TRUE(Either(mid, y + row + 2, 0x3A2A14, 0xC8A060))
        << "the separator's row" << std::hex << Pixel(mid, y + row + 2);
    EXPECT_TRUE(Either(mid, y + row - 4, 0x3A2A14, 0xC8A060))
        << "6 pixels above it" << std::hex << Pixel(mid, y + row - 4);
    // Below the strip and below the last entry the list's own ground shows,
    // as it does with no entries at all.
    const uint32_t belowStrip = Pixel(mid, y + row + 14), belowLast = Pixel(mid, y + 3 * row - 2);
    rwin_SendMessage(list, RWM_LB_CLEAR, 0, 0);
    DrawFrame();
    EXPECT_EQ(belowStrip, Pixel(mid, y + row + 14)) << "below the strip" << std::hex << belowStrip;
    EXPECT_EQ(belowLast, Pixel(mid, y + 3 * row - 2)) << "below the last entry" << std::hex << belowLast;
}

// In a network game the alliance window shows a row per team in play: a
// 24 x 24 square in the team's colour at x 20 and, for other teams, a check
// box at x 200; a team out of play has no row.
TEST_F(C3HudGL, TheAllianceWindowDrawsARowPerTeamInPlay) {
    HideOthers();
    SetMissionType(C3_MISSION_TYPE_MULTIPLAYER);
    for (int team = 0; team < TEAM_COUNT; team++) {
        TeamRecord* t = teammgr_GetTeam(team);
        if (!t) continue;
        t->attributes &= ~TEAM_ATTR_IN_USE;
        if (team == 1 || team == 3) t->attributes |= TEAM_ATTR_IN_USE;
        t->eliminated = 0;
    }
    teammgr_SetTeamColor(1, 0x00C02020u);
    teammgr_SetTeamColor(3, 0x002040C0u);
    // Team 3 calls the local team its ally: the check icon (Icon_Check.tga,
    // 0x3A2A14 and 0xE0C080) stands at x 260 of its row.
    teammgr_SetRelation(3, 1, ATTITUDE_ALLIED);
    c3_ToggleHUDWindow(C3_HUD_ALLIANCE);
    RWin* w = W(C3_HUD_ALLIANCE);
    ASSERT_TRUE(rwin_IsWindowVisible(w));
    Opaque(w);
    DrawFrame();
    int x = 0, y = 0;
    rwin_WindowToScreen(w, &x, &y);
    struct Row {
        int team, y;
    } rows[] = {{1, 80}, {3, 112}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.team);
        uint32_t colour = teammgr_GetTeamColor(r.team) & 0xFFFFFFu;
        EXPECT_TRUE(rendertest::Near(Pixel(x + 32, y + r.y + 12), colour, 8))
            << std::hex << Pixel(x + 32, y + r.y + 12) << " for " << colour;
        RWin* box = rwin_GetChildByID(w, 7 + r.team);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(rwin_IsShown(box), r.team != 1) << "the local team has no check box";
    }
    EXPECT_TRUE(Either(x + 276, y + 112 + 16, 0x3A2A14, 0xE0C080)) << std::hex << Pixel(x + 276, y + 112 + 16);
    EXPECT_FALSE(Either(x + 276, y + 80 + 16, 0x3A2A14, 0xE0C080)) << "no check on the local team's row";
    uint32_t below = Pixel(x + 32, y + 144 + 12);
    for (const Row& r : rows)
        EXPECT_FALSE(rendertest::Near(below, teammgr_GetTeamColor(r.team) & 0xFFFFFFu, 8)) << "no third row";
    SetMissionType(2);
}

// A refill keeps a selection (item 0 when there was none), but the chat list
// draws no selection band: its one line's row looks as with no selection.
TEST_F(C3HudGL, AOneLineChatListDrawsNoSelectionBand) {
    HideOthers();
    c3_ClearMessageLines();
    c3_AddMessageLine("a line", 2, 0);
    c3_ToggleHUDWindow(C3_HUD_CHAT);
    RWin* chat = W(C3_HUD_CHAT);
    ASSERT_TRUE(rwin_IsWindowVisible(chat));
    Opaque(chat);
    rwin_MoveWindow(chat, 100, 100, 400, 200);  // a resize refills the list
    RWin* frame = rwin_GetChildByID(chat, C3_CHAT_LIST_FRAME_ID);
    RWin* list = frame ? rwin_GetChildByID(frame, C3_CHAT_LIST_ID) : nullptr;
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(rwin_SendMessage(list, RWM_LB_GETCOUNT, 0, 0), 1);
    ASSERT_EQ(rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0), 0) << "the refill selects item 0";
    DrawFrame();
    int x = 0, y = 0;
    rwin_WindowToScreen(list, &x, &y);
    const int columns[] = {x + list->width / 2, x + list->width - 30};
    uint32_t selected[2];
    for (int i = 0; i < 2; i++) selected[i] = Pixel(columns[i], y + 4);
    // The same row with no selection at all: not one pixel differs.
    rwin_SendMessage(list, RWM_LB_SETSEL, -1, 0);
    DrawFrame();
    for (int i = 0; i < 2; i++)
        EXPECT_EQ(Pixel(columns[i], y + 4), selected[i]) << std::hex << selected[i] << " at " << columns[i];
}

// The chat list shows the parchment of its window, tiled, where the lines
// of their message colours (dark green, purple, black, blue, red) can be
// read; not the list's dark grey.
TEST_F(C3HudGL, TheChatListShowsItsWindowsParchment) {
    HideOthers();
    c3_ClearMessageLines();
    c3_ToggleHUDWindow(C3_HUD_CHAT);
    RWin* chat = W(C3_HUD_CHAT);
    ASSERT_TRUE(rwin_IsWindowVisible(chat));
    Opaque(chat);
    rwin_MoveWindow(chat, 100, 100, 400, 200);
    RWin* frame = rwin_GetChildByID(chat, C3_CHAT_LIST_FRAME_ID);
    RWin* list = frame ? rwin_GetChildByID(frame, C3_CHAT_LIST_ID) : nullptr;
    ASSERT_NE(list, nullptr);
    DrawFrame();
    int x = 0, y = 0;
    rwin_WindowToScreen(list, &x, &y);
    int light = 0, points = 0;
    for (int py = y + 2; py < y + list->height - 2; py += 7)
        for (int px = x + 2; px < x + list->width - 2; px += 11) {
            uint32_t p = Pixel(px, py);
            points++;
            light += ((p >> 16) & 0xFF) > 0x90 && ((p >> 8) & 0xFF) > 0x80;
        }
    EXPECT_GT(light, points / 2) << "of " << points << " points of the list, light: " << light;
}

// A window button marked for attention blinks: the bar draws a pulsing
// white outline just outside it (alpha 128 to 255 over the bar's half-black
// band), which the mark's clearing takes away.
TEST_F(C3HudGL, AMarkedMenuButtonGetsAPulsingOutline) {
    HideOthers();
    RWin* bar = W(C3_HUD_MENUBAR);
    rwin_ShowWindow(bar, RWIN_SHOW);
    rwin_MoveWindow(bar, 0, 0, bar->width, bar->height);
    RWin* quest = rwin_GetChildByID(bar, C3_MENU_QUESTLOG);
    ASSERT_NE(quest, nullptr);
    int x = quest->x - 1, y = quest->y + quest->height / 2;
    auto bright = [](uint32_t p) {
        for (int c = 0; c < 3; c++)
            if ((int)((p >> (8 * c)) & 0xFF) < 0x70) return false;
        return true;
    };
    DrawFrame();
    EXPECT_FALSE(bright(Pixel(x, y))) << "unmarked" << std::hex << Pixel(x, y);
    c3_SetMenuBarAttention(C3_MENU_QUESTLOG, 1);
    DrawFrame();
    EXPECT_TRUE(bright(Pixel(x, y))) << std::hex << Pixel(x, y);
    EXPECT_TRUE(bright(Pixel(quest->x + quest->width, y))) << "both sides";
    c3_SetMenuBarAttention(C3_MENU_QUESTLOG, 0);
    DrawFrame();
    EXPECT_FALSE(bright(Pixel(x, y))) << "cleared" << std::hex << Pixel(x, y);
}

// The chat line draws what is typed in white: its text colour is opaque.
TEST_F(C3HudGL, TheChatLinesTextIsDrawnWhite) {
    HideOthers();
    c3_ToggleHUDWindow(C3_HUD_CHAT);
    RWin* chat = W(C3_HUD_CHAT);
    ASSERT_TRUE(rwin_IsWindowVisible(chat));
    Opaque(chat);
    RWin* edit = nullptr;
    for (int i = 0; i < chat->childCount; i++)
        if (chat->children[i]->kind == RWIN_KIND_EDIT) edit = chat->children[i];
    ASSERT_NE(edit, nullptr);
    rwin_SetWindowText(edit, "MMMMMMMM");
    DrawFrame();
    int x = 0, y = 0;
    rwin_WindowToScreen(edit, &x, &y);
    int white = 0;
    for (int py = y; py < y + edit->height; py++)
        for (int px = x; px < x + 120; px++) white += rendertest::Near(Pixel(px, py), 0xFFFFFF, 40);
    EXPECT_GT(white, 30) << "the typed text shows";
}

// A pad button's tooltip draws its title in the title colour (0xD0D000) and
// its text in white: the colour code is read, never drawn as characters.
TEST_F(C3HudGL, ATooltipsTitleIsDrawnInItsColour) {
    HideOthers();
    std::filesystem::copy_file(std::string(ORU_SOURCE_DIR) + "/data/description.txt", "description.txt",
                               std::filesystem::copy_options::overwrite_existing);
    desc_Shutdown();
    ASSERT_TRUE(desc_Init(0));
    playerprofile_GetCurrent()->optionsB |= PLAYERPROFILE_TIPS_SHORT;
    char text[1024];
    c3main_GetButtonTooltip(C3MAIN_BTN_ATTACK, text, sizeof text);
    desc_Shutdown();
    ASSERT_NE(strstr(text, "Attack"), nullptr) << text;
    EXPECT_EQ(strchr(text, '~'), nullptr) << "no code the font does not know: " << text;
    DemoGLDevice::DrawFrame([&] { c3main_DrawTooltip(text, 200, 300, 1); });
    C3TooltipBox box = {};
    ASSERT_EQ(c3main_GetLastTooltip(&box), 1);
    ASSERT_GT(box.width, 8);
    // The box's outline is yellow too: only its inside is counted.
    auto yellow = [](uint32_t p) {
        int r = (int)(p >> 16) & 0xFF, g = (int)(p >> 8) & 0xFF, b = (int)p & 0xFF;
        return r > 0x90 && g > 0x90 && b < 0x50;
    };
    auto white = [](uint32_t p) {
        int r = (int)(p >> 16) & 0xFF, g = (int)(p >> 8) & 0xFF, b = (int)p & 0xFF;
        return r > 0xB0 && g > 0xB0 && b > 0xB0;
    };
    int titleYellow = 0, titleWhite = 0, restYellow = 0, restWhite = 0;
    const RWinWrapLayout* lines = rwin_WrapText(2, text, 300, 200);
    ASSERT_GE(lines->lineCount, 2);
    int titleBottom = box.textY + lines->lineHeight;
    for (int y = box.y + 2; y < box.y + box.height - 2; y++)
        for (int x = box.x + 2; x < box.x + box.width - 2; x++) {
            uint32_t p = Pixel(x, y);
            bool title = y < titleBottom;
            (title ? titleYellow : restYellow) += yellow(p);
            (title ? titleWhite : restWhite) += white(p);
        }
    EXPECT_GT(titleYellow, 20) << "the title is drawn in its colour";
    EXPECT_LT(titleWhite, titleYellow / 4) << "not in the tooltip's white";
    EXPECT_GT(restWhite, 20) << "the text below is white";
    EXPECT_EQ(restYellow, 0) << "the colour ends with the title";
}

// The defeat box with the demo pictures and a mission line (the way the
// mission was lost): the frame picture gives the box its size, the result
// picture stands at (147, 86) at its own size, and under it, each below the
// last and none over another, lie the box's message, the mission line and
// the OK button, all inside the box. Read back, the line's text shows
// between the message and the button.
TEST_F(C3HudGL, TheDefeatBoxStacksPictureMessageLineAndButton) {
    endpopup_Install();
    MissionEndPopup popup = {};
    popup.kind = MISSIONEND_DECIDED;
    popup.team = 2;
    popup.textID = 813;
    popup.buttonSet = 1;
    popup.frame = "VD_Popup.tga";
    popup.picture = missionend_ResultPicture(0, 0);
    snprintf(popup.missionText, sizeof popup.missionText, "%s", "The Kest has fallen.");
    ASSERT_EQ(endpopup_Show(&popup), 1);
    RWin* box = endpopup_GetBox();
    ASSERT_NE(box, nullptr);
    rwin_FinishSlide(box);
    Opaque(box);
    RWin* picture = nullptr;
    for (int i = 0; i < box->childCount; i++)
        if (box->children[i]->x == 147 && box->children[i]->y == 86) picture = box->children[i];
    RWin* message = rwin_GetChildByID(box, 98);
    RWin* line = rwin_GetChildByID(box, 99);
    RWin* ok = rwin_GetChildByID(box, MISSIONEND_ANSWER_OK);
    ASSERT_TRUE(picture && message && line && ok);
    EXPECT_EQ(box->width, 600);
    EXPECT_EQ(box->height, 560);
    EXPECT_EQ(picture->width, 306);
    EXPECT_EQ(picture->height, 200);
    const RWin* column[] = {picture, message, line, ok};
    for (int k = 1; k < 4; k++)
        EXPECT_GE(column[k]->y, column[k - 1]->y + column[k - 1]->height)
            << "window " << column[k]->id << " at " << column[k]->y << " over the one above, ending at "
            << column[k - 1]->y + column[k - 1]->height;
    for (const RWin* w : column) {
        EXPECT_GE(w->x, 0);
        EXPECT_LE(w->x + w->width, box->width);
        EXPECT_LE(w->y + w->height, box->height) << "window " << w->id << " leaves the box";
    }
    DrawFrame();
    // The line's text (0x544022 on the frame) in its window, clear of the button.
    int lit = 0;
    for (int y = box->y + line->y; y < box->y + line->y + line->height; y += 2)
        for (int x = box->x + line->x; x < box->x + line->x + line->width; x += 2)
            lit += rendertest::Near(Pixel(x, y), 0x544022, 24);
    EXPECT_GT(lit, 20) << "the mission line does not show";
    rwin_SendMessage(box, RWM_COMMAND, MISSIONEND_ANSWER_OK, 0);
    missionend_SetHooks(nullptr);
}

}  // namespace
