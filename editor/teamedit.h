// The map's 16 teams and their diplomatic table.
//
// The team records are kept in the 1,256-byte layout the map file stores in
// its TEAM chunks; the Edit Teams dialog (194) edits their name, megafaction,
// attribute bits, plat, unit cap at start and team group (team 0 cannot be
// edited). The diplomatic table holds, row a and column b, the attitude of
// team a toward team b in the map's own encoding: 0 neutral, 1 hostile,
// 2 allied; the Diplomatic Table dialog (311) shows it as a grid of 16 x 16
// coloured cells (yellow, red, green) that a click cycles. The export writes
// each value's low byte into the DIPT chunk; the game builds its relations
// from it. Every other editor labels teams with teamedit_FormatTeamName.
// Main thread only.
#pragma once
#include <cstdint>

#include "game/sim/teammgr.h"
#include "platform/win32/windlg.h"

constexpr int TEAMEDIT_TEAMS = 16;
enum : int32_t { TEAMEDIT_NEUTRAL = 0, TEAMEDIT_HOSTILE = 1, TEAMEDIT_ALLIED = 2 };
// Team attribute bits the editor sets.
enum : uint32_t {
    TEAMEDIT_PLAYER = 0x1,
    TEAMEDIT_SHOW_STATS = 0x2,
    TEAMEDIT_PLAT_REWARD = 0x4,
    TEAMEDIT_OPPONENT_AI = 0x8,
};
constexpr int TEAMEDIT_NAME_LIMIT = 30;  // what the dialog stores
constexpr int TEAMEDIT_COMMAND_TEAMS = 32817;
constexpr int TEAMEDIT_COMMAND_DIPLOMACY = 32826;
constexpr int TEAMEDIT_LABEL_SIZE = 128;

enum : int {
    TEAMEDIT_DLG_TEAMS = 194,
    TEAMEDIT_LIST = 1039,
    TEAMEDIT_NAME = 1040,
    TEAMEDIT_MEGAFACTION = 1116,
    TEAMEDIT_PLAYER_BOX = 1122,
    TEAMEDIT_STATS_BOX = 1123,
    TEAMEDIT_REWARD_BOX = 1125,
    TEAMEDIT_AI_BOX = 1343,
    TEAMEDIT_PLAT = 1117,
    TEAMEDIT_UNIT_CAP = 1200,
    TEAMEDIT_GROUP = 1201,
    TEAMEDIT_DLG_DIPLOMACY = 311,
    TEAMEDIT_GRID = 1016,
    TEAMEDIT_ROW_LABEL = 1147,     // 1147 .. 1162
    TEAMEDIT_COLUMN_LABEL = 1401,  // 1401 .. 1416
};

// The defaults of a new map: teams 1, 2, 3 named after megafactions 1, 2, 3
// and of them, teams 4 to 15 named by text 1687; every team allied with
// itself, team 0 neutral to all, every other pair hostile.
void teamedit_ResetTeams(void);
TeamRecord* teamedit_GetTeam(int team);  // null outside 0..15
int teamedit_GetMegaFaction(int team);   // -1 outside 0..15
int32_t teamedit_GetDiplomacy(int a, int b);
// A value outside TEAMEDIT_NEUTRAL..TEAMEDIT_ALLIED is not stored.
void teamedit_SetDiplomacy(int a, int b, int32_t value);
// Teams whose player bit is set.
int teamedit_CountPlayerTeams(void);
// The build tree's three masks (megafactions 1 to 3), kept by the build-tree
// editor (buildtreedlg.h); a new map clears them there.
constexpr int TEAMEDIT_BUILD_MASKS = 3;
uint32_t teamedit_GetBuildMask(int index);
void teamedit_SetBuildMask(int index, uint32_t mask);

// A team's label in a buffer of the module's that the next call reuses:
// " <text 1686>" for team 0, "%2i - <name>" for teams 1 to 15 (with
// " (<text 228>)" for a player team), text 1685 filled with the number for
// any other. The second form writes a second buffer, so that one text can
// hold two labels.
const char* teamedit_FormatTeamName(int team);
const char* teamedit_FormatTeamName2(int team);

// Hands the teams and the diplomacy block to the map writer; the records
// must stay until the file is written.
void teamedit_PrepareExport(void);
void teamedit_FinishExport(void);

void teamedit_RegisterTemplates(void);
// Edit Teams (dialog 194) and the Diplomatic Table (311), modal over owner.
INT_PTR teamedit_ShowTeams(HWND owner);
INT_PTR teamedit_ShowDiplomacy(HWND owner);
INT_PTR teamedit_TeamsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR teamedit_DiplomacyDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void teamedit_ShowTeam(HWND dialog);
void teamedit_StoreTeam(HWND dialog);
// The grid's cells: its client size / 16 each way.
void teamedit_GridMetrics(HWND grid);
// Paints the working copy's 256 cells: 0 yellow, 1 red, 2 green (any other
// value grey), each inset by a pixel.
void teamedit_DrawGrid(HDC dc);
// Cycles the working copy's cell under a point of the grid (0, 1, 2, 0); a
// point in the leftover pixels past the 16th cell changes nothing.
void teamedit_ToggleCell(int x, int y);
// The working copy the open Diplomatic Table dialog edits.
int32_t teamedit_GetWorkingCell(int a, int b);
