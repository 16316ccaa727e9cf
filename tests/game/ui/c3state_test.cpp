// The interface controller's state: start-up keeps only the free-camera
// flag, a dying targeting source ends targeting, a mission that opens with a
// cinematic holds the view back until its third game frame, the command
// panel's state, the hero panel's scan and the fog display modes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "game/play/missionsetup.h"
#include "game/play/scriptbin.h"
#include "game/sim/dcbs.h"
#include "game/sim/dcbsitem.h"
#include "game/sim/movobject.h"
#include "game/ui/c3.h"
#include "game/ui/c3cam.h"
#include "game/ui/c3show.h"
#include "game/ui/groupmgr.h"
#include "platform/miles/mss.h"
#include "shared/data/playerprofile.h"
#include "shared/sound/miles.h"
#include "shared/sound/sound.h"
#include "shared/world/terrain.h"
#include "support/objects_fixture.h"

namespace {

// Two different ids, so the hero scan test can tell the chosen Kest from the first one found.
constexpr int kKestA = 214, kKestB = 233;

// Each test runs on the object world of ObjectsTest with the controller started on top of it and
// team 1 as the local side; units from Make belong to that team unless told otherwise.
class C3StateTest : public objtest::ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        // A failure here skips the rest of SetUp and the test body, but gtest still runs TearDown.
        ASSERT_TRUE(c3_Init());
        c3_SetLocalPlayer(0, 1, 1);
    }
    // Undoes SetUp in reverse: the selection and the controller hold DCB pointers, so both let go
    // of them before the base class takes the object world down. c3_EndMission runs here even for
    // tests that began no mission.
    void TearDown() override {
        groupmgr_ClearSelection();
        c3_EndMission();
        c3_Shutdown();
        ObjectsTest::TearDown();
    }
    // Places one object at full scale. ASSERT needs a function returning void, so a failed
    // creation is only recorded and null comes back; callers that depend on the object check it
    // themselves.
    DCB* Make(int def, float x, float y, int team = 1) {
        DCBPlacement p = Place(x, y, team);
        DCB* d = dcbs_CreateNewDCB(Def(def), &p, 1.0f);
        EXPECT_NE(d, nullptr) << def;
        return d;
    }
};

}  // namespace

TEST_F(C3StateTest, InitTwiceKeepsTheFreeCameraFlagAndClearsTheRest) {
    // 7 goes in and 1 is read back below: the flag is kept as a yes or no, not as the number
    // given. The calls after it give the other state values init has to clear.
    c3_SetFreeCameraFlag(7);
    c3_SetCursorMode(5);
    c3_SetHighlightedGroup(3);
    c3_BeginCinematic();
    c3_ShowAnnouncement("x", 0, 0);
    c3_RequestInterfaceState(C3_STATE_BUILD_TREE);
    // The second call follows with no shutdown between them, so init has to cope with a controller
    // that is already running.
    ASSERT_TRUE(c3_Init());
    ASSERT_TRUE(c3_Init());
    EXPECT_EQ(c3_GetFreeCamera(), 1);
    EXPECT_EQ(c3_GetCursorMode(), 0);
    EXPECT_EQ(c3_GetHighlightedGroup(), C3_NO_GROUP);
    EXPECT_EQ(c3_InCinematic(), 0);
    EXPECT_EQ(c3_GetShownAnnouncementCount(), 0);
    EXPECT_EQ(c3_GetInterfaceState()->newState, 0);
    EXPECT_EQ(c3_GetPlayerCamera(), nullptr);
    EXPECT_NE(c3_GetCameraTrack(15)->curve, nullptr) << "the tracks are loaded again";
    // The zero case shows that init carries the flag over and does not simply set it to 1.
    c3_SetFreeCameraFlag(0);
    ASSERT_TRUE(c3_Init());
    EXPECT_EQ(c3_GetFreeCamera(), 0);
}

