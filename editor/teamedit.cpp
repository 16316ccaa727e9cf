/*
The map's teams and diplomatic table (see teamedit.h).

The records are the game's own TeamRecord, so the export hands them to the
writer as they are. The diplomatic table keeps the map's encoding (0
neutral, 1 hostile, 2 allied) from the dialog through the source to the
DIPT chunk; the game turns it into its relations when it loads the map.

The Diplomatic Table dialog edits a working copy, which OK puts in place
and Cancel drops. The grid is an owner-drawn button: a click cycles the
cell under the point it was made at.
*/
#include "editor/teamedit.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "editor/buildtreedlg.h"
#include "editor/dlgfield.h"
#include "editor/tabledlg.h"
#include "game/play/bmssave.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/objdef.h"

namespace {

// Holds the map's team records and diplomatic table, edits them in two modal dialogs and hands
// both to the map writer. The state sits in one static block, which is filled with defaults on
// first use or by teamedit_ResetTeams. Edit Teams writes straight into the records: each change of
// selection stores the fields of the team shown before and then loads the newly selected one. The
// Diplomatic Table works on a copy that reaches the real table only through OK. Both count a
// change through tabledlg_NoteChange when the data differs.
enum : int {
    kTextTeam1 = 146,
    kTextTeam2 = 147,
    kTextTeam3 = 145,
    kTextOtherTeams = 1687,
    kTextTeamZero = 1686,
    kTextNoSuchTeam = 1685,
    kTextPlayer = 228,
    kTextTeamsCaption = 1418,
    kTextDiplomacyCaption = 1488,
    kTextFirstColumn = 1472,
};
constexpr int kDefaultNameCharacters = 31;
constexpr int kMegaFactions = 4;

// Edit Teams: the texts of its labels, frames and boxes.
struct ControlText {
    int control, text;
};
// Pairs of control and text id, applied over the template's built-in wording when the dialog
// opens; where a text is missing, that wording stays.
const ControlText kTeamTexts[] = {
    {1042, 224},
    {1043, 225},
    {TEAMEDIT_PLAYER_BOX, 228},
    {1118, 231},
    {1120, 232},
    {1119, 233},
    {IDOK, 0},
    {1124, 1419},
    {TEAMEDIT_STATS_BOX, 1420},
    {1370, 1421},
    {TEAMEDIT_REWARD_BOX, 1422},
    {TEAMEDIT_AI_BOX, 1423},
    {1369, 1424},
};

const DialogItem kTeamItems[] = {
    {"STATIC", "Teams", 1042, 7, 7, 100, 10, 0},
    {"LISTBOX", "", TEAMEDIT_LIST, 7, 19, 110, 170, LBS_NOTIFY | WS_TABSTOP},
    {"STATIC", "Name", 1043, 125, 7, 60, 10, 0},
    {"EDIT", "", TEAMEDIT_NAME, 125, 19, 120, 12, ES_AUTOHSCROLL | WS_TABSTOP},
    {"STATIC", "Megafaction", 1118, 125, 36, 60, 10, 0},
    {"COMBOBOX", "", TEAMEDIT_MEGAFACTION, 125, 48, 120, 60, CBS_DROPDOWNLIST | WS_TABSTOP},
    {"BUTTON", "Player", TEAMEDIT_PLAYER_BOX, 125, 66, 120, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
    {"BUTTON", "Show Mission Stats", TEAMEDIT_STATS_BOX, 125, 78, 120, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
    {"BUTTON", "Plat Reward", TEAMEDIT_REWARD_BOX, 125, 90, 120, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
    {"BUTTON", "Opponent AI", TEAMEDIT_AI_BOX, 125, 102, 120, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
    {"BUTTON", "Start", 1124, 120, 116, 130, 58, BS_GROUPBOX},
    {"STATIC", "Plat", 1120, 125, 128, 60, 10, 0},
    {"EDIT", "", TEAMEDIT_PLAT, 190, 126, 55, 12, ES_AUTOHSCROLL | WS_TABSTOP},
    {"STATIC", "Unit Cap", 1119, 125, 142, 60, 10, 0},
    {"EDIT", "", TEAMEDIT_UNIT_CAP, 190, 140, 55, 12, ES_AUTOHSCROLL | WS_TABSTOP},
    {"STATIC", "Group", 1370, 125, 156, 60, 10, 0},
    {"EDIT", "", TEAMEDIT_GROUP, 190, 154, 55, 12, ES_AUTOHSCROLL | WS_TABSTOP},
    {"BUTTON", "Team Group", 1369, 120, 176, 130, 14, BS_GROUPBOX},
    {"STATIC", "Team Group", 1371, 125, 180, 60, 8, 0},
    {"BUTTON", "OK", IDOK, 195, 196, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
};
const DialogTemplate kTeamTemplate = {TEAMEDIT_DLG_TEAMS,
                                      "Edit Teams",
                                      DS_MODALFRAME,
                                      0,
                                      0,
                                      252,
                                      217,
                                      kTeamItems,
                                      (int)(sizeof kTeamItems / sizeof kTeamItems[0])};

// The diplomacy grid: 16 cells of 12 x 10 dialog units, labelled on two sides.
constexpr int kCellX = 12, kCellY = 10, kGridLeft = 70, kGridTop = 40;
// Built at compile time: the grid and two buttons come first, then a label for each row, then one
// for each column. Labels follow the cell size: for n = 2 the row label is at y = 40 + 20 + 1 = 61
// and the column label at x = 70 + 24 = 94.
struct DiplomacyItems {
    DialogItem items[3 + 2 * TEAMEDIT_TEAMS];
    constexpr DiplomacyItems() : items{} {
        items[0] = {"BUTTON", "", TEAMEDIT_GRID, kGridLeft, kGridTop, 16 * kCellX, 16 * kCellY, BS_OWNERDRAW};
        items[1] = {"BUTTON", "OK", IDOK, 160, 210, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP};
        items[2] = {"BUTTON", "Cancel", IDCANCEL, 214, 210, 50, 14, BS_PUSHBUTTON | WS_TABSTOP};
        for (int n = 0; n < TEAMEDIT_TEAMS; n++) {
            items[3 + n] = {"STATIC", "", TEAMEDIT_ROW_LABEL + n, 4, (int16_t)(kGridTop + n * kCellY + 1), 64, 8, 0};
            items[3 + TEAMEDIT_TEAMS + n] = {
                "STATIC", "", TEAMEDIT_COLUMN_LABEL + n, (int16_t)(kGridLeft + n * kCellX), 4, kCellX, 34, 0};
        }
    }
};
constexpr DiplomacyItems kDiplomacyItems{};
const DialogTemplate kDiplomacyTemplate = {TEAMEDIT_DLG_DIPLOMACY, "Diplomatic Table",    DS_MODALFRAME, 0, 0, 270, 231,
                                           kDiplomacyItems.items,  3 + 2 * TEAMEDIT_TEAMS};

// All state of both dialogs. The diplomacy array is the table in force, working is the copy on
// screen, and block is the byte form for export. shownTeam says whose values the Edit Teams fields
// hold, with -1 for nobody. The two label buffers back the strings returned by the name functions.
struct TeamEditData {
    TeamRecord teams[TEAMEDIT_TEAMS];
    int32_t diplomacy[TEAMEDIT_TEAMS][TEAMEDIT_TEAMS];
    int32_t working[TEAMEDIT_TEAMS][TEAMEDIT_TEAMS];
    uint8_t block[BMS_DIPT_SIZE];
    int shownTeam;
    int cellWidth, cellHeight;
    HWND grid;
    char label[TEAMEDIT_LABEL_SIZE], label2[TEAMEDIT_LABEL_SIZE];
    int reset;
    int registered;
};
TeamEditData te;

// Makes the defaults on first access, so no explicit start-up call is needed. Once reset is set,
// this leaves the data alone.
void EnsureReset(void) {
    if (!te.reset) teamedit_ResetTeams();
}

bool Valid(int team) { return team >= 0 && team < TEAMEDIT_TEAMS; }

// Writes at most TEAMEDIT_LABEL_SIZE bytes. Team 0 gets a fixed text without a number, a valid
// team its number and name, with the player text in brackets if flagged, and any other number the
// text for a missing team. Team 3 without the player flag begins " 3 - ".
void FormatInto(char* out, int team) {
    if (team == 0) {
        snprintf(out, TEAMEDIT_LABEL_SIZE, " %s", text_GetTextOr(kTextTeamZero, ""));
    } else if (Valid(team)) {
        const TeamRecord& t = te.teams[team];
        if (t.attributes & TEAMEDIT_PLAYER)
            snprintf(out, TEAMEDIT_LABEL_SIZE, "%2i - %s (%s)", team, t.name, text_GetTextOr(kTextPlayer, ""));
        else
            snprintf(out, TEAMEDIT_LABEL_SIZE, "%2i - %s", team, t.name);
    } else {
        // A text of the table used as a format: only its one number is filled.
        tabledlg_FormatText(out, TEAMEDIT_LABEL_SIZE, kTextNoSuchTeam, "i", nullptr, team);
    }
}

}  // namespace

void teamedit_ResetTeams(void) {
    // Whether the templates are registered has nothing to do with the map, so this flag outlives
    // the wipe; otherwise they would be registered again after each new map.
    const int registered = te.registered;
    te = TeamEditData{};
    te.registered = registered;
    te.reset = 1;
    te.shownTeam = -1;
    for (int t = 1; t < TEAMEDIT_TEAMS; t++) {
        int textId = t == 1 ? kTextTeam1 : t == 2 ? kTextTeam2 : t == 3 ? kTextTeam3 : kTextOtherTeams;
        char name[kDefaultNameCharacters + 1];
        // The default name is cut to 31 characters here, before it is copied into the record.
        str_SafeCopy(name, text_GetTextOr(textId, ""), sizeof name);
        str_SafeCopy(te.teams[t].name, name, sizeof te.teams[t].name);
        // Teams 1 to 3 start with the megafaction of their own number, later teams with 0. Team 0
        // is outside this loop, so its record stays all zero.
        te.teams[t].megaFaction = t <= 3 ? t : 0;
    }
    // The defaults are symmetric: [2][2] is allied, [0][5] and [5][0] are neutral, [2][5] and
    // [5][2] are hostile. The diagonal is tested first, so [0][0] is allied as well.
    for (int a = 0; a < TEAMEDIT_TEAMS; a++)
        for (int b = 0; b < TEAMEDIT_TEAMS; b++)
            te.diplomacy[a][b] = a == b ? TEAMEDIT_ALLIED : (a == 0 || b == 0) ? TEAMEDIT_NEUTRAL : TEAMEDIT_HOSTILE;
}

TeamRecord* teamedit_GetTeam(int team) {
    EnsureReset();
    return Valid(team) ? &te.teams[team] : nullptr;
}

int teamedit_GetMegaFaction(int team) {
    const TeamRecord* t = teamedit_GetTeam(team);
    return t ? t->megaFaction : -1;
}

int32_t teamedit_GetDiplomacy(int a, int b) {
    EnsureReset();
    return Valid(a) && Valid(b) ? te.diplomacy[a][b] : TEAMEDIT_NEUTRAL;
}

// Sets only a's stance towards b; the opposite direction needs its own call. An invalid team or
// value leaves the table unchanged.
void teamedit_SetDiplomacy(int a, int b, int32_t value) {
    EnsureReset();
    // Only the three stances are stored: the game refuses a map holding another.
    if (Valid(a) && Valid(b) && value >= TEAMEDIT_NEUTRAL && value <= TEAMEDIT_ALLIED) te.diplomacy[a][b] = value;
}

int teamedit_CountPlayerTeams(void) {
    EnsureReset();
    int n = 0;
    for (const TeamRecord& t : te.teams) n += (t.attributes & TEAMEDIT_PLAYER) != 0;
    return n;
}

// The masks are kept by the build tree dialog; these two functions only pass the call on, so
// teamedit_ResetTeams does not touch them.
uint32_t teamedit_GetBuildMask(int index) { return buildtreedlg_GetMask(index); }
void teamedit_SetBuildMask(int index, uint32_t mask) { buildtreedlg_SetMask(index, mask); }

// The result lies in a static buffer that the next call overwrites. teamedit_FormatTeamName2 has a
// buffer of its own, so one result of each can be used side by side.
const char* teamedit_FormatTeamName(int team) {
    EnsureReset();
    FormatInto(te.label, team);
    return te.label;
}

const char* teamedit_FormatTeamName2(int team) {
    EnsureReset();
    FormatInto(te.label2, team);
    return te.label2;
}

void teamedit_PrepareExport(void) {
    EnsureReset();
    bmssave_SetTeamData(te.teams);
    // Flattens the table row by row, with a's stance towards b at a * TEAMEDIT_TEAMS + b; with 16
    // teams, [2][5] lands at byte 37. The cast loses nothing, as the table holds only 0 to 2.
    for (int a = 0; a < TEAMEDIT_TEAMS; a++)
        for (int b = 0; b < TEAMEDIT_TEAMS; b++) te.block[a * TEAMEDIT_TEAMS + b] = (uint8_t)te.diplomacy[a][b];
    bmssave_SetDiplomaticTable(te.block);
}

void teamedit_FinishExport(void) {}

// ---------------------------------------------------------------- Edit Teams

void teamedit_RegisterTemplates(void) {
    if (te.registered) return;
    windlg_RegisterTemplate(&kTeamTemplate);
    windlg_RegisterTemplate(&kDiplomacyTemplate);
    te.registered = 1;
}

INT_PTR teamedit_ShowTeams(HWND owner) {
    // The dialog is opened by its number, so its template has to be registered first.
    teamedit_RegisterTemplates();
    EnsureReset();
    return DialogBoxParam(nullptr, MAKEINTRESOURCE(TEAMEDIT_DLG_TEAMS), owner, teamedit_TeamsDlgProc, 0);
}

INT_PTR teamedit_ShowDiplomacy(HWND owner) {
    teamedit_RegisterTemplates();
    EnsureReset();
    return DialogBoxParam(nullptr, MAKEINTRESOURCE(TEAMEDIT_DLG_DIPLOMACY), owner, teamedit_DiplomacyDlgProc, 0);
}

namespace {

void EnableFields(HWND dialog, BOOL enable) {
    for (int id : {TEAMEDIT_NAME, TEAMEDIT_MEGAFACTION, TEAMEDIT_PLAYER_BOX, TEAMEDIT_STATS_BOX, TEAMEDIT_AI_BOX})
        EnableWindow(GetDlgItem(dialog, id), enable);
}

}  // namespace

void teamedit_ShowTeam(HWND dialog) {
    // The list is filled in team order without sorting, so the selected row is the team number. No
    // selection gives a negative value and takes the branch for team 0.
    int team = (int)SendDlgItemMessage(dialog, TEAMEDIT_LIST, LB_GETCURSEL, 0, 0);
    if (team <= 0 || team >= TEAMEDIT_TEAMS) {
        // Team 0 is the world's: it has nothing to edit.
        EnableFields(dialog, FALSE);
        SetDlgItemText(dialog, TEAMEDIT_NAME, "");
        SendDlgItemMessage(dialog, TEAMEDIT_MEGAFACTION, CB_SETCURSEL, (WPARAM)-1, 0);
        CheckDlgButton(dialog, TEAMEDIT_PLAYER_BOX, BST_UNCHECKED);
        CheckDlgButton(dialog, TEAMEDIT_AI_BOX, BST_UNCHECKED);
        // Team 0 is remembered as 0 and no selection as -1; teamedit_StoreTeam ignores both, so
        // the cleared fields never reach a record.
        te.shownTeam = team < 0 || team >= TEAMEDIT_TEAMS ? -1 : team;
        return;
    }
    const TeamRecord& t = te.teams[team];
    EnableFields(dialog, TRUE);
    SetDlgItemText(dialog, TEAMEDIT_NAME, t.name);
    HWND combo = GetDlgItem(dialog, TEAMEDIT_MEGAFACTION);
    // The entry is found by its item data, not its position. A megafaction that is not in the
    // list, such as 0, leaves -1, which clears the selection.
    int selected = -1, count = (int)SendMessage(combo, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; i++)
        if ((int)SendMessage(combo, CB_GETITEMDATA, (WPARAM)i, 0) == t.megaFaction) selected = i;
    SendMessage(combo, CB_SETCURSEL, (WPARAM)selected, 0);
    const struct {
        int control;
        uint32_t bit;
    } boxes[] = {{TEAMEDIT_PLAYER_BOX, TEAMEDIT_PLAYER},
                 {TEAMEDIT_STATS_BOX, TEAMEDIT_SHOW_STATS},
                 {TEAMEDIT_REWARD_BOX, TEAMEDIT_PLAT_REWARD},
                 {TEAMEDIT_AI_BOX, TEAMEDIT_OPPONENT_AI}};
    for (const auto& b : boxes) CheckDlgButton(dialog, b.control, (t.attributes & b.bit) ? BST_CHECKED : BST_UNCHECKED);
    // The group has no field of its own: it is kept in the first four bytes of the record's
    // reserved area, and memcpy reads it without relying on that area's type or alignment.
    int32_t group = 0;
    memcpy(&group, t.reserved, sizeof group);
    dlgfield_SetInt(dialog, TEAMEDIT_PLAT, t.plat);
    dlgfield_SetInt(dialog, TEAMEDIT_UNIT_CAP, t.baseUnitCap);
    dlgfield_SetInt(dialog, TEAMEDIT_GROUP, group);
    // From here on, teamedit_StoreTeam writes the fields back to this team.
    te.shownTeam = team;
}

void teamedit_StoreTeam(HWND dialog) {
    // The team comes from shownTeam, not from the list: when a selection change arrives, the list
    // already points to the new team while the fields still hold the old one's values.
    const int team = te.shownTeam;
    if (team <= 0 || team >= TEAMEDIT_TEAMS) return;
    TeamRecord& t = te.teams[team];
    // The untouched record is kept to find out at the end whether anything changed.
    const TeamRecord before = t;
    char name[TEAMEDIT_NAME_LIMIT + 1] = "";
    GetDlgItemText(dialog, TEAMEDIT_NAME, name, sizeof name);
    str_SafeCopy(t.name, name, sizeof t.name);
    const struct {
        int control;
        uint32_t bit;
    } boxes[] = {{TEAMEDIT_PLAYER_BOX, TEAMEDIT_PLAYER},
                 {TEAMEDIT_STATS_BOX, TEAMEDIT_SHOW_STATS},
                 {TEAMEDIT_REWARD_BOX, TEAMEDIT_PLAT_REWARD},
                 {TEAMEDIT_AI_BOX, TEAMEDIT_OPPONENT_AI}};
    // Sets or clears just these four bits; other attribute bits in the record survive the edit.
    for (const auto& b : boxes)
        t.attributes =
            IsDlgButtonChecked(dialog, b.control) == BST_CHECKED ? t.attributes | b.bit : t.attributes & ~b.bit;
    t.plat = dlgfield_GetInt(dialog, TEAMEDIT_PLAT);
    t.baseUnitCap = dlgfield_GetInt(dialog, TEAMEDIT_UNIT_CAP);
    int32_t group = dlgfield_GetInt(dialog, TEAMEDIT_GROUP);
    memcpy(t.reserved, &group, sizeof group);
    HWND combo = GetDlgItem(dialog, TEAMEDIT_MEGAFACTION);
    int selected = (int)SendMessage(combo, CB_GETCURSEL, 0, 0);
    // An empty combo box stores 0, which teamedit_ShowTeam shows as an empty selection again, so
    // such a team passes through unchanged.
    t.megaFaction = selected >= 0 ? (int32_t)SendMessage(combo, CB_GETITEMDATA, (WPARAM)selected, 0) : 0;
    if (memcmp(&before, &t, sizeof t) != 0) tabledlg_NoteChange();
    // The team's row shows its new label; the selection stays where it is.
    HWND list = GetDlgItem(dialog, TEAMEDIT_LIST);
    // Deleting the selected row would lose the selection, so it is read first and set again
    // afterwards. Setting it by message sends no LBN_SELCHANGE, so this does not start another
    // store.
    int at = (int)SendMessage(list, LB_GETCURSEL, 0, 0);
    // The old label is removed and the new one inserted at the same index, which keeps row numbers
    // equal to team numbers.
    SendMessage(list, LB_DELETESTRING, (WPARAM)team, 0);
    SendMessage(list, LB_INSERTSTRING, (WPARAM)team, (LPARAM)teamedit_FormatTeamName(team));
    SendMessage(list, LB_SETCURSEL, (WPARAM)at, 0);
}

INT_PTR teamedit_TeamsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        tabledlg_SetText(dialog, 0, kTextTeamsCaption);
        for (const ControlText& c : kTeamTexts) tabledlg_SetText(dialog, c.control, c.text);
        HWND list = GetDlgItem(dialog, TEAMEDIT_LIST);
        SendMessage(list, LB_RESETCONTENT, 0, 0);
        // Rows must be added from team 0 up, as the rest of the dialog takes the row number for
        // the team number.
        for (int t = 0; t < TEAMEDIT_TEAMS; t++) SendMessage(list, LB_ADDSTRING, 0, (LPARAM)teamedit_FormatTeamName(t));
        HWND combo = GetDlgItem(dialog, TEAMEDIT_MEGAFACTION);
        SendMessage(combo, CB_RESETCONTENT, 0, 0);
        for (int f = 1; f <= kMegaFactions; f++) {
            int at = (int)SendMessage(combo, CB_ADDSTRING, 0, (LPARAM)objdef_GetMegaFactionName(f));
            // The megafaction number is stored with the entry, so lookups do not depend on where
            // the list put it. Numbers run from 1 to 4; 0 is not offered.
            SendMessage(combo, CB_SETITEMDATA, (WPARAM)at, f);
        }
        EnableFields(dialog, FALSE);
        // Nothing is shown yet, so the first selection change stores nothing and only loads.
        te.shownTeam = -1;
        tabledlg_Center(dialog);
        return 1;
    }
    if (message != WM_COMMAND) return 0;
    const int control = LOWORD(wParam), code = HIWORD(wParam);
    if (control == TEAMEDIT_LIST && code == LBN_SELCHANGE) {
        // Storing must come first: teamedit_ShowTeam overwrites the fields and shownTeam, and the
        // edits to the previous team would be lost.
        teamedit_StoreTeam(dialog);
        teamedit_ShowTeam(dialog);
        return 1;
    }
    if (control == IDOK) {
        // Only the team on screen is still unsaved here; the others were stored when the selection
        // left them.
        teamedit_StoreTeam(dialog);
        te.shownTeam = -1;
        EndDialog(dialog, IDOK);
        return 1;
    }
    // Neither Escape nor the close box ends it: there is no Cancel.
    return control == IDCANCEL ? 1 : 0;
}

// ---------------------------------------------------------------- the Diplomatic Table

void teamedit_GridMetrics(HWND grid) {
    RECT client{};
    GetClientRect(grid, &client);
    // Whole pixels a cell, rounded down. A client area 200 wide gives 200 / 16 = 12, and the last
    // 8 pixels belong to no cell.
    te.cellWidth = (int)client.right / TEAMEDIT_TEAMS;
    te.cellHeight = (int)client.bottom / TEAMEDIT_TEAMS;
    te.grid = grid;
}

namespace {

void DrawCells(HDC dc, int cellWidth, int cellHeight) {
    // The brushes are indexed by stance: yellow for neutral, red for hostile, green for allied.
    // The fourth, grey, is for any value outside 0 to 2.
    HBRUSH brushes[4] = {CreateSolidBrush(RGB(255, 255, 0)), CreateSolidBrush(RGB(255, 0, 0)),
                         CreateSolidBrush(RGB(0, 255, 0)), CreateSolidBrush(RGB(128, 128, 128))};
    for (int r = 0; r < TEAMEDIT_TEAMS; r++)
        for (int c = 0; c < TEAMEDIT_TEAMS; c++) {
            int32_t v = te.working[r][c];
            // One pixel is left free on each side as a grid line. With cells 12 wide, column 2
            // spans 24 to 35 and is filled from 25 up to, but not including, 35.
            RECT cell = {c * cellWidth + 1, r * cellHeight + 1, c * cellWidth + cellWidth - 1,
                         r * cellHeight + cellHeight - 1};
            FillRect(dc, &cell, brushes[v >= 0 && v <= 2 ? v : 3]);
        }
    for (HBRUSH b : brushes) DeleteObject(b);
}

void Repaint(void) {
    // The handle is null while no diplomacy dialog is open, and then there is nothing to redraw.
    if (!te.grid) return;
    InvalidateRect(te.grid, nullptr, FALSE);
    windlg_ControlChanged(te.grid);
}

}  // namespace

void teamedit_DrawGrid(HDC dc) { DrawCells(dc, te.cellWidth, te.cellHeight); }

void teamedit_ToggleCell(int x, int y) {
    // Cell sizes are 0 until teamedit_GridMetrics has run; this check also prevents a division by
    // zero.
    if (te.cellWidth <= 0 || te.cellHeight <= 0 || x < 0 || y < 0) return;
    // With cells of 12 x 10, the point (30, 45) is column 2, row 4. The remainder at the right or
    // bottom edge can give an index of 16, which the next check rejects.
    int column = x / te.cellWidth, row = y / te.cellHeight;
    if (column >= TEAMEDIT_TEAMS || row >= TEAMEDIT_TEAMS) return;
    int32_t& v = te.working[row][column];
    // Cycles neutral, hostile, allied and back to neutral. Only this cell changes; the mirrored
    // one, the other team's stance, has to be clicked separately.
    if (v >= 0 && v <= 2) v = (v + 1) % 3;
}

int32_t teamedit_GetWorkingCell(int a, int b) { return Valid(a) && Valid(b) ? te.working[a][b] : 0; }

INT_PTR teamedit_DiplomacyDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // Each opening starts from the table in force, so what a cancelled dialog left in the
        // working copy is overwritten.
        memcpy(te.working, te.diplomacy, sizeof te.working);
        // This also stores the grid's handle, which Repaint and the click handling below depend
        // on.
        teamedit_GridMetrics(GetDlgItem(dialog, TEAMEDIT_GRID));
        for (int n = 0; n < TEAMEDIT_TEAMS; n++) {
            char label[64];
            snprintf(label, sizeof label, "%s%3i", te.teams[n].name, n);
            SetDlgItemText(dialog, TEAMEDIT_ROW_LABEL + n, label);
            // Column headings use consecutive text ids from 1472 up, so column 5 takes text 1477.
            tabledlg_SetText(dialog, TEAMEDIT_COLUMN_LABEL + n, kTextFirstColumn + n);
        }
        tabledlg_SetText(dialog, 0, kTextDiplomacyCaption);
        tabledlg_Center(dialog);
        Repaint();
        return 1;
    }
    if (message == WM_DRAWITEM) {
        auto* item = (const DRAWITEMSTRUCT*)lParam;
        if (!item || item->CtlID != (UINT)TEAMEDIT_GRID) return 0;
        // A view may show the grid larger than its own size: the cells fill what is drawn.
        RECT client{};
        GetClientRect(item->hwndItem, &client);
        const int width = (int)(item->rcItem.right - item->rcItem.left),
                  height = (int)(item->rcItem.bottom - item->rcItem.top);
        // At the control's own size the stored cell size is used, the same one teamedit_ToggleCell
        // divides by. At another size the cells are worked out for this drawing only and the
        // stored size stays as it is.
        if (width == (int)client.right && height == (int)client.bottom)
            teamedit_DrawGrid(item->hDC);
        else
            DrawCells(item->hDC, width / TEAMEDIT_TEAMS, height / TEAMEDIT_TEAMS);
        return 1;
    }
    if (message != WM_COMMAND) return 0;
    switch (LOWORD(wParam)) {
    case TEAMEDIT_GRID: {
        POINT at{};
        // Other notifications of the grid, and clicks without a known point, count as handled but
        // change nothing.
        if (HIWORD(wParam) != BN_CLICKED || !windlg_GetClickPoint(te.grid, &at)) return 1;
        teamedit_ToggleCell((int)at.x, (int)at.y);
        Repaint();
        return 1;
    }
    case IDOK:
        // The comparison must come before the copy, after which the two tables are always equal.
        if (memcmp(te.diplomacy, te.working, sizeof te.working) != 0) tabledlg_NoteChange();
        memcpy(te.diplomacy, te.working, sizeof te.diplomacy);
        // The grid window goes away with the dialog, so its handle is dropped before the dialog
        // ends.
        te.grid = nullptr;
        EndDialog(dialog, IDOK);
        return 1;
    case IDCANCEL:
        // The working copy is simply abandoned: the table in force was never touched, and no
        // change is counted.
        te.grid = nullptr;
        EndDialog(dialog, IDCANCEL);
        return 1;
    default: return 0;
    }
}
