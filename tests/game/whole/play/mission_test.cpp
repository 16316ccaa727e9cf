// The mission: the clock and countdown, the map's tables, mission start's
// order (stream 1, object ids, the camera object), its failures, and mission
// end freeing what the start and the map made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <vector>

#include "game/play/gameframe.h"
#include "game/play/gameloop.h"
#include "game/play/savegame.h"
#include "game/sim/dcbspreview.h"
#include "game/sim/fow.h"
#include "game/sim/proximitylist.h"
#include "game/sim/statehash.h"
#include "game/ui/fowtex.h"
#include "game/ui/rwin.h"
#include "shared/core/allocator.h"
#include "shared/core/rand.h"
#include "shared/render/d3d.h"
#include "shared/render/material.h"
#include "shared/render/materiallist.h"
#include "shared/render/scene.h"
#include "shared/render/texturemgr.h"
#include "shared/world/pemitter.h"
#include "shared/world/terrain.h"
#include "shared/world/terraindraw.h"
#include "support/bms_fixture.h"
#include "support/child_process.h"
#include "support/mission_fixture.h"

namespace {
using namespace missiontest;

// ---------------------------------------------------------------- clock

TEST_F(MissionTest, DaytimeEndsAfter14400FramesFromNoon) {
    // The clock counts seconds of the day and gains 2 per update. From noon, 43200, 14399 updates
    // give 43200 + 28798 = 71998, and one more lands on 72000, 20:00. The end of day is exclusive:
    // at exactly MISSION_DAY_END the daytime flag is already 0.
    MissionData* m = mission_GetDataForTest();
    m->timeOfDay = MISSION_NOON;
    m->daytime = 1;
    for (int i = 0; i < 14399; i++) mission_Update();
    EXPECT_EQ(m->timeOfDay, 71998);
    EXPECT_EQ(m->daytime, 1);
    mission_Update();
    EXPECT_EQ(m->timeOfDay, MISSION_DAY_END);
    EXPECT_EQ(m->daytime, 0);
    EXPECT_EQ(m->missionFrames, 14400);
}

TEST_F(MissionTest, TheClockWrapsAtMidnightAndStepZeroStopsIt) {
    MissionData* m = mission_GetDataForTest();
    // The wrap keeps the remainder instead of restarting at 0: 86399 + 2 = 86401, less the 86400
    // seconds of a day, is 1. An odd starting second shows this, since an even one would land on 0
    // either way.
    m->timeOfDay = 86399;
    mission_Update();
    EXPECT_EQ(m->timeOfDay, 1);
    EXPECT_EQ(m->daytime, 0);
    // One step of 2 lands exactly on the start of day, so this bound is inclusive, unlike the end
    // of day. A time set by hand leaves the daytime flag as it was; the flag follows at the next
    // update.
    m->timeOfDay = MISSION_DAY_START - 2;
    mission_Update();
    EXPECT_EQ(m->daytime, 1) << "08:00 is day";
    // With a step of 0 an update adds nothing, so the time stays where the update before left it.
    m->clockStep = 0;
    mission_Update();
    EXPECT_EQ(m->timeOfDay, MISSION_DAY_START);
}

// The frames (counted from the countdown's start) at which each warning plays.
std::vector<std::pair<int, std::string>> RunCountdown(int frames) {
    std::vector<std::pair<int, std::string>> heard;
    for (int k = 1; k <= frames; k++) {
        // The sound module is asked for its request count before and after one update; the
        // difference is the number of sounds which that update asked for. This way sounds
        // requested before the countdown don't enter the list.
        int before = sound_GetRequestCount();
        mission_Update();
        int after = sound_GetRequestCount();
        // Request 0 is the newest, so the new ones are read from the highest index down to keep
        // the order of playing. With two new requests in frame 2950 the indices are 1, then 0:
        // first the chime, then the spoken minute.
        for (int i = after - before - 1; i >= 0; i--) heard.push_back({k, sound_GetRequest(i)->name});
    }
    return heard;
}

TEST_F(MissionTest, ATwoMinuteCountdownWarnsOnTimeAndTheTimedVictoryFollows) {
    // The timed victory needs both the multiplayer type and a victory condition that uses the
    // countdown. Both teams are made playable, in use and assigned so that there are two sides to
    // compare when time runs out.
    MSetup().missiontype = MISSION_TYPE_MULTIPLAYER;
    MSetup().victoryCondition = 2;
    for (int team : {1, 2}) {
        TeamRecord* t = teammgr_GetTeam(team);
        t->attributes = TEAM_ATTR_PLAYABLE | TEAM_ATTR_IN_USE;
        t->assigned = 1;
    }
    teammgr_GetTeam(1)->enemyUnitsKilled = 3;
    teammgr_GetTeam(2)->enemyUnitsKilled = 5;
    // A minute is 3000 frames, 50 per second, so the countdown is 6000 frames long.
    mission_SetCountdown(2 * MISSION_FRAMES_PER_MINUTE);
    auto heard = RunCountdown(6000);
    // The spoken warnings come one second, 50 frames, ahead of their mark. At frame 2950 there are
    // 3050 frames left, 61 seconds; at 4450 there are 1550, 31 seconds; at 5450 there are 550, 11
    // seconds. The closing chime falls on frame 6000 itself, when nothing is left.
    std::vector<std::pair<int, std::string>> expected = {{2950, "Timer_Stopping_Done.mp3"},
                                                         {2950, "Timer_Stopping_1min.mp3"},
                                                         {4450, "Timer_Stopping_30sec.mp3"},
                                                         {5450, "Timer_Stopping_10sec.mp3"},
                                                         {6000, "Timer_Stopping_Done.mp3"}};
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(missionend_GetData()->popupCount, 0) << "nothing is decided while the countdown runs";
    EXPECT_STREQ(sound_GetRequest(0)->path, "audio\\Timer_Stopping_Done.mp3");
    // Frame 6000 brings the countdown to 0 and plays the chime, but the decision falls in the next
    // update. It opens one popup and requests the end of the mission; the state itself has not
    // changed yet.
    mission_Update();
    EXPECT_EQ(missionend_GetData()->popupCount, 1);
    EXPECT_EQ(missionend_GetData()->lastKind, MISSIONEND_DECIDED);
    EXPECT_EQ(missionend_GetData()->lastTeam, 2) << "the team with the higher score";
    EXPECT_EQ(gameloop_GetRequestedState(), MAIN_STATE_ENDMISSION);
}

// Two rules are checked in turn: an update during a cinematic takes nothing off the countdown, and
// a countdown that runs out in a stand-alone map decides nothing, even with victory condition 2.
TEST_F(MissionTest, ACinematicHoldsTheCountdownAndNoTimedVictoryOutsideMultiplayer) {
    MSetup().missiontype = MISSION_TYPE_STANDALONE;
    MSetup().victoryCondition = 2;
    mission_SetCountdown(10);
    c3_BeginCinematic();
    mission_Update();
    c3_EndCinematic();
    EXPECT_EQ(mission_GetData()->countdown, 10);
    // Twice as many updates as the 10 frames left show that the countdown stops at 0 and doesn't
    // go negative.
    for (int i = 0; i < 20; i++) mission_Update();
    EXPECT_EQ(mission_GetData()->countdown, 0);
    EXPECT_EQ(missionend_GetData()->popupCount, 0);
}

// ---------------------------------------------------------------- tables

std::vector<uint8_t> Chunk(std::initializer_list<uint32_t> words, const std::string& texts) {
    // Builds a raw table chunk: the words as little-endian 32-bit values, then the text bytes as
    // given. The layout the tables expect is a list of ids, a 0 word that ends it, then one
    // NUL-ended text per id in the same order.
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int b = 0; b < 4; b++) out.push_back((uint8_t)(w >> (8 * b)));
    out.insert(out.end(), texts.begin(), texts.end());
    return out;
}

