// A frame's script work beside a plain simulation frame of the same world:
// 512 units and 256 buildings, 256 scripts of three conditions each (pads,
// groups, teams) and 127 working pads. Every frame evaluates one script; the
// tag recount and the countdowns run on frames that are multiples of 50
// (even), the pad pass on frames ending in 127 of every 128 (odd), so no
// frame holds both. The worst frames are those two, each run whole through
// the runtime's frame entry; the parts are measured alone beside them. The
// recount moves its counts only by the tags that changed since the last,
// which in the frames measured are none; its bound, every object's tags
// changed, is measured beside it.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "game/play/gameframe.h"
#include "game/play/scriptbin.h"
#include "game/sim/aifunc.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbs.h"
#include "game/sim/teammgr.h"
#include "shared/core/file.h"
#include "shared/core/rand.h"
#include "shared/data/objdef.h"
#include "tests/support/demo_tables.h"
#include "tests/support/quiet_errors.h"

namespace {

constexpr int kScripts = 256;
constexpr int kConditions = 3;

DCB* Place(int defID, float x, float y, int team) {
    const ObjDef* def = objdef_GetObjDefByID(defID);
    DCBPlacement p;
    memset(&p, 0, sizeof p);
    p.x = x;
    p.y = y;
    p.team = team;
    return dcbs_CreateNewDCB(def, &p, 1.0f);
}

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    testsupport::QuietErrors("bench");
    file_Init(nullptr);
    std::filesystem::path data = std::filesystem::path(ORU_SOURCE_DIR) / "data";
    if (chdir(data.c_str()) != 0) abort();
    testsupport::LoadDemoTables();
    dcbs_Init();
    teammgr_Init();
    aifunc_Init();
    dcbs_ResetIDs();
    dcbs_SetInMission(1);
    rand_Seed(1, 1);
    for (int i = 0; i < DCBS_OBJECTS; i++) {
        DCB* u = Place(i % 2 ? 10 : 21, 2.5f + i % 64, 2.5f + i / 64, 1 + i % 2);
        for (int k = 0; k < 4; k++) u->extra->scriptTags[k] = (uint8_t)(1 + (i + k * 31) % 127);
    }
    for (int i = 0; i < DCBS_BUILDINGS; i++) {
        DCB* b = Place(45, 100.5f + i % 16 * 4, 2.5f + i / 16 * 4, 1 + i % 2);
        b->extra->scriptTags[0] = (uint8_t)(1 + i % 127);
    }
    scriptbin_AllocLists(kScripts, kScripts * kConditions, kScripts, 0, 0, 0);
    ScriptData* d = scriptbin_GetDataForTest();
    for (int i = 0; i < kScripts; i++) {
        ScriptRecord& s = d->scripts[i];
        s.conditionCount = kConditions;
        s.actionCount = 1;
        ScriptCondition* c = &d->conditions[i * kConditions];
        c[0] = scriptbin_Condition(4, 1 + i % 6, 1 + i % 127, 1 + i % 2, 3, SCRIPT_COND_OR);
        c[1] = scriptbin_Condition(2, 4, 1 + i % 127, 1000);
        c[2] = scriptbin_Condition(1, 3, 1 + i % 2, 0, 0, SCRIPT_COND_NEGATE);
        d->actions[i] = scriptbin_Action(2, 4, 9, 1);
    }
    scriptbin_LinkLists();
    scriptbin_StartMission();
    // Pads over the whole field; their filter (team 9) lets every unit stay.
    for (int p = 1; p < SCRIPT_PADS; p++) d->pads[p] = PadRecord{PAD_EXIT, 9, 0, 0, 0, 200 << 16, 0, 200 << 16};
}

// A game frame through the runtime's entry; the frame number picks the work.
void ScriptFrameAt(benchmark::State& state, int32_t frame) {
    Setup();
    for (auto _ : state) {
        gameframe_Set(frame);
        scriptbin_Update();
    }
}
constexpr int32_t kRecountFrame = 3150;  // a multiple of 50
constexpr int32_t kPadFrame = 3199;      // 127 of its 128
static_assert(kRecountFrame % 50 == 0 && kRecountFrame % 128 != 127);
static_assert((kPadFrame & 127) == 127 && kPadFrame % 50 != 0);

void BM_ScriptFrameRecount(benchmark::State& state) { ScriptFrameAt(state, kRecountFrame); }
BENCHMARK(BM_ScriptFrameRecount)->Unit(benchmark::kMicrosecond);
void BM_ScriptFramePads(benchmark::State& state) { ScriptFrameAt(state, kPadFrame); }
BENCHMARK(BM_ScriptFramePads)->Unit(benchmark::kMicrosecond);

// The recount, the pad pass and an evaluation together: more than any game
// frame does, kept as the bound the earlier figures were taken against.
void BM_ScriptAllParts(benchmark::State& state) {
    Setup();
    for (auto _ : state) {
        scriptbin_RecountTags();
        scriptbin_UpdatePads();
        gameframe_Set(1);  // not a once-a-second frame: one evaluation only
        scriptbin_Update();
    }
}
BENCHMARK(BM_ScriptAllParts)->Unit(benchmark::kMicrosecond);

// The parts alone: the game runs the recount once a second and the pads
// every 128 frames, the evaluation every frame.
void BM_ScriptEvaluation(benchmark::State& state) {
    Setup();
    for (auto _ : state) {
        gameframe_Set(1);
        scriptbin_Update();
    }
}
BENCHMARK(BM_ScriptEvaluation)->Unit(benchmark::kMicrosecond);

void BM_ScriptRecount(benchmark::State& state) {
    Setup();
    for (auto _ : state) scriptbin_RecountTags();
}
BENCHMARK(BM_ScriptRecount)->Unit(benchmark::kMicrosecond);

// The recount's bound: a tag of every unit and building changed since the
// last recount (the stores that change them are timed with it).
void BM_ScriptRecountEveryTagChanged(benchmark::State& state) {
    Setup();
    DCB* slots = dcbs_GetData()->slots;
    uint8_t kept[DCBS_UNITS_AND_BUILDINGS];
    for (int i = 0; i < DCBS_UNITS_AND_BUILDINGS; i++) kept[i] = slots[i].extra->scriptTags[3];
    bool changed = false;
    for (auto _ : state) {
        changed = !changed;
        for (int i = 0; i < DCBS_UNITS_AND_BUILDINGS; i++)
            slots[i].extra->scriptTags[3] = changed ? (uint8_t)(kept[i] % 127 + 1) : kept[i];
        scriptbin_RecountTags();
    }
    for (int i = 0; i < DCBS_UNITS_AND_BUILDINGS; i++) slots[i].extra->scriptTags[3] = kept[i];
    scriptbin_RecountTags();
}
BENCHMARK(BM_ScriptRecountEveryTagChanged)->Unit(benchmark::kMicrosecond);

void BM_ScriptPads(benchmark::State& state) {
    Setup();
    for (auto _ : state) scriptbin_UpdatePads();
}
BENCHMARK(BM_ScriptPads)->Unit(benchmark::kMicrosecond);

void BM_SimulationFrame(benchmark::State& state) {
    Setup();
    int32_t frame = dcbs_GetGameFrame();
    for (auto _ : state) {
        dcbs_SetGameFrame(++frame);
        dcb_Update();
    }
}
BENCHMARK(BM_SimulationFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
