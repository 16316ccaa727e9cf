// Team colours (16 teams, 0x00RRGGBB, read from "teamcolors.tab") and the
// names of the team groupings a networked game can be set up with.
#pragma once
#include <cstdint>
#include "shared/data/tabletext.h"

constexpr int TEAM_COLOR_COUNT = 16;
constexpr int TEAM_GROUPING_COUNT = 13;

// The colour table, read directly by its users by team number; 0 (black)
// until a row sets an entry.
extern uint32_t team_Colors[TEAM_COLOR_COUNT];

void team_Init(void);
// 1 when the table parser reports success, else 0 (the table stays as it was).
int team_ReadTeamColors(const char* path);
// The same from the table's text; see TableText.
int team_ReadTeamColorsText(const TableText& text);
// "Free for All", "2v2" ... "2v2v2v2v2v2"; "Unknown Team Grouping" otherwise.
const char* team_GetGroupingName(int grouping);
