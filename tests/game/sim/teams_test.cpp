// Teams and relations: colours, caps, elimination, names, the diplomatic
// table, upgrades, restrictions, the file form and its CRC.
#include "shared/core/util.h"
#include "support/objects_fixture.h"

using namespace objtest;

// Drives the team table through its teammgr calls and reads the results back from getters or
// straight from the records. Some results are derived, so a test first changes objects or bytes
// and then asks for the update, as with the unit counts and the relations. Bad team numbers and
// null names are expected to leave a logged message, which Saw looks for, and not to stop the
// game.
TEST_F(ObjectsTest, DisplayColoursScaleLightAndDark) {
    teammgr_SetTeamColor(3, 0x808080);
    EXPECT_EQ(teammgr_GetTeamColor(3), util_ScaleColor(0x808080, 1.2f) | 0xFF000000u);
    // One step less in the top channel tips the factor from 1.2 to 2.0, so this pair of colours
    // marks the boundary between light and dark.
    teammgr_SetTeamColor(3, 0x7F8080);
    EXPECT_EQ(teammgr_GetTeamColor(3), util_ScaleColor(0x7F8080, 2.0f) | 0xFF000000u);
    // The index getter gives the colour as it was set, without scaling or the opaque alpha byte.
    EXPECT_EQ(teammgr_GetTeamColorIndex(3), 0x7F8080u);
    EXPECT_EQ(teammgr_GetTeamColor(16), 0u);
    EXPECT_TRUE(Saw("teamindex 16 out of range"));
    EXPECT_STREQ(teammgr_GetTeamName(-1), "");
}

TEST_F(ObjectsTest, UnitCapsOfPlayerAndComputerTeams) {
    TeamRecord* player = teammgr_GetTeam(1);
    TeamRecord* computer = teammgr_GetTeam(2);
    player->controller = TEAM_CONTROLLER_PLAYER;
    computer->controller = TEAM_CONTROLLER_COMPUTER;
    // Both teams get the same base and maximum, so the different caps below come from the
    // controller and not from the numbers.
    for (TeamRecord* t : {player, computer}) {
        t->baseUnitCap = 10;
        t->unitCapMaximum = 25;
    }
    Def(kBuilding)->var01 = 8.0f;  // housing
    Make(kBuilding, 5.5f, 5.5f, 1);
    Make(kBuilding, 15.5f, 5.5f, 1);
    Make(kBuilding, 25.5f, 5.5f, 2);
    DCB* building = Make(kBuilding, 35.5f, 5.5f, 1);
    building->flags |= DCBF_CONSTRUCTING;  // not housing yet
    Make(kTroop, 5.5f, 15.5f, 1);
    Make(kKest, 6.5f, 15.5f, 1);
    Make(kTroop, 7.5f, 15.5f, 1)->flags |= DCBF_DYING;
    teammgr_UpdateTeamCounts();
    EXPECT_EQ(player->unitCap, 25);  // 10 + 8 + 8 = 26, limited to the maximum
    // The unfinished building counts here although it gives no housing yet.
    EXPECT_EQ(player->buildingCount, 3);
    // The troop and the kest make two; the dying troop is left out. The kest is counted again in
    // its own total.
    EXPECT_EQ(player->unitCount, 2);
    EXPECT_EQ(player->kestCount, 1);
    // For a computer team the maximum is added and does not limit: 10 + 25 = 35, and its finished
    // building's 8 is ignored.
    EXPECT_EQ(computer->unitCap, 35);  // base + maximum, no housing
    EXPECT_EQ(computer->buildingCount, 1);
}

