// Player commands as replay files and peers carry them: any bytes, read as
// 100-byte records, queued with their frames and run against a small world
// of units, buildings and a mine of two teams; the first 50 bytes of each
// record are also taken as a peer's wire form, as the leader takes a
// follower's. Every count, id, team, slot and queue index in a command must
// stay inside its table.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/play/gameframe.h"
#include "game/play/missionsetup.h"
#include "game/play/player.h"
#include "game/play/playerexec.h"
#include "game/sim/aifunc.h"
#include "game/sim/dcbs.h"
#include "game/sim/formation.h"
#include "game/sim/teammgr.h"
#include "shared/core/error.h"
#include "shared/data/objdef.h"
#include "tests/support/quiet_errors.h"

static ObjDef unitDef, recruiterDef, harvesterDef, buildingDef, mineDef;

static void Define(ObjDef* d, int id, int type, int hps, int cost, int width) {
    memset(d, 0, sizeof *d);
    d->id = id;
    d->type = type;
    d->hps = hps;
    d->cost = cost;
    d->buildingTime = 10;
    d->width = width;
    d->height = width;
    d->mega_faction = 1;
    d->unit_type = 1;
}

static void Place(const ObjDef* def, int id, int team, int x, int y) {
    DCB* r = dcbs_GetBlankDCB(def->type, id);
    if (!r) return;
    r->id = id;
    r->def = def;
    r->x = x << 16;
    r->y = y << 16;
    r->footprintWidth = def->width;
    r->footprintHeight = def->height;
    if (r->extra) {
        r->extra->team = (uint8_t)team;
        r->extra->hitPoints = def->hps / 2;
        r->extra->level = 7;
        r->extra->carriedResource = def->id == OBJDEF_ID_PLAT_MINE ? 500 : 0;
    }
    dcbs_MarkFastLookupTable(r);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        testsupport::QuietErrors("fuzz");
        dcbs_Init();
        aifunc_Init();
        formation_Init();
        player_Init();
        dcbs_SetInMission(1);
        Define(&unitDef, 10, OBJDEF_TYPE_OBJECT, 100, 50, 1);
        Define(&recruiterDef, 20, OBJDEF_TYPE_OBJECT, 90, 50, 1);
        Define(&harvesterDef, 132, OBJDEF_TYPE_OBJECT, 120, 50, 1);
        Define(&buildingDef, 45, OBJDEF_TYPE_BUILDING, 1500, 300, 3);
        Define(&mineDef, OBJDEF_ID_PLAT_MINE, OBJDEF_TYPE_BUILDING, 5000, 0, 3);
        started = true;
    }
    // A fresh world for every input.
    dcbs_RemoveAllDCBs();
    teammgr_Init();
    player_ClearCommands();
    for (int t = 1; t < 4; t++) teammgr_GetTeam(t)->controller = t == 3 ? 1 : 2;
    teammgr_SetRelation(1, 2, 2);
    teammgr_SetRelation(2, 1, 2);
    missionsetup_SetMissionType(3);
    Place(&unitDef, 1, 1, 10, 10);
    Place(&recruiterDef, 2, 1, 11, 10);
    Place(&harvesterDef, 3, 2, 12, 10);
    Place(&buildingDef, 4, 1, 20, 20);
    Place(&buildingDef, 5, 2, 30, 20);
    Place(&mineDef, 6, 0, 40, 40);
    Place(&unitDef, 7, 3, 50, 10);

    const int frame = 1000;
    gameframe_Set(frame);
    int records = (int)(size / PLAYER_COMMAND_SIZE);
    if (records > 64) records = 64;
    for (int i = 0; i < records; i++) {
        PlayerCommand c;
        player_DecodeCommand(data + (size_t)i * PLAYER_COMMAND_SIZE, &c);
        // Ids of the small world are 1..7: fold most ids onto them so the
        // executors reach past their lookups.
        if (c.recordFlags & 0x100)
            for (int k = 0; k < PLAYER_COMMAND_IDS; k++) c.ids[k] = (int32_t)((uint32_t)c.ids[k] % 8u);
        player_ExecuteCommand(&c);
        player_AddCommand(&c, frame + (c.frame & 3));
        player_ReceivePeerCommand(data + (size_t)i * PLAYER_COMMAND_SIZE, PLAYER_WIRE_SIZE, 1 + (i & 1), 1, nullptr);
    }
    for (int f = frame; f < frame + 12; f++) {
        gameframe_Set(f);
        player_ExecuteGameFrame(f);
        player_Update();
    }
    return 0;
}