void LoadStrings(const std::vector<uint8_t>& chunk) {
    // The order matters: the allocation makes the raw chunk at its full size, the bytes are copied
    // into it, and the build then works out the ids and texts from what lies there.
    ASSERT_EQ(mission_AllocStringTable((int32_t)chunk.size()), 1);
    memcpy(mission_GetData()->stringChunk, chunk.data(), chunk.size());
    mission_BuildStringTable();
}

TEST_F(MissionTest, TheStringTableChunkGivesIdsWithTheirTexts) {
    // The explicit length 4 is needed because the literal holds NULs; without it std::string would
    // stop after the first \"a\". Three words and four text bytes make a chunk of 16 bytes.
    LoadStrings(Chunk({1, 2, 0}, std::string("a\0b\0", 4)));
    EXPECT_STREQ(mission_GetString(1), "a");
    EXPECT_STREQ(mission_GetString(2), "b");
    EXPECT_EQ(mission_GetString(3), nullptr);
    // Building the table doesn't give the raw chunk back, so a second allocation returns 0 until
    // mission_FreeStringTables has run.
    EXPECT_EQ(mission_AllocStringTable(16), 0) << "a second raw chunk is refused";
    mission_FreeStringTables();
    EXPECT_EQ(mission_GetString(1), nullptr);
    EXPECT_EQ(mission_GetData()->stringCount, 0);
    EXPECT_EQ(mission_GetData()->stringChunk, nullptr);
}

TEST_F(MissionTest, MalformedTableChunksGiveNoTable) {
    // The first three break one part of the layout each: no word ends the ids, two ids have one
    // text between them, or the last text runs to the end of the chunk without a NUL. The fourth
    // is well formed but has no ids, which also leaves a count of 0.
    struct Case {
        const char* what;
        std::vector<uint8_t> chunk;
    } cases[] = {
        {"no 0 word", Chunk({1, 2, 3}, "")},
        {"texts missing", Chunk({1, 2, 0}, std::string("a\0", 2))},
        {"last text not ended", Chunk({1, 0}, "abc")},
        {"empty table", Chunk({0}, "")},
    };
    for (const Case& c : cases) {
        LoadStrings(c.chunk);
        EXPECT_EQ(mission_GetData()->stringCount, 0) << c.what;
        EXPECT_EQ(mission_GetString(1), nullptr) << c.what;
        // Freeing even a refused table is needed here, since the raw chunk is still held and the
        // next case's allocation would be turned down.
        mission_FreeStringTables();
    }
    // The animation table uses the same layout as the strings: two words, 8 bytes, and \"walk\"
    // with its NUL, 5 bytes, make 13.
    ASSERT_EQ(mission_AllocAnimTable(13), 1);
    std::vector<uint8_t> anims = Chunk({7, 0}, std::string("walk\0", 5));
    memcpy(mission_GetData()->animChunk, anims.data(), anims.size());
    mission_BuildAnimTable();
    EXPECT_STREQ(mission_GetAnimName(7), "walk");
    EXPECT_EQ(mission_GetAnimName(8), nullptr);
}

// ---------------------------------------------------------------- scenes

TEST_F(MissionTest, ScenesAreKeptWithAReferenceAndBadAddsAreReported) {
    // Scene_Create leaves one reference with the caller and mission_AddScene takes another, hence
    // 2. The test must release its own at the end, whatever the mission does with the others.
    Scene* scene = Scene_Create("one");
    mission_AddScene(scene);
    EXPECT_EQ(Scene_GetRefCount(scene), 2);
    mission_AddScene(nullptr);
    EXPECT_TRUE(Saw("Unable to Add Scene to mission: NULL scene specified", 1));
    mission_AddLight(nullptr);
    EXPECT_TRUE(Saw("Unable to Add a Light to the mission: NULL light", 1));
    // The same scene may be added more than once, and each add counts as an entry with its own
    // reference. The refused null scene left no entry, so the list holds 1 + 7 = 8.
    for (int i = 0; i < 7; i++) mission_AddScene(scene);  // past the first room of 5
    EXPECT_EQ(mission_GetData()->sceneCount, 8);
    mission_Shutdown();
    // The test's own reference keeps the scene to look at.
    EXPECT_EQ(Scene_GetRefCount(scene), 1) << "shutdown released every reference of the mission";
    // After the shutdown there is no list to add to. The refused add takes no reference either,
    // which the next release shows by bringing the count from 1 to 0.
    mission_AddScene(scene);
    EXPECT_TRUE(Saw("Unable to Add Scene to mission: No Valid Scene List", 1));
    EXPECT_EQ(Scene_Release(scene), 0);
    // The test shut the mission module down itself, so it is started again before the fixture
    // takes over.
    ASSERT_TRUE(mission_Init());
}

// ---------------------------------------------------------------- start and end

