// The map's teams and diplomatic table: the defaults of a new map, the team
// labels every editor shows, the Edit Teams dialog and the Diplomatic Table
// dialog with clicks at points of its grid.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "editor/tabledlg.h"
#include "editor/teamedit.h"
#include "platform/win32/winuser.h"
#include "shared/core/text.h"
#include "support/demo_texts.h"
#include "support/dialog_steps.h"
#include "support/report_capture.h"

namespace {

using testsupport::DialogSteps;
using testsupport::ReportCapture;

// Checks the sixteen teams and the table of how each regards the others, first as a new map sets
// them and then as two dialogs change them. Names and labels come from numbered texts, which the
// fixture loads before it resets the teams. Dialog tests queue a handler, call the modal function,
// which runs it, and then look at the stored records. Changes in the Diplomatic Table stay in a
// working copy until OK, while Edit Teams stores the shown team whenever another is selected.
class TeamEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        ReportCapture::Start();
        // The texts must be there before the reset, which takes the default names from them. Their
        // numbers do not follow the teams: 146 names team 1, 147 team 2 and 145 team 3; the
        // remaining teams get 1687.
        ASSERT_TRUE(testsupport::LoadTexts({{145, "Quelmoor"},
                                            {146, "Jevra Tessmund"},
                                            {147, "Vossan Quorath"},
                                            {228, "Player"},
                                            {1685, "Team %d"},
                                            {1686, "Neutral"},
                                            {1687, "Team"}}));
        teamedit_ResetTeams();
    }
    void TearDown() override {
        winuser_Shutdown();
        text_Shutdown();
        ReportCapture::Stop();
    }
    // The centre of cell (row, column) of the dialog's grid, in its client pixels.
    static POINT Centre(HWND dialog, int row, int column) {
        RECT client{};
        GetClientRect(GetDlgItem(dialog, TEAMEDIT_GRID), &client);
        // Whole-number division, as the grid has 16 equal cells and may have pixels left over at
        // the right and bottom. A client 200 wide has cells of 12, column 5 has its centre at 66,
        // and pixels 192 to 199 belong to no cell.
        int w = (int)client.right / 16, h = (int)client.bottom / 16;
        return {column * w + w / 2, row * h + h / 2};
    }
    static void ClickCell(HWND dialog, int row, int column) {
        POINT p = Centre(dialog, row, column);
        windlg_UserClickAt(GetDlgItem(dialog, TEAMEDIT_GRID), (int)p.x, (int)p.y);
    }
};

TEST_F(TeamEditTest, ANewMapHasItsNamedTeamsAndItsDefaultTable) {
    const char* names[] = {"", "Jevra Tessmund", "Vossan Quorath", "Quelmoor"};
    for (int t = 0; t < TEAMEDIT_TEAMS; t++) {
        // Team 0 has an empty name of its own; the word Neutral appears only in its label.
        EXPECT_STREQ(teamedit_GetTeam(t)->name, t <= 3 ? names[t] : "Team") << t;
        EXPECT_EQ(teamedit_GetMegaFaction(t), t <= 3 ? t : 0) << t;
        EXPECT_EQ(teamedit_GetTeam(t)->attributes, 0u);
    }
    for (int a = 0; a < TEAMEDIT_TEAMS; a++)
        for (int b = 0; b < TEAMEDIT_TEAMS; b++) {
            // The diagonal is tested first, so team 0 is allied with itself although it is neutral
            // to all the others.
            int32_t expected = a == b ? TEAMEDIT_ALLIED : (a == 0 || b == 0) ? TEAMEDIT_NEUTRAL : TEAMEDIT_HOSTILE;
            EXPECT_EQ(teamedit_GetDiplomacy(a, b), expected) << a << " " << b;
        }
    // Valid teams are 0 to 15. Outside that a record is null and a faction is -1, which differs
    // from the 0 of an unnamed team.
    EXPECT_EQ(teamedit_GetTeam(16), nullptr);
    EXPECT_EQ(teamedit_GetMegaFaction(-1), -1);
}

