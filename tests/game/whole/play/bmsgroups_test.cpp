// The groups of a saved game: the reader hands them to the interface's group
// manager by object id once the objects stand, the writer takes them from the
// live group manager, both through the missions' import table, and bad group
// data is refused or left out, never overrun.
#include <sys/stat.h>

#include <array>
#include <cstring>

#include "game/play/gameloop.h"
#include "game/play/savegame.h"
#include "game/sim/costmap.h"
#include "game/sim/dcbs.h"
#include "game/ui/c3.h"
#include "game/ui/groupmgr.h"
#include "support/bms_fixture.h"

using namespace bmstest;

namespace {

struct GroupIds {
    int count;
    uint32_t focus;
    std::array<uint32_t, GROUPMGR_MEMBERS> members;
    bool operator==(const GroupIds&) const = default;
};

std::array<GroupIds, GROUPMGR_GROUPS> LiveGroups(void) {
    std::array<GroupIds, GROUPMGR_GROUPS> all{};
    for (int g = 0; g < GROUPMGR_GROUPS; g++)
        all[(size_t)g].count = groupmgr_GetGroupIDs(g, &all[(size_t)g].focus, all[(size_t)g].members.data());
    return all;
}

class SavedGroupsTest : public SaveSetupTest {
protected:
    void SetUp() override {
        SaveSetupTest::SetUp();
        groupmgr_BeginMission(0);
    }
    void TearDown() override {
        groupmgr_BeginMission(0);
        SaveSetupTest::TearDown();
    }
    // What a mission start does around the map: the last objects and groups
    // go, the map loads, the held-back values apply.
    static bool Load(const char* folder, const char* name) {
        dcbs_RemoveAllDCBs();
        groupmgr_BeginMission(0);
        bmsload_SetMapFolder(folder);
        if (!bmsload_LoadMap(name, nullptr)) return false;
        costmapserver_RebuildRegions();
        bmsload_ApplyDeferred();
        return true;
    }
    static bool Save(const char* path) {
        gameloop_SetState(MAIN_STATE_MISSION);
        return savegame_SaveGame(path) != 0;
    }
    // Units of the local team placed after the load, so that the save
    // carries them; then every unit, in slot order.
    static std::vector<DCB*> Units(int add = 0) {
        for (int i = 0; i < add; i++) Make(i % 2 ? objtest::kTroop : objtest::kKnight, 12.5f + 2 * i, 12.5f);
        std::vector<DCB*> units;
        dcbs_ForEach(OBJDEF_TYPE_OBJECT, [&](DCB* r) {
            if (r->def && r->id > 0 && r->id < DCBS_LAST_ALLOCATED_ID) units.push_back(r);
        });
        return units;
    }
};

TEST_F(SavedGroupsTest, LoadSaveLoadKeepsTheGroups) {
    ASSERT_TRUE(Load("maps", kSkirmish)) << AllReports();
    std::vector<DCB*> units = Units(5);
    ASSERT_GE(units.size(), 5u);
    for (size_t i = 0; i < 4; i++) groupmgr_AddToSelection(units[i]);
    groupmgr_CycleSelectionFocus(1);
    groupmgr_StoreGroup(3);
    groupmgr_ClearSelection();
    groupmgr_AddToSelection(units[4]);
    groupmgr_AddToSelection(units[0]);
    groupmgr_StoreGroup(9);
    std::array<GroupIds, GROUPMGR_GROUPS> live = LiveGroups();
    ASSERT_EQ(live[3].count, 4);
    ASSERT_EQ(live[GROUPMGR_SELECTION].count, 2);
    ASSERT_TRUE(Save("SavedGames\\groups.bms")) << AllReports();

    // The file holds the live groups by id.
    std::vector<Chunk> saved = Split(ReadBytes("SavedGames/groups.bms"));
    const Chunk* grps = Find(saved, BMS_ID_GRPS);
    ASSERT_NE(grps, nullptr);
    MapGroupRecord records[BMS_GROUPS];
    ASSERT_TRUE(bmsformat_DecodeGroups(grps->body.data(), (uint32_t)grps->body.size(), records));
    for (int g = 0; g < BMS_GROUPS; g++) {
        EXPECT_EQ(records[g].count, (uint32_t)live[(size_t)g].count) << g;
        EXPECT_EQ(records[g].leader, live[(size_t)g].focus) << g;
        EXPECT_EQ(memcmp(records[g].members, live[(size_t)g].members.data(), sizeof records[g].members), 0) << g;
    }

    // Loaded back, the groups name the same objects and the interface shows
    // the selection's focus.
    ASSERT_TRUE(Load("SavedGames", "groups.bms")) << AllReports();
    EXPECT_EQ(LiveGroups(), live);
    ASSERT_NE(c3_GetSelectedDCB(), nullptr);
    EXPECT_EQ(c3_GetSelectedDCB(), groupmgr_GetSelectionFocus());
    EXPECT_EQ(c3_GetSelectedDCB()->id, (int)live[GROUPMGR_SELECTION].focus);
    EXPECT_EQ(c3_GetSelectionCount(), 2);

    // A change after the load reaches the next save: the writer takes the
    // live groups, not the bytes of the load.
    groupmgr_RemoveFromGroup(3, groupmgr_GetGroupMember(3, 0));
    groupmgr_AddToGroup(5, Units()[2]);
    std::array<GroupIds, GROUPMGR_GROUPS> changed = LiveGroups();
    EXPECT_EQ(changed[3].count, 3);
    EXPECT_EQ(changed[5].count, 1);
    ASSERT_TRUE(Save("SavedGames\\again.bms")) << AllReports();
    ASSERT_TRUE(Load("SavedGames", "again.bms")) << AllReports();
    EXPECT_EQ(LiveGroups(), changed);
}

// The records reach saved games only through the interface's entries of the
// missions' import table: without them (a program with no interface) a save
// writes twelve empty records, and a load of a file with groups keeps none
// and still loads.
TEST_F(SavedGroupsTest, WithoutTheInterfaceNoGroupsAreWrittenOrKept) {
    ASSERT_TRUE(Load("maps", kSkirmish)) << AllReports();
    std::vector<DCB*> units = Units(2);
    for (DCB* u : units) groupmgr_AddToSelection(u);
    groupmgr_StoreGroup(1);
    ASSERT_TRUE(Save("SavedGames\\with.bms")) << AllReports();

    groupmgr_Shutdown();
    ASSERT_TRUE(Save("SavedGames\\without.bms")) << AllReports();
    std::vector<Chunk> saved = Split(ReadBytes("SavedGames/without.bms"));
    const Chunk* grps = Find(saved, BMS_ID_GRPS);
    ASSERT_NE(grps, nullptr);
    MapGroupRecord records[BMS_GROUPS];
    ASSERT_TRUE(bmsformat_DecodeGroups(grps->body.data(), (uint32_t)grps->body.size(), records));
    for (int g = 0; g < BMS_GROUPS; g++) {
        EXPECT_EQ(records[g].count, 0u) << g;
        EXPECT_EQ(records[g].leader, 0u) << g;
    }
    ASSERT_TRUE(Load("SavedGames", "with.bms")) << AllReports();

    ASSERT_TRUE(groupmgr_Init());
    for (int g = 0; g < GROUPMGR_GROUPS; g++) EXPECT_EQ(groupmgr_GetGroupCount(g), 0) << g;
}

// Bad group data from a file: counts beyond the records are refused (the
// reading stops there, as for every malformed saved-game chunk); ids that
// name no object are left out with a report.
TEST_F(SavedGroupsTest, BadGroupDataIsRefusedOrLeftOut) {
    ASSERT_TRUE(Load("maps", kSkirmish)) << AllReports();
    std::vector<DCB*> units = Units();
    ASSERT_GE(units.size(), 2u);
    groupmgr_AddToSelection(units[0]);
    groupmgr_AddToSelection(units[1]);
    groupmgr_StoreGroup(0);
    ASSERT_TRUE(Save("SavedGames\\groups.bms")) << AllReports();
    const std::vector<Chunk> good = Split(ReadBytes("SavedGames/groups.bms"));

    struct Case {
        const char* what;
        void (*edit)(std::vector<uint8_t>&);
        int applied;  // 1: group 0 holds the kept members; 0: nothing applied
        int kept;     // members of group 0 after the load
        const char* report;
        int level;
    } cases[] = {
        {"13 groups", [](std::vector<uint8_t>& b) { byteorder_PutU32(&b[0], 13); }, 0, 0, "GRPS", ERROR_LEVEL_WARNING},
        {"13 members per group", [](std::vector<uint8_t>& b) { byteorder_PutU32(&b[4], 13); }, 1, 2, nullptr, 0},
        {"a group of 13", [](std::vector<uint8_t>& b) { byteorder_PutU32(&b[12], 13); }, 0, 0, "GRPS",
         ERROR_LEVEL_WARNING},
        {"a group of 2^32 - 1", [](std::vector<uint8_t>& b) { byteorder_PutU32(&b[12], 0xFFFFFFFFu); }, 0, 0, "GRPS",
         ERROR_LEVEL_WARNING},
        {"a short chunk", [](std::vector<uint8_t>& b) { b.resize(12 + 56 * 11); }, 0, 0, "GRPS", ERROR_LEVEL_WARNING},
        {"unknown member ids",
         [](std::vector<uint8_t>& b) {
             byteorder_PutU32(&b[12 + 8], 64999);    // no such object
             byteorder_PutU32(&b[12 + 12], 123456);  // beyond every id
         },
         1, 0, "Group 0: 2 of 2 member ids", ERROR_LEVEL_ASSET},
        {"an unknown focus", [](std::vector<uint8_t>& b) { byteorder_PutU32(&b[12 + 4], 64999); }, 1, 2, nullptr, 0},
        {"a member listed twice",
         [](std::vector<uint8_t>& b) { byteorder_PutU32(&b[12 + 12], byteorder_GetU32(&b[12 + 8])); }, 1, 1,
         "Group 0: 1 of 2 member ids", ERROR_LEVEL_ASSET},
    };
    for (const Case& c : cases) {
        std::vector<Chunk> chunks = good;
        Chunk* chunk = Find(chunks, BMS_ID_GRPS);
        ASSERT_NE(chunk, nullptr);
        c.edit(chunk->body);
        WriteBytes("SavedGames/bad.bms", Join(chunks));
        ClearReports();
        ASSERT_TRUE(Load("SavedGames", "bad.bms")) << c.what << "\n" << AllReports();
        EXPECT_EQ(groupmgr_GetGroupCount(0), c.kept) << c.what;
        if (c.kept) {
            EXPECT_TRUE(groupmgr_IsInGroup(0, groupmgr_GetGroupFocus(0))) << c.what;
        }
        if (!c.applied) {
            EXPECT_EQ(groupmgr_GetSelectionCount(), 0) << c.what;
        }
        if (c.report) {
            EXPECT_TRUE(Saw(c.report, c.level)) << c.what << "\n" << AllReports();
        }
        EXPECT_FALSE(testsupport::ReportCapture::SawAnyAtOrBelow(ERROR_LEVEL_ERROR)) << c.what << "\n" << AllReports();
    }
}

}  // namespace