TEST_F(MissionTest, StartSeedsStreamOneFromTheSetupAndEntersTheMission) {
    SetMap("Twin Fords.bms", MISSION_TYPE_STANDALONE, 77);
    // Seeding stream 1 with another value and drawing ten numbers puts it in a state that has
    // nothing to do with seed 77. If the start merely carried on with the stream, the two runs
    // below would end in different states.
    rand_Seed(1, 1);
    for (int i = 0; i < 10; i++) rand_Rand(1);
    ASSERT_EQ(Start(), MAIN_STATE_MISSION) << AllReports();
    uint32_t first = rand_GetState(1);
    // mission_EndMission followed by one gameloop_UpdateState takes the mission down, so that the
    // next Start begins from outside a mission. Most tests below close with the same pair.
    mission_EndMission();
    gameloop_UpdateState();
    rand_Seed(1, 999);
    ASSERT_EQ(Start(), MAIN_STATE_MISSION);
    EXPECT_EQ(rand_GetState(1), first) << "the stream's state comes from the setup alone";
    mission_EndMission();
    gameloop_UpdateState();
    // A different seed must give a different state; otherwise the equality above could come from a
    // start that ignores the seed. The checks after it cover the fresh clock, the frame counter
    // and the camera object.
    MSetup().seed = 78;
    ASSERT_EQ(Start(), MAIN_STATE_MISSION);
    EXPECT_NE(rand_GetState(1), first);
    const MissionData* m = mission_GetData();
    EXPECT_EQ(m->timeOfDay, MISSION_NOON);
    EXPECT_EQ(m->daytime, 1);
    EXPECT_EQ(m->missionFrames, 0);
    EXPECT_EQ(gameframe_Get(), 0);
    EXPECT_EQ(MSetup().removalDelay, GAMELOOP_REMOVAL_DELAY);
    DCB* camera = dcbs_GetDCBByID(DCBS_ID_CAMERA);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->def->id, OBJDEF_ID_MISSION_CAMERA);
    EXPECT_EQ(c3_GetPlayerCamera(), camera);
    EXPECT_EQ(m->mapHeader.width, bmsload_GetLoadedMapHeader()->width) << "the header was copied";
}

// The loading screen empties the emitter pool; the effects the map's objects
// start while it loads (a weapon's, a marker's) still find free emitters.
TEST_F(MissionTest, EffectsStartedWhileTheMapLoadsFindFreeEmitters) {
    SetMap("Twin Fords.bms", MISSION_TYPE_STANDALONE, 77);
    // The pool is emptied by hand first, to prove that a create fails in that condition. That it
    // succeeds after Start can then only come from the start having made the emitters free again.
    pemitter_ResetAll();
    const float at[3] = {10.0f, 10.0f, 0.0f};
    ASSERT_EQ(pemitter_Create("puff", at, nullptr, 0, 1.0f, 0, 1.0f), nullptr) << "an emptied pool hands out none";
    ASSERT_EQ(Start(), MAIN_STATE_MISSION) << AllReports();
    ParticleEmitter* e = pemitter_Create("puff", at, nullptr, 0, 1.0f, 0, 1.0f);
    ASSERT_NE(e, nullptr);
    pemitter_Release(e);
    mission_EndMission();
    gameloop_UpdateState();
}

// The key table stands at namespace scope because the reader is passed as a plain function pointer
// and can't capture a local. The steer lambda below clears and fills it before each use.
uint8_t heldKeys[256];
// A held key is reported by the top bit, 0x8000, as the Windows key state calls do. Codes outside
// 0 to 255 count as not held, so the table isn't read past its ends.
int16_t ReadHeldKeys(int key) { return key >= 0 && key < 256 && heldKeys[key] ? (int16_t)0x8000 : 0; }

// The mission camera is the player's to steer: each tick the interface hands
// it the keys held, and ten frames later the look-at point and zoom moved;
// nothing moves while the program is in the background.
TEST_F(MissionTest, TheCameraKeysSteerTheMissionCamera) {
    SetMap("Twin Fords.bms", MISSION_TYPE_STANDALONE);
    ASSERT_EQ(Start(), MAIN_STATE_MISSION) << AllReports();
    DCB* camera = c3_GetPlayerCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(camera->flags & DCBF_USER_CAMERA);
    // This is a reference into the live object, so the reads before and after the frames in the
    // lambda see different values.
    const CameraState& c = camera->extra->camera;
    c3_SetKeyStateReader(ReadHeldKeys);
    struct Moved {
        float x, y, zoom;
    };
    // Holds exactly the given keys, hands them over with one c3_Update, runs ten camera frames and
    // returns how far the look-at point and zoom moved. Since it measures differences, the calls
    // can follow one another without putting the camera back.
    auto steer = [&](std::initializer_list<int> keys) {
        memset(heldKeys, 0, sizeof heldKeys);
        for (int k : keys) heldKeys[k] = 1;
        Moved before = {c.lookX, c.lookY, c.zoom};
        c3_Update();
        for (int f = 0; f < 10; f++) dcbs_UpdateCameraObjects();
        return Moved{c.lookX - before.x, c.lookY - before.y, c.zoom - before.zoom};
    };
    Moved up = steer({VK_UP});
    // The distance covered in ten frames is taken from the first run, not from a constant, so the
    // later checks hold whatever speed and heading the camera has.
    float pace = std::sqrt(up.x * up.x + up.y * up.y);
    EXPECT_GT(pace, 1.0f) << "the camera definition has a speed";
    Moved down = steer({VK_DOWN});
    EXPECT_NEAR(down.x, -up.x, 1e-3f);
    EXPECT_NEAR(down.y, -up.y, 1e-3f);
    Moved left = steer({VK_LEFT}), right = steer({VK_RIGHT});
    // The dot product of the two moves is 0 when they are at right angles, which makes the check
    // independent of the map direction the camera faces.
    EXPECT_NEAR(left.x * up.x + left.y * up.y, 0.0f, 1e-3f) << "across the heading";
    EXPECT_NEAR(std::sqrt(left.x * left.x + left.y * left.y), pace, 1e-3f);
    EXPECT_NEAR(right.x, -left.x, 1e-3f);
    // Shift divides the speed by four and leaves the direction alone, so both parts of the move
    // shrink by the same factor.
    Moved slow = steer({VK_UP, VK_SHIFT});
    EXPECT_NEAR(slow.x, up.x / 4, 1e-3f);
    EXPECT_NEAR(slow.y, up.y / 4, 1e-3f);

    // Both a moving key and a zoom key are held while the program is inactive, so one run covers
    // the look-at point and the zoom.
    c3_OnActivateApp(0);
    Moved background = steer({VK_UP, VK_INSERT});
    EXPECT_EQ(background.x, 0.0f);
    EXPECT_EQ(background.zoom, 0.0f);
    c3_OnActivateApp(1);
    // Ten frames of a zoom key change the zoom by 0.1, up for Insert and down for Delete.
    EXPECT_NEAR(steer({VK_INSERT}).zoom, 0.1f, 1e-4f);
    EXPECT_NEAR(steer({VK_DELETE}).zoom, -0.1f, 1e-4f);
    c3_SetKeyStateReader(nullptr);
}