TEST_F(TeamEditTest, LabelsNameTheTeamAndItsPlayerAndOtherNumbersThroughTheirText) {
    teamedit_GetTeam(2)->attributes |= TEAMEDIT_PLAYER;
    // Numbers are padded to two places so that the labels line up. Team 0 shows its text without a
    // number, and numbers outside 0 to 15 go through text 1685.
    struct Case {
        int team;
        const char* label;
    } cases[] = {{0, " Neutral"},
                 {1, " 1 - Jevra Tessmund"},
                 {2, " 2 - Vossan Quorath (Player)"},
                 {15, "15 - Team"},
                 {16, "Team 16"},
                 {-3, "Team -3"}};
    for (const Case& c : cases) EXPECT_STREQ(teamedit_FormatTeamName(c.team), c.label);
    // Two labels in one text: the second buffer keeps the first.
    const char* first = teamedit_FormatTeamName(1);
    const char* second = teamedit_FormatTeamName2(3);
    EXPECT_STREQ(first, " 1 - Jevra Tessmund");
    EXPECT_STREQ(second, " 3 - Quelmoor");
    // A text 1685 with other markers is shown as it stands.
    ASSERT_TRUE(testsupport::LoadTexts({{1685, "Team %s of %n"}}));
    // Used as a format, %s would take the number 20 for a pointer and %n would write through one,
    // so the text must not reach the formatter.
    EXPECT_STREQ(teamedit_FormatTeamName(20), "Team %s of %n");
}

TEST_F(TeamEditTest, EditTeamsStoresTheShownTeamAndNeverEditsTeamZero) {
    DialogSteps steps;
    steps.Then(TEAMEDIT_DLG_TEAMS, [](HWND dialog) {
        HWND list = GetDlgItem(dialog, TEAMEDIT_LIST);
        // The fields are disabled both before a row is selected and while team 0 is, so nothing
        // can be typed into team 0.
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, TEAMEDIT_NAME)));
        windlg_UserSelect(list, 0);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, TEAMEDIT_NAME)));
        char row[64] = "";
        SendMessage(list, LB_GETTEXT, 0, (LPARAM)row);
        EXPECT_STREQ(row, " Neutral");

        windlg_UserSelect(list, 2);
        ASSERT_TRUE(IsWindowEnabled(GetDlgItem(dialog, TEAMEDIT_NAME)));
        char shown[64] = "";
        GetDlgItemText(dialog, TEAMEDIT_NAME, shown, sizeof shown);
        EXPECT_STREQ(shown, "Vossan Quorath");
        // The faction is the item data of the selected row, not its position in the combo box.
        EXPECT_EQ(SendDlgItemMessage(dialog, TEAMEDIT_MEGAFACTION, CB_GETITEMDATA,
                                     (WPARAM)SendDlgItemMessage(dialog, TEAMEDIT_MEGAFACTION, CB_GETCURSEL, 0, 0), 0),
                  2);
        // 34 characters, of which the record keeps 30, ending in "Northern H".
        windlg_UserType(GetDlgItem(dialog, TEAMEDIT_NAME), "The Red Hand of the Northern Hills");
        windlg_UserClick(GetDlgItem(dialog, TEAMEDIT_PLAYER_BOX));
        windlg_UserClick(GetDlgItem(dialog, TEAMEDIT_AI_BOX));
        // Numbers are read from the front of the text: "abc" gives 0, "40 units" gives 40 and "-2"
        // stays negative.
        windlg_UserType(GetDlgItem(dialog, TEAMEDIT_PLAT), "abc");
        windlg_UserType(GetDlgItem(dialog, TEAMEDIT_UNIT_CAP), "40 units");
        windlg_UserType(GetDlgItem(dialog, TEAMEDIT_GROUP), "-2");
        // Item 3 carries faction 4, as the stored record shows at the end.
        windlg_UserSelect(GetDlgItem(dialog, TEAMEDIT_MEGAFACTION), 3);
        // Another team: the shown one is stored and its row relabelled.
        windlg_UserSelect(list, 5);
        SendMessage(list, LB_GETTEXT, 2, (LPARAM)row);
        EXPECT_STREQ(row, " 2 - The Red Hand of the Northern H (Player)");
        // Relabelling row 2 must not take the selection away from the row just chosen.
        EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 5);
        // Typed for team 5, which no further selection stores; OK has to do it.
        windlg_UserType(GetDlgItem(dialog, TEAMEDIT_PLAT), "1500");
        // Neither Escape nor the close box ends it; OK stores the shown team.
        SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
        EXPECT_FALSE(windlg_IsEnded(dialog));
        windlg_UserClick(GetDlgItem(dialog, IDOK));
    });
    // Taken before the dialog opens, since only a rise in this count shows that the edits were
    // noted as a change.
    const int changes = tabledlg_GetChangeCount();
    teamedit_ShowTeams(nullptr);
    EXPECT_TRUE(steps.Done());
    const TeamRecord* t = teamedit_GetTeam(2);
    EXPECT_STREQ(t->name, "The Red Hand of the Northern H");  // 30 characters
    // Equality, not a bit test: the two clicked boxes are set and no other attribute is.
    EXPECT_EQ(t->attributes, TEAMEDIT_PLAYER | TEAMEDIT_OPPONENT_AI);
    EXPECT_EQ(t->plat, 0);
    EXPECT_EQ(t->baseUnitCap, 40);
    int32_t group = 0;
    // The group has no field of its own and lies in the first four reserved bytes; memcpy reads it
    // whatever their type and alignment.
    memcpy(&group, t->reserved, sizeof group);
    EXPECT_EQ(group, -2);
    EXPECT_EQ(t->megaFaction, 4);
    EXPECT_EQ(teamedit_GetTeam(5)->plat, 1500);
    EXPECT_STREQ(teamedit_GetTeam(0)->name, "");
    EXPECT_GT(tabledlg_GetChangeCount(), changes);
}

