// One frame's drawing of the whole mission HUD on the null back end (every
// HUD window shown at 1280 x 1024, the stats window on the group page with
// twelve members) beside drawing the same number of textured triangles
// straight through the primitive layer, in the same run. The second figure
// is what the HUD would cost with no toolkit work at all; their ratio is the
// toolkit's and the panel's overhead.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "game/play/gamestart.h"
#include "game/sim/dcbs.h"
#include "game/ui/c3.h"
#include "game/ui/c3hud.h"
#include "game/ui/groupmgr.h"
#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinlayout.h"
#include "shared/core/registry.h"
#include "shared/data/objdef.h"
#include "shared/render/d3d.h"
#include "shared/render/fontmgr.h"
#include "shared/render/materiallist.h"
#include "shared/render/primitive.h"
#include "shared/render/texturemgr.h"
#include "tests/support/child_process.h"
#include "tests/support/quiet_errors.h"
#include "tests/support/temp_folder.h"
#include "tools/toolrun/toolrun.h"

namespace {

constexpr int kWarrior = 10;
constexpr int kMembers = 12;
uint64_t triangles;

void Count(const PrimitiveDrawInfo* info) { triangles += info->primitiveCount; }

bool Ready() {
    static int done = 0;
    if (done) return done > 0;
    done = -1;
    testsupport::QuietErrors("bench");
    static testsupport::TempFolder config{"oru_bench_hud"};
    setenv("XDG_CONFIG_HOME", config.String().c_str(), 1);
    setenv("ORU_HEADLESS", "1", 1);
    std::string run = (testsupport::BuildFolder() / "run").string();
    if (chdir(run.c_str()) != 0) return false;
    if (!gamestart_Run(STARTUP_CORE | STARTUP_TABLES | STARTUP_GAME, STARTUP_TABLES | STARTUP_GAME)) return false;
    registry_SetNames("Tolan Games", "HUD Bench", "1");
    if (d3d_Init(nullptr, 0, 0, 0, 0) != 1 || texturemgr_Init(nullptr) != 1) return false;
    if (!materiallist_Init(nullptr) || fontmgr_Init(0) != 1 || primitive_Init(nullptr) != 1) return false;
    if (rwin_Init() != 1) return false;
    RWinDesc root = {};
    if (rwin_CreateMainWindow(nullptr, &root) != 1) return false;
    rwin_SetScreenSize(1280, 1024);
    if (!toolrun_StartMission(ORU_SOURCE_DIR "/tests/fixtures/maps/Twin Fords.bms", 2, 7, 100)) return false;
    if (!c3_Init() || !c3_HUDWindowsExist()) return false;
    c3_SetLocalPlayer(0, 1, 1);
    const ObjDef* def = objdef_GetObjDefByID(kWarrior);
    if (!def) return false;
    c3_BeginMission();
    groupmgr_ClearSelection();
    DCB* first = nullptr;
    for (int i = 0; i < kMembers; i++) {
        DCBPlacement place;
        memset(&place, 0, sizeof place);
        place.x = 20.5f + (float)(i % 4) * 2.0f;
        place.y = 20.5f + (float)(i / 4) * 2.0f;
        place.team = 1;
        DCB* d = dcbs_CreateNewDCB(def, &place, 1.0f);
        if (!d) return false;
        groupmgr_AddToSelection(d);
        if (!first) first = d;
    }
    c3_SetSelectedDCB(first);
    c3_UpdateInterfaceState();
    if (c3_GetInterfaceState()->state != C3_STATE_MULTI_UNIT) return false;
    for (int i = 1; i < C3_HUD_SLOTS; i++) c3_GetHUDSlot(i)->visible = 1;
    c3_PlaceAllHUDWindows();
    // What one frame of the HUD sends to the device.
    triangles = 0;
    primitive_SetDrawObserver(Count);
    rwin_DrawAll();
    primitive_SetDrawObserver(nullptr);
    if (triangles == 0) return false;
    done = 1;
    return true;
}

void BM_DrawWholeHUD(benchmark::State& state) {
    if (!Ready()) return state.SkipWithError("no runnable folder, demo map or null device");
    for (auto _ : state) {
        rwin_DrawAll();
        benchmark::ClobberMemory();
    }
    state.counters["triangles"] = (double)triangles;
}
BENCHMARK(BM_DrawWholeHUD)->Unit(benchmark::kMicrosecond);

void BM_SameTrianglesThroughPrimitives(benchmark::State& state) {
    if (!Ready()) return state.SkipWithError("no runnable folder, demo map or null device");
    // The attack button's picture, as the pad draws it.
    RWin* attack = rwin_GetChildByID(c3_GetHUDWindow(C3_HUD_BUTTONPAD), 1);
    const TmTexture* texture = attack && attack->bitmap ? attack->bitmap->texture : nullptr;
    if (!texture) return state.SkipWithError("the pad's pictures are missing");
    int quads = (int)(triangles / 2);
    for (auto _ : state) {
        primitive_Begin2D();
        for (int i = 0; i < quads; i++)
            primitive_DrawQuad2D((float)(i % 40) * 32.0f, (float)(i / 40) * 32.0f, 32.0f, 32.0f, 0.0f, 0.0f, 1.0f, 1.0f,
                                 texture, nullptr, 0xFFFFFFFF, 0);
        primitive_Flush();
        primitive_End2D();
        benchmark::ClobberMemory();
    }
    state.counters["triangles"] = (double)triangles;
}
BENCHMARK(BM_SameTrianglesThroughPrimitives)->Unit(benchmark::kMicrosecond);

}  // namespace
