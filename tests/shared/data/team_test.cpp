// Team colours from teamcolors.tab and the grouping names.
#include "support/file_fixture.h"

#include <cstring>

#include "shared/data/team.h"

using namespace filetest;

namespace {

// Writes small colour tables, reads them into the global team_Colors array and checks the packed
// values, then checks the grouping names, which need no file. The array outlives a test, so the
// fixture zeroes it before each one. Tests put a marker value in an entry where they must tell a
// written zero from an untouched one.
class TeamColors : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        memset(team_Colors, 0, sizeof team_Colors);
    }
};

TEST_F(TeamColors, RowsSetTheirTeamsColour) {
    WriteBytes("teamcolors.tab",
               "Team Color Blue\tteam number\tTeam Color Red\tTeam Color Green\r\n"  // any order and case
               "3\t1\t255\t128\r\n"
               "0\t2\t10\t20\r\n"
               "9\t2\t1\t2\r\n"    // the later row wins
               "\r\n"              // a blank line sets nothing
               "7\t16\t1\t1\r\n"   // 16 to 255 are ignored
               "5\t256\t0\t0\r\n"  // low 8 bits: team 0
               "\t4\t\t\r\n");     // no colour cells: 0
    team_Colors[4] = 0xABCDEF;
    EXPECT_EQ(team_ReadTeamColors("teamcolors.tab"), 1);
    // Packed as red, green, blue from the high byte down: 255, 128, 3 gives 0xFF8003.
    EXPECT_EQ(team_Colors[1], 0xFF8003u);
    EXPECT_EQ(team_Colors[2], 0x010209u);
    EXPECT_EQ(team_Colors[0], 0x000005u);
    // The marker is gone, so a row without colours does write black.
    EXPECT_EQ(team_Colors[4], 0u);
    EXPECT_EQ(team_Colors[15], 0u);
}

TEST_F(TeamColors, UnknownHeaderIsReportedAndMissingFileKeepsTheTable) {
    WriteBytes("teamcolors.tab", "Team Number\tTeam Colour Red\r\n1\t5\r\n");
    // The unknown column is only reported; the read still returns 1.
    EXPECT_EQ(team_ReadTeamColors("teamcolors.tab"), 1);
    ExpectReported("team_ReadTeamColorsCB(): Unknown Header: Team Colour Red");
    team_Colors[3] = 0x123456;
    EXPECT_EQ(team_ReadTeamColors("gone.tab"), 0);
    EXPECT_EQ(team_Colors[3], 0x123456u);
}

TEST(TeamGroupings, Names) {
    const char* expected[] = {"Free for All", "2v2",   "3v3",     "4v4",     "5v5",       "6v6",        "2v2v2",
                              "3v3v3",        "4v4v4", "2v2v2v2", "3v3v3v3", "2v2v2v2v2", "2v2v2v2v2v2"};
    // The index is the grouping's number, 0 to 12, so the order of the names matters.
    for (int i = 0; i < 13; i++) EXPECT_STREQ(team_GetGroupingName(i), expected[i]);
    EXPECT_STREQ(team_GetGroupingName(13), "Unknown Team Grouping");
    EXPECT_STREQ(team_GetGroupingName(-1), "Unknown Team Grouping");
}

}  // namespace
