// Replay files: the header's bytes, the setup's layout, what a damaged file
// loads, recording while commands run and playing the records back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/play/gameframe.h"
#include "game/play/missionsetup.h"
#include "game/play/player.h"
#include "game/play/replay.h"
#include "game/sim/teammgr.h"
#include "shared/core/byteorder.h"
#include "shared/core/file.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace {

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write((const char*)bytes.data(), (std::streamsize)bytes.size());
}

MissionSetup SampleSetup() {
    MissionSetup s{};
    snprintf(s.fileName, sizeof s.fileName, "Four Winds.bms");
    snprintf(s.folder, sizeof s.folder, "maps/multi");
    s.flags = PLAYER_SETUP_RECORD;
    s.missiontype = 3;
    s.gameSpeed = 40;
    s.seed = 0xC0FFEE11u;
    s.expFactor = 1.5f;
    s.hitPointScale = 0.75f;
    s.localPeerId = 2;
    s.fogMode = 1;
    s.startSlotCount = 2;
    snprintf(s.startSlots[1].name, sizeof s.startSlots[1].name, "Bo");
    s.startSlots[1].team = 3;
    s.startSlots[1].address = 0x7F000001;
    s.startSlots[1].kest = 963;
    s.keptUnitCount = 1;
    snprintf(s.keptUnits[0].name, sizeof s.keptUnits[0].name, "Hald");
    s.keptUnits[0].items[3].value2 = 7;
    s.keptUnits[0].stats[7] = -4;
    return s;
}

PlayerCommand Ping(int32_t frame, int team, int x) {
    PlayerCommand c{};
    c.kind = PLAYER_CMD_PINGMAP;
    c.team = team;
    c.frame = frame;
    c.x = x;
    c.recordFlags = PLAYER_RECORD;
    c.issuedByUser = 1;
    return c;
}

// A replay file as a recording leaves it, with the given records.
std::vector<uint8_t> ReplayBytes(const std::vector<PlayerCommand>& records) {
    std::vector<uint8_t> bytes(REPLAY_RECORDS_AT);
    MissionSetup s = SampleSetup();
    replay_EncodeStart(&s, bytes.data());
    for (const PlayerCommand& c : records) {
        uint8_t r[PLAYER_COMMAND_SIZE];
        player_EncodeCommand(&c, r);
        bytes.insert(bytes.end(), r, r + sizeof r);
    }
    return bytes;
}

class ReplayTest : public ::testing::Test {
protected:
    testsupport::ReportCapture reports;
    testsupport::TempFolder folder{"oru_replay"};
    void SetUp() override {
        ASSERT_TRUE(folder.Enter());
        file_Init(nullptr);
        teammgr_Init();
        player_Init();
        gameframe_Set(100);
        *missionsetup_Edit() = MissionSetup{};
    }
    void TearDown() override {
        player_FreeReplay();
        player_ClearCommands();
        gameframe_Set(0);
        *missionsetup_Edit() = MissionSetup{};
        file_Shutdown();
    }
};

TEST_F(ReplayTest, TheSetupKeepsEveryFieldIn9036Bytes) {
    MissionSetup s = SampleSetup();
    uint8_t bytes[MISSION_SETUP_FILE_SIZE];
    memset(bytes, 0xAB, sizeof bytes);
    replay_EncodeSetup(&s, bytes);
    MissionSetup back;
    replay_DecodeSetup(bytes, &back);
    EXPECT_EQ(memcmp(&back, &s, sizeof s), 0);
    EXPECT_EQ(byteorder_GetU32(bytes + 112), PLAYER_SETUP_RECORD);  // flags follow the two names
    EXPECT_EQ(byteorder_GetU32(bytes + 9032), 1u);                  // the kept-unit count ends it
    EXPECT_FALSE(reports.SawAny()) << reports.Text();
}