TEST_F(ObjectsTest, EliminationKillsOrConvertsOnce) {
    DCB* a = Make(kTroop, 5.5f, 5.5f, 4);
    DCB* b = Make(kBuilding, 9.5f, 5.5f, 4);
    // The second argument picks the outcome: 0 marks the team's objects as dying, while a team
    // number, as with team 6 below, hands them over alive.
    teammgr_EliminateTeam(4, 0);
    EXPECT_TRUE(a->flags & DCBF_DYING);
    EXPECT_TRUE(b->flags & DCBF_DYING);
    EXPECT_TRUE(teammgr_GetTeam(4)->eliminated);
    // Made after the elimination, so it would change to team 5 if the second call did any work.
    DCB* c = Make(kTroop, 5.5f, 9.5f, 4);
    teammgr_EliminateTeam(4, 5);  // already eliminated: nothing
    EXPECT_EQ(c->extra->team, 4);
    DCB* d = Make(kTroop, 5.5f, 12.5f, 6);
    teammgr_EliminateTeam(6, 5);
    EXPECT_EQ(d->extra->team, 5);
    EXPECT_FALSE(d->flags & DCBF_DYING);
}

TEST_F(ObjectsTest, TeamNamesAndTheNamedCount) {
    teammgr_SetTeamNameServer(0, "Null Team");
    teammgr_SetTeamNameServer(2, "Blue");
    // The count is the highest named team plus one, not the number of names: teams 0 and 2 give 3,
    // and naming team 5 gives 6.
    EXPECT_EQ(teammgr_GetNamedTeamCount(), 3);
    teammgr_SetTeamNameServer(5, "A name far longer than thirty-two characters");
    EXPECT_EQ(teammgr_GetNamedTeamCount(), 6);
    // The name is cut to 31 characters, which leaves room for the terminator in 32 bytes.
    EXPECT_EQ(strlen(teammgr_GetTeamName(5)), 31u);
    teammgr_SetTeamNameServer(1, nullptr);
    EXPECT_TRUE(Saw("NULL pointer: teamname"));
    teammgr_SetTeamNameServer(16, "x");
    EXPECT_EQ(teammgr_GetNamedTeamCount(), 6);
}

TEST_F(ObjectsTest, DiplomaticBytesSwapHostileAndNeutral) {
    uint8_t table[TEAM_COUNT * TEAM_COUNT] = {};
    // The row is the team that holds the attitude and the column the team it is held towards.
    table[1 * TEAM_COUNT + 2] = 0;  // neutral in files
    table[1 * TEAM_COUNT + 3] = 1;  // hostile in files
    table[1 * TEAM_COUNT + 4] = 2;
    table[1 * TEAM_COUNT + 1] = 0;  // a team is always itself
    teammgr_SetDiplomaticTable(table);
    // Relations are built from the table, so the bytes must be set first.
    teammgr_BuildRelations();
    EXPECT_EQ(teammgr_GetRelation(1, 2), ATTITUDE_NEUTRAL);
    EXPECT_EQ(teammgr_GetRelation(1, 3), ATTITUDE_HOSTILE);
    EXPECT_EQ(teammgr_GetRelation(1, 4), ATTITUDE_ALLIED);
    EXPECT_EQ(teammgr_GetRelation(1, 1), ATTITUDE_SELF);
    uint8_t back[TEAM_COUNT * TEAM_COUNT];
    teammgr_GetDiplomaticTable(back);
    EXPECT_EQ(back[1 * TEAM_COUNT + 2], 0);
    EXPECT_EQ(back[1 * TEAM_COUNT + 3], 1);
    EXPECT_EQ(back[1 * TEAM_COUNT + 4], 2);
    teammgr_SetRelation(1, 16, 2);
    EXPECT_TRUE(Saw("teamindex 16 out of range"));
}

