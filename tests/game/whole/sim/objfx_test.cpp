// What the object code shows and hears on this machine: the knight list, the
// build-tree counters, alerts, voices, game messages and message lines of
// the local team (and not of the others), the interface forgetting dying and
// removed objects; the desynchronisation dumps.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "game/sim/dcbs.h"
#include "game/sim/teammgr.h"
#include "game/ui/c3.h"
#include "game/ui/c3main.h"
#include "game/ui/console.h"
#include "game/ui/sysmsg.h"
#include "platform/miles/mss.h"
#include "shared/core/file.h"
#include "shared/core/text.h"
#include "shared/data/buildtree.h"
#include "shared/data/upgrade.h"
#include "shared/sound/miles.h"
#include "shared/sound/sound.h"
#include "shared/sound/sound_fixture.h"
#include "support/objects_fixture.h"

using namespace objtest;

namespace {

// Faction number shared by team 1 and the local player. It also picks the build-tree row: the
// Headquarters is expected at 3 * BUILDTREE_SLOTS.
constexpr int kQuelmoor = 3;
constexpr int kDrummer = 8;  // trained at the Stronghold

// Fixture with the interface, alerts, console and sound layer running on top of the object tests.
// Team 1 is the local team unless a test calls c3_SetLocalPlayer again, so most tests run the same
// event for team 1 and team 2 and expect effects for the first alone. The static helpers read back
// what was requested or posted, oldest first.
class LocalEffects : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        c3_Init();
        // Team 1 is of the local faction, as a mission sets it up; an
        // object's build-tree row is its team's faction's.
        teammgr_GetTeam(1)->megaFaction = kQuelmoor;
        // The arguments are player, team and faction. The faction has to match the one just given
        // to team 1, or the build-tree lookups would search another faction's rows.
        c3_SetLocalPlayer(1, 1, kQuelmoor);
        sysmsg_Init(nullptr);
        console_Init();
        WriteSoundFiles();
        // The manual null output: nothing ends unless a test mixes it.
        mss_UseManualOutput(1);
        miles_Init();
        sound_SetListener(0.0f, 0.0f, 0.0f, 0);
        // Requests are counted from an empty list, so nothing left from an earlier test can appear
        // in a comparison.
        sound_ClearRequests();
    }
    // The objects go first, while the interface and sound layer they report to are still up. The
    // last two calls undo what single tests switch on: the dumps in the desync test and the text
    // table in the elimination test.
    void TearDown() override {
        ObjectsTest::TearDown();
        c3_EndMission();
        c3_Shutdown();
        miles_Shutdown();
        mss_UseManualOutput(0);
        sysmsg_Shutdown();
        console_Shutdown();
        dcbs_SetDiagnosticDumps(0);
        text_Shutdown();
    }

    // The files the requests below play: a request for a missing file is
    // refused, so a message is heard only when its file is there.
    static void WriteSoundFiles() {
        namespace fs = std::filesystem;
        fs::create_directories("audio/GameMessage");
        fs::create_directories("audio/Tutorial");
        fs::create_directories("audio/units");
        fs::create_directories("audio/ambient");
        // A failed ASSERT inside the lambda returns from the lambda only. The test is marked as
        // failed, but the remaining files are still written.
        auto write = [](const std::string& path, const std::string& bytes) {
            FILE* f = fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr) << path;
            fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        };
        // Numbers are padded to two digits, so message 6 is GameMessage_06.mp3, the form the
        // expectations spell out. The longest path has 36 characters and fits the buffer.
        for (int n = 0; n < 100; n++) {
            char name[64];
            snprintf(name, sizeof name, "audio/GameMessage/GameMessage_%02d.mp3", n);
            write(name, soundtest::SilentMp3(20));
        }
        // b.wav has to exist although the routing test expects it to be refused: only then does
        // the refusal prove the distance limit and not a missing file.
        write("audio/a.wav", soundtest::Tone());
        write("audio/b.wav", soundtest::Tone());
        // Wind exists only as .wav and Knighted only as .mp3. The routing test asks for each with
        // the other extension and expects the existing file to be found.
        write("audio/ambient/Wind.wav", soundtest::Tone());
        write("audio/units/Knighted.mp3", soundtest::SilentMp3());
        write("audio/Tutorial/Intro.mp3", soundtest::SilentMp3(20));
    }

    // The sound requests of one kind, oldest first.
    static std::vector<SoundRequest> Requests(int kind) {
        // Index 0 is the newest request, so the walk runs from the highest index down. The
        // requests are copied, and a result stays usable after sound_ClearRequests.
        std::vector<SoundRequest> out;
        for (int i = sound_GetRequestCount() - 1; i >= 0; i--)
            if (const SoundRequest* r = sound_GetRequest(i); r && r->kind == kind) out.push_back(*r);
        return out;
    }
    static std::vector<std::string> GameMessages() {
        // Counts only requests that really started, so a message refused as a repeat does not show
        // up. The rfind with position 0 is a starts-with test; request paths use backslashes
        // although the files were created with forward slashes.
        std::vector<std::string> out;
        for (const SoundRequest& r : Requests(SOUND_REQUEST_FILE))
            if (r.started && std::string(r.path).rfind("audio\\GameMessage\\", 0) == 0) out.push_back(r.name);
        return out;
    }
    static std::vector<int> UnitVoices(const DCB* object) {
        // The object pointer is only compared, never followed. Several voices of one object come
        // back in the order they were asked for.
        std::vector<int> out;
        for (const SoundRequest& r : Requests(SOUND_REQUEST_UNIT))
            if (r.object == object) out.push_back(r.event);
        return out;
    }
    static std::vector<int> AlertKinds() {
        // The posted count goes on rising past the number of alerts kept, and sysmsg_GetAlert
        // answers null for those already pushed out. The null check skips them.
        std::vector<int> out;
        for (int i = sysmsg_GetPostedCount() - 1; i >= 0; i--)
            if (const SysMsgAlert* a = sysmsg_GetAlert(i)) out.push_back(a->kind);
        return out;
    }
    // The sound layer's service after a drawn frame, once two seconds were
    // mixed: what started has played out.
    static void ServiceSound() {
        // 88200 frames are two seconds at 44100 a second. The buffer is twice as long because a
        // stereo frame takes two values.
        std::vector<int16_t> mix(2 * 88200);
        mss_Pull(miles_GetData()->driver, mix.data(), 88200);
        miles_UpdatePositionalSamples();
        // The end of a voice reaches the main window as a message; its answer
        // gives the others their volume back.
        if (miles_GetData()->ducked && !miles_GetData()->slots[MILES_VOICE_SLOT].playing) miles_RestoreVolumes();
    }
};

}  // namespace

