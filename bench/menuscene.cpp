// The front end's frame on OpenGL in an 800 x 600 window (a private Xvfb
// when there is no display, so Mesa's software renderer; skipped with a
// message without one), drawn as the program draws it: one 10 ms tick of
// the front end (the scene's animations and the rain stepped), then the
// frame begun, the window toolkit's windows drawn over the scene, flushed
// and presented. Once with the VQ faction's scene and its 2,000 drops of
// rain behind the main menu, once with no scene, in the same run; the
// frames-per-second counters are the figures to compare. The demo data set
// of the runnable folder the build laid out: its models, animations,
// materials, pictures and texts.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/frontend/frontend.h"
#include "game/frontend/mainmenu.h"
#include "game/frontend/menuscene.h"
#include "game/frontend/rain.h"
#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8_gl.h"
#include "platform/win32/winsdl.h"
#include "platform/win32/winuser.h"
#include "shared/core/file.h"
#include "shared/core/registry.h"
#include "shared/core/text.h"
#include "shared/data/grnfile.h"
#include "shared/render/d3d.h"
#include "shared/render/fontmgr.h"
#include "shared/render/materiallist.h"
#include "shared/render/primitive.h"
#include "shared/render/scene.h"
#include "shared/render/texturemgr.h"
#include "shared/world/animcontrol.h"
#include "shared/world/modeldata.h"
#include "shared/world/modelmaterials.h"
#include "shared/world/modelmgr.h"
#include "shared/world/tmmodel.h"
#include "tests/support/child_process.h"
#include "tests/support/interface_host.h"
#include "tests/support/quiet_errors.h"
#include "tests/support/temp_folder.h"
#include "tests/support/xvfb.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;
constexpr int kFrames = 300;
// Ticks stepped before a run is timed: the rain's pool fills in 50 and its
// oldest drops reach the floor well within this.
constexpr int kWarmTicks = 300;

bool DeviceShaders(uint32_t* vertexShaderVersion, uint32_t* pixelShaderVersion) {
    const DeviceLayerState* d = d3d_GetData();
    if (!d) return false;
    *vertexShaderVersion = d->vertexShaderVersion;
    *pixelShaderVersion = d->pixelShaderVersion;
    return true;
}

// The runnable folder as the current folder, the device in its window, the
// managers, the model runtime and the front end with the main menu shown,
// as the program starts them; once for the program.
bool Start() {
    static int started = -1;
    if (started >= 0) return started == 1;
    started = 0;
    static testsupport::TempFolder config{"oru_bench_menuscene"};
    testsupport::QuietErrors("bench");
    setenv("XDG_CONFIG_HOME", config.String().c_str(), 1);
    std::string run = (testsupport::BuildFolder() / "run").string();
    if (chdir(run.c_str()) != 0) return false;
    file_Init(nullptr);
    registry_SetNames("Tolan Games", "Menu Scene Bench", "1");
    if (!testsupport::EnsureDisplay("1024x768x24")) return false;
    setenv("SDL_VIDEODRIVER", "x11", 1);
    unsetenv("ORU_HEADLESS");
    winsdl_Install();
    d3d8gl_Install();
    if (!winuser_InitVideo()) return false;
    WNDCLASSEX wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "MenuSceneBench";
    RegisterClassEx(&wc);
    RECT frame = {0, 0, kWidth, kHeight};
    AdjustWindowRect(&frame, WS_CAPTION, 0);
    HWND window = CreateWindowEx(0, "MenuSceneBench", "menu scene", WS_CAPTION, 0, 0, frame.right - frame.left,
                                 frame.bottom - frame.top, nullptr, nullptr, nullptr, nullptr);
    if (!window) return false;
    ShowWindow(window, SW_SHOW);
    if (d3d_Init(window, 0, 0, 0, 0) != 1 || d3d8_IsNullBackend(d3d_GetData()->direct3d)) return false;
    IDirect3DDevice8* device = d3d_GetData()->device;
    if (texturemgr_Init(nullptr) != 1 || materiallist_Init(device) != 1 || primitive_Init(nullptr) != 1 ||
        fontmgr_Init(0) != 1)
        return false;
    if (text_Load(0) <= 0) return false;
    grnfile_SetArchiveMode(0);
    grnfile_Init();
    if (animcontrol_Init() != 1) return false;
    tmmodel_SetShaderQuery(DeviceShaders);
    modelmaterials_Install();
    if (modelmgr_Init(device) != 1 || modeldata_ReadTables() != 1) return false;
    Scene_Init();
    testsupport::ResetInterfaceHost();
    if (rwin_Init() != 1) return false;
    RWinDesc root = {};
    if (rwin_CreateMainWindow(nullptr, &root) != 1 || frontend_Init() != 1) return false;
    frontend_GetState()->enabled = 1;
    rwin_ShowWindow(frontend_GetData()->root, RWIN_SHOW);
    frontend_ShowScreen(FRONTEND_SCREEN_MAIN);
    started = 1;
    return true;
}

// One front-end frame as the program's loop makes it.
void Frame() {
    frontend_Update();
    if (d3d_BeginFrame()) {
        rwin_DrawAll();
        primitive_Flush();
        d3d_EndFrame();
    }
}

// Samples right of the main menu's buttons, where only the scene draws, lit
// in a frame drawn but not yet presented: that the timed frames draw what
// they claim to.
int LitBesideTheMenu() {
    int lit = 0;
    if (!d3d_BeginFrame()) return 0;
    rwin_DrawAll();
    primitive_Flush();
    for (int y = 260; y < 580; y += 8)
        for (int x = 440; x < 780; x += 8) {
            uint32_t c = 0;
            if (d3d8_ReadBackBufferPixel(d3d_GetData()->device, (uint32_t)x, (uint32_t)y, &c))
                lit += (int)(c >> 16 & 0xFF) + (int)(c >> 8 & 0xFF) + (int)(c & 0xFF) > 60;
        }
    d3d_EndFrame();
    return lit;
}

void Frames(benchmark::State& state, bool scene) {
    if (!Start()) return state.SkipWithError("no display, OpenGL device, runnable folder or demo models");
    FrontEndData* fe = frontend_GetState();
    frontend_FreeMenuScene();
    if (scene) {
        frontend_LoadMenuScene(FRONTEND_FACTION_VQ);
        if (!fe->scene || !fe->rain || !fe->rainMaterial)
            return state.SkipWithError("the VQ scene, its rain or the rain's material did not load");
    }
    // Untimed: the first uploads of pictures and models, and the rain's pool filled.
    for (int i = 0; i < kWarmTicks; i++) Frame();
    int lit = LitBesideTheMenu();
    int frames = 0;
    for (auto _ : state) {
        Frame();
        frames++;
    }
    state.counters["fps"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
    state.counters["models"] = fe->scene ? fe->scene->modelCount : 0;
    state.counters["drops"] = fe->rain ? fe->rain->activeCount : 0;
    state.counters["lit"] = lit;  // of 1,640 samples
    frontend_FreeMenuScene();
}

void BM_FrontEndFrameWithoutScene(benchmark::State& state) { Frames(state, false); }
void BM_FrontEndFrameWithVQSceneAndRain(benchmark::State& state) { Frames(state, true); }

}  // namespace

BENCHMARK(BM_FrontEndFrameWithoutScene)->Unit(benchmark::kMillisecond)->Iterations(kFrames)->UseRealTime();
BENCHMARK(BM_FrontEndFrameWithVQSceneAndRain)->Unit(benchmark::kMillisecond)->Iterations(kFrames)->UseRealTime();