TEST_F(C3StateTest, KillingTheTargetingSourceEndsTargeting) {
    DCB* caster = Make(objtest::kTroop, 10.5f, 10.5f);
    DCB* other = Make(objtest::kTroop, 12.5f, 10.5f);
    c3_SetTargetingDCB(caster);
    c3_SetCursorMode(C3_CURSOR_TARGETING);
    // The death of a unit that is not the source must leave targeting on.
    c3_OnDCBKilled(other);
    EXPECT_EQ(c3_GetCursorMode(), C3_CURSOR_TARGETING);
    c3_OnDCBKilled(caster);
    EXPECT_EQ(c3_GetCursorMode(), 0);
    EXPECT_EQ(c3_GetTargetingDCB(), nullptr);
    // Another cursor mode is left alone.
    c3_SetTargetingDCB(other);
    // The dying unit is the targeting source this time, but the cursor is not in targeting mode,
    // so its death has no mode to end.
    c3_SetCursorMode(5);
    c3_OnDCBKilled(other);
    EXPECT_EQ(c3_GetCursorMode(), 5);
}

TEST_F(C3StateTest, AMissionOpeningWithACinematicWaitsForItsThirdFrame) {
    // The first script starts a cinematic (a camera action of form 1).
    ASSERT_TRUE(scriptbin_AllocLists(1, 0, 1, 0, 0, 0));
    // The pointer is used again after c3_EndMission below, so the script lists have to outlive the
    // mission's end.
    ScriptData* d = scriptbin_GetDataForTest();
    // The second argument is the form: 1 here and 2 in the second half, the one change to the
    // script between the two missions.
    d->actions[0] = scriptbin_Action(11, 1, 0);
    d->scripts[0].actions = d->actions;
    d->scripts[0].actionCount = 1;
    // The hold is counted in game frames, so the frame goes back to 0 before the mission begins.
    dcbs_SetGameFrame(0);
    // The opening cinematic is recognised from the script already here: the HUD is off and the
    // view held back before c3_BeginCinematic is called.
    c3_BeginMission();
    EXPECT_EQ(c3_GetHUDMode(), 2);
    EXPECT_EQ(c3_IsViewReady(), 0);
    c3_BeginCinematic();
    // Updates at frames 0, 1 and 2 all leave the view held back; the one at frame 3 releases it,
    // although the cinematic is still running.
    for (int frame = 0; frame <= 2; frame++) {
        dcbs_SetGameFrame(frame);
        c3_Update();
        EXPECT_EQ(c3_IsViewReady(), 0) << frame;
    }
    dcbs_SetGameFrame(3);
    c3_Update();
    EXPECT_EQ(c3_IsViewReady(), 1);
    EXPECT_EQ(c3_GetHUDMode(), 2) << "the cinematic keeps the HUD off";
    // Ended before the mission, so the second one starts with no cinematic running.
    c3_EndCinematic();
    c3_EndMission();

    // Without the cinematic the view is ready at once.
    d->actions[0] = scriptbin_Action(11, 2, 0);
    dcbs_SetGameFrame(0);
    c3_BeginMission();
    EXPECT_EQ(c3_IsViewReady(), 1);
    EXPECT_EQ(c3_GetHUDMode(), 1);
    // The script data is global; this keeps the script built here out of later tests.
    scriptbin_Init();
}

