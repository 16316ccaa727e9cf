// The editor's 3D view.
//
// One frame of a 256 x 256-cell map seen from above, on Mesa's OpenGL under
// X (a private Xvfb when there is no display; skipped without one): the
// editor's whole frame (its view built from the camera, the pick march, the
// terrain passes that upload every visible chunk's vertices, the grid, the
// markers) beside the game's terrain_Render of the same map from the same
// camera, in the same run; and the editor's frame again with 10,000 vertices
// selected in Height-map mode, each drawn as its own red square. The ratios
// of the frames per second are the figures to read; the aim is the editor's
// frame without a selection at least half as fast as the game's. Then the
// same frame with 500 placed objects in view (200 garrisons, 300 oak trees),
// beside the game's terrain_Render with the same models placed and drawn as
// the game's model draw does (gblock_PlaceModel, gblock_Render).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "bench/editor_display.h"
#include "editor/hgt.h"
#include "editor/objvisual.h"
#include "editor/renderwnd.h"
#include "editor/terr.h"
#include "editor/terredit.h"
#include "editor/terrobj.h"
#include "editor/toolwnd.h"
#include "editor/undo.h"
#include "platform/d3d8/d3d8.h"
#include "platform/win32/winuser.h"
#include "shared/core/file.h"
#include "shared/render/d3d.h"
#include "shared/world/gblock.h"
#include "shared/world/terrain.h"
#include "shared/world/terraindraw.h"

namespace {

constexpr int kMapSide = 256;
constexpr int kSelected = 10000;
constexpr int kWidth = 800, kHeight = 600;
constexpr int kObjects = 500, kGarrisons = 200;
constexpr int kGarrison = 45, kOakTree = 1600;  // demo definitions: a 3 x 3 building, a decoration

int mode = TOOL_TEXTURES;
int Mode(void) { return mode; }
int NoKey(int) { return 0; }
void NoPause(unsigned) {}

bool Start(void) {
    static int started = -1;
    if (started >= 0) return started == 1;
    started = 0;
    HWND frame = benchsupport::StartEditorDisplay("EditorViewBench", "Editor View Bench", kWidth + 200, kHeight + 120);
    if (!frame) return false;
    RenderWndHost host{};
    host.toolMode = Mode;
    host.keyHeld = NoKey;
    renderwnd_SetHost(&host);
    if (!renderwnd_Create(frame)) return false;
    MoveWindow(renderwnd_GetWindow(), 150, 64, kWidth, kHeight, TRUE);
    if (!renderwnd_CreateDevice() || d3d8_IsNullBackend(d3d_GetData()->direct3d)) return false;
    if (!terr_Init()) return false;
    terredit_Init();
    undo_SetPause(NoPause);
    if (!terr_NewMap(kMapSide, kMapSide)) return false;
    // The display flags the editor starts with: gridlines, textures, objects, water.
    renderwnd_ToggleDisplayFlag(0x4D);
    // Seen from above: the map's middle, high enough to see most of it.
    float position[4] = {kMapSide, kMapSide, 400.0f, 0.0f};
    renderwnd_SetCamera(position, RENDERWND_QUARTER_TURN, RENDERWND_QUARTER_TURN, 0);
    renderwnd_UpdateCameraAndPick(0);
    renderwnd_Draw(0);  // the ground's drawing is built at the first frame
    started = terrain_GetChunkCount() > 0 ? 1 : 0;
    return started == 1;
}

void EditorFrame(void) {
    renderwnd_UpdateCameraAndPick(0);
    renderwnd_Draw(0);
}

void BM_EditorViewFrame(benchmark::State& state) {
    if (!Start()) return state.SkipWithError("no runnable folder, ground materials or OpenGL display");
    mode = TOOL_TEXTURES;
    hgt_ClearSelection();
    for (auto _ : state) EditorFrame();
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

void BM_GameTerrainRenderSameCamera(benchmark::State& state) {
    if (!Start()) return state.SkipWithError("no runnable folder, ground materials or OpenGL display");
    const View* view = renderwnd_GetView();
    for (auto _ : state) {
        d3d_BeginFrame();
        d3d_SetViewTransform(&view->d3dView);
        d3d_SetProjectionTransform(&view->projection);
        terrain_Render();
        d3d_EndFrame();
    }
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

void BM_EditorViewFrameWithSelection(benchmark::State& state) {
    if (!Start()) return state.SkipWithError("no runnable folder, ground materials or OpenGL display");
    mode = TOOL_HEIGHTMAP;
    hgt_ClearSelection();
    for (int i = 0; i < kSelected; i++) hgt_AddVertex(28 + i % 200, 28 + i / 200);
    undo_Clear();
    for (auto _ : state) EditorFrame();
    hgt_ClearSelection();
    mode = TOOL_TEXTURES;
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

// The 500 objects on a grid in the middle of the view, once.
bool PlaceObjects(void) {
    static int placed = -1;
    if (placed >= 0) return placed == 1;
    int n = 0;
    for (int i = 0; n < kObjects && i < 1000; i++) {
        float x = 136.0f + 12.0f * (float)(i % 22), y = 136.0f + 12.0f * (float)(i / 22);
        if (terr_PlaceObject(x + 0.5f, y + 0.5f, n < kGarrisons ? kGarrison : kOakTree) >= 0) n++;
    }
    undo_Clear();
    EditorFrame();
    placed = n == kObjects && objvisual_GetCount() == kObjects ? 1 : 0;
    return placed == 1;
}

void BM_EditorViewFrameWithObjects(benchmark::State& state) {
    if (!Start()) return state.SkipWithError("no runnable folder, ground materials or OpenGL display");
    if (!PlaceObjects()) return state.SkipWithError("the objects could not be placed");
    mode = TOOL_TEXTURES;
    hgt_ClearSelection();
    for (auto _ : state) EditorFrame();
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["drawn"] = renderwnd_GetObjectsDrawn();
}

void BM_GameTerrainAndModelsSameCamera(benchmark::State& state) {
    if (!Start()) return state.SkipWithError("no runnable folder, ground materials or OpenGL display");
    if (!PlaceObjects()) return state.SkipWithError("the objects could not be placed");
    const View* view = renderwnd_GetView();
    for (auto _ : state) {
        d3d_BeginFrame();
        d3d_SetViewTransform(&view->d3dView);
        d3d_SetProjectionTransform(&view->projection);
        terrain_Render();
        for (int i = 0; i < terrobj_GetPickCount(); i++) {
            TerrObject* o = terrobj_GetPicked(i);
            gblock* g = objvisual_Get(o);
            if (!g) continue;
            const float p[4] = {o->position[0], o->position[1], o->position[2], 1.0f};
            gblock_PlaceModel(g, p, objvisual_BinaryAngle(o->rotation[2]), 0, 0, OBJVISUAL_MODEL_SCALE);
            gblock_Render(g);
        }
        terrain_PostRender();
        d3d_EndFrame();
    }
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_GameTerrainRenderSameCamera)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditorViewFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditorViewFrameWithSelection)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GameTerrainAndModelsSameCamera)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditorViewFrameWithObjects)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