TEST_F(TeamEditTest, ClicksOnTheGridCycleItsCellsAndOnlyOKKeepsThem) {
    // Outlives both dialogs: the first handler fills it by reference, and the values are checked
    // after the dialogs have closed.
    int32_t seen[5] = {};
    DialogSteps steps;
    steps
        .Then(TEAMEDIT_DLG_DIPLOMACY,
              [&](HWND dialog) {
                  // Cell (0, 5) starts neutral: hostile, allied, neutral again.
                  seen[0] = teamedit_GetWorkingCell(0, 5);
                  for (int i = 1; i <= 3; i++) {
                      ClickCell(dialog, 0, 5);
                      seen[i] = teamedit_GetWorkingCell(0, 5);
                  }
                  // A click without a point, and one in the leftover pixels, change nothing.
                  windlg_UserClick(GetDlgItem(dialog, TEAMEDIT_GRID));
                  RECT client{};
                  GetClientRect(GetDlgItem(dialog, TEAMEDIT_GRID), &client);
                  // Pixels are left over only when the width is no multiple of 16. The last column
                  // of pixels is then outside the cells.
                  if (client.right % 16)
                      windlg_UserClickAt(GetDlgItem(dialog, TEAMEDIT_GRID), (int)client.right - 1, 2);
                  // Cell (0, 15) is the one nearest to that click, so it would have changed if the
                  // leftover pixels counted as part of it.
                  seen[4] = teamedit_GetWorkingCell(0, 15);
                  ClickCell(dialog, 3, 3);  // the diagonal cycles too
                  windlg_UserClick(GetDlgItem(dialog, IDCANCEL));
              })
        .Then(TEAMEDIT_DLG_DIPLOMACY, [](HWND dialog) {
            char label[64] = "";
            // The row labels have consecutive control ids, so the team number is added to the
            // first.
            GetDlgItemText(dialog, TEAMEDIT_ROW_LABEL + 3, label, sizeof label);
            EXPECT_STREQ(label, "Quelmoor  3");
            GetDlgItemText(dialog, TEAMEDIT_ROW_LABEL + 12, label, sizeof label);
            EXPECT_STREQ(label, "Team 12");
            // A double click counts as two clicks.
            ClickCell(dialog, 1, 3);
            ClickCell(dialog, 1, 3);
            ClickCell(dialog, 3, 3);
            windlg_UserClick(GetDlgItem(dialog, IDOK));
        });
    teamedit_ShowDiplomacy(nullptr);
    // The cancelled dialog had cycled this cell, so the stored table must still have its default.
    EXPECT_EQ(teamedit_GetDiplomacy(3, 3), TEAMEDIT_ALLIED);
    teamedit_ShowDiplomacy(nullptr);
    EXPECT_TRUE(steps.Done());
    EXPECT_EQ(seen[0], TEAMEDIT_NEUTRAL);
    EXPECT_EQ(seen[1], TEAMEDIT_HOSTILE);
    EXPECT_EQ(seen[2], TEAMEDIT_ALLIED);
    EXPECT_EQ(seen[3], TEAMEDIT_NEUTRAL);
    EXPECT_EQ(seen[4], TEAMEDIT_NEUTRAL);
    // The first dialog was cancelled; the second's OK kept its two changes.
    EXPECT_EQ(teamedit_GetDiplomacy(0, 5), TEAMEDIT_NEUTRAL);
    EXPECT_EQ(teamedit_GetDiplomacy(1, 3), TEAMEDIT_NEUTRAL);  // hostile, allied, neutral
    EXPECT_EQ(teamedit_GetDiplomacy(3, 3), TEAMEDIT_NEUTRAL);  // allied, neutral
    // Cell (1, 3) changed and its mirror did not: the table keeps each direction apart.
    EXPECT_EQ(teamedit_GetDiplomacy(3, 1), TEAMEDIT_HOSTILE);
}

