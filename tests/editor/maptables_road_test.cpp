// The map's tables from outside: a headless editor script fills the string
// table, the sound list and the animation table, makes teams 1 and 2 player
// teams with names, allies teams 1 and 3, forbids a building, then saves and
// exports. The game's own readers take the export apart: the same texts,
// sounds, animation files, team records, masks and diplomacy, and relations
// that make teams 1 and 2 foes. The saved source opens again without a
// warning and exports the same bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/play/bmsformat.h"
#include "game/play/bmsload.h"
#include "game/sim/teammgr.h"
#include "shared/core/binfile.h"
#include "shared/core/file.h"
#include "support/child_process.h"
#include "support/editor_data.h"
#include "support/temp_folder.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What the game's chunk reader hands each handler, kept by chunk.
std::map<uint32_t, std::vector<std::vector<uint8_t>>> chunks;
int Keep(uint32_t id, void* data, uint32_t size) {
    chunks[id].emplace_back((uint8_t*)data, (uint8_t*)data + size);
    return 1;
}
int KeepSTBL(uint32_t, void* d, uint32_t s) { return Keep(BMS_ID_STBL, d, s); }
int KeepSNDL(uint32_t, void* d, uint32_t s) { return Keep(BMS_ID_SNDL, d, s); }
int KeepATBL(uint32_t, void* d, uint32_t s) { return Keep(BMS_ID_ATBL, d, s); }
int KeepTEAM(uint32_t, void* d, uint32_t s) { return Keep(BMS_ID_TEAM, d, s); }
int KeepDIPT(uint32_t, void* d, uint32_t s) { return Keep(BMS_ID_DIPT, d, s); }
int KeepBTDL(uint32_t, void* d, uint32_t s) { return Keep(BMS_ID_BTDL, d, s); }

// An id-and-text list as the game reads it: "id=text" entries in order.
std::vector<std::string> IdTexts(const std::vector<uint8_t>& body) {
    std::vector<std::string> out;
    int count = bmsformat_CountIdTextList(body.data(), (uint32_t)body.size());
    for (int i = 0; i < count; i++) {
        uint32_t id = 0;
        const char* text = nullptr;
        if (bmsformat_GetIdTextEntry(body.data(), (uint32_t)body.size(), i, &id, &text))
            out.push_back(std::to_string(id) + "=" + text);
    }
    if (count < 0) out.push_back("malformed");
    return out;
}