TEST_F(MissionTest, ObjectIdsStartAgainAtOneAndContinueAfterTheLoadedOnes) {
    SetMap("Twin Fords.bms", MISSION_TYPE_STANDALONE);
    // A high counter stands for what an earlier mission left behind. If the start didn't reset it,
    // the object made below would get an id from that range.
    dcbs_GetData()->nextID = 500;
    ASSERT_EQ(Start(), MAIN_STATE_MISSION);
    DCB* made = Make(objtest::kTroop);
    ASSERT_NE(made, nullptr);
    int loaded = 0;
    // Finds the highest id the map brought in. Empty slots, the object just made and ids from
    // DCBS_LAST_ALLOCATED_ID up are passed over; counting the new object would raise the result
    // and make the comparison below meaningless.
    for (int i = 0; i < DCBS_SLOTS; i++) {
        const DCB& r = dcbs_GetData()->slots[i];
        if (r.kind && &r != made && r.id < DCBS_LAST_ALLOCATED_ID && r.id > loaded) loaded = r.id;
    }
    EXPECT_EQ(made->id, loaded + 1) << "the first id after the loaded objects, not 501";
    mission_EndMission();
    gameloop_UpdateState();

    // Objects in the registry when the ids are worked out count as loaded.
    DCBPlacement p = Place(20.5f, 20.5f);
    // An object with id 120 is put in the registry before the start. If the map's own ids end
    // lower, the next one is 121; if they go higher, the map decides, which is why the expectation
    // takes the larger of the two.
    p.id = 120;
    ASSERT_NE(dcbs_CreateNewDCB(Def(objtest::kTroop), &p, 1.0f), nullptr);
    dcbs_GetData()->nextID = 500;
    ASSERT_EQ(Start(), MAIN_STATE_MISSION);
    made = Make(objtest::kTroop);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->id, loaded > 120 ? loaded + 1 : 121);
}

TEST_F(MissionTest, EndFreesWhatTheStartAndTheMapMade) {
    SetMap("Twin Fords.bms", MISSION_TYPE_STANDALONE);
    ASSERT_EQ(Start(), MAIN_STATE_MISSION) << AllReports();
    ASSERT_GT(CountObjects(), 0);
    ASSERT_GT(CountPlayers(), 0) << "the playable teams became players";
    ASSERT_GT(mission_GetData()->stringCount, 0) << "the map's string table";
    Make(objtest::kTroop);
    // The end is reached through a request and an update, the way the running game does it. The
    // freeing happens inside that one update, and the checks below rely on it being complete by
    // then.
    gameloop_RequestState(MAIN_STATE_ENDMISSION);
    gameloop_UpdateState();
    EXPECT_EQ(gameloop_GetState(), MAIN_STATE_ENDMISSION);
    EXPECT_EQ(CountObjects(), 0);
    EXPECT_EQ(CountPlayers(), 0);
    const MissionData* m = mission_GetData();
    EXPECT_EQ(m->stringChunk, nullptr);
    EXPECT_EQ(m->strings, nullptr);
    EXPECT_EQ(m->stringCount, 0);
    EXPECT_EQ(m->animChunk, nullptr);
    EXPECT_EQ(m->sceneCount, 0);
    EXPECT_EQ(m->soundList, nullptr);
    // Starts as a value other than 0, so the variable is not mistaken for an answer before the
    // call.
    uint32_t size = 1;
    EXPECT_EQ(bmsload_GetSoundList(&size), nullptr) << "the reader's kept chunks are freed";
    EXPECT_EQ(gameloop_GetRequestedState(), MAIN_STATE_FRONTEND);
    EXPECT_EQ(frontend_GetCurrentScreen(), 7) << "the results screen";
    // The end state lasts for one update: it has already requested the front end, and this update
    // makes the change.
    gameloop_UpdateState();
    EXPECT_EQ(gameloop_GetState(), MAIN_STATE_FRONTEND);
}

// The fog map and every unit's neighbour lists are there from the start,
// before the first frame, and go at the end; a saved game's fog stands over
// the never-seen map a start makes.
// The fog texture's texels, row by row; empty without a texture.
std::vector<uint32_t> FogTexels(void) {
    std::vector<uint32_t> out;
    TmTexture* t = fowtex_GetTexture();
    D3DLOCKED_RECT locked;
    // A missing texture and a failed lock both give an empty list, so a comparison with real
    // texels fails instead of reading a null pointer.
    if (!t || D3D_FAILED(t->texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) return out;
    for (int y = 0; y < t->height; y++) {
        // Pitch is the distance between rows in bytes and may be larger than width times 4. The
        // row start is therefore worked out on a byte pointer, and only the width's texels are
        // copied from it.
        const auto* row = (const uint32_t*)((const uint8_t*)locked.pBits + (size_t)y * locked.Pitch);
        out.insert(out.end(), row, row + t->width);
    }
    t->texture->UnlockRect(0);
    return out;
}

// What the fog module makes of its last blur, for comparison.
std::vector<uint32_t> BlurTexels(void) {
    int w = 0, h = 0;
    fow_GetMapSize(&w, &h);
    std::vector<uint32_t> out((size_t)w * h);
    // The row length is passed in bytes: w texels of 4 bytes each, with no padding, so the result
    // lines up with what FogTexels collects.
    EXPECT_TRUE(fow_WriteTexels(out.data(), w * 4));
    return out;
}

void FillFog(uint8_t value) {
    uint32_t size = 0;
    const uint8_t* map = fow_GetMap(&size);
    ASSERT_NE(map, nullptr);
    // The live map is copied to get a buffer of exactly its size, overwritten with one value and
    // handed back through fow_RestoreMap, the call that takes a whole map.
    std::vector<uint8_t> filled(map, map + size);
    std::fill(filled.begin(), filled.end(), value);
    ASSERT_TRUE(fow_RestoreMap(filled.data(), size));
}

// On the null device the fog texture is the terrain's once its drawing is
// built, of the fog map's size: refilled from the blur after each game frame,
// showing nothing fogged while the fog display is off, gone at the end.
TEST_F(MissionTest, TheFogTextureFollowsTheMissionAndTheFogDisplay) {
    setenv("ORU_HEADLESS", "1", 1);
    ASSERT_EQ(d3d_Init(nullptr, 0, 0, 0, 0), 1) << AllReports();
    Scene* scene = Scene_Create("fog scene");
    Scene_Push(scene);
    SetMap("Twin Fords.bms", MISSION_TYPE_STANDALONE);
    ASSERT_EQ(Start(), MAIN_STATE_MISSION) << AllReports();
    EXPECT_EQ(fowtex_GetTexture(), nullptr) << "no ground drawn, so no fog texture";
    EXPECT_FALSE(fowtex_Update());
    // The ground's drawing built as the program builds it, with the fog
    // material made here (this test has no built materials).
    IDirect3DDevice8* device = d3d_GetData()->device;
    // The managers need the device, so they come up after d3d_Init and go down before
    // d3d_Shutdown, in the reverse order.
    ASSERT_EQ(texturemgr_Init(device), 1);
    ASSERT_EQ(materiallist_Init(device), 1);
    Material* m = material_Create(device, 0, &allocator_Default);
    material_SetName(m, "TerrainFOW_Auto");
    material_SetPassFVF(m, material_AddPass(m, "p"), TERRAIN_VERTEX_FVF);
    material_AddStage(m, 0);
    ASSERT_TRUE(materiallist_AddMaterial(m));
    material_Release(m);
    // Building the ground's drawing is what brings the fog texture into being: there was none a
    // moment ago, although the mission was already running.
    terrain_Build();
    TmTexture* texture = fowtex_GetTexture();
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture, terrain_GetFogTexture());
    int w = 0, h = 0;
    fow_GetMapSize(&w, &h);
    EXPECT_EQ(texture->width, w);
    EXPECT_EQ(texture->height, h);

    // Two uniform maps, 0 and 200, are stepped one frame each. Comparing with the blur shows the
    // texture holds its result, and comparing the two runs shows the texture wasn't simply left
    // from the first.
    FillFog(0);
    gameloop_StepFrame();
    std::vector<uint32_t> seen = FogTexels();
    EXPECT_EQ(seen, BlurTexels());
    FillFog(200);
    gameloop_StepFrame();
    EXPECT_EQ(gameframe_Get(), 2);
    EXPECT_EQ(FogTexels(), BlurTexels());
    EXPECT_NE(FogTexels(), seen) << "each game frame refills it";

    const std::vector<uint32_t> clear((size_t)w * h, FOWTEX_CLEAR);
    // Changing the display mode rewrites the texture at once, with no frame in between. The same
    // holds below when the fog is shown again, after a frame that left the hidden texture alone
    // while the fog map had changed.
    c3_SetFogDisplayMode(C3_FOG_HIDDEN);
    EXPECT_EQ(FogTexels(), clear);
    FillFog(0);
    gameloop_StepFrame();
    EXPECT_EQ(FogTexels(), clear) << "the frames leave a hidden fog alone";
    c3_SetFogDisplayMode(0);
    EXPECT_EQ(FogTexels(), BlurTexels());

    mission_EndMission();
    gameloop_UpdateState();
    EXPECT_EQ(fowtex_GetTexture(), nullptr) << "the ground's drawing goes with the map";
    Scene_Pop();
    Scene_Release(scene);
    materiallist_Shutdown();
    texturemgr_Shutdown();
    d3d_Shutdown();
}