// Recording writes the 32-byte header and the setup, then one 100-byte
// record for each recorded command that runs, in the order they ran;
// commands that scripts and executors make are not recorded.
TEST_F(ReplayTest, RecordingWritesTheHeaderSetupAndRunCommands) {
    *missionsetup_Edit() = SampleSetup();
    player_InitMission();
    ASSERT_TRUE(replay_IsRecording());
    std::vector<uint8_t> bytes = ReadBytes(REPLAY_FILE_NAME);
    ASSERT_EQ(bytes.size(), (size_t)REPLAY_RECORDS_AT);
    const uint8_t header[32] = {0x00, 0x52, 0x44, 0x4B, 1, 0, 0, 0, 32, 0, 0, 0, 0x4C, 0x23, 0, 0, 100, 0, 0, 0};
    EXPECT_EQ(memcmp(bytes.data(), header, sizeof header), 0);

    PlayerCommand user = Ping(0, 1, 40);
    ASSERT_EQ(player_AddCommand(&user, 0), 1);
    PlayerCommand script = Ping(0, 2, 50);
    script.issuedByUser = 0;
    script.recordFlags = 0;
    ASSERT_EQ(player_AddCommand(&script, 0), 1);
    PlayerCommand peer = Ping(106, 3, 60);
    uint8_t wire[PLAYER_WIRE_SIZE];
    player_EncodeWireCommand(&peer, wire);
    ASSERT_EQ(player_ReceivePeerCommand(wire, PLAYER_WIRE_SIZE, 3, 0, nullptr), nullptr);
    for (int32_t f = 101; f <= 110; f++) player_ExecuteGameFrame(f);

    bytes = ReadBytes(REPLAY_FILE_NAME);
    ASSERT_EQ(bytes.size(), (size_t)REPLAY_RECORDS_AT + 2 * PLAYER_COMMAND_SIZE);
    PlayerCommand first, second;
    player_DecodeCommand(bytes.data() + REPLAY_RECORDS_AT, &first);
    player_DecodeCommand(bytes.data() + REPLAY_RECORDS_AT + PLAYER_COMMAND_SIZE, &second);
    EXPECT_EQ(first.frame, 105);
    EXPECT_EQ(first.x, 40);
    EXPECT_EQ(first.issuedByUser, 1);
    EXPECT_EQ(second.frame, 106);
    EXPECT_EQ(second.team, 3);
    EXPECT_EQ(second.issuedByUser, 0);
    EXPECT_FALSE(reports.SawAny()) << reports.Text();
}

// A replay being played is never recorded again, and loading it sets the
// playback bit.
TEST_F(ReplayTest, APlayedReplayIsNeverRecorded) {
    WriteBytes("saved.rpl", ReplayBytes({Ping(105, 1, 7)}));
    ASSERT_EQ(replay_Load("saved.rpl"), 1);
    EXPECT_TRUE(missionsetup_Get()->flags & PLAYER_SETUP_PLAYBACK);
    EXPECT_TRUE(missionsetup_Get()->flags & PLAYER_SETUP_RECORD);  // as the recorded setup had it
    player_InitMission();
    EXPECT_FALSE(missionsetup_Get()->flags & PLAYER_SETUP_RECORD);
    EXPECT_FALSE(replay_IsRecording());
    for (int32_t f = 101; f <= 106; f++) player_ExecuteGameFrame(f);
    EXPECT_EQ(player_GetReplayIndex(), 1);
    EXPECT_FALSE(file_Exists(REPLAY_FILE_NAME));
    EXPECT_FALSE(reports.SawAny()) << reports.Text();
}

// A saved game loaded with a setup that asks for recording is not recorded:
// a replay plays its map from the first frame, and the loaded game began at
// the saved one. The file begun for it goes and the record bit is cleared.
TEST_F(ReplayTest, ALoadedGameIsNotRecorded) {
    *missionsetup_Edit() = SampleSetup();
    player_InitMission();
    ASSERT_TRUE(replay_IsRecording());
    ASSERT_TRUE(file_Exists(REPLAY_FILE_NAME));
    replay_RefuseLoadedGame();
    EXPECT_FALSE(replay_IsRecording());
    EXPECT_FALSE(missionsetup_Get()->flags & PLAYER_SETUP_RECORD);
    EXPECT_FALSE(file_Exists(REPLAY_FILE_NAME));
    EXPECT_TRUE(reports.Saw("A loaded game is not recorded")) << reports.Text();
    // A setup that asks for none is left alone.
    reports.Clear();
    replay_RefuseLoadedGame();
    EXPECT_FALSE(reports.SawAny()) << reports.Text();
}

