// The teams and diplomacy editors in their least form: the 16 team records
// and the diplomatic table with the defaults of a new map, and their hand-over
// to the map writer at export, with the build tree's and the map's text,
// sound and animation tables (none yet: the writer writes their empty forms).
// The Edit Teams and Diplomatic Table dialogs, the build-tree editor and the
// table editors replace it in place. Main thread only.
#pragma once
#include <cstdint>

#include "game/sim/teammgr.h"

constexpr int TEAMEDIT_TEAMS = 16;
enum : int32_t { TEAMEDIT_NEUTRAL = 0, TEAMEDIT_HOSTILE = 1, TEAMEDIT_ALLIED = 2 };
// Team attribute bits the editor sets.
enum : uint32_t { TEAMEDIT_PLAYER = 0x1 };

// The defaults of a new map: teams 1, 2, 3 of megafactions 1, 2, 3 named
// after them, the rest unnamed but for their default text; every team allied
// with itself, team 0 neutral to all, every other pair hostile.
void teamedit_ResetTeams(void);
TeamRecord* teamedit_GetTeam(int team);  // null outside 0..15
int teamedit_GetMegaFaction(int team);   // -1 outside 0..15
int32_t teamedit_GetDiplomacy(int a, int b);
void teamedit_SetDiplomacy(int a, int b, int32_t value);
// Teams whose player bit is set.
int teamedit_CountPlayerTeams(void);
// The build tree's three disable masks (0 .. 2), kept with the teams until
// the build-tree editor comes; 0 on a new map.
constexpr int TEAMEDIT_BUILD_MASKS = 3;
uint32_t teamedit_GetBuildMask(int index);
void teamedit_SetBuildMask(int index, uint32_t mask);

// Hands the teams, the diplomacy block and the (empty) build tree and
// tables to the map writer; the records must stay until the file is written.
void teamedit_PrepareExport(void);
void teamedit_FinishExport(void);