TEST_F(MissionTest, StartMakesTheFogMapAndNeighbourListsAndEndFreesThem) {
    SetMap("Twin Fords.bms", MISSION_TYPE_STANDALONE);
    ASSERT_EQ(Start(), MAIN_STATE_MISSION) << AllReports();
    ASSERT_TRUE(fow_IsMapCreated());
    int w = 0, h = 0;
    fow_GetMapSize(&w, &h);
    ASSERT_NE(terrain_GetSize(), nullptr);
    // The fog map is laid out at two cells per unit of the terrain's width2 and height2.
    EXPECT_EQ(w, 2 * terrain_GetSize()->width2);
    EXPECT_EQ(h, 2 * terrain_GetSize()->height2);
    EXPECT_EQ(fow_GetCell(w / 2, h / 2), FOW_NEVER_SEEN);
    EXPECT_EQ(plistserver_Get()->initialised, 1);

    // Seen ground, saved.
    fow_RevealCircle(12.0f, 12.0f, 4, FOW_SEEN);
    // The value is read back instead of being assumed equal to FOW_SEEN, since the later check
    // needs just what the save held. The far corner is looked at too, to show that the load didn't
    // reveal the whole map.
    const int seen = fow_GetCell(12, 12);
    ASSERT_NE(seen, FOW_NEVER_SEEN);
    std::filesystem::create_directory("SavedGames");
    ASSERT_TRUE(savegame_SaveGame("SavedGames\\fog.bms")) << AllReports();

    mission_EndMission();
    gameloop_UpdateState();
    EXPECT_FALSE(fow_IsMapCreated());
    EXPECT_EQ(plistserver_Get()->initialised, 0);

    bmsload_SetMapFolder("SavedGames");
    SetMap("fog.bms", MISSION_TYPE_STANDALONE);
    ASSERT_EQ(Start(), MAIN_STATE_MISSION) << AllReports();
    EXPECT_EQ(fow_GetCell(12, 12), seen) << "the saved fog, not a fresh map";
    EXPECT_EQ(fow_GetCell(w - 12, h - 12), FOW_NEVER_SEEN);
    EXPECT_EQ(plistserver_Get()->initialised, 1);
    mission_EndMission();
    gameloop_UpdateState();
    EXPECT_FALSE(fow_IsMapCreated());
}