TEST_F(ObjectsTest, UpgradesAndRestrictions) {
    teammgr_AddUpgrade(3, 77);
    teammgr_AddUpgrade(3, 77);
    EXPECT_EQ(teammgr_GetTeam(3)->upgradeCount, 1);
    EXPECT_TRUE(teammgr_TeamHasUpgrade(3, 77));
    EXPECT_FALSE(teammgr_TeamHasUpgrade(2, 77));
    // With 77 already held this offers 201 different ids; those beyond the table are dropped and
    // the count stops at its size.
    for (int i = 0; i < 200; i++) teammgr_AddUpgrade(3, 1000 + i);
    EXPECT_EQ(teammgr_GetTeam(3)->upgradeCount, TEAM_UPGRADES);

    teammgr_SetBuildAllowed(kTroop, 0);
    teammgr_SetBuildAllowed(kBigTroop, 0);
    // Forbidding a unit twice must not list it twice, or allowing it once would leave an entry
    // behind.
    teammgr_SetBuildAllowed(kTroop, 0);
    EXPECT_EQ(teammgr_GetRestrictions()->unitCount, 2);
    EXPECT_FALSE(teammgr_IsUnitAllowed(kTroop));
    teammgr_SetBuildAllowed(kTroop, 1);
    EXPECT_TRUE(teammgr_IsUnitAllowed(kTroop));
    // Allowing the first entry closes the gap: the other unit moves to slot 0 and the list stays
    // packed.
    EXPECT_EQ(teammgr_GetRestrictions()->units[0], kBigTroop);
}

TEST_F(ObjectsTest, TeamRecordsInFileFormAndTheirCRC) {
    TeamRecord* t = teammgr_GetTeam(7);
    teammgr_SetTeamNameServer(7, "Seven");
    t->plat = 1234;
    t->upgrades[0].id = 42;
    t->upgradeCount = 1;
    uint8_t bytes[TEAM_RECORD_SIZE];
    teammgr_EncodeTeam(t, bytes);
    EXPECT_EQ(bytes[0], 7);
    // Six bytes take in the terminator after the five letters.
    EXPECT_EQ(memcmp(bytes + 4, "Seven", 6), 0);
    // The low byte comes first: 1234 is 4 * 256 + 210, so byte 60 holds 210 and byte 61 holds 4.
    EXPECT_EQ(bytes[60] | bytes[61] << 8, 1234);
    EXPECT_EQ(bytes[228], 42);
    EXPECT_EQ(bytes[1252], 1);
    TeamRecord back;
    ASSERT_TRUE(teammgr_DecodeTeam(bytes, sizeof bytes, &back));
    EXPECT_EQ(back.plat, 1234);
    // A record even one byte short is refused.
    EXPECT_FALSE(teammgr_DecodeTeam(bytes, sizeof bytes - 1, &back));

    // A record naming team 16 is refused; an unterminated name is cut.
    bytes[0] = 16;
    EXPECT_FALSE(teammgr_LoadTeam(bytes, sizeof bytes));
    EXPECT_TRUE(Saw("teamindex 16 out of range"));
    bytes[0] = 9;
    memset(bytes + 4, 'N', 32);
    bytes[1252] = 0xFF;  // a count beyond the table
    bytes[1253] = 0xFF;
    ASSERT_TRUE(teammgr_LoadTeam(bytes, sizeof bytes));
    EXPECT_EQ(strlen(teammgr_GetTeamName(9)), 31u);
    // An oversized count is limited to the table and does not make the load fail.
    EXPECT_EQ(teammgr_GetTeam(9)->upgradeCount, TEAM_UPGRADES);

    // Any byte that peers compare changes the CRC, statistics included.
    uint32_t crc = teammgr_ComputeTeamListCRC();
    teammgr_GetTeam(15)->itemsFound++;
    EXPECT_NE(teammgr_ComputeTeamListCRC(), crc);
    // Putting the value back must bring the old CRC back, so it depends on the contents alone and
    // not on how often they changed.
    teammgr_GetTeam(15)->itemsFound--;
    EXPECT_EQ(teammgr_ComputeTeamListCRC(), crc);
    teammgr_GetTeam(0)->name[20] = 'x';
    EXPECT_NE(teammgr_ComputeTeamListCRC(), crc);
}