TEST_F(C3StateTest, InterfaceStateFollowsTheSelection) {
    DCB* unit = Make(objtest::kTroop, 10.5f, 10.5f);
    DCB* unit2 = Make(objtest::kTroop, 11.5f, 10.5f);
    DCB* building = Make(objtest::kBuilding, 20.5f, 20.5f);
    DCB* enemy = Make(objtest::kTroop, 30.5f, 10.5f, 2);

    struct Case {
        const char* name;
        std::vector<DCB*> selection;
        DCB* selected;
        // State passed to c3_RequestInterfaceState; 0 asks for none.
        int requested;
        int state;
        // Expected display state: 0 with nothing selected, 1 for the local team's objects, 3 for
        // another team's.
        int display;
    };
    // A build tree request counts only while nothing is selected: the same request with a unit
    // selected gives the single unit state. An enemy unit gets that state too and differs only in
    // its display state.
    const Case cases[] = {
        {"one unit", {unit}, unit, 0, C3_STATE_SINGLE_UNIT, 1},
        {"one building", {building}, building, 0, C3_STATE_BUILDING, 1},
        {"two units", {unit, unit2}, unit, 0, C3_STATE_MULTI_UNIT, 1},
        {"nothing", {}, nullptr, 0, C3_STATE_NULL, 0},
        {"build tree asked, nothing selected", {}, nullptr, C3_STATE_BUILD_TREE, C3_STATE_BUILD_TREE, 0},
        {"build tree asked, a unit selected", {unit}, unit, C3_STATE_BUILD_TREE, C3_STATE_SINGLE_UNIT, 1},
        {"another team's unit", {enemy}, enemy, 0, C3_STATE_SINGLE_UNIT, 3},
    };
    for (const Case& c : cases) {
        // Clears what the case before left, so a build tree request cannot carry over into the
        // next row.
        c3_ResetInterfaceState();
        groupmgr_ClearSelection();
        for (DCB* o : c.selection) groupmgr_AddToSelection(o);
        // The selected object is set apart from the group. With two units in the group it is still
        // the one given here that becomes mainDCB.
        c3_SetSelectedDCB(c.selected);
        c3_RequestInterfaceState(c.requested);
        c3_UpdateInterfaceState();
        EXPECT_EQ(c3_GetInterfaceState()->state, c.state) << c.name;
        EXPECT_EQ(c3_GetInterfaceState()->displayState, c.display) << c.name;
        EXPECT_EQ(c3_GetInterfaceState()->mainDCB, c.selected) << c.name;
    }
    EXPECT_STREQ(c3_GetInterfaceStateName(C3_STATE_BUILD_TREE), "Build Tree");
    // A number without a name gives "Unknown", not null; the negative one below does too.
    EXPECT_STREQ(c3_GetInterfaceStateName(5), "Unknown");
    EXPECT_STREQ(c3_GetDisplayStateName(4), "Not Friendly Reveal");
    EXPECT_STREQ(c3_GetDisplayStateName(-1), "Unknown");
}

TEST_F(C3StateTest, HeroScanTakesTheChosenKestOrAFallback) {
    struct Case {
        // Types 1 and 2 look at the chosen hero; type 0 ignores it even when that Kest is on the
        // map.
        int missionType;
        int chosen;
        int expected;  // definition of the Kest taken
    };
    const Case cases[] = {
        {1, kKestB, kKestB},  // the chosen one, though found second
        {2, 999, kKestA},     // no match: the first Kest found
        {0, kKestB, kKestA},  // other missions: the first found
    };
    // The order matters: A is made before B, so A is the first found and B can only be taken by
    // being chosen.
    DCB* a = Make(kKestA, 10.5f, 10.5f);
    DCB* b = Make(kKestB, 12.5f, 10.5f);
    // It has the same definition as A, so the id check alone could not tell them apart; the team
    // check in the loop does.
    Make(kKestA, 14.5f, 10.5f, 2);  // another team's
    // The knights fill the panel's slots in the order they were made.
    DCB* k1 = Make(objtest::kKnight, 16.5f, 10.5f);
    DCB* k2 = Make(objtest::kKnight, 18.5f, 10.5f);
    ASSERT_TRUE(a && b && k1 && k2);
    for (const Case& c : cases) {
        missionsetup_Edit()->missiontype = c.missionType;
        missionsetup_Edit()->assignedHero = c.chosen;
        c3_RescanHeroPanel();
        ASSERT_NE(c3_GetKestDCB(), nullptr);
        EXPECT_EQ(c3_GetKestDCB()->def->id, c.expected) << c.missionType;
        EXPECT_EQ(c3_GetKestDCB()->extra->team, 1);
        EXPECT_EQ(c3_GetKnight(0), k1);
        EXPECT_EQ(c3_GetKnight(1), k2);
    }
    EXPECT_NE(c3_GetPanelFocus(), nullptr);
    // A removed Kest is looked for again at the next tick.
    c3_BeginMission();
    DCB* kest = c3_GetKestDCB();
    // No update runs before the check, so the pointer must be dropped as soon as the removal is
    // reported.
    c3_OnDCBRemoved(kest);
    EXPECT_EQ(c3_GetKestDCB(), nullptr);
}