// The setup's fog mode is the mission's first fog display: 2 lifts the fog
// from the whole map and then draws it. A cinematic hides the fog and its end
// brings back the setup's mode.
TEST_F(MissionTest, TheSetupsFogModeIsTheFogDisplayAtStartAndAfterACinematic) {
    // Columns: the setup's mode, the display mode expected, whether fog is drawn, and the value of
    // the fog cells. Mode 1 hides the fog but leaves the cells never seen; mode 2 draws it over
    // cells already cleared to 0, so the two differ in the map and not just in the display.
    struct Case {
        int fogMode, shown, drawn, cell;
    } cases[] = {
        {0, 0, 1, FOW_NEVER_SEEN},
        {1, C3_FOG_HIDDEN, 0, FOW_NEVER_SEEN},
        {2, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SetMap("Twin Fords.bms", MISSION_TYPE_MULTIPLAYER);
        MSetup().fogMode = c.fogMode;
        ASSERT_EQ(Start(), MAIN_STATE_MISSION) << AllReports();
        int w = 0, h = 0;
        fow_GetMapSize(&w, &h);
        EXPECT_EQ(c3_GetFogDisplayMode(), c.shown) << "fog mode " << c.fogMode;
        EXPECT_EQ(c3_IsFogDrawn(), c.drawn) << "fog mode " << c.fogMode;
        for (int y : {0, h / 2, h - 1})
            for (int x : {0, w / 2, w - 1}) EXPECT_EQ(fow_GetCell(x, y), c.cell) << "fog mode " << c.fogMode;

        // The display is switched to the opposite of the setup's mode first. Without that, a
        // cinematic that restored the display from just before it would pass as well.
        c3_SetFogDisplayMode(c.fogMode == C3_FOG_HIDDEN ? 0 : C3_FOG_HIDDEN);  // the player's toggle
        c3_BeginCinematic();
        EXPECT_EQ(c3_IsFogDrawn(), 0) << "fog mode " << c.fogMode;
        c3_EndCinematic();
        EXPECT_EQ(c3_GetFogDisplayMode(), c.shown) << "fog mode " << c.fogMode;
        EXPECT_EQ(c3_IsFogDrawn(), c.drawn) << "fog mode " << c.fogMode;
        mission_EndMission();
        gameloop_UpdateState();
    }
    MSetup().fogMode = 0;
}

TEST_F(MissionTest, TheCountdownLengthFollowsTheSetup) {
    // A minute is 3000 frames and a length of 0 minutes counts as one, so 0 and 1 both give 3000
    // and 2 gives 6000. Condition 1, or a stand-alone map, gets no countdown even with 5 minutes
    // set.
    struct Case {
        int type, condition, minutes, frames;
    } cases[] = {
        {MISSION_TYPE_MULTIPLAYER, 2, 0, 3000}, {MISSION_TYPE_MULTIPLAYER, 3, 1, 3000},
        {MISSION_TYPE_MULTIPLAYER, 5, 2, 6000}, {MISSION_TYPE_MULTIPLAYER, 1, 5, 0},
        {MISSION_TYPE_STANDALONE, 2, 5, 0},
    };
    for (const Case& c : cases) {
        SetMap("Twin Fords.bms", c.type);
        MSetup().victoryCondition = c.condition;
        MSetup().countdownMinutes = c.minutes;
        ASSERT_EQ(Start(), MAIN_STATE_MISSION);
        EXPECT_EQ(mission_GetData()->countdown, c.frames) << c.condition << " " << c.minutes;
        mission_EndMission();
        gameloop_UpdateState();
    }
}

TEST_F(MissionTest, AnEmptyFileNameLoadsDefaultBms) {
    std::filesystem::copy_file(ORU_FIXTURES "/maps/Twin Fords.bms", "default.bms");
    bmsload_SetMapFolder(".");
    SetMap("", MISSION_TYPE_STANDALONE);
    ASSERT_EQ(Start(), MAIN_STATE_MISSION) << AllReports();
    // The start writes the name and folder it settled on back into the setup, so later readers see
    // the file that was really loaded.
    EXPECT_STREQ(MSetup().fileName, "default.bms");
    EXPECT_STREQ(MSetup().folder, ".");
}

TEST_F(MissionTest, AnUnknownMissionTypeIsAWarningAndPlaysAsAStandAloneMap) {
    SetMap("Twin Fords.bms", 9);
    ASSERT_EQ(Start(), MAIN_STATE_MISSION);
    EXPECT_TRUE(Saw("StartMission(): MainData.missiontype not set or unknown", ERROR_LEVEL_WARNING));
    EXPECT_FALSE(Saw("StartMission(): MainData.missiontype not set or unknown", ERROR_LEVEL_ERROR));
    EXPECT_EQ(MSetup().missiontype, MISSION_TYPE_STANDALONE);
    EXPECT_GT(CountPlayers(), 0) << "its playable teams are played as in a stand-alone map";
}

TEST_F(MissionTest, AMapThatDoesNotLoadReturnsToTheFrontEnd) {
    SetMap("Nowhere.bms", MISSION_TYPE_STANDALONE);
    EXPECT_EQ(Start(), MAIN_STATE_FRONTEND);
    EXPECT_TRUE(Saw("Unable to load Nowhere.bms", ERROR_LEVEL_WARNING));
    EXPECT_EQ(frontend_GetData()->loadingShown, 0);
}

TEST_F(MissionTest, FileNamesOfASetupStayInTheirFolder) {
    // Covers leaving by \"..\" at the front or in the middle, absolute paths and drive letters,
    // with either kind of slash, first through the file name and then through the folder.
    struct Case {
        const char* name;
        const char* folder;
    } bad[] = {
        {"../Twin Fords.bms", ""},
        {"..", ""},
        {"maps/../Twin Fords.bms", ""},
        {"maps\\..\\x.bms", ""},
        {"\\Twin Fords.bms", ""},
        {"C:\\x.bms", ""},
        {"/etc/passwd", ""},
        {"C:x.bms", ""},
        {"Twin Fords.bms", "../.."},
        {"Twin Fords.bms", "/tmp"},
        {"Twin Fords.bms", "maps\\..\\.."},
        {"Twin Fords.bms", "\\maps"},
        {"Twin Fords.bms", "C:\\maps"},
    };
    for (const Case& c : bad) {
        SetMap(c.name, MISSION_TYPE_STANDALONE);
        // The folder is written after SetMap, straight into the setup's fixed-size field; snprintf
        // cuts it to fit and ends it with a NUL.
        snprintf(MSetup().folder, sizeof MSetup().folder, "%s", c.folder);
        ClearReports();
        EXPECT_EQ(Start(), MAIN_STATE_FRONTEND) << c.name << " in " << c.folder;
        EXPECT_TRUE(Saw("leaves its folder")) << c.name << " in " << c.folder;
        EXPECT_EQ(CountObjects(), 0);
    }
    EXPECT_TRUE(mission_IsSafeFileName("Twin Fords.bms", 32));
    // The name is judged part by part between slashes of either kind. Empty parts fail, which
    // rules out a leading, doubled or trailing slash, and so do whole parts \".\" and \"..\";
    // \"..x.bms\" passes because its part is longer. An empty name passes, since it stands for
    // default.bms.
    struct Name {
        const char* name;
        int safe;
    } names[] = {
        {"tutorial\\tutorial.bms", 1},
        {"credits\\TMW_Credits.bms", 1},
        {"credits/TMW_Credits.bms", 1},
        {"a/b\\c.bms", 1},
        {"..x.bms", 1},
        {"", 1},
        {"..\\tutorial.bms", 0},
        {"tutorial\\..\\..\\x.bms", 0},
        {"tutorial/./x.bms", 0},
        {"\\tutorial\\tutorial.bms", 0},
        {"/tutorial/tutorial.bms", 0},
        {"C:\\tutorial.bms", 0},
        {"C:tutorial.bms", 0},
        {"tutorial\\", 0},
        {"tutorial\\\\x.bms", 0},
        {".", 0},
    };
    for (const Name& n : names) EXPECT_EQ(mission_IsSafeFileName(n.name, 80), n.safe) << n.name;
    EXPECT_TRUE(mission_IsSafeFolder("maps\\multiplayer", 80));
    EXPECT_TRUE(mission_IsSafeFolder("maps/..x", 80)) << "only a whole \"..\" part leaves";
    // Four characters fill the array with no room for a NUL. The size argument bounds the search
    // for the end, and a name with no end inside it is refused.
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_FALSE(mission_IsSafeFileName(unterminated, sizeof unterminated));
}

// The mission start with a toolkit root, so that its message boxes open,
// and the game's reporter flags, under which a level-1 report quits.
class MissionLoadErrorTest : public MissionTest {
protected:
    void SetUp() override {
        MissionTest::SetUp();
        texturemgr_Init(nullptr);
        materiallist_Init(nullptr);
        ASSERT_EQ(rwin_Init(), 1);
        RWinDesc root = {};
        ASSERT_EQ(rwin_CreateMainWindow(nullptr, &root), 1);
        // The capture is restarted last, with the game's flags, so it replaces whatever the base
        // fixture set up.
        testsupport::ReportCapture::Start(kGameFlags);
    }
    void TearDown() override {
        if (rwin_GetData()) rwin_Shutdown();
        materiallist_Shutdown();
        texturemgr_Shutdown();
        MissionTest::TearDown();
    }

    // The start gave up: the game goes on in the front end, with what the
    // map made freed and the "Loading Error" box open.
    static void ExpectReturnedWithABox(const char* name) {
        EXPECT_EQ(gameloop_GetState(), MAIN_STATE_FRONTEND);
        EXPECT_EQ(tabletest::QuitCalls(), 0);
        EXPECT_FALSE(testsupport::ReportCapture::SawAnyAtOrBelow(ERROR_LEVEL_ERROR)) << AllReports();
        EXPECT_TRUE(Saw(std::string("Unable to load ") + name, ERROR_LEVEL_WARNING)) << AllReports();
        RWin* box = rwin_FindWindowByGlobalID(RWIN_MESSAGEBOX_GLOBAL_ID);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(std::string(box->text), std::string("Unable to load ") + name);
        EXPECT_STREQ(box->caption, "Loading Error");
        EXPECT_EQ(CountObjects(), 0) << "what the map made is freed";
        EXPECT_EQ(CountPlayers(), 0);
        EXPECT_EQ(frontend_GetData()->loadingShown, 0);
        // Closing the box lets this helper run more than once in a test; otherwise a later search
        // by the same global id could find the box of an earlier case.
        rwin_CloseMessageBoxes(nullptr);
    }
};

// A damaged map or saved game is bad input: reported at level 2, and the
// game returns to the front end as for a missing map. The damage lies after
// the objects, so the refused map has placed some already.
TEST_F(MissionLoadErrorTest, ABadMapOrSavedGameReturnsToTheFrontEndWithAMessageBox) {
    for (const char* source : {bmstest::kSkirmish, bmstest::kSaved}) {
        SCOPED_TRACE(source);
        std::vector<bmstest::Chunk> chunks =
            bmstest::Split(bmstest::ReadBytes(std::string(ORU_FIXTURES "/maps/") + source));
        bmstest::Chunk* scene = bmstest::Find(chunks, BMS_ID_SCEN);
        ASSERT_NE(scene, nullptr);
        // The word changed next occupies bytes 256 to 259, so the body must have at least 260.
        ASSERT_GE(scene->body.size(), 260u);
        byteorder_PutU32(&scene->body[256], 1000);  // more lights than a scene holds
        bmstest::WriteBytes("bad.bms", bmstest::Join(chunks));
        bmsload_SetMapFolder(".");
        SetMap("bad.bms", MISSION_TYPE_STANDALONE);
        testsupport::ReportCapture::Clear();
        // The returned state isn't looked at here; ExpectReturnedWithABox checks it along with the
        // box and the freed objects.
        Start();
        // A map is to be exported again; a saved game cannot be, and says it is damaged.
        EXPECT_TRUE(Saw(source == bmstest::kSaved ? "This saved game is damaged" : "This map version is not supported",
                        ERROR_LEVEL_WARNING))
            << AllReports();
        ExpectReturnedWithABox("bad.bms");
    }
    // The game goes on: a good map starts next.
    bmsload_SetMapFolder(ORU_FIXTURES "/maps");
    SetMap(bmstest::kSkirmish, MISSION_TYPE_STANDALONE);
    EXPECT_EQ(Start(), MAIN_STATE_MISSION) << AllReports();
}

TEST_F(MissionLoadErrorTest, AMissingCameraDefinitionFailsTheLoadAndReturnsToTheFrontEnd) {
    // The data without the mission camera's row.
    std::ifstream in("objdef.tab");
    std::stringstream kept;
    // rfind at position 0 tests for a prefix. The tab belongs to it, so that a row with id 430
    // isn't dropped together with 43.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("43\t", 0) != 0) kept << line << "\n";
    in.close();
    Write("objdef.tab", kept.str());
    // The definitions are read again from the shortened file by shutting the module down and
    // starting it afresh; rows already loaded would otherwise keep the camera's definition alive.
    objdef_Shutdown();
    objdef_Init(&OBJDEF_GAME_SETTINGS);
    ASSERT_TRUE(objdef_ReadFile("objdef.tab"));
    buildtree_Shutdown();  // its slots point into the rows read before
    ASSERT_TRUE(buildtree_Init());
    ASSERT_EQ(objdef_GetObjDefByID(OBJDEF_ID_MISSION_CAMERA), nullptr);
    SetMap("Twin Fords.bms", MISSION_TYPE_STANDALONE);
    testsupport::ReportCapture::Clear();
    EXPECT_EQ(Start(), MAIN_STATE_FRONTEND);
    EXPECT_TRUE(Saw("the mission camera (object definition 43) is missing", ERROR_LEVEL_WARNING));
    ExpectReturnedWithABox("Twin Fords.bms");
}

TEST_F(MissionTest, TheSimulationFrameRunsTheMissionClockAndEvery50FramesTheRules) {
    SetMap("Twin Fords.bms", MISSION_TYPE_MULTIPLAYER);
    StartSlot(0, "Ann", START_SLOT_HUMAN, 1, 3, 1, 1);
    StartSlot(1, "Bob", START_SLOT_HUMAN, 2, 1, 2, 2);
    MSetup().localPeerId = 1;
    ASSERT_EQ(Start(), MAIN_STATE_MISSION) << AllReports();
    Make(objtest::kTroop, 20.5f, 20.5f, 1);
    // After 49 frames the clock has run but the rules haven't decided anything. Team 2 is then
    // eliminated, and the single frame that follows is the 50th, where the rules see it.
    for (int i = 0; i < 49; i++) gameframe_Run();
    EXPECT_EQ(mission_GetData()->missionFrames, 49);
    EXPECT_EQ(missionend_GetData()->popupCount, 0);
    teammgr_EliminateTeam(2, 0);
    gameframe_Run();
    EXPECT_EQ(gameframe_Get(), 50);
    EXPECT_EQ(missionend_GetData()->popupCount, 1) << "the rules ran at frame 50";
    EXPECT_EQ(missionend_GetData()->lastTeam, 1);
}

// Every field the full-state hash reads, as the dump writes them.
std::string StateText(void) {
    char* text = nullptr;
    size_t length = 0;
    FILE* f = open_memstream(&text, &length);
    if (!f) return std::string();
    statehash_Dump(f);
    // The stream's buffer and length are settled by fclose, so the text is copied after it. The
    // buffer comes from the C library's heap and must be freed here.
    fclose(f);
    std::string out(text, length);
    free(text);
    return out;
}

// The first record where two dumps differ, with the fields that differ.
std::string FirstDifference(const std::string& a, const std::string& b) {
    std::istringstream x(a), y(b);
    std::string la, lb;
    while (true) {
        bool ha = (bool)std::getline(x, la), hb = (bool)std::getline(y, lb);
        if (!ha && !hb) return "none";
        // Equal lines are skipped while both dumps still have one; when they end together the
        // answer is \"none\".
        if (la == lb && ha == hb) continue;
        std::istringstream fa(la), fb(lb);
        std::string wa, wb, out;
        for (int n = 0; fa >> wa && fb >> wb;) {
            // The first two words name the record and are kept as they are; after them only
            // differing words appear. \"unit 7 3 5\" against \"unit 7 3 6\" gives \"unit 7 5 (not
            // 6)\".
            if (n++ < 2)
                out += wa + " ";
            else if (wa != wb)
                out += wa + " (not " + wb + ") ";
        }
        return out;
    }
}

// A second multiplayer mission in the same process starts from what a fresh
// one does: every field the full-state hash reads is the same at its start
// and after the same orders, whatever the first mission left behind (its
// statistics, its clock, its scripts, its object ids).
TEST_F(MissionTest, ASecondMultiplayerMissionStartsAsAFreshOne) {
    // The setup is filled in afresh, with the same seed and slots, before both starts. Any
    // difference found later then comes from what the first mission left in the process.
    auto start = [&] {
        SetMap("Four Winds.bms", MISSION_TYPE_MULTIPLAYER, 9);
        StartSlot(0, "Ann", START_SLOT_HUMAN, 1, 3, 1, 1);
        StartSlot(1, "Bob", START_SLOT_HUMAN, 2, 1, 2, 2);
        MSetup().localPeerId = 1;
        return Start();
    };
    // The orders and the 400 frames are identical for both missions, so leftovers that don't show
    // at the start have time to affect the state.
    auto play = [] {
        const int32_t harvesters[2] = {25, 26}, others[2] = {30, 31};
        player_CommandHarvest(1, 2, harvesters, 4, 0, 1);
        player_CommandHarvest(2, 2, others, 8, 0, 1);
        player_CommandBuild(1, 3, 132, 0, 0, 0, 0, 1);
        for (int i = 0; i < 400; i++) gameframe_Run();
    };
    ASSERT_EQ(start(), MAIN_STATE_MISSION) << AllReports();
    std::string firstStart = StateText();
    play();
    std::string firstPlayed = StateText();
    mission_EndMission();
    // The first update carries out the end of the mission, the second enters the front end, as a
    // player would pass through it before the next game.
    gameloop_UpdateState();
    gameloop_UpdateState();
    ASSERT_EQ(start(), MAIN_STATE_MISSION) << AllReports();
    std::string secondStart = StateText();
    EXPECT_EQ(secondStart, firstStart) << FirstDifference(secondStart, firstStart);
    play();
    std::string secondPlayed = StateText();
    EXPECT_EQ(secondPlayed, firstPlayed) << FirstDifference(secondPlayed, firstPlayed);
}

// A link inside the map folder does not lead a mission file out of it.
TEST_F(MissionTest, AMissionFileReachedByALinkOutOfTheMapFolderIsRefused) {
    namespace fs = std::filesystem;
    fs::create_directories("linked/maps/in");
    fs::create_directories("outside");
    for (const char* to : {"outside/Twin Fords.bms", "linked/maps/in/Twin Fords.bms"})
        fs::copy_file(ORU_FIXTURES "/maps/Twin Fords.bms", to, fs::copy_options::overwrite_existing);
    // The targets are made absolute because a relative one would be resolved from the link's own
    // folder, not from the working directory.
    fs::create_directory_symlink(fs::absolute("outside"), "linked/maps/out");
    fs::create_symlink(fs::absolute("outside/Twin Fords.bms"), "linked/maps/file.bms");
    // This link points back inside the map folder. It shows that the rule is about where the file
    // really lies, not about links as such.
    fs::create_directory_symlink(fs::absolute("linked/maps/in"), "linked/maps/alias");
    struct Case {
        const char* name;
        bool starts;
    } cases[] = {
        {"out\\Twin Fords.bms", false},
        {"file.bms", false},
        {"in\\Twin Fords.bms", true},
        {"alias/Twin Fords.bms", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bmsload_SetMapFolder("linked/maps");
        SetMap(c.name, MISSION_TYPE_STANDALONE);
        ClearReports();
        EXPECT_EQ(Start(), c.starts ? MAIN_STATE_MISSION : MAIN_STATE_FRONTEND);
        EXPECT_EQ(Saw("leaves its folder by a link"), !c.starts);
        if (c.starts) mission_EndMission();
        // Players and the reader's kept chunks are cleared by hand after both outcomes, since this
        // loop doesn't run the update that completes a mission's end.
        player_RemoveAllPlayers();
        bmsload_FreeKept();
    }
}

// The front end names the tutorial and the credits by a path below the map
// folder; both maps of the demo data start as missions.
TEST_F(MissionTest, TheTutorialAndTheCreditsStartFromTheirSubFolders) {
    std::filesystem::path maps = testsupport::BuildFolder() / "run" / "maps";
    // The demo data is laid out by the build, so without its folder the test is skipped and not
    // failed.
    if (!std::filesystem::is_directory(maps)) GTEST_SKIP() << "the run folder is not laid out";
    struct Case {
        const char* name;
        int tutorial, credits;
    } cases[] = {
        {"tutorial\\tutorial.bms", 1, 0},
        {"credits\\TMW_Credits.bms", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bmsload_SetMapFolder(maps.string().c_str());
        SetMap(c.name, MISSION_TYPE_STORY);
        ClearReports();
        EXPECT_EQ(Start(), MAIN_STATE_MISSION);
        EXPECT_FALSE(Saw("leaves its folder"));
        EXPECT_GT(CountObjects(), 0) << "the map's objects are placed";
        EXPECT_EQ(mission_IsTutorial(), c.tutorial);
        EXPECT_EQ(mission_IsCredits(), c.credits);
        mission_EndMission();
        player_RemoveAllPlayers();
        bmsload_FreeKept();
    }
}

TEST_F(MissionTest, IsTutorialAndIsCreditsCompareTheBaseName) {
    // The comparison ignores case, as \"Tutorial.bms\" and \"tmw_credits.bms\" show, but needs the
    // whole name: \"tutorials.bms\" is one letter too long.
    SetMap("Tutorial.bms", MISSION_TYPE_STORY);
    EXPECT_TRUE(mission_IsTutorial());
    EXPECT_FALSE(mission_IsCredits());
    SetMap("tmw_credits.bms", MISSION_TYPE_STORY);
    EXPECT_TRUE(mission_IsCredits());
    SetMap("tutorials.bms", MISSION_TYPE_STORY);
    EXPECT_FALSE(mission_IsTutorial());
}

}  // namespace
