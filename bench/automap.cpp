// The editor's mini-map.
//
// Its frame on Mesa's OpenGL under X (a private Xvfb when there is no
// display; skipped without one): automap_Render, which draws the 128 x 128
// picture of a 256 x 256-cell map with 500 placed objects and the view's
// outline into its render-to-texture viewport and reads it back into the
// bitmap, beside the same render without the read-back, in the same run.
// The ratio of the two is the figure to read: what the read-back costs each
// frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "bench/editor_display.h"
#include "editor/automap.h"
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
#include "shared/world/terrain.h"

namespace {

constexpr int kMapSide = 256;
constexpr int kObjects = 500, kGarrisons = 200;
constexpr int kGarrison = 45, kWarrior = 10;  // demo definitions: a 3 x 3 building, a unit

int Mode(void) { return TOOL_OBJECTS; }
int NoKey(int) { return 0; }
int Ready(void) { return 1; }
void NoPause(unsigned) {}

bool Start(void) {
    static int started = -1;
    if (started >= 0) return started == 1;
    started = 0;
    HWND frame = benchsupport::StartEditorDisplay("AutomapBench", "Mini-map Bench", 1000, 720);
    if (!frame) return false;
    RenderWndHost host{};
    host.toolMode = Mode;
    host.keyHeld = NoKey;
    renderwnd_SetHost(&host);
    if (!renderwnd_Create(frame)) return false;
    MoveWindow(renderwnd_GetWindow(), 160, 64, 800, 600, TRUE);
    if (!renderwnd_CreateDevice() || d3d8_IsNullBackend(d3d_GetData()->direct3d)) return false;
    AutomapHost mapHost{};
    mapHost.ready = Ready;
    automap_SetHost(&mapHost);
    if (!automap_Create(nullptr, frame) || !automap_GetPixels()) return false;
    if (!terr_Init()) return false;
    terredit_Init();
    undo_SetPause(NoPause);
    if (!terr_NewMap(kMapSide, kMapSide)) return false;
    int n = 0;
    for (int i = 0; n < kObjects && i < 1000; i++) {
        float x = 40.0f + 18.0f * (float)(i % 25), y = 40.0f + 18.0f * (float)(i / 25);
        if (terr_PlaceObject(x + 0.5f, y + 0.5f, n < kGarrisons ? kGarrison : kWarrior) >= 0) n++;
    }
    undo_Clear();
    // Looking north-east and down from the south-west, so that the outline is drawn.
    float position[4] = {100.0f, 100.0f, 60.0f, 0.0f};
    renderwnd_SetCamera(position, RENDERWND_QUARTER_TURN / 2, RENDERWND_QUARTER_TURN / 2, 0);
    renderwnd_UpdateCameraAndPick(0);
    renderwnd_Draw(0);  // the ground's drawing and the colour map are built at the first frame
    started = n == kObjects && automap_CollectMarkers() > 0 ? 1 : 0;
    return started == 1;
}

// The mini-map's frame as the 3D view's drawing calls it, or the same picture left in the viewport.
void Frame(int readBack) {
    d3d_BeginScene();
    if (readBack)
        automap_Render();
    else
        automap_DrawPicture(1, 0);
    d3d_EndScene();
}

void BM_AutomapRenderWithReadBack(benchmark::State& state) {
    if (!Start()) return state.SkipWithError("no runnable folder, demo objects or OpenGL display");
    for (auto _ : state) Frame(1);
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["markers"] = automap_GetMarkerCount();
}

void BM_AutomapRenderWithoutReadBack(benchmark::State& state) {
    if (!Start()) return state.SkipWithError("no runnable folder, demo objects or OpenGL display");
    for (auto _ : state) Frame(0);
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_AutomapRenderWithoutReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AutomapRenderWithReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
