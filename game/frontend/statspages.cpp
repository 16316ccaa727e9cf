// The mission statistics pages (see statspages.h).
#include "game/frontend/statspages.h"
#include "game/frontend/fetrace.h"
#include "game/frontend/frontend.h"
#include "game/frontend/imports.h"

#include <strings.h>
#include <cstdio>
#include <cstring>

#include "game/net/p2p.h"
#include "game/play/imports.h"
#include "game/play/mission.h"
#include "game/play/missionend.h"
#include "game/play/missionsetup.h"
#include "game/play/player.h"
#include "game/play/replay.h"
#include "game/sim/teammgr.h"
#include "game/ui/rwin.h"
#include "game/ui/rwinbutton.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinutil.h"
#include "platform/win32/winuser.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/render/primitive.h"

namespace {
constexpr uint32_t kText = 0xFF544022, kTitle = 0xFF1B3247, kGrid = 0xFF808080, kHighlight = 0xFFC86414;
constexpr int kButtonFont = 8, kTitleFont = 9, kHeaderFont = 6, kNameFont = 8, kValueFont = 7;
constexpr const char* kButtonBitmap = "button_medium.tga";
constexpr int kButtonY = 500, kButtonMargin = 50;
// Row r is centred on y = 153 + 23 * r. The colour square of row 0 therefore begins at 153 - 11 =
// 142, level with kGridTop.
constexpr int kRowTop = 153, kRowStep = 23, kNameWidth = 140;
constexpr int kGridTop = 142, kGridColumnsTop = 83, kGridBottom = 417;
constexpr int kCommandReplay = 4, kCommandLobby = 82;
// Flags of the last setup: a replay was recorded, the mission was a replay.
constexpr uint32_t kSetupRecorded = 0x4, kSetupReplay = 0x8;
constexpr char kTutorial[] = "tutorial\\tutorial.bms";

// The column is the 1-based place among three across the page, so a page with two buttons can
// leave the middle empty. A hotKey of 0 means the table sets none.
struct ButtonRow {
    int id, column, text, hotKey;
};
// The header is a text number, and valueX is the right edge the figures are aligned to, not their
// left.
struct Column {
    int header;
    const char* format;
    int valueX;
};
// The two counts say how many entries of the fixed arrays are filled; loops must stop there, since
// the rest are zero.
struct Page {
    int slot;
    ButtonRow buttons[3];
    int buttonCount;
    Column columns[8];
    int columnCount;
    uint32_t headerColour;
};

// The index is the page number that PageProc receives. Column order here is tied by position to
// Statistic, HeaderBox and GridColumns, so moving or adding a column means changing all four.
// Button ids are only unique within a page: id 2 goes forward on the first page and back on the
// other two, while id 1 leaves the statistics on each.
const Page kPages[3] = {
    {FRONTEND_SCREEN_STATS1,
     {{kCommandReplay, 1, 1787, 0}, {2, 2, 16, 0}, {1, 3, 14, 0}},
     3,
     {{99, "%3i", 289},
      {100, "%3i", 364},
      {101, "%3i", 439},
      {102, "%3i", 514},
      {103, "%3i", 589},
      {104, "%3i", 664},
      {105, "%3i", 739}},
     7,
     kText},
    {FRONTEND_SCREEN_STATS2,
     {{2, 1, 18, VK_ESCAPE}, {3, 2, 16, 0}, {1, 3, 14, 0}},
     3,
     {{106, "%3i", 279},
      {107, "%3i", 345},
      {108, "%3i", 411},
      {109, "%3i", 477},
      {110, "%3i", 543},
      {111, "%3i", 609},
      {112, "%3i", 675},
      {113, "%3i", 741}},
     8,
     kText},
    {FRONTEND_SCREEN_STATS3,
     {{2, 1, 18, VK_ESCAPE}, {1, 3, 14, 0}},
     2,
     {{114, "%3i", 309}, {115, "%3i", 391}, {116, "%3i", 473}, {117, "%8i", 565}, {118, "%9i", 657}, {119, "%2i", 719}},
     6,
     kTitle},
};

// The statistic of a page's column, straight from the team record.
int32_t Statistic(const TeamRecord* t, int page, int column) {
    // Page is 0-based and column 1-based, so page 1, column 3 gives 13, the knights lost. The key
    // stays unique only while a page has fewer than ten columns.
    switch (page * 10 + column) {
    case 1: return t->unitsMade;
    case 2: return t->enemyUnitsKilled;
    case 3: return t->unitsLost;
    case 4: return t->buildingsMade;
    case 5: return t->enemyBuildingsDestroyed;
    case 6: return t->buildingsLost;
    case 7: return t->buildingsConverted;
    case 11: return t->knightsMade;
    case 12: return t->enemyKnightsKilled;
    case 13: return t->knightsLost;
    case 14: return t->enemyKestsKilled;
    case 15: return t->kestsLost;
    case 16: return t->levelRises[0];
    case 17: return t->levelRises[1];
    case 18: return t->levelRises[2];
    case 21: return t->rankRises[0];
    case 22: return t->rankRises[1];
    case 23: return t->rankRises[2];
    case 24: return t->experienceGained;
    case 25: return t->platHarvested;
    case 26: return t->itemsFound;
    default: return 0;
    }
}

int MeasureName(const char* text) {
    int32_t w = 0, h = 0;
    rwin_MeasureText(kNameFont, text, &w, &h);
    return w;
}

// The header boxes of a page: left edge and width of column k.
void HeaderBox(int page, int k, int* x, int* width) {
    static const int kPage3[6] = {232, 321, 411, 500, 590, 676};
    // On the first page the spacing changes after three boxes: k = 0 to 2 gives 233, 312 and 391,
    // then k = 3 restarts at 466 in steps of 75. The last page follows no even step and takes its
    // left edges from the table.
    if (page == 0) {
        *width = 75;
        *x = k < 3 ? 233 + 79 * k : 466 + 75 * (k - 3);
    } else if (page == 1) {
        *width = 58;
        *x = 231 + 66 * k;
    } else {
        *width = 58;
        *x = kPage3[k];
    }
}

// Writes the x of each vertical line that starts a statistic column. The caller's array needs room
// for eight, the number the second page fills; count doubles as the write index, so it must start
// at 0.
void GridColumns(int page, int* xs, int* count) {
    static const int kPage1[7] = {226, 310, 384, 460, 534, 609, 684};
    *count = 0;
    if (page == 0)
        for (int x : kPage1) xs[(*count)++] = x;
    else if (page == 1)
        for (int k = 0; k < 8; k++) xs[(*count)++] = 226 + 66 * k;
    else
        for (int k = 0; k < 6; k++) xs[(*count)++] = 226 + 89 * k;
}

void CreateButtons(RWin* window, const Page& page) {
    for (int i = 0; i < page.buttonCount; i++) {
        const ButtonRow& row = page.buttons[i];
        RWinDesc desc = {};
        desc.parent = window;
        desc.id = row.id;
        desc.flags = RWF_VISIBLE;
        desc.font = kButtonFont;
        desc.textColour = kText;
        desc.style = RWIN_BS_PULSEHOVER;
        desc.width = 160;
        desc.height = 40;
        str_SafeCopy(desc.bitmap, kButtonBitmap, sizeof desc.bitmap);
        rwin_FormatCaption(desc.text, sizeof desc.text, text_GetText(row.text), kHighlight);
        RWin* button = rwin_CreateWindow(RWIN_KIND_BUTTON, &desc);
        // A button that could not be created is skipped and the others are still made.
        if (!button) continue;
        // Only a row that names a key overrides the button's hot key; otherwise it keeps what
        // creation gave it.
        if (row.hotKey) button->hotKey = row.hotKey;
        rwin_PlaceInColumn(window, button, row.column, 3, kButtonMargin, kButtonY);
    }
}

// Paints the title, headers, one row per team and the grid, reading the team records afresh on
// each draw. The batch hold taken at the start is released at the end, so an early return added in
// between would leave it held.
void DrawPage(RWin* window, int page) {
    const Page& p = kPages[page];
    primitive_BatchHold(1);
    rwin_DrawText(window, kTitleFont, text_GetText(98), window->width / 2, 10, kTitle, RWIN_TEXT_CENTRE);
    for (int k = 0; k < p.columnCount; k++) {
        int x, width;
        HeaderBox(page, k, &x, &width);
        rwin_DrawWrappedText(window, kHeaderFont, text_GetText(p.columns[k].header), x, 140, width, 36, p.headerColour,
                             RWIN_TEXT_BOTTOM);
    }
    int teams[TEAM_COUNT];
    int rows = statspages_GetRowTeams(teams);
    int winner = missionend_GetData()->winner;
    const FrontEndData* fe = frontend_GetData();
    for (int r = 0; r < rows; r++) {
        int team = teams[r];
        const TeamRecord* t = teammgr_GetTeam(team);
        int y = kRowTop + kRowStep * r;
        // The square is 22 high and centred on the row, and with rows 23 apart one pixel stays
        // free between neighbours. The corner is converted in place because the quad is drawn in
        // screen coordinates, unlike the text calls, which take the window.
        int sx = 44, sy = y - 11;
        rwin_WindowToScreen(window, &sx, &sy);
        // The OR forces the alpha byte to full, whatever the team colour holds there.
        primitive_DrawColorQuad2D((float)sx, (float)sy, 22.0f, 22.0f, teammgr_GetTeamColor(team) | 0xFF000000u);
        char name[40];
        // FitName yields at most 31 characters, so the three dots and the terminator bring the
        // text to 35 bytes at most, within shown.
        int cut = statspages_FitName(t->name, kNameWidth, MeasureName, name, sizeof name);
        char shown[48];
        str_SafeSprintf(shown, sizeof shown, cut ? "%s..." : "%s", name);
        rwin_DrawText(window, kNameFont, shown, 69, y, kText, RWIN_TEXT_VCENTRE);
        // The icon is optional: without front-end data or a loaded icon the winner's row is drawn
        // like the others.
        if (team == winner && fe && fe->winIcon) {
            int ix = 209, iy = y - 10;
            rwin_WindowToScreen(window, &ix, &iy);
            rwin_DrawTexturePiece(window, fe->winIcon, ix, iy, 20, 20, rwin_ScaleColour(0xFFFFFFFF, window->alpha), 0,
                                  1);
        }
        for (int k = 0; k < p.columnCount; k++) {
            char value[24];
            // The k + 1 turns the array index into Statistic's 1-based column. Any 32-bit value
            // needs at most 11 characters, more than the widest format's 9, so 24 bytes suffice.
            snprintf(value, sizeof value, p.columns[k].format, (int)Statistic(t, page, k + 1));
            rwin_DrawText(window, kValueFont, value, p.columns[k].valueX, y, kText,
                          RWIN_TEXT_RIGHT | RWIN_TEXT_VCENTRE);
        }
    }
    // With no team to list the grid is left out. The first two lines enclose the name column and
    // start at the rows; the others start higher, at 83, to divide the headers as well.
    if (rows > 0) {
        rwin_DrawLine(window, 66, kGridTop, 66, kGridBottom, kGrid);
        rwin_DrawLine(window, 209, kGridTop, 209, kGridBottom, kGrid);
        int xs[8], n;
        GridColumns(page, xs, &n);
        for (int i = 0; i < n; i++) rwin_DrawLine(window, xs[i], kGridColumnsTop, xs[i], kGridBottom, kGrid);
    }
    primitive_BatchHold(0);
    primitive_Flush();
}

// Shared procedure of the three pages, told apart by the page index. Drawing and commands are
// answered here with 1; creation, showing and other messages go on to the default handler.
int64_t PageProc(int page, RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: CreateButtons(window, kPages[page]); break;
    case RWM_SHOW:
        if (a == RWIN_SHOW) {
            rwin_CenterWindow(window, window->parent);
            // Only the first page has a replay button. Its visibility is decided at each showing,
            // since the result flags belong to the mission just played.
            if (page == 0)
                rwin_ShowChild(
                    window, kCommandReplay,
                    statspages_ReplayOffered((uint32_t)mission_GetData()->resultFlags) ? RWIN_SHOW : RWIN_HIDE);
            rwin_SlideInFromEdge(window, 1, 25);
        } else if (window->flags & RWF_SLIDING) {
            // Reached for a show message other than RWIN_SHOW: a slide still running is completed
            // so the page is not left halfway.
            rwin_FinishSlide(window);
        }
        break;
    case RWM_DRAW:
        // The default drawing runs first so that the figures land on top of it. Returning 1
        // afterwards keeps it from running a second time below.
        rwin_DefWindowProc(window, message, a, b);
        DrawPage(window, page);
        return 1;
    case RWM_COMMAND:
        if (a == 1) {
            frontend_ShowScreenAfterStats();
            return 1;
        }
        if (a == kCommandLobby) {
            frontend_ShowScreen(mission_GetData()->resultMissionType == MISSION_TYPE_MULTIPLAYER
                                    ? FRONTEND_SCREEN_LOBBY
                                    : FRONTEND_SCREEN_MAIN);
            return 1;
        }
        if (page == 0 && a == kCommandReplay) {
            // A replay file that is missing, cut short or not a replay is
            // refused; the person is told so and the statistics stay.
            if (!statspages_StartReplay()) fetrace_MessageBox("The replay cannot be played.", "OrU Replay.rpl");
            return 1;
        }
        // Each test includes the page because the ids repeat. Neither page nor a changes in
        // between, so at most one of these matches. Escape, bound to id 2 on the later pages, thus
        // steps back one page.
        if (page == 0 && a == 2) frontend_ShowScreen(FRONTEND_SCREEN_STATS2);
        if (page == 1 && a == 2) frontend_ShowScreen(FRONTEND_SCREEN_STATS1);
        if (page == 1 && a == 3) frontend_ShowScreen(FRONTEND_SCREEN_STATS3);
        if (page == 2 && a == 2) frontend_ShowScreen(FRONTEND_SCREEN_STATS2);
        return 1;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}
}  // namespace