TEST_F(C3StateTest, FogDisplayModesAndToggle) {
    struct Case {
        int mode;
        int stored;
        int drawn;
    };
    // The stored mode and the drawn flag are opposites: mode 1 turns the fog off. The last row
    // returns to mode 0, so the toggles below start with fog drawn and go to 0, then back to 1.
    const Case cases[] = {{0, 0, 1}, {1, 1, 0}, {0, 0, 1}};
    for (const Case& c : cases) {
        c3_SetFogDisplayMode(c.mode);
        EXPECT_EQ(c3_GetFogDisplayMode(), c.stored);
        EXPECT_EQ(c3_IsFogDrawn(), c.drawn);
    }
    c3_ToggleFogDisplay();
    EXPECT_EQ(c3_IsFogDrawn(), 0);
    c3_ToggleFogDisplay();
    EXPECT_EQ(c3_IsFogDrawn(), 1);
}

TEST_F(C3StateTest, EdgeScrollingOnlyInThePlainCursorMode) {
    // Covered by what the camera step is handed: the pointer at the left
    // edge scrolls in cursor mode 0 with map input allowed, not otherwise.
    static int px, py;
    ASSERT_TRUE(terrain_Allocate(64, 64));
    // px and py are static, so the lambda needs no capture and can convert to a plain function
    // pointer. The view is reported as 800 by 600 whatever the real window is.
    c3_SetPointerReader([](int* x, int* y, int* w, int* h) {
        *x = px;
        *y = py;
        *w = 800;
        *h = 600;
        return 1;
    });
    DCBPlacement p = Place(40.5f, 40.5f, 0);
    p.id = DCBS_ID_CAMERA;
    DCB* camera = dcbs_CreateNewDCB(Def(OBJDEF_ID_MISSION_CAMERA), &p, 1.0f);
    ASSERT_NE(camera, nullptr);
    camera->flags |= DCBF_USER_CAMERA;
    c3_SetPlayerCamera(camera);
    // No key is ever down, so only the pointer can move the camera. The cast gives the lambda its
    // int16_t return type.
    c3_SetKeyStateReader([](int) { return (int16_t)0; });
    struct Case {
        int x, y, mode, blocked;
        bool moves;
    };
    // In the 800 by 600 view, x 2 is at the left edge, x 797 at the right and y 599 at the bottom,
    // while (400, 300) is the middle. The rows with mode 3 and with blocked 1 repeat the left edge
    // point, so just that one condition stops the scroll.
    const Case cases[] = {
        {2, 300, 0, 0, true},  {400, 300, 0, 0, false}, {2, 300, 3, 0, false},
        {2, 300, 0, 1, false}, {797, 300, 0, 0, true},  {400, 599, 0, 0, true},
    };
    for (const Case& c : cases) {
        px = c.x;
        py = c.y;
        c3_SetCursorMode(c.mode);
        c3_SetMapInputBlocked(c.blocked);
        // Each case starts from the same look point, so a scroll from the row before cannot count.
        // An untouched 40.0f compares equal exactly.
        camera->extra->camera.lookX = camera->extra->camera.lookY = 40.0f;
        // The update reads the pointer and hands the scroll to the camera; the look point moves
        // only in the camera step after it, so the order matters.
        c3_Update();
        movfunc_StandardCamera(camera);
        bool moved = camera->extra->camera.lookX != 40.0f || camera->extra->camera.lookY != 40.0f;
        EXPECT_EQ(moved, c.moves) << c.x << "," << c.y << " mode " << c.mode << " blocked " << c.blocked;
    }
    // The readers, cursor mode and input block are global and would otherwise reach later tests.
    c3_SetPointerReader(nullptr);
    c3_SetKeyStateReader(nullptr);
    c3_SetCursorMode(0);
    c3_SetMapInputBlocked(0);
    terrain_Free();
}