TEST_F(LocalEffects, LocalKnightsEnterAndLeaveTheKnightList) {
    // Both counters may already have moved during SetUp, so the test compares with values read
    // here. Two Knights are made next, but each counter may rise by one only: team 2's Knight
    // refreshes nothing.
    int hud = c3_GetHUDRefreshCount(-1), panel = c3main_GetCommandPanelRefreshCount();
    DCB* mine = Make(kKnight, 10.5f, 10.5f, 1);
    DCB* theirs = Make(kKnight, 12.5f, 10.5f, 2);
    ASSERT_TRUE(mine && theirs);
    EXPECT_EQ(c3_GetKnight(0), mine);
    EXPECT_EQ(c3_GetKnightCount(), 1);
    EXPECT_EQ(c3_GetHUDRefreshCount(-1), hud + 1);
    EXPECT_EQ(c3main_GetCommandPanelRefreshCount(), panel + 1);

    // Two entries; a rebinding does not list a Knight twice.
    DCB* second = Make(kKnight, 14.5f, 10.5f, 1);
    // With mine in entry 0 and second in entry 1 the list is full. The third Knight is a normal
    // object but is not listed, and the count stays at 2.
    DCB* third = Make(kKnight, 16.5f, 10.5f, 1);
    dcbs_ChangeDCBDef(mine, kKnight, 0, 0);
    EXPECT_EQ(c3_GetKnightCount(), 2);
    EXPECT_EQ(c3_GetKnight(1), second);

    // A dead Knight stays listed until it is removed.
    dcbs_KillDCB(mine, 0);
    EXPECT_EQ(c3_GetKnight(0), mine);
    dcbs_RemoveDCB(mine);
    // Removal empties the entry without moving the others up: entry 0 becomes null and second
    // keeps entry 1. Code that walks the list must therefore expect gaps.
    EXPECT_EQ(c3_GetKnight(0), nullptr);
    EXPECT_EQ(c3_GetKnight(1), second);
    dcbs_RemoveDCB(theirs);
    dcbs_RemoveDCB(third);
    // Neither of the two just removed was listed, so the count still stands for second alone.
    EXPECT_EQ(c3_GetKnightCount(), 1);

    // Another local team: the same Knights are not this machine's.
    c3_EndMission();
    c3_SetLocalPlayer(2, 2, kQuelmoor);
    Make(kKnight, 18.5f, 10.5f, 1);
    // Zero proves two things: the mission end dropped second from the list, and team 1's new
    // Knight was not added now that team 2 is local.
    EXPECT_EQ(c3_GetKnightCount(), 0);
}

TEST_F(LocalEffects, BuildTreeCountersAreRecountedEveryTenthFrame) {
    int slot = 0;
    int hqRow = c3_FindInBuildTree(kHeadquarters, &slot);
    // Rows are numbered in blocks of BUILDTREE_SLOTS per faction. A slot of -1 means the building
    // itself; a unit trained there gets the same row with a slot from 0 up.
    EXPECT_EQ(hqRow, kQuelmoor * BUILDTREE_SLOTS);
    EXPECT_EQ(slot, -1);
    int drummerSlot = -1;
    EXPECT_EQ(c3_FindInBuildTree(kDrummer, &drummerSlot), hqRow);
    EXPECT_GE(drummerSlot, 0);
    EXPECT_EQ(c3_FindInBuildTree(kBuilding, &slot), 0);  // another faction's building

    DCB* hq = Make(kHeadquarters, 20.5f, 20.5f, 1);
    DCB* building = Make(kHeadquarters, 30.5f, 20.5f, 1);
    // The flag is set by hand after Make, which turns a finished Headquarters into one the count
    // has to leave out.
    building->flags |= DCBF_CONSTRUCTING;
    Make(kHeadquarters, 40.5f, 20.5f, 2);
    DCB* d1 = Make(kDrummer, 10.5f, 10.5f, 1);
    Make(kDrummer, 11.5f, 10.5f, 1);
    Make(kDrummer, 12.5f, 10.5f, 2);
    // The rows are looked up when counted: the synchronised records hold
    // nothing of this machine's interface, as the runner's do.
    for (const DCB* r : {hq, d1}) {
        EXPECT_EQ(r->extra->buildTreeRow, 0);
        EXPECT_EQ(r->extra->buildTreeSlot, C3_BUILD_SLOT_BUILDING);
    }

    // The number of runs is checked beside the counters, because an unchanged counter alone could
    // not tell a skipped count from one with the same result.
    int runs = c3_GetBuildTreeCountRuns();
    RunFrames(10);  // frame 10 counts
    EXPECT_EQ(c3_GetBuildTreeCountRuns(), runs + 1);
    EXPECT_EQ(c3_GetBuildTreeCounter(hqRow, -1), 1);  // not the one under construction, not team 2's
    EXPECT_EQ(c3_GetBuildTreeCounter(hqRow, drummerSlot), 2);

    // One of the two local Drummers is gone from here on, but the counter may say so only at frame
    // 20: 10 + 9 = 19 still shows 2, and one frame more shows 1.
    dcbs_RemoveDCB(d1);
    RunFrames(9);  // frames 11..19 keep the last count
    EXPECT_EQ(c3_GetBuildTreeCounter(hqRow, drummerSlot), 2);
    RunFrames(1);
    EXPECT_EQ(c3_GetBuildTreeCounter(hqRow, drummerSlot), 1);
    EXPECT_EQ(c3_GetBuildTreeCountRuns(), runs + 2);
}

