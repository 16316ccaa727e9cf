// Shared set-up of the game-object tests: the demo data tables loaded in a
// fresh temporary folder, the registry, teams and orders started, a mission
// running at frame 0 with stream 1 seeded, and helpers that place objects.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#if defined(ORU_TESTS_START_INTERFACE)
#include "game/program/startup.h"
#elif defined(ORU_TESTS_START_FRONTEND)
#include "game/frontend/frontstart.h"
#elif defined(ORU_TESTS_START_UI)
#include "game/ui/uistart.h"
#elif defined(ORU_TESTS_START_GAME)
#include "game/play/gamestart.h"
#else
#include "game/sim/simstart.h"
#endif
#include "game/sim/aifunc.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbs.h"
#include "game/sim/teammgr.h"
#include "shared/core/rand.h"
#include "shared/world/modelmgr.h"
#include "support/tables_fixture.h"

namespace objtest {

// Demo data ids used by the tests.
constexpr int kTroop = 10;     // Clan Warrior, 100 hit points
constexpr int kTroop90 = 8;    // Drummer, 100 hit points at a 1.0 scale
constexpr int kBigTroop = 13;  // Clan Champion, 260 hit points
constexpr int kKnight = 26;    // Priest Knight
constexpr int kKest = OBJDEF_ID_KEST_HUMAN_WARRIOR;
constexpr int kBuilding = 45;      // Garrison
constexpr int kHeadquarters = 72;  // Stronghold
constexpr int kEffect = 590;       // Knighting Glow
constexpr int kMarker = 550;
constexpr int kProjectile = 1602;  // Arrow
constexpr int kProp = 1601;
constexpr int kDecoration = 1600;
constexpr int kWall = 1605;

class ObjectsTest : public tabletest::TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        CopyDemoData();
        // The tables and the layers the test program links, as the game
        // starts them: the simulation's steps alone, the missions' too
        // (rules, commands, the map reader, missions) where the program
        // links them, the in-game interface's and the front end's where it
        // links those, and in a program that links the whole game the
        // program's part of the game group as well (its import tables).
#if defined(ORU_TESTS_START_INTERFACE)
        ASSERT_TRUE(startup_Run(STARTUP_TABLES | STARTUP_GAME, STARTUP_TABLES | STARTUP_GAME)) << AllReports();
#elif defined(ORU_TESTS_START_FRONTEND)
        ASSERT_TRUE(frontstart_Run(STARTUP_TABLES | STARTUP_GAME, STARTUP_TABLES | STARTUP_GAME)) << AllReports();
#elif defined(ORU_TESTS_START_UI)
        ASSERT_TRUE(uistart_Run(STARTUP_TABLES | STARTUP_GAME, STARTUP_TABLES | STARTUP_GAME)) << AllReports();
#elif defined(ORU_TESTS_START_GAME)
        ASSERT_TRUE(gamestart_Run(STARTUP_TABLES | STARTUP_GAME, STARTUP_TABLES | STARTUP_GAME)) << AllReports();
#else
        ASSERT_TRUE(simstart_Run(STARTUP_TABLES | STARTUP_GAME, STARTUP_TABLES | STARTUP_GAME)) << AllReports();
#endif
        ClearReports();
        dcbs_ResetIDs();
        dcbs_SetInMission(1);
        dcbs_SetLoading(0);
        dcbs_SetGameFrame(0);
        dcbs_SetRemovalDelay(DCBS_DEFAULT_REMOVAL_DELAY);
        dcbs_SetLocalTeam(1);
        rand_Seed(1, 1);
        modelmgr_ResetModelData();
    }
    void TearDown() override {
        dcbs_RemoveAllDCBs();
        for (const char* n : {"Unit", "Building", "Harvester"}) aifunc_RegisterAIFunc(n, nullptr);
        modelmgr_ResetModelData();
        TableTest::TearDown();
    }

    static ObjDef* Def(int id) { return objdef_GetObjDefByID(id); }

    static DCBPlacement Place(float x, float y, int team = 1, int effect = 0) {
        DCBPlacement p;
        memset(&p, 0, sizeof p);
        p.x = x;
        p.y = y;
        p.team = team;
        p.effect = effect;
        return p;
    }

    static DCB* Make(int defID, float x = 10.5f, float y = 10.5f, int team = 1) {
        const ObjDef* def = Def(defID);
        if (!def) return nullptr;
        DCBPlacement p = Place(x, y, team, def->type == OBJDEF_TYPE_EFFECT);
        return dcbs_CreateNewDCB(def, &p, 1.0f);
    }

    // Runs whole frames: the counter first, then the object pass.
    static void RunFrames(int n) {
        for (int i = 0; i < n; i++) {
            dcbs_SetGameFrame(dcbs_GetGameFrame() + 1);
            dcb_Update();
        }
    }
};

}  // namespace objtest
