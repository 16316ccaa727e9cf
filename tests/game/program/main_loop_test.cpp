// The main loop with an injected tick clock: ticks per elapsed time, the cap,
// frame steps by game speed, the lockstep gate, and the main states.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/frontend/frontend.h"
#include "game/play/gameframe.h"
#include "game/play/gameloop.h"
#include "game/play/mission.h"
#include "game/play/missionsetup.h"
#include "game/program/main.h"
#include "game/program/mainloop.h"
#include "game/sim/dcbs.h"
#include "game/sim/teammgr.h"
#include "game/ui/c3.h"
#include "shared/render/scene.h"
#include "support/report_capture.h"

namespace {

DWORD fakeNow;
DWORD FakeClock(void) { return fakeNow; }

class MainLoop : public ::testing::Test {
protected:
    void SetUp() override {
        main_ResetForTest();
        // A running mission walks the registry and the teams every frame.
        ASSERT_TRUE(dcbs_Init());
        teammgr_Init();
        ASSERT_TRUE(mission_Init());
        main_SetClock(FakeClock);
        fakeNow = 100000;
        main_StartClock();
        scene = Scene_Create("test scene");
        Scene_Push(scene);
    }
    void TearDown() override {
        Scene_Pop();
        Scene_Release(scene);
        mission_Shutdown();
        main_ResetForTest();
    }
    // One turn of the loop after the clock moved on by ms.
    void Turn(DWORD ms) {
        fakeNow += ms;
        main_PumpFrame();
    }
    void EnterMission(int speed) {
        main_SetState(MAIN_STATE_MISSION);
        missionsetup_Edit()->gameSpeed = speed;
    }
    Scene* scene = nullptr;
    testsupport::ReportCapture reports;
};

TEST(MainFramePeriod, FollowsTheSpeedFormulaAndIsClamped) {
    struct Case {
        int32_t state, speed, cinematic, period;
    } cases[] = {
        {MAIN_STATE_MISSION, 100, 0, 20},
        {MAIN_STATE_MISSION, 150, 0, 12},
        {MAIN_STATE_MISSION, 75, 0, 26},
        {MAIN_STATE_MISSION, 200, 0, 10},
        {MAIN_STATE_MISSION, 50, 0, 40},
        {MAIN_STATE_MISSION, 300, 0, 6},
        {MAIN_STATE_MISSION, 33, 0, 60},
        {MAIN_STATE_MISSION, 0, 0, 20},
        {MAIN_STATE_MISSION, 100, 1, 20},
        {MAIN_STATE_FRONTEND, 200, 0, 20},
        // Speeds beyond 1000 would give a period of 0, negative ones a negative period.
        {MAIN_STATE_MISSION, 5000, 0, 2},
        {MAIN_STATE_MISSION, 1001, 0, 2},
        {MAIN_STATE_MISSION, -5, 0, 2000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(main_FramePeriod(c.state, c.speed, c.cinematic), c.period) << "speed " << c.speed;
}

TEST_F(MainLoop, TicksFollowElapsedTimeAndKeepTheRemainder) {
    Turn(55);
    EXPECT_EQ(main_GetTickCounter(), 5);
    Turn(4);
    EXPECT_EQ(main_GetTickCounter(), 5);
    Turn(1);
    EXPECT_EQ(main_GetTickCounter(), 6);
    Turn(0);
    EXPECT_EQ(main_GetTickCounter(), 6);
}

TEST_F(MainLoop, ALongStallRunsAtMostOneSecondOfTicks) {
    Turn(5000);
    EXPECT_EQ(main_GetTickCounter(), 100);
    Turn(10);
    EXPECT_EQ(main_GetTickCounter(), 101);
}

TEST_F(MainLoop, TheClockWrapGivesTheRightDifference) {
    fakeNow = 0xFFFFFFF0u;
    main_StartClock();
    Turn(0x30);  // wraps past zero
    EXPECT_EQ(main_GetTickCounter(), 4);
}

TEST_F(MainLoop, FrameStepsPerSecondFollowTheGameSpeed) {
    struct Case {
        int speed, steps;
    } cases[] = {{50, 25}, {100, 50}, {200, 100}, {300, 166}};
    for (const Case& c : cases) {
        main_ResetForTest();
        main_SetClock(FakeClock);
        main_StartClock();
        EnterMission(c.speed);
        for (int i = 0; i < 100; i++) Turn(10);
        EXPECT_EQ(main_GetTickCounter(), 100);
        EXPECT_EQ(main_GetFrameCounter(), c.steps) << "speed " << c.speed;
        EXPECT_EQ(gameframe_Get(), c.steps) << "speed " << c.speed;
    }
}

// ORU_DEV_CLOCK_RATE=N: in a mission the loop's clock runs N times as fast
// as the clock under it, across the clock's wrap; outside one it keeps its
// rate; a bad value is reported and leaves the rate at one.
TEST_F(MainLoop, TheClockRateSwitchRunsAMissionsTicksAndFramesFaster) {
    struct Case {
        const char* value;
        DWORD start;
        bool mission;
        int ticks, reports;
    } cases[] = {{"1", 100000, true, 10, 0},   {"8", 100000, true, 80, 0},  {"8", 0xFFFFFFC0u, true, 80, 0},
                 {"50", 100000, true, 500, 0}, {"8", 100000, false, 10, 0}, {"0", 100000, true, 10, 1},
                 {"51", 100000, true, 10, 1},  {"4x", 100000, true, 10, 1}, {"", 100000, true, 10, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value) + (c.mission ? " in a mission" : " outside one"));
        main_ResetForTest();
        main_SetClock(FakeClock);
        fakeNow = c.start;
        reports.Clear();
        setenv("ORU_DEV_CLOCK_RATE", c.value, 1);
        main_StartClock();
        unsetenv("ORU_DEV_CLOCK_RATE");
        if (c.mission) EnterMission(100);
        // A tenth of a second in ten turns: ten ticks (and five frames) at the own rate.
        for (int i = 0; i < 10; i++) Turn(10);
        EXPECT_EQ(main_GetTickCounter(), c.ticks);
        if (c.mission) {
            EXPECT_EQ(gameframe_Get(), c.ticks / 2);
        }
        EXPECT_EQ(reports.Count("ORU_DEV_CLOCK_RATE"), c.reports);
    }
    // Out of the mission and back: the tenth of a second between keeps its rate.
    main_ResetForTest();
    main_SetClock(FakeClock);
    fakeNow = 100000;
    setenv("ORU_DEV_CLOCK_RATE", "8", 1);
    main_StartClock();
    unsetenv("ORU_DEV_CLOCK_RATE");
    EnterMission(100);
    for (int i = 0; i < 10; i++) Turn(10);
    main_SetState(MAIN_STATE_NULL);
    for (int i = 0; i < 10; i++) Turn(10);
    main_SetState(MAIN_STATE_MISSION);
    for (int i = 0; i < 10; i++) Turn(10);
    EXPECT_EQ(main_GetTickCounter(), 80 + 10 + 80);
    EXPECT_EQ(main_ParseClockRate(nullptr), 1);
    EXPECT_EQ(main_ParseClockRate("12"), 12);
    EXPECT_EQ(main_ParseClockRate("-3"), 0);
}

TEST_F(MainLoop, AtSpeed300ATickMayHoldTwoFrameSteps) {
    EnterMission(300);
    std::vector<int> perTick;
    for (int i = 0; i < 6; i++) {
        int before = main_GetFrameCounter();
        Turn(10);
        perTick.push_back(main_GetFrameCounter() - before);
    }
    EXPECT_EQ(perTick, (std::vector<int>{1, 2, 2, 1, 2, 2}));
}

// ORU_DEV_DRAW_EACH_FRAME=F: from frame F on, a pass of the loop runs at
// most one frame, and the ticks owed wait for the next passes, so that each
// frame is drawn; before F, or without the switch, a pass runs every tick
// owed.
TEST_F(MainLoop, DrawingEachFrameRunsOneFrameAPassAndKeepsTheTicksOwed) {
    struct Case {
        const char* name;
        const char* drawEach;     // null: unset
        std::vector<int> frames;  // after each pass
    } cases[] = {
        {"unset", nullptr, {10, 10, 10}},     {"off", "0", {10, 10, 10}},
        {"not a number", "1x", {10, 10, 10}}, {"from the first frame", "1", {1, 2, 3}},
        {"from frame 5", "5", {4, 5, 6}},     {"after the ticks owed", "12", {10, 10, 10}},
    };
    for (const Case& c : cases) {
        if (c.drawEach)
            setenv("ORU_DEV_DRAW_EACH_FRAME", c.drawEach, 1);
        else
            unsetenv("ORU_DEV_DRAW_EACH_FRAME");
        main_ResetForTest();
        main_SetClock(FakeClock);
        main_StartClock();
        EnterMission(100);
        std::vector<int> frames;
        Turn(200);  // 20 ticks owed: 10 frames
        frames.push_back(gameframe_Get());
        for (int i = 0; i < 2; i++) {
            Turn(0);
            frames.push_back(gameframe_Get());
        }
        EXPECT_EQ(frames, c.frames) << c.name;
        if (c.drawEach && strcmp(c.drawEach, "1") == 0) {
            for (int i = 0; i < 20; i++) Turn(0);
            EXPECT_EQ(gameframe_Get(), 10) << "the ticks owed all run, one frame a pass";
            EXPECT_EQ(main_GetTickCounter(), 20);
        }
    }
    unsetenv("ORU_DEV_DRAW_EACH_FRAME");
}

// A clock that asks for the quit state on its n-th reading: a window close
// that arrives while a load turns the loop.
int closeAt;
DWORD ClosingClock(void) {
    if (--closeAt == 0) main_RequestQuit();
    return fakeNow;
}

int32_t allowedFrame;
int32_t AllowedFrame(void) { return allowedFrame; }

TEST_F(MainLoop, TheLockstepGateHoldsTheSimulationAndCountsStalls) {
    MainGameOps ops = {};
    ops.p2pGetAllowedFrame = AllowedFrame;
    gameloop_SetOps(&ops);
    allowedFrame = 3;
    EnterMission(100);
    for (int i = 0; i < 20; i++) Turn(10);  // 10 frame steps
    EXPECT_EQ(main_GetFrameCounter(), 10) << "steps go on while held";
    EXPECT_EQ(gameframe_Get(), 4) << "frames 1 to 4 ran while gameFrame <= 3";
    EXPECT_EQ(mission_GetData()->missionFrames, 4) << "each frame ran the mission clock";
    EXPECT_EQ(gameloop_GetStallCount(), 6);
    allowedFrame = 100;
    Turn(20);
    EXPECT_EQ(gameframe_Get(), 5);
    EXPECT_EQ(gameloop_GetStallCount(), 0) << "a frame run clears the stall count";
}

TEST_F(MainLoop, WithoutASceneNoSimulationFrameRuns) {
    Scene_Pop();
    EnterMission(100);
    for (int i = 0; i < 10; i++) Turn(10);
    EXPECT_EQ(main_GetFrameCounter(), 5);
    EXPECT_EQ(gameframe_Get(), 0);
    Scene_Push(scene);
}

int cameraSteps;
void CameraStep(void) { cameraSteps++; }

TEST_F(MainLoop, APausedGameMovesOnlyTheCamerasAndAStateChangeClearsThePause) {
    MainGameOps ops = {};
    ops.updateCameraObjects = CameraStep;
    gameloop_SetOps(&ops);
    cameraSteps = 0;
    EnterMission(100);
    main_SetPaused(1);
    ASSERT_EQ(main_IsPaused(), 1);
    Turn(100);
    EXPECT_EQ(cameraSteps, 5);
    EXPECT_EQ(main_GetFrameCounter(), 0);
    EXPECT_EQ(gameframe_Get(), 0);
    main_RequestNewState(MAIN_STATE_MISSION);
    Turn(10);
    EXPECT_EQ(main_IsPaused(), 0);
}

int sessionActive;
int SessionActive(void) { return sessionActive; }

TEST_F(MainLoop, PauseOnlyInASinglePlayerMission) {
    MainGameOps ops = {};
    ops.p2pIsSessionActive = SessionActive;
    gameloop_SetOps(&ops);
    sessionActive = 1;
    EnterMission(100);
    main_SetPaused(1);
    EXPECT_EQ(main_IsPaused(), 0);
    sessionActive = 0;
    main_SetState(MAIN_STATE_FRONTEND);
    main_SetPaused(1);
    EXPECT_EQ(main_IsPaused(), 0);
}

TEST_F(MainLoop, OneRequestAtATimeAppliedAtTheEndOfATick) {
    main_SetState(MAIN_STATE_INIT);
    int enabled = frontend_GetData()->enableCount;
    EXPECT_EQ(main_RequestNewState(MAIN_STATE_FRONTEND), 1);
    EXPECT_EQ(main_RequestNewState(MAIN_STATE_LOADMISSION), 0);
    EXPECT_TRUE(reports.Saw("main_RequestNewState(): Not ready for new state", 2));
    EXPECT_EQ(main_GetState(), MAIN_STATE_INIT) << "nothing applied before a tick";
    Turn(10);
    EXPECT_EQ(main_GetState(), MAIN_STATE_FRONTEND);
    EXPECT_EQ(frontend_GetData()->enableCount, enabled + 1);
    EXPECT_EQ(main_GetRequestedState(), 0);
    Turn(10);
    EXPECT_EQ(main_GetState(), MAIN_STATE_FRONTEND) << "the refused request was dropped";
}

// A close while start-up's front-end request is still pending replaces it and
// is applied at the next tick; requests after the quit are dropped quietly.
TEST_F(MainLoop, AQuitReplacesAPendingRequestAndIsNeverLost) {
    main_SetState(MAIN_STATE_INIT);
    int enabled = frontend_GetData()->enableCount;
    EXPECT_EQ(main_RequestNewState(MAIN_STATE_FRONTEND), 1);
    EXPECT_EQ(main_RequestNewState(MAIN_STATE_QUIT), 1);
    EXPECT_EQ(main_RequestNewState(MAIN_STATE_FRONTEND), 0);
    EXPECT_EQ(main_RequestNewState(MAIN_STATE_QUIT), 1);
    EXPECT_FALSE(reports.Saw("main_RequestNewState(): Not ready for new state", 2));
    Turn(10);
    EXPECT_EQ(main_GetState(), MAIN_STATE_QUIT);
    EXPECT_EQ(main_GetData()->shutdownDone, 1);
    EXPECT_EQ(frontend_GetData()->enableCount, enabled) << "the replaced front-end request never ran";
}

TEST_F(MainLoop, AnUnknownStateIsReportedAndIgnored) {
    main_SetState(MAIN_STATE_FRONTEND);
    main_RequestNewState(9);
    Turn(10);
    EXPECT_TRUE(reports.Saw("Unknown MAIN_STATE_*", 1));
    EXPECT_EQ(main_GetState(), MAIN_STATE_FRONTEND);
    EXPECT_EQ(main_GetRequestedState(), 0);
}

// A mission whose map does not exist: the start turns the loop while it
// loads, a close arriving meanwhile waits until the change is finished, and
// the failed load goes back to the front end.
TEST_F(MainLoop, ACloseDuringALoadWaitsUntilTheLoadIsFinished) {
    MainData* m = main_GetDataForTest();
    main_SetState(MAIN_STATE_FRONTEND);
    memcpy(missionsetup_Edit()->fileName, "nowhere.bms", 12);
    missionsetup_Edit()->missiontype = MISSION_TYPE_STANDALONE;
    main_RequestNewState(MAIN_STATE_LOADMISSION);
    // The close is recorded while the load turns the loop.
    main_SetClock(ClosingClock);
    closeAt = 2;
    Turn(10);
    main_SetClock(FakeClock);
    EXPECT_EQ(main_GetState(), MAIN_STATE_LOADMISSION);
    EXPECT_EQ(m->shutdownDone, 0) << "the quit did not run inside the load";
    EXPECT_EQ(main_GetRequestedState(), MAIN_STATE_QUIT) << "the load's own return to the front end was refused";
    EXPECT_TRUE(reports.Saw("Unable to load nowhere.bms", 2));
    Turn(10);
    EXPECT_EQ(m->shutdownDone, 1);
    EXPECT_EQ(main_GetState(), MAIN_STATE_QUIT);
}

TEST_F(MainLoop, LoadingASavedGameTearsDownAndRestartsWithTheHeldSetup) {
    EnterMission(100);
    memcpy(missionsetup_Edit()->fileName, "saved.bms", 10);
    missionsetup_Edit()->missiontype = MISSION_TYPE_STANDALONE;
    main_RequestNewState(MAIN_STATE_LOADGAME);
    Turn(10);
    EXPECT_EQ(main_GetState(), MAIN_STATE_ENDMISSION);
    EXPECT_EQ(gameloop_IsRestartPending(), 1);
    EXPECT_EQ(main_GetRequestedState(), MAIN_STATE_FRONTEND) << "the mission end asks for the front end";
    memset(missionsetup_Edit()->fileName, 0, sizeof missionsetup_Get()->fileName);
    Turn(10);  // front end request: straight on to loading the held setup
    EXPECT_EQ(gameloop_IsRestartPending(), 0);
    EXPECT_STREQ(missionsetup_Edit()->fileName, "saved.bms");
    EXPECT_TRUE(reports.Saw("Unable to load saved.bms", 2)) << "the held setup was loaded (and is missing here)";
    Turn(10);
    EXPECT_EQ(main_GetState(), MAIN_STATE_FRONTEND);
}

// The mission a load asks for begins at the end of the next tick, and its
// first frame runs in the same turn instead of a frame period later; the
// frames after it keep the period.
TEST_F(MainLoop, AMissionsFirstFrameRunsInTheTurnItBegins) {
    main_SetState(MAIN_STATE_LOADMISSION);
    missionsetup_Edit()->gameSpeed = 100;  // a frame every 20 ms
    ASSERT_EQ(main_RequestNewState(MAIN_STATE_MISSION), 1);
    Turn(10);
    EXPECT_EQ(main_GetState(), MAIN_STATE_MISSION);
    EXPECT_EQ(gameframe_Get(), 1);
    Turn(10);
    EXPECT_EQ(gameframe_Get(), 1);
    Turn(10);
    EXPECT_EQ(gameframe_Get(), 2);
    for (int i = 0; i < 10; i++) Turn(10);
    EXPECT_EQ(gameframe_Get(), 7);
}

TEST_F(MainLoop, OnceASecondTheTicksThisSecondStartAgain) {
    for (int i = 0; i < 100; i++) Turn(10);
    EXPECT_EQ(main_GetData()->ticksThisSecond, 100);
    Turn(10);  // more than a second has passed: counted from the end of this turn
    EXPECT_EQ(main_GetData()->ticksThisSecond, 0);
    Turn(10);
    EXPECT_EQ(main_GetData()->ticksThisSecond, 1);
}

TEST_F(MainLoop, TheGroupKeyWindowCountsDownToZero) {
    main_GetDataForTest()->groupKeyWindow = 3;
    Turn(50);
    EXPECT_EQ(main_GetData()->groupKeyWindow, 0);
}

TEST(MainCrashInfo, NamesTheStateAndInAMissionTheMission) {
    main_ResetForTest();
    main_SetState(MAIN_STATE_MISSION);
    memcpy(missionsetup_Edit()->fileName, "Abc.bms", 8);
    missionsetup_Edit()->missiontype = 2;
    char* text = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    main_PrintCrashInfo(f);
    fclose(f);
    EXPECT_STREQ(text, "MainData\n  State    4\n\nMissionData\n  Mission Abc.bms\n  Type    2\n\n");
    free(text);
    main_SetState(MAIN_STATE_FRONTEND);
    f = open_memstream(&text, &size);
    main_PrintCrashInfo(f);
    fclose(f);
    EXPECT_STREQ(text, "MainData\n  State    2\n\n");
    free(text);
    main_PrintCrashInfo(nullptr);
    main_ResetForTest();
}

}  // namespace

#include <unistd.h>

#include "shared/core/file.h"
#include "shared/core/matrix.h"
#include "shared/data/exp.h"
#include "shared/data/objdef.h"
#include "shared/data/spells.h"
#include "shared/data/upgrade.h"

namespace {

// Peers compare this sum when one joins another's game.
TEST(MainDataChecksum, SumsTheParseChecksumsOfTheTablesAndTheMathTables) {
    // Before any table is read only the math tables count.
    EXPECT_EQ(main_GetDataChecksum(), matrix_TableChecksum());

    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(ORU_SOURCE_DIR "/data"), 0);
    file_Init(nullptr);
    objdef_Init(&OBJDEF_GAME_SETTINGS);
    objdef_ReadFile("objdef.tab");
    upgrade_Init();
    exp_ReadFile();
    spells_Init();
    uint32_t parts[] = {exp_GetChecksum(),    upgrade_GetChecksum(),    objdef_GetChecksum(),
                        spells_GetChecksum(), spells_GetMegaChecksum(), matrix_TableChecksum()};
    uint32_t sum = 0;
    for (uint32_t part : parts) {
        EXPECT_NE(part, 0u);
        sum += part;
    }
    EXPECT_EQ(main_GetDataChecksum(), sum);
    spells_Shutdown();
    exp_Shutdown();
    upgrade_Shutdown();
    objdef_Shutdown();
    file_Shutdown();
    ASSERT_EQ(chdir(cwd), 0);
}

}  // namespace