// Recorded, loaded, played: the same commands in the same frames.
TEST_F(ReplayTest, LoadedRecordsAreTheRecordedOnes) {
    std::vector<PlayerCommand> recorded = {Ping(105, 1, 7), Ping(105, 2, 8), Ping(240, 1, 9)};
    WriteBytes("saved.rpl", ReplayBytes(recorded));
    ASSERT_EQ(replay_Load("saved.rpl"), 1);
    ASSERT_EQ(replay_GetRecordCount(), 3);
    EXPECT_EQ(memcmp(replay_GetRecords(), recorded.data(), sizeof(PlayerCommand) * 3), 0);
    MissionSetup expected = SampleSetup();
    expected.flags |= PLAYER_SETUP_PLAYBACK;
    EXPECT_EQ(memcmp(missionsetup_Get(), &expected, sizeof expected), 0);
}

// What a damaged or foreign file loads: whole records only; a wrong size in
// the header or a file shorter than header and setup is refused with a
// report, and nothing of it is kept.
TEST_F(ReplayTest, DamagedFilesLoadWholeRecordsOrNothing) {
    struct Case {
        const char* what;
        int offset;  // a header word to change, -1 none
        uint32_t value;
        int cut;  // bytes taken off the end
        int loads;
        int records;
        const char* says = nullptr;  // a loaded replay's report, if any
    };
    const Case cases[] = {
        {"three records", -1, 0, 0, 1, 3},
        {"another version", 4, 7, 0, 1, 3},
        {"cut by one byte", -1, 0, 1, 1, 2,
         "The replay ended early: 99 bytes of a last record after frame 106 are not played"},
        {"a record area of 250 bytes", -1, 0, 50, 1, 2,
         "The replay ended early: 50 bytes of a last record after frame 106 are not played"},
        {"no records", -1, 0, 300, 1, 0},
        {"a part of the first record", -1, 0, 299, 1, 0,
         "The replay ended early: 1 bytes of a last record after frame 0 are not played"},
        {"shorter than its setup", -1, 0, 301, 0, 0},
        {"wrong magic", 0, 0x4B445201, 0, 0, 0},
        {"header size 33", 8, 33, 0, 0, 0},
        {"setup size 9000", 12, 9000, 0, 0, 0},
        {"record size 50", 16, 50, 0, 0, 0},
        {"record size 4 billion", 16, 0xFFFFFFFFu, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reports.Clear();
        *missionsetup_Edit() = MissionSetup{};
        std::vector<uint8_t> bytes = ReplayBytes({Ping(105, 1, 1), Ping(106, 1, 2), Ping(107, 1, 3)});
        if (c.offset >= 0) byteorder_PutU32(bytes.data() + c.offset, c.value);
        bytes.resize(bytes.size() - (size_t)c.cut);
        EXPECT_EQ(replay_LoadBuffer(bytes.data(), (int)bytes.size()), c.loads);
        EXPECT_EQ(replay_GetRecordCount(), c.records);
        EXPECT_EQ(missionsetup_Get()->seed, c.loads ? 0xC0FFEE11u : 0u);
        if (c.loads && c.says) {
            EXPECT_TRUE(reports.Saw(c.says, ERROR_LEVEL_WARNING)) << reports.Text();
        } else if (c.loads) {
            EXPECT_FALSE(reports.SawAny()) << reports.Text();
        } else {
            EXPECT_TRUE(reports.Saw("Not a replay", ERROR_LEVEL_WARNING)) << reports.Text();
            EXPECT_FALSE(reports.SawAnyAtOrBelow(ERROR_LEVEL_ERROR)) << reports.Text();
        }
    }
}

// A record is cut to what a peer's command can carry: no more than twelve
// ids, 16-bit ids and coordinates, byte-sized team and kind.
TEST_F(ReplayTest, RecordsAreBoundedAsAPeersCommand) {
    PlayerCommand wild = Ping(105, 0x101, 70000);
    wild.kind = 0x100 + PLAYER_CMD_MOVETO;
    wild.count = 4000;
    wild.ids[0] = 70001;
    std::vector<uint8_t> bytes = ReplayBytes({wild});
    ASSERT_EQ(replay_LoadBuffer(bytes.data(), (int)bytes.size()), 1);
    const PlayerCommand& c = replay_GetRecords()[0];
    EXPECT_EQ(c.count, PLAYER_COMMAND_IDS);
    EXPECT_EQ(c.ids[0], 70001 & 0xFFFF);
    EXPECT_EQ(c.x, 70000 & 0xFFFF);
    EXPECT_EQ(c.team, 1);
    EXPECT_EQ(c.kind, PLAYER_CMD_MOVETO);
    EXPECT_EQ(c.frame, 105);
}

// A networked game's replay (a command delay in its header) plays no more of
// one side's commands in a frame than the peers take; other sides and frames
// keep theirs. Without a delay the records stay as they are. A delay no game
// uses is no replay this program reads.
TEST_F(ReplayTest, ANetworkedGamesRecordsAreLimitedPerSideAndFrame) {
    std::vector<PlayerCommand> records;
    for (int i = 0; i < PLAYER_SIDE_COMMANDS_PER_FRAME + 3; i++) records.push_back(Ping(105, 2, i));
    records.push_back(Ping(105, 3, 1));
    records.push_back(Ping(106, 2, 1));
    std::vector<uint8_t> bytes = ReplayBytes(records);
    struct Case {
        uint32_t delay;
        int loaded, count;
    } cases[] = {{0, 1, PLAYER_SIDE_COMMANDS_PER_FRAME + 5},
                 {15, 1, PLAYER_SIDE_COMMANDS_PER_FRAME + 2},
                 {REPLAY_MAX_COMMAND_DELAY + 1, 0, 0}};
    for (const Case& k : cases) {
        byteorder_PutU32(bytes.data() + REPLAY_DELAY_AT, k.delay);
        EXPECT_EQ(replay_LoadBuffer(bytes.data(), (int)bytes.size()), k.loaded) << k.delay;
        EXPECT_EQ(replay_GetRecordCount(), k.count) << k.delay;
        EXPECT_EQ(replay_GetCommandDelay(), k.loaded ? (int32_t)k.delay : 0) << k.delay;
    }
}

// No file to play, or none to write: nothing happens and nothing is reported.
// The player module's replay operations: start a recording and append to
// it, load it, and queue a frame's records (only that frame's, from the
// replay index on).
TEST_F(ReplayTest, ThePlayerModulesReplayOperations) {
    *missionsetup_Edit() = SampleSetup();
    ASSERT_EQ(player_StartReplayRecording("mine.rpl"), 1);
    for (const PlayerCommand& c : {Ping(105, 1, 7), Ping(105, 2, 8), Ping(107, 1, 9)}) player_AppendReplayCommand(&c);
    replay_StopRecording();
    ASSERT_EQ(ReadBytes("mine.rpl").size(), (size_t)REPLAY_RECORDS_AT + 3 * PLAYER_COMMAND_SIZE);
    EXPECT_EQ(player_LoadReplay("absent.rpl"), 0);
    ASSERT_EQ(player_LoadReplay("mine.rpl"), 1);
    EXPECT_EQ(player_StartReplayRecording("again.rpl"), 0);  // not while a replay plays
    player_QueueReplayCommands(104);
    EXPECT_EQ(player_GetCommandCount(), 0);
    player_QueueReplayCommands(105);
    ASSERT_EQ(player_GetCommandCount(), 2);
    EXPECT_EQ(player_GetCommand(1)->x, 8);
    player_QueueReplayCommands(105);  // the index has moved on
    EXPECT_EQ(player_GetCommandCount(), 2);
    EXPECT_EQ(player_GetReplayIndex(), 2);
    player_QueueReplayCommands(107);
    EXPECT_EQ(player_GetCommandCount(), 3);
    EXPECT_FALSE(reports.SawAny()) << reports.Text();
}

TEST_F(ReplayTest, AMissingFileFailsQuietly) {
    EXPECT_EQ(replay_Load("no such replay.rpl"), 0);
    EXPECT_EQ(replay_StartRecording("no such folder/OrU Replay.rpl"), 0);
    MissionSetup s = SampleSetup();
    *missionsetup_Edit() = s;
    // The mission's recording cannot start: it is turned off, and the
    // mission goes on.
    std::filesystem::create_directory(std::string(REPLAY_FILE_NAME) + ".tmp");
    player_InitMission();
    EXPECT_FALSE(replay_IsRecording());
    EXPECT_FALSE(missionsetup_Get()->flags & PLAYER_SETUP_RECORD);
    PlayerCommand c = Ping(0, 1, 1);
    ASSERT_EQ(player_AddCommand(&c, 0), 1);
    for (int32_t f = 101; f <= 106; f++) player_ExecuteGameFrame(f);
    EXPECT_FALSE(file_Exists(REPLAY_FILE_NAME));
    EXPECT_FALSE(reports.SawAny()) << reports.Text();
}

}  // namespace