TEST_F(LocalEffects, DeathsPostTheirAlertsAndSounds) {
    struct Case {
        int def;
        int team;
        int quiet;
        int alert;            // 0: none
        bool placed;          // the alert carries the place
        const char* message;  // game message or null
    };
    // The rows cover both teams, a quiet death, an object without an alert, and buildings. A quiet
    // death loses alert, voice and message alike. A local building gives a message but no alert,
    // and team 2's building gives neither.
    const Case cases[] = {
        // An alert speaks its own voice.
        {kKest, 1, 0, 7, true, "GameMessage_25.mp3"},
        {kKest, 2, 0, 8, false, "GameMessage_27.mp3"},
        {kKnight, 1, 0, 9, true, "GameMessage_26.mp3"},
        {kKnight, 2, 0, 10, false, "GameMessage_28.mp3"},
        {kKest, 1, 1, 0, false, nullptr},
        {kTroop, 1, 0, 0, false, nullptr},
        {kHeadquarters, 1, 0, 0, false, "GameMessage_67.mp3"},
        {44, 1, 0, 0, false, "GameMessage_68.mp3"},
        {61, 1, 0, 0, false, "GameMessage_69.mp3"},
        {kHeadquarters, 2, 0, 0, false, nullptr},
    };
    for (const Case& c : cases) {
        // Packs the case into one number for the failure text: definition 44, team 1, not quiet
        // gives 44 * 100 + 1 * 10 + 0 = 4410.
        SCOPED_TRACE(c.def * 100 + c.team * 10 + c.quiet);
        sysmsg_Reset();
        sound_ClearRequests();
        // Lets the previous row's sounds play out. A game message that is still playing is not
        // started again, and a busy voice could disturb the next row.
        ServiceSound();
        DCB* r = Make(c.def, 12.5f, 14.5f, c.team);
        ASSERT_NE(r, nullptr);
        dcbs_KillDCB(r, c.quiet);
        std::vector<int> alerts = AlertKinds();
        if (c.alert) {
            ASSERT_EQ(alerts, std::vector<int>{c.alert});
            // An alert without a place carries 0, 0, so the expected position depends on the row
            // and not on where the object stood.
            EXPECT_EQ(sysmsg_GetAlert(0)->x, c.placed ? 12.5f : 0.0f);
            EXPECT_EQ(sysmsg_GetAlert(0)->y, c.placed ? 14.5f : 0.0f);
        } else {
            EXPECT_TRUE(alerts.empty());
        }
        bool building = r->kind == OBJDEF_TYPE_BUILDING;
        // Unlike the alerts, death voice 5 is expected for both teams. Buildings and quiet deaths
        // have none.
        EXPECT_EQ(UnitVoices(r), (building || c.quiet) ? std::vector<int>{} : std::vector<int>{5});
        std::vector<std::string> messages = GameMessages();
        EXPECT_EQ(messages, c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        bool collapse = false;
        // The collapse sound is expected for either team's building, at the building's own x.
        // WriteSoundFiles creates no such file, so the check looks at path and place and does not
        // ask whether the request started.
        for (const SoundRequest& s : Requests(SOUND_REQUEST_FILE))
            collapse |= std::string(s.path) == "audio\\buildings\\Building_Destroyed1.wav" && s.x == 12.5f;
        EXPECT_EQ(collapse, building);
        dcbs_RemoveDCB(r);
    }
}

TEST_F(LocalEffects, LevelAndRankAnnouncementsOfTheLocalTeam) {
    struct Case {
        int def;
        int team;
        int level;
        int oldRankDelta;  // 0: the rank stays
        int announce;
        int voice;         // -1: none
        int announcement;  // 0: none
        const char* message;
    };
    // Messages come at one level for each kind: 20 for the Troop, 25 for the Knight, 30 for the
    // Kest. At 19 a Troop still gets the voice and the announcement, but no message. When the rank
    // rises too, the rank announcement and its own voice replace those of the level.
    const Case cases[] = {
        {kTroop, 1, 20, 0, 1, 11, C3_ANNOUNCE_LEVEL_UP, "GameMessage_60.mp3"},
        {kKnight, 1, 25, 0, 1, 11, C3_ANNOUNCE_LEVEL_UP, "GameMessage_59.mp3"},
        {kKest, 1, 30, 0, 1, 11, C3_ANNOUNCE_LEVEL_UP, "GameMessage_58.mp3"},
        {kTroop, 1, 19, 0, 1, 11, C3_ANNOUNCE_LEVEL_UP, nullptr},
        {kTroop, 1, 6, -1, 1, 14, C3_ANNOUNCE_RANK_UP, nullptr},
        {kKnight, 1, 12, -1, 1, 12, C3_ANNOUNCE_RANK_UP, nullptr},
        {kTroop, 2, 20, 0, 1, -1, 0, nullptr},
        {kTroop, 1, 20, 0, 0, -1, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.def * 1000 + c.team * 100 + c.level);
        sound_ClearRequests();
        c3_ClearAnnouncements();
        ServiceSound();
        DCB* u = Make(c.def, 10.5f, 10.5f, c.team);
        ASSERT_NE(u, nullptr);
        u->extra->level = (int8_t)c.level;
        // The rank is worked out from the level just written, so the level has to be set first.
        int rank = dcb_GetLocalRank(u);
        u->extra->rank = (uint8_t)(rank + c.oldRankDelta);  // the rank before the level rose
        // Takes the old level and old rank, while the object already holds the new level. With a
        // delta of -1 the stored rank starts one too low, and the next line shows that the call
        // brings it up to date.
        dcb_ShowLevelChange(u, c.level - 1, rank + c.oldRankDelta, c.announce);
        EXPECT_EQ(u->extra->rank, rank);
        EXPECT_EQ(UnitVoices(u), c.voice < 0 ? std::vector<int>{} : std::vector<int>{c.voice});
        if (c.announcement) {
            ASSERT_EQ(c3_GetAnnouncementCount(), 1);
            EXPECT_EQ(c3_GetAnnouncement(0)->kind, c.announcement);
            EXPECT_EQ(c3_GetAnnouncement(0)->objectID, u->id);
            // The announced level is the one dcb_GetRankLevel gives, which need not be the raw
            // level in the record.
            EXPECT_EQ(c3_GetAnnouncement(0)->level, dcb_GetRankLevel(u));
        } else {
            EXPECT_EQ(c3_GetAnnouncementCount(), 0);
        }
        EXPECT_EQ(GameMessages(), c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        dcbs_RemoveDCB(u);
    }

    // The focus object's level change refreshes the HUD.
    DCB* u = Make(kTroop, 10.5f, 10.5f, 1);
    c3_SetFocusDCB(u);
    int hud = c3_GetHUDRefreshCount(-1);
    dcb_ShowLevelChange(u, 1, dcb_GetLocalRank(u), 1);
    EXPECT_EQ(c3_GetHUDRefreshCount(-1), hud + 1);
}

TEST_F(LocalEffects, GameMessagesSkipCinematicsAndRepeats) {
    sound_PlayGameMessage(60);
    sound_PlayGameMessage(60);  // still playing: heard once
    sound_PlayGameMessage(59);
    EXPECT_EQ(GameMessages(), (std::vector<std::string>{"GameMessage_60.mp3", "GameMessage_59.mp3"}));
    // Index 0 is the newest request, so message 59 is expected here although it stands last in the
    // oldest-first list above.
    const SoundRequest* r = sound_GetRequest(0);
    EXPECT_STREQ(r->path, "audio\\GameMessage\\GameMessage_59.mp3");
    EXPECT_EQ(r->category, SOUND_CATEGORY_SPEECH);

    // Without this, message 60 might still be playing, and its silence during the cinematic would
    // prove nothing. It also has to be finished for the last call to start it again.
    ServiceSound();  // played out
    sound_ClearRequests();
    c3_BeginCinematic();
    sound_PlayGameMessage(60);
    // The cinematic check comes before any request is recorded, so the list stays empty; a refused
    // request would otherwise leave an entry.
    EXPECT_EQ(sound_GetRequestCount(), 0);
    c3_EndCinematic();
    sound_PlayGameMessage(60);
    EXPECT_EQ(GameMessages(), std::vector<std::string>{"GameMessage_60.mp3"});
}

TEST_F(LocalEffects, SoundRequestsAreRoutedByCategoryAndRange) {
    // Moves the listener to x = 10, so the distances are 41 - 10 = 31, which is heard, and 42 - 10
    // = 32, which is not.
    sound_SetListener(10.0f, 10.0f, 0.0f, 0);
    EXPECT_NE(sound_PlaySound("a.wav", 41.0f, 10.0f, 0, "audio", 1, 0.0f, 0), nullptr);  // 31 cells
    EXPECT_EQ(sound_PlaySound("b.wav", 42.0f, 10.0f, 0, "audio", 1, 0.0f, 0), nullptr);  // 32 cells
    sound_PlaySound("Wind.mp3", 0.0f, 0.0f, 1, "audio\\ambient", SOUND_CATEGORY_AMBIENT, 0.0f, 1);
    EXPECT_STREQ(sound_GetRequest(0)->name, "Wind.wav");
    sound_PlaySound("Knighted.wav", 0.0f, 0.0f, 0, "audio\\units", 1, 0.0f, 1);
    EXPECT_STREQ(sound_GetRequest(0)->path, "audio\\units\\Knighted.mp3");

    // Category 2 takes the reserved voice slot and lowers the other sounds. The same file is
    // played below as ambient and must get another slot, so the category decides and not the file
    // or its folder.
    MilesSample* voice = sound_PlaySound("Intro.mp3", 0.0f, 0.0f, 0, "audio\\Tutorial", 2, 0.0f, 0);
    EXPECT_EQ(voice, &miles_GetData()->slots[MILES_VOICE_SLOT]);
    EXPECT_EQ(miles_GetData()->ducked, 1);
    ServiceSound();  // the voice has ended: the ducking with it
    EXPECT_EQ(miles_GetData()->ducked, 0);
    EXPECT_FALSE(miles_GetData()->slots[MILES_VOICE_SLOT].playing);
    // Slot 0 may still be playing only if its sample loops, since two seconds of mixing end
    // everything else.
    EXPECT_TRUE(miles_GetData()->slots[0].playing == 0 || miles_GetData()->slots[0].loop);
    MilesSample* ambient =
        sound_PlaySound("Intro.mp3", 0.0f, 0.0f, 0, "audio\\Tutorial", SOUND_CATEGORY_AMBIENT, 0.0f, 0);
    EXPECT_NE(ambient, &miles_GetData()->slots[MILES_VOICE_SLOT]);

    // With the effects switch off nothing starts; -1 voices nothing.
    sound_SetEffectsEnabled(0);
    EXPECT_EQ(sound_PlaySound("c.wav", 0.0f, 0.0f, 0, "audio", 1, 0.0f, 0), nullptr);
    // Taken with the effects already off. A voice of -1 must leave the count alone even with no
    // object given.
    int n = sound_GetRequestCount();
    sound_PlayUnitSound(nullptr, -1, 0);
    EXPECT_EQ(sound_GetRequestCount(), n);
    int clicks = sound_GetErrorSoundCount();
    // Effects are still off here, yet the error sound is counted and leaves its request.
    sound_PlayErrorSound();
    EXPECT_EQ(sound_GetErrorSoundCount(), clicks + 1);
    EXPECT_STREQ(sound_GetRequest(0)->path, "audio\\NewNew_Error01.mp3");
}

TEST_F(LocalEffects, ProductionWarnsAtTheCapAndAnnouncesUpgrades) {
    for (int team : {1, 2}) {
        SCOPED_TRACE(team);
        sound_ClearRequests();
        c3_ClearMessageLines();
        ServiceSound();
        DCB* hq = Make(kHeadquarters, 20.5f + team * 10, 20.5f, team);
        TeamRecord* t = teammgr_GetTeam(team);
        // One place is left under the cap, so the single Troop that is finished takes the team
        // from 4 to 5 and sets off the warning.
        t->unitCap = 5;
        t->unitCount = 4;
        Def(kTroop)->buildingTime = 1;
        hq->extra->buildQueueDefs[0] = Def(kTroop);
        hq->extra->buildQueueCount = 1;
        // With a building time of 1 the Troop is done well within 60 frames; the empty queue is
        // asserted before anything else is read.
        RunFrames(60);
        ASSERT_EQ(hq->extra->buildQueueCount, 0);
        DCB* made = nullptr;
        // The Headquarters is a building and is not visited, so the only object found for this
        // team is the Troop just made.
        dcbs_ForEach(OBJDEF_TYPE_OBJECT, [&](DCB* r) {
            if (r->extra->team == team) made = r;
        });
        ASSERT_NE(made, nullptr);
        std::vector<std::string> messages = GameMessages();
        if (team == 1) {
            ASSERT_EQ(messages.size(), 1u);
            // Either of two recordings may be played for the same warning, so both are accepted.
            EXPECT_TRUE(messages[0] == "GameMessage_04.mp3" || messages[0] == "GameMessage_05.mp3") << messages[0];
            ASSERT_EQ(c3_GetMessageLineCount(), 1);
            EXPECT_STREQ(c3_GetMessageLine(0)->text, text_GetText(604));
            EXPECT_EQ(c3_GetMessageLine(0)->type, 5);
            EXPECT_EQ(UnitVoices(made), std::vector<int>{6});
        } else {
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(c3_GetMessageLineCount(), 0);
            EXPECT_TRUE(UnitVoices(made).empty());
        }
    }

    // A researched upgrade: the local team sees alert 5 or 6 and the panels refresh.
    const Upgrade* up = nullptr;
    // Takes the first upgrade that does not upgrade a building. That choice settles which of the
    // two alerts is expected below: 6.
    for (int id = 2; id < 2000 && !up; id++) {
        const Upgrade* u = upgrade_GetUpgradeByID(id);
        if (u && !upgrade_UpgradesBuilding(u)) up = u;
    }
    ASSERT_NE(up, nullptr);
    for (int team : {2, 1}) {
        sysmsg_Reset();
        int hud4 = c3_GetHUDRefreshCount(4), panel = c3main_GetCommandPanelRefreshCount();
        DCB* lab = Make(kHeadquarters, 50.5f, 20.5f + team * 10, team);
        lab->extra->buildQueueUpgrades[0] = up;
        lab->extra->buildQueueCount = 1;
        // Research time is counted in units of 50 frames; the 3 extra frames leave room for
        // starting and finishing the entry.
        RunFrames(up->researchTime * 50 + 3);
        ASSERT_TRUE(teammgr_TeamHasUpgrade(team, up->id));
        if (team == 1) {
            EXPECT_EQ(AlertKinds(), std::vector<int>{6});
            EXPECT_EQ(sysmsg_GetAlert(0)->x, 50.5f);
            EXPECT_EQ(c3_GetHUDRefreshCount(4), hud4 + 1);
            EXPECT_EQ(c3main_GetCommandPanelRefreshCount(), panel + 1);
        } else {
            EXPECT_TRUE(AlertKinds().empty());
        }
    }
}

TEST_F(LocalEffects, MinesAndRepairsAlertTheLocalTeam) {
    ObjDef* cart = Def(132);
    cart->var01 = 10.0f;
    cart->var02 = 4.0f;
    for (int team : {2, 1}) {
        SCOPED_TRACE(team);
        sysmsg_Reset();
        sound_ClearRequests();
        // The mine belongs to team 0, so the alert has to follow the harvester's team. Its y
        // depends on the team: 30.5 + 1 = 31.5 is the place checked for the local alert.
        DCB* mine = Make(OBJDEF_ID_PLAT_MINE, 30.5f, 30.5f + team, 0);
        mine->extra->carriedResource = 3;
        DCB* c = Make(132, 28.5f, 28.5f, team);
        aifunc_SetActionState(c, ASTATE_HARVESTING);
        c->extra->interactionTarget = mine;
        // One update takes the last 3 from the mine, which is what counts as exhausting it.
        dcbs_UpdateStats(c);
        EXPECT_EQ(mine->extra->carriedResource, 0);
        std::vector<SoundRequest> b = Requests(SOUND_REQUEST_BUILDING);
        if (team == 1) {
            EXPECT_EQ(AlertKinds(), std::vector<int>{1});
            EXPECT_EQ(sysmsg_GetAlert(0)->y, 31.5f);
            ASSERT_EQ(b.size(), 1u);
            EXPECT_EQ(b[0].object, mine);
            EXPECT_EQ(b[0].event, 15);
        } else {
            EXPECT_TRUE(AlertKinds().empty());
            EXPECT_TRUE(b.empty());
        }
    }

    // Repairs: plat falling from above 100 to below it, and the repair's end.
    for (int team : {2, 1}) {
        SCOPED_TRACE(team);
        sysmsg_Reset();
        sound_ClearRequests();
        ServiceSound();
        DCB* b = Make(kHeadquarters, 40.5f, 40.5f + team * 10, team);
        int full = dcbs_GetMaxHitPoints(b);
        // Two updates of 10 are needed for the missing 15: the first leaves 5 missing, the second
        // reaches the maximum and ends the repair. Plat goes 103, 98, 93, so only the first update
        // crosses 100.
        dcbs_SetVitals(b, full - 15, 0, 0);
        b->flags |= DCBF_REPAIRING;
        b->extra->repairAmount = 10;
        b->extra->repairCost = 5;
        teammgr_GetTeam(team)->plat = 103;
        dcbs_UpdateStats(b);
        EXPECT_EQ(teammgr_GetTeam(team)->plat, 98);
        EXPECT_EQ(AlertKinds(), team == 1 ? std::vector<int>{14} : std::vector<int>{});
        dcbs_UpdateStats(b);  // 93: no second alert; full: the repair ends
        EXPECT_FALSE(b->flags & DCBF_REPAIRING);
        EXPECT_EQ(AlertKinds(), team == 1 ? std::vector<int>{14} : std::vector<int>{});
        // The low-plat alert's voice, then the repair's end.
        const std::vector<std::string> heard = {"GameMessage_11.mp3", "GameMessage_06.mp3"};
        EXPECT_EQ(GameMessages(), team == 1 ? heard : std::vector<std::string>{});
    }
}

TEST_F(LocalEffects, EliminationIsAnnouncedByAttitude) {
    // text_Load reads from the working directory, so the table is copied there. copy_file throws
    // if the target already exists, so the test needs a fresh directory.
    std::filesystem::copy_file(std::string(ORU_SOURCE_DIR) + "/data/globaltext.txt", "globaltext.txt");
    ASSERT_GT(text_Load(0), 390);
    teammgr_SetTeamNameServer(1, "Blue");
    teammgr_SetTeamNameServer(2, "Red");
    teammgr_SetTeamNameServer(3, "Green");
    // The relations are those of the local team towards the others, and they choose the message:
    // 54 for a hostile team, 53 for an ally, 47 for the local team itself.
    teammgr_SetRelation(1, 2, ATTITUDE_HOSTILE);
    teammgr_SetRelation(1, 3, ATTITUDE_ALLIED);
    struct Case {
        int team;
        const char* message;
    };
    // The local team comes last. Its elimination marks the player as defeated and changes the fog
    // display, and the rows for teams 2 and 3 expect neither.
    const Case cases[] = {{2, "GameMessage_54.mp3"}, {3, "GameMessage_53.mp3"}, {1, "GameMessage_47.mp3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.team);
        sound_ClearRequests();
        ServiceSound();
        int lists = c3_GetPlayerListRefreshCount();
        teammgr_EliminateTeam(c.team, 0);
        EXPECT_EQ(GameMessages(), std::vector<std::string>{c.message});
        EXPECT_EQ(c3_GetPlayerListRefreshCount(), lists + 1);
        ASSERT_NE(c3_GetMessageLine(0), nullptr);
        EXPECT_EQ(c3_GetMessageLine(0)->type, 3);
        EXPECT_NE(std::string(c3_GetMessageLine(0)->text).find(teammgr_GetTeamName(c.team)), std::string::npos)
            << c3_GetMessageLine(0)->text;
        EXPECT_EQ(c3_IsLocalDefeated(), c.team == 1);
        EXPECT_EQ(c3_GetFogDisplayMode(), c.team == 1 ? 1 : 0);
    }
    // Outside a mission an elimination is silent.
    dcbs_SetInMission(0);
    sound_ClearRequests();
    int lines = c3_GetMessageLineCount();
    teammgr_EliminateTeam(4, 0);
    EXPECT_EQ(sound_GetRequestCount(), 0);
    EXPECT_EQ(c3_GetMessageLineCount(), lines);
}

TEST_F(LocalEffects, TheInterfaceForgetsDyingAndRemovedObjects) {
    DCB* a = Make(kTroop, 10.5f, 10.5f, 1);
    DCB* b = Make(kTroop, 11.5f, 10.5f, 1);
    DCB* cam = Make(kMarker, 5.5f, 5.5f, 0);
    DCB* both[] = {a, b};
    c3_SetSelection(both, 2);
    c3_SetSelectedDCB(a);
    c3_SetFocusDCB(a);
    c3_SetTargetingDCB(a);
    c3_SetHoverDCB(a);
    c3_SetPortraitDCB(a);
    c3_SetPlayerCamera(cam);
    EXPECT_EQ(c3_GetActiveCamera(), cam);
    // Two bits set, so the later check shows that death clears the whole membership and not just
    // one group.
    a->extra->groupBits = 0x5;

    // A definition change of the focus or a selected object refreshes windows 4, 6 and 5.
    int w5 = c3_GetHUDRefreshCount(5);
    // b is selected but is not the focus, so the refresh comes from the selection. The same change
    // to an unselected object returns false.
    EXPECT_TRUE(dcbs_ChangeDCBDef(b, kTroop90, 0, 0));
    EXPECT_EQ(c3_GetHUDRefreshCount(5), w5 + 1);
    DCB* other = Make(kTroop, 12.5f, 10.5f, 1);
    EXPECT_FALSE(dcbs_ChangeDCBDef(other, kTroop90, 0, 0));

    dcbs_KillDCB(a, 0);
    // Death at once ends everything through which the player could still give orders to a, while b
    // stays selected. Hover and portrait only show the object and last until its removal.
    EXPECT_EQ(c3_GetSelectedDCB(), nullptr);
    EXPECT_EQ(c3_GetFocusDCB(), nullptr);
    EXPECT_EQ(c3_GetTargetingDCB(), nullptr);
    EXPECT_FALSE(c3_IsSelected(a));
    EXPECT_TRUE(c3_IsSelected(b));
    EXPECT_EQ(a->extra->groupBits, 0);
    EXPECT_EQ(c3_GetHoverDCB(), a);  // still shown until removed
    dcbs_SetInMission(0);            // removal outside a mission lets go too
    dcbs_RemoveDCB(a);
    EXPECT_EQ(c3_GetHoverDCB(), nullptr);
    EXPECT_EQ(c3_GetPortraitDCB(), nullptr);
    dcbs_SetInMission(1);

    // The mission end drops every reference, cameras included.
    c3_EndMission();
    EXPECT_EQ(c3_GetActiveCamera(), nullptr);
    EXPECT_EQ(c3_GetPlayerCamera(), nullptr);
    EXPECT_EQ(c3_GetSelectionCount(), 0);
}

TEST_F(LocalEffects, SummonedPetsOfTheLocalTeamReport) {
    DCB* owner = Make(kKnight, 10.5f, 10.5f, 1);
    DCB* enemy = Make(kKnight, 20.5f, 10.5f, 2);
    DCB* pet = dcbs_SummonPet(11, 10, owner, kTroop);
    DCB* theirs = dcbs_SummonPet(21, 10, enemy, kTroop);
    ASSERT_TRUE(pet && theirs);
    // Voice 6 is the one a newly produced Troop gives as well.
    EXPECT_EQ(UnitVoices(pet), std::vector<int>{6});
    EXPECT_TRUE(UnitVoices(theirs).empty());
}

TEST_F(LocalEffects, LocalPlayerAndCamerasAreKept) {
    c3_SetLocalPlayer(3, 7, 2);
    EXPECT_EQ(c3_GetLocalPlayer(), 3);
    EXPECT_EQ(c3_GetLocalTeam(), 7);
    EXPECT_EQ(c3_GetLocalFaction(), 2);
    // The object code keeps its own answer for the local team, which has to agree with the
    // interface's.
    EXPECT_EQ(dcbs_GetLocalTeam(), 7);
    DCB* cam = Make(kMarker, 5.5f, 5.5f, 0);
    DCB* cine = Make(kMarker, 6.5f, 5.5f, 0);
    cam->facing = 0x40000000u;
    c3_SetPlayerCamera(cam);
    c3_SetActiveCamera(cine);
    // The first call made cam active only because no camera was active yet. Once cine has been
    // activated, setting the player's camera again must not take over the view.
    c3_SetPlayerCamera(cam);  // an active camera stays active
    EXPECT_EQ(c3_GetActiveCamera(), cine);
    c3_SetActiveCamera(cam);
    EXPECT_EQ(c3_GetCameraYaw(), 0x40000000u);
    // cam is both the player's and the active camera, so one removal has to clear both references.
    dcbs_RemoveDCB(cam);
    EXPECT_EQ(c3_GetActiveCamera(), nullptr);
    EXPECT_EQ(c3_GetPlayerCamera(), nullptr);
}

TEST_F(LocalEffects, AlertAndConsoleRingsKeepTheNewest) {
    // Kinds without a place, which are never held back as repeats.
    for (int i = 0; i < SYSMSG_KEPT + 3; i++) sysmsg_Post(1 + i % 14, (float)i, 0.0f, 0, 0);
    EXPECT_EQ(sysmsg_GetPostedCount(), SYSMSG_KEPT + 3);
    EXPECT_EQ(sysmsg_GetAlert(0)->x, (float)(SYSMSG_KEPT + 2));
    EXPECT_EQ(sysmsg_GetAlert(SYSMSG_KEPT - 1)->x, 3.0f);
    EXPECT_EQ(sysmsg_GetAlert(SYSMSG_KEPT), nullptr);

    console_PostMessage(6, 2, "mine");
    console_PostMessage(7, 0, "all");
    EXPECT_EQ(console_GetLine(1)->kind, 6);
    EXPECT_EQ(console_GetLine(1)->team, 2);
    EXPECT_STREQ(console_GetLastMessage(), "all");

    // One line more than fits, numbered from 0. Line "0" is pushed out, the newest reads "32" and
    // the oldest kept has value 1. Unlike the alerts' posted count, this count stops at the limit.
    for (int i = 0; i < C3_MESSAGE_LINES + 1; i++) c3_AddMessageLine(std::to_string(i).c_str(), 4, i);
    EXPECT_EQ(c3_GetMessageLineCount(), C3_MESSAGE_LINES);
    EXPECT_STREQ(c3_GetMessageLine(0)->text, "32");
    EXPECT_EQ(c3_GetMessageLine(C3_MESSAGE_LINES - 1)->value, 1);
}

TEST_F(LocalEffects, DesyncDumpsWriteTheirHeadersAndRows) {
    DCB* u = Make(kTroop, 10.5f, 12.5f, 1);
    // The top bit is set, so the stored value is negative; the dump still has to print it as plain
    // hexadecimal digits.
    u->extra->pathChecksum = (int32_t)0xDEADBEEF;
    u->extra->pathFrame = 77;
    teammgr_SetTeamNameServer(1, "Blue");
    dcbs_ComputeChecksum();  // off: nothing written
    EXPECT_FALSE(file_Exists("dcbs.tab"));
    dcbs_SetDiagnosticDumps(1);
    // Two frames are dumped in one run to show that the second is appended after the first, with
    // its own heading and columns.
    dcbs_SetGameFrame(5);
    dcbs_ComputeChecksum();
    dcbs_SetGameFrame(6);
    dcbs_ComputeChecksum();
    // Reads in binary mode and appends by length, so the zero bytes in the CRC dump survive. A
    // file that cannot be opened gives an empty string.
    auto read = [](const char* path) {
        std::string text;
        if (FILE* f = fopen(path, "rb")) {
            char buffer[4096];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
            fclose(f);
        }
        return text;
    };
    const std::string columns = "\tDCB ID\tDCB index\tName\tcommand\tastate\tteam\tX\tY\tpathcrc\tpathframe\n";
    char row[256];
    snprintf(row, sizeof row, "\t%i\t0\t%s\tNull\tNull\tBlue\t%i\t%i\tDEADBEEF\t77\n", u->id, u->extra->name, u->x,
             u->y);
    EXPECT_EQ(read("dcbs.tab"),
              "GameFrame 5 (costmapcrc 0)" + columns + row + "GameFrame 6 (costmapcrc 0)" + columns + row);
    const std::string mapColumns = "\tDCB ID\tMap X\tMap Y\tName\tcommand\tastate\tteam\tX\tY\tpathcrc\tpathframe\n";
    // The map dump gets headings for both frames but no rows, although the Troop is listed in
    // dcbs.tab.
    EXPECT_EQ(read("dcbmap.tab"), "GameFrame 5" + mapColumns + "GameFrame 6" + mapColumns);

    // Turned on again in the same run, the files start afresh.
    dcbs_SetDiagnosticDumps(0);
    dcbs_SetDiagnosticDumps(1);
    // The game frame is still 6, so the file must hold just that one block, with the two earlier
    // ones gone.
    dcbs_ComputeChecksum();
    EXPECT_EQ(read("dcbs.tab"), "GameFrame 6 (costmapcrc 0)" + columns + row);

    uint32_t crc = teammgr_ComputeTeamListCRC();
    std::string bin = read("TListServerCRC.bin");
    // The file is a 64-byte text header followed by the raw team table.
    ASSERT_EQ(bin.size(), 64u + TEAM_TABLE_SIZE);
    // c_str() cuts the header at its first zero byte. The checksum is printed as a signed number,
    // so 0xFFFFFFFF would read -1, and the cast here matches that.
    EXPECT_EQ(std::string(bin.c_str()), "Frame Header: 6, CRC: " + std::to_string((int)crc));
    EXPECT_EQ(bin[63], 0);
    // Record 0 comes first, so team 1 starts one record length after the header, and its first
    // byte holds its index.
    EXPECT_EQ(bin[64 + TEAM_RECORD_SIZE], 1);  // team 1's index
}
