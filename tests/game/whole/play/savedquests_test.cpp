// The quest log across a saved game: the mission start empties it, a saved
// game's map gives its log back and the interface keeps it once the mission
// state begins, and a save writes the log as the mission built it up.
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "game/play/gameloop.h"
#include "game/play/savegame.h"
#include "game/ui/c3.h"
#include "game/ui/c3hud.h"
#include "game/ui/c3windows.h"
#include "game/ui/rwin.h"
#include "shared/render/materiallist.h"
#include "shared/render/texturemgr.h"
#include "support/bms_fixture.h"
#include "support/mission_fixture.h"

namespace {

using Log = std::vector<std::pair<std::string, int>>;

Log Entries(void) {
    Log out;
    for (int i = 0; i < c3_GetQuestEntryCount(); i++) {
        const char* text = nullptr;
        int kind = -1;
        c3_GetQuestEntry(i, &text, &kind);
        out.push_back({text, kind});
    }
    return out;
}

// A mission start with the interface's windows, so that the quest log
// window exists as in the game.
class SavedQuestsTest : public missiontest::MissionTest {
protected:
    void SetUp() override {
        MissionTest::SetUp();
        texturemgr_Init(nullptr);
        materiallist_Init(nullptr);
        ASSERT_EQ(rwin_Init(), 1);
        RWinDesc root = {};
        ASSERT_EQ(rwin_CreateMainWindow(nullptr, &root), 1);
        rwin_HandleWindowsMessage(WM_SIZE, 0, (LPARAM)((768 << 16) | 1024));
        ASSERT_TRUE(c3_Init());
        ASSERT_TRUE(c3_HUDWindowsExist());
        mkdir("SavedGames", 0755);
    }
    void TearDown() override {
        if (gameloop_GetState() == MAIN_STATE_MISSION) End();
        c3_ClearQuestLog();
        c3_Shutdown();
        if (rwin_GetData()) rwin_Shutdown();
        materiallist_Shutdown();
        texturemgr_Shutdown();
        MissionTest::TearDown();
    }
    // A map from a folder; the folder a saved game named stays out of it.
    static int32_t StartMap(const char* folder, const char* name) {
        bmsload_SetMapFolder(folder);
        SetMap(name, MISSION_TYPE_STANDALONE);
        MSetup().folder[0] = 0;
        return Start();
    }
    static void End(void) {
        mission_EndMission();
        gameloop_UpdateState();
    }
};

TEST_F(SavedQuestsTest, QuestsGainedInPlayComeBackWithTheSavedGame) {
    // The saved game in the fixtures holds two entries: 3 a quest, 4 a hint.
    ASSERT_EQ(StartMap(ORU_FIXTURES "/maps", bmstest::kSaved), MAIN_STATE_MISSION) << AllReports();
    const Log loaded = {{"Hold the hollow.", C3_QUEST_NEW}, {"Ashen Vale", C3_QUEST_HINT}};
    EXPECT_EQ(Entries(), loaded) << "the map's log outlasts the mission state's begin";

    // Play: a new quest, the first one done, and a script's own line (which
    // no string id names).
    c3_OnQuestEvent(8, 0, 2);
    c3_OnQuestEvent(9, 0, 3);
    c3_AddQuestText("A line of the script's own", C3_QUEST_PLAIN);
    const Log played = {{"Hold the hollow.", C3_QUEST_DONE},
                        {"Ashen Vale", C3_QUEST_HINT},
                        {"A saved stand at the hollow.", C3_QUEST_NEW},
                        {"A line of the script's own", C3_QUEST_PLAIN}};
    ASSERT_EQ(Entries(), played);
    ASSERT_TRUE(savegame_SaveGame("SavedGames\\quests.bms")) << AllReports();

    // The file holds the live log by string id.
    std::vector<bmstest::Chunk> chunks = bmstest::Split(bmstest::ReadBytes("SavedGames/quests.bms"));
    const bmstest::Chunk* qstl = bmstest::Find(chunks, BMS_ID_QSTL);
    ASSERT_NE(qstl, nullptr);
    MapQuestEntry saved[BMS_MAX_QUESTS];
    ASSERT_EQ(bmsformat_DecodeQuestLog(qstl->body.data(), (uint32_t)qstl->body.size(), saved, BMS_MAX_QUESTS), 3);
    EXPECT_EQ(saved[0].stringId, 3);
    EXPECT_EQ(saved[0].state, C3_QUEST_DONE);
    EXPECT_EQ(saved[2].stringId, 2);
    EXPECT_EQ(saved[2].state, C3_QUEST_NEW);
    End();

    // A fresh map starts with an empty log.
    ASSERT_EQ(StartMap(ORU_FIXTURES "/maps", bmstest::kSkirmish), MAIN_STATE_MISSION) << AllReports();
    EXPECT_EQ(Entries(), Log{});
    End();

    // The saved game gives the quests back with their states.
    ASSERT_EQ(StartMap("SavedGames", "quests.bms"), MAIN_STATE_MISSION) << AllReports();
    const Log back = {{"Hold the hollow.", C3_QUEST_DONE},
                      {"Ashen Vale", C3_QUEST_HINT},
                      {"A saved stand at the hollow.", C3_QUEST_NEW}};
    EXPECT_EQ(Entries(), back);
}

}  // namespace
