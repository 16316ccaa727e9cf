// Team colours and team groupings.
#include "shared/data/team.h"

#include <cstdlib>

#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/data/tablehead.h"
#include "shared/data/tabletext.h"

// Parses a tab table of team colours into a global array and names the team groupings. The
// callback gathers one row's number and channels in the shared scratch row, and the end-of-row
// event has ColorRowEnd copy the result into the array. Since that scratch row is static, one read
// must finish before another starts.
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

// The row being read.
struct TeamColorRow {
    uint32_t team;
    uint32_t color;
    int hasNumber;  // a blank line has no team number and sets nothing
};

struct TeamState {
    int initialised;
    TeamColorRow row;
};

TeamState team;

void ColorRowEnd(int) {
    // Numbers 16 to 255 are dropped here, which keeps the write inside the array. When two rows
    // share a number, the later one wins.
    if (team.row.hasNumber && team.row.team < TEAM_COLOR_COUNT) team_Colors[team.row.team] = team.row.color;
}

}  // namespace

void team_Init(void) { team.initialised = 1; }

/*
==================
team_ReadTeamColorsCB
==================
*/
static int team_ReadTeamColorsCB(int row, int column, const char* text) {
    static const TableHead head = {"team_ReadTeamColorsCB", &team.row, sizeof team.row, nullptr, ColorRowEnd, 0};
    if (tablehead_HandleEvent(head, row, column, text)) return 1;
    switch (column) {
    case COL_NUMBER:
        // Only the low 8 bits are kept: 256 becomes team 0, while -1 becomes 255, which
        // ColorRowEnd drops.
        team.row.team = (uint32_t)strtol(text ? text : "", nullptr, 10) & 0xFFu;
        // Team 0 is valid, so the number alone cannot show an empty cell; without this flag a
        // blank line would turn team 0 black.
        team.row.hasNumber = text && text[0];
        break;
    // The channels are ORed together, so their column order does not matter, but the row has to
    // start at 0. Red 255, green 128 and blue 0 give 0x00FF8000.
    case COL_RED: team.row.color |= (uint32_t)strtol(text ? text : "", nullptr, 10) << 16; break;
    case COL_GREEN: team.row.color |= (uint32_t)strtol(text ? text : "", nullptr, 10) << 8; break;
    case COL_BLUE: team.row.color |= (uint32_t)strtol(text ? text : "", nullptr, 10); break;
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