TEST(EditorMapTablesRoad, TablesMadeInTheDialogsReachTheGameAndComeBackFromTheSource) {
    testsupport::TempFolder folder{"tablesroad"};
    namespace fs = std::filesystem;
    const fs::path data = testsupport::MakeEditorData(folder.Path());
    fs::create_directories(data / "audio/voices");
    // The animations folder is the runnable folder's, linked: this test's own
    // files go into a folder of its own beside links to the real ones.
    fs::remove(data / "animations");
    fs::create_directories(data / "animations/sub");
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(ORU_RUN_DIR) / "animations"))
        if (e.is_regular_file()) fs::create_symlink(e.path(), data / "animations" / e.path().filename());
    for (const char* f : {"audio/voices/hail.wav", "audio/drums.mp3", "animations/sub/wave.gr2", "animations/walk.gr2"})
        std::ofstream(data / f) << "x";
    const std::string source = folder / "road.lxt", first = folder / "road.bms", second = folder / "again.bms";

    // Dialog blocks come before the line that opens their dialog. The grid's
    // cells are 12 x 10 pixels: (1, 3) and (3, 1) are hostile, one click allies them.
    std::ostringstream script;
    script << "dialog 312\n"
              "dialog 314\ntype 1167 \"Hold the bridge\"\nclick 1\nend\ndblclick 1166 0\n"
              "dialog 314\ntype 1167 \"Ride at dawn\"\nclick 1\nend\ndblclick 1166 1\n"
              "dialog 314\ntype 1167 \"All is lost, 100%\"\nclick 1\nend\ndblclick 1166 2\n"
              "click 1\nend\n"
              "command 32827\n"
              "dialog 349\n"
              "dialog 368\ntype 1200 \"Hail\"\ndialog 375\npick 1498 \"Audio\\voices\\hail.wav\"\nclick 1\nend\n"
              "click 1016\nclick 1\nend\ndblclick 1263 0\n"
              "dialog 368\ntype 1200 \"Drums\"\ndialog 375\npick 1498 \"Audio\\drums.mp3\"\nclick 1\nend\n"
              "click 1016\nclick 1\nend\ndblclick 1263 1\n"
              "click 1\nend\n"
              "command 32833\n"
              "dialog 367\n"
              "dialog 350\ntype 1311 \"Wave\"\nfolder \"sub/wave.gr2\"\nclick 1312\nclick 1\nend\ndblclick 1310 0\n"
              "dialog 350\ntype 1311 \"Walk\"\nfolder \"walk.gr2\"\nclick 1312\nclick 1\nend\ndblclick 1310 1\n"
              "click 1\nend\n"
              "command 32844\n"
              "dialog 194\npick 1039 1\ntype 1040 \"North Guard\"\ncheck 1122 1\n"
              "pick 1039 2\ntype 1040 \"South Guard\"\ncheck 1122 1\nclick 1\nend\n"
              "command 32817\n"
              "dialog 311\nclickat 1016 42 15\nclickat 1016 18 35\nclick 1\nend\n"
              "command 32826\n"
              "dialog 348\nprint 1258\ncheck 1260 0\nclick 1\nend\n"
              "command 32832\n"
              "save \""
           << source << "\"\nexport \"" << first << "\"\nopen \"" << source << "\"\nexport \"" << second
           << "\"\nquit\n";
    const std::string scriptPath = folder / "script.txt";
    std::ofstream(scriptPath) << script.str();
    testsupport::ChildOptions options;
    options.setEnv = testsupport::EditorEnv(folder.Path(), data.string(), scriptPath, true, true);
    testsupport::ChildResult r = testsupport::RunProgram(ORU_EDITOR_EXE, {}, options, std::chrono::seconds(90));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.err.find(" error "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("opened " + source + " warnings=0"), std::string::npos) << r.err;
    // The first box names a building of megafaction 1's build tree.
    EXPECT_EQ(r.err.find("text 348 1258 \"\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("text 348 1258 \""), std::string::npos) << r.err;

    // The source opened again exports the same bytes.
    const std::vector<uint8_t> exported = Bytes(first);
    ASSERT_FALSE(exported.empty());
    EXPECT_TRUE(exported == Bytes(second));

    // The game's chunk reader over the export.
    chunks.clear();
    static const MapChunkHandler table[] = {{BMS_ID_STBL, "STBL", KeepSTBL},
                                            {BMS_ID_SNDL, "SNDL", KeepSNDL},
                                            {BMS_ID_ATBL, "ATBL", KeepATBL},
                                            {BMS_ID_TEAM, "TEAM", KeepTEAM},
                                            {BMS_ID_DIPT, "DIPT", KeepDIPT},
                                            {BMS_ID_BTDL, "BTDL", KeepBTDL},
                                            {0, "", nullptr}};
    file_Init(nullptr);
    binfile_Init();
    uint32_t checksum = 0;
    ASSERT_TRUE(binfile_ReadBinFile(first.c_str(), table, nullptr, &checksum));
    for (uint32_t id : {BMS_ID_STBL, BMS_ID_SNDL, BMS_ID_ATBL, BMS_ID_DIPT, BMS_ID_BTDL})
        ASSERT_EQ(chunks[id].size(), 1u) << id;
    ASSERT_EQ(chunks[BMS_ID_TEAM].size(), 16u);
    EXPECT_EQ(IdTexts(chunks[BMS_ID_STBL][0]),
              (std::vector<std::string>{"1=Hold the bridge", "2=Ride at dawn", "3=All is lost, 100%"}));
    EXPECT_EQ(IdTexts(chunks[BMS_ID_SNDL][0]), (std::vector<std::string>{"1=voices\\hail.wav", "2=drums.mp3"}));
    EXPECT_EQ(IdTexts(chunks[BMS_ID_ATBL][0]), (std::vector<std::string>{"1=sub\\wave.gr2", "2=walk.gr2"}));
    // The string table as the map reader keeps it for the mission.
    ASSERT_TRUE(bmsload_LoadStringTableBuffer("road.bms", exported.data(), (uint32_t)exported.size()));
    ASSERT_NE(bmsload_GetString(2), nullptr);
    EXPECT_STREQ(bmsload_GetString(2), "Ride at dawn");

    // Teams 1 and 2 are player teams with their names.
    TeamRecord teams[16];
    for (int t = 0; t < 16; t++) {
        ASSERT_TRUE(teammgr_DecodeTeam(chunks[BMS_ID_TEAM][t].data(), (int)chunks[BMS_ID_TEAM][t].size(), &teams[t]));
        EXPECT_EQ(teams[t].index, t);
        EXPECT_EQ((teams[t].attributes & TEAM_ATTR_PLAYABLE) != 0, t == 1 || t == 2) << t;
    }
    EXPECT_STREQ(teams[1].name, "North Guard");
    EXPECT_STREQ(teams[2].name, "South Guard");
    EXPECT_EQ(teams[3].megaFaction, 3);

    // The diplomacy as the game turns it into relations.
    teammgr_SetDiplomaticTable(chunks[BMS_ID_DIPT][0].data());
    teammgr_BuildRelations();
    EXPECT_EQ(teammgr_GetRelation(1, 2), ATTITUDE_HOSTILE);
    EXPECT_EQ(teammgr_GetRelation(2, 1), ATTITUDE_HOSTILE);
    EXPECT_EQ(teammgr_GetRelation(1, 3), ATTITUDE_ALLIED);
    EXPECT_EQ(teammgr_GetRelation(3, 1), ATTITUDE_ALLIED);
    EXPECT_EQ(teammgr_GetRelation(0, 4), ATTITUDE_NEUTRAL);
    EXPECT_EQ(teammgr_GetRelation(5, 5), ATTITUDE_SELF);

    // Slot 2 of megafaction 1 unchecked, and slots 10 and 11 always.
    ASSERT_TRUE(teammgr_LoadBuildRestrictions(chunks[BMS_ID_BTDL][0].data(), (int)chunks[BMS_ID_BTDL][0].size()));
    const TeamRestrictions* restrictions = teammgr_GetBuildRestrictions();
    EXPECT_EQ(restrictions->buildingMasks[1], (1u << 2) | (1u << 10) | (1u << 11));
    EXPECT_EQ(restrictions->buildingMasks[2], 0u);
    EXPECT_EQ(restrictions->buildingMasks[3], 0u);
    file_Shutdown();
}

}  // namespace
