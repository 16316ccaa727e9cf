// Team colours and team groupings.
#include "shared/data/team.h"

#include <cstdlib>

#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/data/tabletext.h"

uint32_t team_Colors[TEAM_COLOR_COUNT];

namespace {

enum : int {
    COL_NUMBER = 0,
    COL_RED = 1,
    COL_GREEN = 2,
    COL_BLUE = 3,
};

const FileHeader kHeader[] = {
    {COL_NUMBER, "Team Number"},
    {COL_RED, "Team Color Red"},
    {COL_GREEN, "Team Color Green"},
    {COL_BLUE, "Team Color Blue"},
    {0, nullptr},
};

// The names are the program's own, not texts of the text table.
const char* const kGroupings[TEAM_GROUPING_COUNT] = {
    "Free for All", "2v2",   "3v3",     "4v4",     "5v5",       "6v6",         "2v2v2",
    "3v3v3",        "4v4v4", "2v2v2v2", "3v3v3v3", "2v2v2v2v2", "2v2v2v2v2v2",
};

struct TeamState {
    int initialised;
    uint32_t rowTeam;  // the row being read
    uint32_t rowColor;
    int rowHasNumber;  // a blank line has no team number and sets nothing
};

TeamState team;

}  // namespace

void team_Init(void) { team.initialised = 1; }

/*
==================
team_ReadTeamColorsCB
==================
*/
static int team_ReadTeamColorsCB(int row, int column, const char* text) {
    (void)row;
    switch (column) {
    case FILE_HEADER_START:
    case FILE_HEADER_END_OF_ROW:
        if (column == FILE_HEADER_END_OF_ROW && team.rowHasNumber && team.rowTeam < TEAM_COLOR_COUNT)
            team_Colors[team.rowTeam] = team.rowColor;
        team.rowTeam = 0;
        team.rowColor = 0;
        team.rowHasNumber = 0;
        break;
    case FILE_HEADER_UNKNOWN: {
        REPORT(ERROR_LEVEL_ERROR, "team_ReadTeamColorsCB(): Unknown Header: %s", text ? text : "");
        break;
    }
    case COL_NUMBER:
        team.rowTeam = (uint32_t)strtol(text ? text : "", nullptr, 10) & 0xFFu;
        team.rowHasNumber = text && text[0];
        break;
    case COL_RED: team.rowColor |= (uint32_t)strtol(text ? text : "", nullptr, 10) << 16; break;
    case COL_GREEN: team.rowColor |= (uint32_t)strtol(text ? text : "", nullptr, 10) << 8; break;
    case COL_BLUE: team.rowColor |= (uint32_t)strtol(text ? text : "", nullptr, 10); break;
    default: break;
    }
    return 1;
}

/*
==================
team_ReadTeamColors
==================
*/
int team_ReadTeamColors(const char* path) {
    if (!path) return 0;
    return team_ReadTeamColorsText({path, nullptr, 0});
}

int team_ReadTeamColorsText(const TableText& text) {
    return tabletext_Parse(text, kHeader, team_ReadTeamColorsCB, nullptr) == 0;
}

const char* team_GetGroupingName(int grouping) {
    if (grouping < 0 || grouping >= TEAM_GROUPING_COUNT) return "Unknown Team Grouping";
    return kGroupings[grouping];
}