int64_t frontend_StatsPage1Proc(RWin* w, uint32_t m, int64_t a, int64_t b) { return PageProc(0, w, m, a, b); }
int64_t frontend_StatsPage2Proc(RWin* w, uint32_t m, int64_t a, int64_t b) { return PageProc(1, w, m, a, b); }
int64_t frontend_StatsPage3Proc(RWin* w, uint32_t m, int64_t a, int64_t b) { return PageProc(2, w, m, a, b); }

// Either flag is enough, so 0x4, 0x8 and 0xC all give 1.
int statspages_ReplayOffered(uint32_t flags) { return (flags & (kSetupRecorded | kSetupReplay)) != 0; }

// Picks the screen by mission type; a type not listed leads to the main menu. A standalone mission
// with a null file name counts as a quick mission, and the tutorial's name is compared without
// regard to case.
int frontend_ScreenAfterStats(int missionType, const char* fileName) {
    int screen = FRONTEND_SCREEN_MAIN;
    if (missionType == MISSION_TYPE_STORY) {
        screen = FRONTEND_SCREEN_CONQUEST;
    } else if (missionType == MISSION_TYPE_STANDALONE) {
        // The tutorial is told by the mission file alone: the map folder
        // the front end loaded it from is not part of its name.
        screen = fileName && strcasecmp(fileName, kTutorial) == 0 ? FRONTEND_SCREEN_SINGLE_PLAYER
                                                                  : FRONTEND_SCREEN_QUICK_MISSION;
    } else if (missionType == MISSION_TYPE_MULTIPLAYER) {
        screen = FRONTEND_SCREEN_CUSTOM_GAME;
    }
    // A screen that has not been built is replaced by the main menu, so the person does not end up
    // on an empty slot.
    return frontend_ScreenIsBuilt(screen) ? screen : FRONTEND_SCREEN_MAIN;
}