// The main window answers the end of a music track (the mission-end tune's
// too) with the next track of the local faction, in a mission only: after
// it the front end plays its own music.
TEST_F(C3StateTest, TheEndOfATrackStartsTheFactionsNextOneOnlyInAMission) {
    // The tracks are empty files in the working directory: the test looks at the requests made,
    // not at sound. The Quel track is there to be passed over.
    std::filesystem::create_directories("audio/music");
    for (const char* name : {"audio/music/JevraTe1.mp3", "audio/music/JevraTe2.mp3", "audio/music/Quel1.mp3"})
        if (FILE* f = fopen(name, "wb")) fclose(f);
    // Chosen before miles_Init and put back only after miles_Shutdown.
    mss_UseManualOutput(1);
    ASSERT_TRUE(miles_Init());
    sound_SetMusicEnabled(1);
    c3_SetLocalPlayer(0, 1, 1);  // the tracks are there now
    // Lists the names of the music requests made since the last clear, skipping empty entries and
    // other kinds. The names are copied, so they do not depend on the request list afterwards.
    auto musicRequests = [] {
        std::vector<std::string> names;
        for (int i = sound_GetRequestCount() - 1; i >= 0; i--)
            if (const SoundRequest* r = sound_GetRequest(i); r && r->kind == SOUND_REQUEST_MUSIC)
                names.push_back(r->name);
        return names;
    };
    sound_ClearRequests();
    c3_StartNextMusicTrack();
    EXPECT_TRUE(musicRequests().empty()) << "no mission";
    c3_BeginMission();
    c3_StartNextMusicTrack();
    std::vector<std::string> names = musicRequests();
    ASSERT_EQ(names.size(), 2u) << "the mission's first track, then the next";
    // rfind from position 0 is a prefix test: it gives 0 only when the name starts with "JevraTe".
    for (const std::string& n : names) EXPECT_EQ(n.rfind("JevraTe", 0), 0u) << n;
    c3_EndMission();
    c3_StartNextMusicTrack();
    // The list was not cleared, so a count still at 2 means that no request was added.
    EXPECT_EQ(musicRequests().size(), 2u) << "the mission is over";
    miles_Shutdown();
    mss_UseManualOutput(0);
    sound_ClearRequests();
}

TEST_F(C3StateTest, AScriptsSelectionRequestLeavesTheSelectionWhenTheProfileKeepsIt) {
    DCB* a = Make(objtest::kTroop, 10.5f, 10.5f);
    DCB* b = Make(objtest::kTroop, 14.5f, 10.5f);
    ASSERT_TRUE(a && b);
    PlayerProfile* profile = playerprofile_GetCurrent();
    // The profile is shared, so its options are saved here and put back at the end.
    uint32_t kept = profile->optionsA;
    struct Case {
        uint32_t options;
        DCB* selected;
    } const cases[] = {
        {PLAYERPROFILE_QUIET_DIALOGUE, a},
        {PLAYERPROFILE_QUIET_DIALOGUE | 0x6, a},
        {0x6, b},  // the ring and aura bits are not this one
        {0, b},
    };
    for (const Case& c : cases) {
        groupmgr_ClearSelection();
        groupmgr_AddToSelection(a);
        profile->optionsA = c.options;
        // Asks for b while a is selected. The count stays 1 in both outcomes: b replaces a or is
        // left out, and never joins it.
        dcbs_SetSelectMode(b, 1);
        EXPECT_EQ(groupmgr_GetSelectionCount(), 1) << c.options;
        EXPECT_EQ(groupmgr_GetSelectionFocus(), c.selected) << c.options;
        EXPECT_EQ(b->extra->highlightStyle, 1) << "the style byte takes the mode either way";
    }
    profile->optionsA = kept;
}