TEST_F(TeamEditTest, TheGridIsPaintedYellowRedAndGreenAtItsCells) {
    DialogSteps steps;
    steps.Then(TEAMEDIT_DLG_DIPLOMACY, [&](HWND dialog) {
        HWND grid = GetDlgItem(dialog, TEAMEDIT_GRID);
        RECT client{};
        GetClientRect(grid, &client);
        // Paints the control into a bitmap, so the colours can be read without a display.
        HBITMAP picture = windlg_PaintControl(grid, 0, 0);
        ASSERT_NE(picture, nullptr);
        HDC dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, picture);
        for (int r = 0; r < 16; r++)
            for (int c = 0; c < 16; c++) {
                POINT p = Centre(dialog, r, c);
                // Allied is green, neutral yellow and hostile red, with the diagonal tested first
                // as in the default table.
                COLORREF expected = r == c ? RGB(0, 255, 0) : (r == 0 || c == 0) ? RGB(255, 255, 0) : RGB(255, 0, 0);
                EXPECT_EQ(GetPixel(dc, (int)p.x, (int)p.y), expected) << r << " " << c;
            }
        // The cells are inset: the pixel at each cell's corner is not painted.
        EXPECT_NE(GetPixel(dc, 0, 0), RGB(0, 255, 0));
        // The bitmap is still selected into this context, and GDI does not delete a selected
        // bitmap, so the context goes first.
        DeleteDC(dc);
        DeleteObject(picture);
        windlg_UserClick(GetDlgItem(dialog, IDCANCEL));
    });
    teamedit_ShowDiplomacy(nullptr);
    EXPECT_TRUE(steps.Done());
}

}  // namespace