void frontend_ShowScreenAfterStats(void) {
    const MissionSetup* setup = missionsetup_Get();
    frontend_ShowScreen(frontend_ScreenAfterStats(mission_GetData()->resultMissionType, setup->fileName));
}

// Copies the name into out, shortened if it is too wide, and answers 1 when the width forced a
// cut. A null name counts as empty, and a null measure skips the width test. With 10 pixels a
// character and maxWidth 140, 14 characters pass unchanged, while 20 are cut to 13, because
// trimming goes on until the width is below the limit. The caller's dots are not part of the
// measured width.
int statspages_FitName(const char* name, int maxWidth, int (*measure)(const char* text), char* out, int size) {
    if (!out || size <= 0) return 0;
    // A team name field may be full: at most 31 characters are shown.
    char buffer[32];
    str_SafeCopy(buffer, name ? name : "", sizeof buffer);
    // Trimming shortens the local copy from its end, one byte at a time. The n > 0 test stops it
    // at an empty string even if no length is narrow enough.
    int n = (int)strlen(buffer);
    if (!measure || measure(buffer) <= maxWidth) {
        str_SafeCopy(out, buffer, size);
        return 0;
    }
    while (n > 0 && measure(buffer) >= maxWidth) buffer[--n] = 0;
    str_SafeCopy(out, buffer, size);
    return 1;
}

// Fills teams with the indices of assigned teams in use, in ascending order, and answers how many.
// Row numbers are therefore not team numbers: with only teams 2 and 5 taking part, rows 0 and 1
// show them.
int statspages_GetRowTeams(int teams[16]) {
    int count = 0;
    for (int team = 0; team < TEAM_COUNT; team++) {
        const TeamRecord* t = teammgr_GetTeam(team);
        if (t && t->assigned && (t->attributes & TEAM_ATTR_IN_USE)) teams[count++] = team;
    }
    return count;
}

// The network session is ended first, even if the file then fails to load. A failed load returns
// before the fog mode or the main state is touched. Otherwise the answer is that of the state
// request, so a 0 from it brings up the same message in PageProc.
int statspages_StartReplay(void) {
    p2p_EndSession();
    if (!replay_Load(REPLAY_FILE_NAME)) return 0;
    missionsetup_Edit()->fogMode = 1;
    return frontendimports_Get()->requestState(MAIN_STATE_LOADMISSION);
}
