// Shared set-up of the mission and server-rule tests: the demo tables and the
// registry of the object tests, plus the modules a mission start calls, the
// main loop's clock stopped (the start turns the loop between its steps) and
// the map folder on the committed demo maps.
#pragma once
#include <cstring>
#include <string>

#include "game/play/bmsload.h"
#include "game/play/mission.h"
#include "game/play/missionend.h"
#include "game/play/missionsetup.h"
#include "game/play/player.h"
#include "game/play/server.h"
#include "game/sim/dcbs.h"
#ifdef ORU_TESTS_START_INTERFACE
#include "game/frontend/frontend.h"
#include "game/program/main.h"
#include "game/ui/c3.h"
#elif defined(ORU_TESTS_START_UI) || defined(ORU_TESTS_START_FRONTEND)
#include "support/interface_host.h"
#endif
#include "game/play/gameframe.h"
#include "game/play/gameloop.h"
#include "game/play/imports.h"
#if defined(ORU_TESTS_START_INTERFACE) || defined(ORU_TESTS_START_UI) || defined(ORU_TESTS_START_FRONTEND)
#include "shared/sound/sound.h"
#endif
#include "support/objects_fixture.h"

namespace missiontest {

inline uint32_t StoppedClock(void) { return 0; }

class MissionTest : public objtest::ObjectsTest {
protected:
    // The game loop and the mission setup back to a fresh process's, the
    // import table to its defaults (no interface is there).
    static void ResetLoop(void) {
#if defined(ORU_TESTS_START_INTERFACE)
        main_ResetForTest();  // the program's record too, and its import tables filled
#elif defined(ORU_TESTS_START_UI) || defined(ORU_TESTS_START_FRONTEND)
        testsupport::ResetInterfaceHost();  // the import tables filled as the program fills them
#else
        gameloop_Reset();
        gameframe_Set(0);
        missionsetup_Reset();
        playimports_Set(nullptr);
#endif
    }
    void SetUp() override {
        ResetLoop();
        gameloop_SetClock(StoppedClock);
        gameloop_StartClock();
        ObjectsTest::SetUp();  // the game layer too: rules, commands, the map reader, missions
        bmsload_SetMapFolder(ORU_FIXTURES "/maps");
#if defined(ORU_TESTS_START_INTERFACE) || defined(ORU_TESTS_START_UI) || defined(ORU_TESTS_START_FRONTEND)
        sound_ClearRequests();
#endif
        missionend_Reset();
        ClearReports();
    }
    void TearDown() override {
        player_RemoveAllPlayers();
        bmsload_FreeKept();
        ObjectsTest::TearDown();
        ResetLoop();
    }

    static MissionSetup& MSetup() { return *missionsetup_Edit(); }

    static void SetMap(const char* name, int type, uint32_t seed = 5) {
        MissionSetup& s = MSetup();
        memset(s.fileName, 0, sizeof s.fileName);
        strncpy(s.fileName, name, sizeof s.fileName - 1);
        s.missiontype = type;
        s.seed = seed;
        s.gameSpeed = 100;
        s.expFactor = 1.0f;
        s.hitPointScale = 1.0f;
    }

    // The front end's request and the main states' application of it and of
    // the mission start's own request; the state reached.
    static int32_t Start(void) {
        gameloop_SetState(MAIN_STATE_FRONTEND);
        gameloop_ClearRequestForTest();
        gameloop_RequestState(MAIN_STATE_LOADMISSION);
        gameloop_UpdateState();
        gameloop_UpdateState();
        return gameloop_GetState();
    }

    static int CountObjects(void) {
        int n = 0;
        const DCBSData* d = dcbs_GetData();
        for (int i = 0; i < DCBS_SLOTS; i++) n += d->slots[i].kind != 0;
        return n;
    }

    static int CountPlayers(void) {
        int n = 0;
        for (int slot = 0; slot < 16; slot++)
            if (const PlayerSlot* s = player_GetSlot(slot)) n += s->kind != 0;
        return n;
    }

    static void StartSlot(int index, const char* name, int kind, int team, int faction, int colour, int group) {
        ::StartSlot& s = MSetup().startSlots[index];
        memset(&s, 0, sizeof s);
        strncpy(s.name, name, sizeof s.name - 1);
        s.peerId = index + 1;
        s.kind = kind;
        s.team = team;
        s.faction = faction;
        s.kest = 0;
        s.colour = colour;
        s.allianceGroup = group;
        if (MSetup().startSlotCount < index + 1) MSetup().startSlotCount = index + 1;
    }
};

}  // namespace missiontest
