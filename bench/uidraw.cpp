// Drawing a screen of the window toolkit per frame on the null back end: 300
// windows with text (half plain panels with a background and a caption, half
// buttons with their bitmap strip and caption) through the primitive batcher
// and the font manager, in the runnable folder the build laid out.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinlayout.h"
#include "shared/core/file.h"
#include "shared/core/registry.h"
#include "shared/render/d3d.h"
#include "shared/render/fontmgr.h"
#include "shared/render/materiallist.h"
#include "shared/render/primitive.h"
#include "shared/render/texturemgr.h"
#include "tests/support/child_process.h"
#include "tests/support/quiet_errors.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr int kWindows = 300;

int64_t Panel(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message == RWM_DRAW)
        rwin_DrawText(window, window->font, window->text, 4, window->height / 2, 0xFFE0D0A0, RWIN_TEXT_VCENTRE);
    return rwin_DefWindowProc(window, message, a, b);
}

// The null device, the texture, material and font managers, the batcher and
// the toolkit with a 1600 x 1200 root holding the 300 windows.
bool Setup() {
    static int done = 0;
    if (done) return done > 0;
    done = -1;
    testsupport::QuietErrors("bench");
    static testsupport::TempFolder config{"oru_bench_uidraw"};
    setenv("XDG_CONFIG_HOME", config.String().c_str(), 1);
    setenv("ORU_HEADLESS", "1", 1);
    std::string run = (testsupport::BuildFolder() / "run").string();
    if (chdir(run.c_str()) != 0) return false;
    file_Init(nullptr);
    registry_SetNames("Tolan Games", "Toolkit Bench", "1");
    if (d3d_Init(nullptr, 0, 0, 0, 0) != 1 || texturemgr_Init(nullptr) != 1) return false;
    if (!materiallist_Init(nullptr) || fontmgr_Init(0) != 1 || primitive_Init(nullptr) != 1) return false;
    if (rwin_Init() != 1) return false;
    RWinDesc root = {};
    if (rwin_CreateMainWindow(nullptr, &root) != 1) return false;
    rwin_SetScreenSize(1600, 1200);
    for (int i = 0; i < kWindows; i++) {
        RWinDesc desc = {};
        desc.flags = RWF_VISIBLE;
        desc.x = (i % 10) * 160;
        desc.y = (i / 10) * 40;
        desc.width = 150;
        desc.height = 32;
        desc.font = 2;
        snprintf(desc.text, sizeof(desc.text), "Window %d", i);
        int kind = RWIN_KIND_WINDOW;
        if (i % 2) {
            kind = RWIN_KIND_BUTTON;
            desc.flags |= RWF_KEEPSIZE;
            snprintf(desc.bitmap, sizeof(desc.bitmap), "button_medium.tga");
        } else {
            desc.backgroundColour = 0xC0302010;
            desc.proc = Panel;
        }
        RWin* window = rwin_CreateWindow(kind, &desc);
        if (!window) return false;
        // Without the strip or the font the frame would measure nothing.
        if (kind == RWIN_KIND_BUTTON && !(window->bitmap && window->bitmap->texture)) return false;
    }
    int32_t width = 0, height = 0;
    if (!rwin_GetTextSize(2, "Window 1", &width, &height) || width <= 0) return false;
    done = 1;
    return true;
}

void BM_DrawScreenOf300Windows(benchmark::State& state) {
    if (!Setup()) return state.SkipWithError("no runnable folder, null device, button strip or font");
    for (auto _ : state) {
        rwin_DrawAll();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWindows);
}
BENCHMARK(BM_DrawScreenOf300Windows)->Unit(benchmark::kMicrosecond);

}  // namespace
